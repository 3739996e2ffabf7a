// A whole battle played through the windows of two clients, a server and
// its opponent, by clicks on menus, dialogs, buttons and the field: the
// two tables are alike (mirrored) at the end and every sentence reached
// both chat logs.

#include "WindowHarness.h"
#include "client/ui/Dialogs.h"
#include "client/ui/FieldView.h"
#include "deckbuilder/frmDeckDialog.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace lumi {
namespace {

using test::onModal;
using test::SampleInstallation;
using test::waitFor;
using test::Window;

// Fills the connection dialog and presses "接続(&C)".
void connectDialog(const QString& host, quint16 port, const QString& name) {
    onModal<frmConnection>([=](frmConnection* d) {
        if (d->txtHost->isEnabled())
            QTest::keyClicks(d->txtHost, host);
        d->txtPort->clear();
        QTest::keyClicks(d->txtPort, QString::number(port));
        d->txtName->clear();
        QTest::keyClicks(d->txtName, name);
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
}

// Chooses a deck in the deck dialog that "..." opens.
void chooseDeck(const QString& file) {
    onModal<frmDeckDialog>([=](frmDeckDialog* d) {
        for (int i = 0; i < d->model.entries.size(); ++i)
            if (d->model.entries[i].fileName == file)
                d->selectIndex(i);
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
}

void pickHand(frmMain& w, const QString& id) {
    QTreeWidget* hand = w.lstHandCard;
    for (int i = 0; i < hand->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = hand->topLevelItem(i);
        if (w.core().Data().Own.Hand.value(item->data(0, Qt::UserRole).toInt()) == id) {
            hand->setCurrentItem(item);
            return;
        }
    }
    ADD_FAILURE() << "no " << id.toStdString() << " in the hand";
}

// The first monster card (kind F or B) of the own hand.
QString firstMonster(frmMain& w, const CardDatabase& cards) {
    for (const QString& id : w.core().Data().Own.Hand)
        if (const CardData* c = cards.find(id); c && c->CardType < 3)
            return id;
    return {};
}

// A side as the wire carries it: of the deck, only its master and name
// reach the other side.
SideData table(SideData side) {
    const DeckData deck = side.DeckDefaultData;
    side.DeckDefaultData = DeckData{};
    side.DeckDefaultData.Master = deck.Master;
    side.DeckDefaultData.DeckName = deck.DeckName;
    return side;
}

TEST(WindowBattle, TwoWindowsPlayABattleByMouse) {
    SampleInstallation serverInst, clientInst;
    Window server(serverInst.root), client(clientInst.root);
    frmMain& s = *server.window;
    frmMain& c = *client.window;

    // Host from the menu, join from the other window.
    const quint16 port = test::freePort();
    connectDialog(QString(), port, QStringLiteral("Ann"));
    s.mnuConnectServer->trigger();
    ASSERT_TRUE(server.core->State().ServerMode);
    connectDialog(QStringLiteral("127.0.0.1"), port, QStringLiteral("Bob"));
    c.mnuConnectClient->trigger();
    ASSERT_TRUE(waitFor([&] { return s.lstMembers->count() == 2 && c.lstMembers->count() == 2; }));
    EXPECT_TRUE(c.mnuBattle->isEnabled());
    EXPECT_FALSE(c.mnuBattlePrepare->isEnabled());

    // The server offers a Sr battle and moves first; the client accepts.
    client.user.expect(QStringLiteral("Annさんからバトルの申し込みを受けました。受けますか？"),
                       BoxResult::Yes);
    onModal<frmBattleSettingView>([](frmBattleSettingView* v) {
        v->cboBattlerList->setCurrentIndex(0);
        v->cboRule->setCurrentIndex(1);
        Q_EMIT v->cboRule->activated(1);
        chooseDeck(QStringLiteral("kirinami_sr.ini"));
        QTest::mouseClick(v->cmdBrowseDeck, Qt::LeftButton);
        EXPECT_EQ(v->lblDeckCheck->text(), QStringLiteral("異常ありません"));
        v->cboJanken->setCurrentIndex(3); // (先攻)
        QTest::mouseClick(v->cmdOK, Qt::LeftButton);
    });
    s.mnuBattlePrepare->trigger();
    onModal<frmBattleSettingView>([](frmBattleSettingView* v) {
        EXPECT_EQ(v->windowTitle(), QStringLiteral("対戦の受け入れ"));
        EXPECT_FALSE(v->cboJanken->isEnabled());
        chooseDeck(QStringLiteral("kirinami_sr.ini"));
        QTest::mouseClick(v->cmdBrowseDeck, Qt::LeftButton);
        QTest::mouseClick(v->cmdOK, Qt::LeftButton);
    });
    ASSERT_TRUE(waitFor([&] {
        return server.core->State().MyTurn && client.core->State().BattleRunning &&
               client.core->Data().Enemy.Hand.size() >= 5;
    }));
    EXPECT_TRUE(s.txtChatLog->toPlainText().contains(QStringLiteral("Ann(サーバー)先攻です")));
    EXPECT_TRUE(c.txtChatLog->toPlainText().contains(QStringLiteral("Ann(サーバー)先攻です")));
    EXPECT_EQ(s.windowTitle(), QStringLiteral("ルミナリアOnline [ 1 ターン目]"));

    // The server's turn: draw, set a monster by dropping it on area 1,
    // then end the turn from the button.
    QTest::mouseClick(s.cmdDrawCard, Qt::LeftButton);
    const QString monster = firstMonster(s, server.startup.Cards());
    ASSERT_FALSE(monster.isEmpty());
    pickHand(s, monster);
    s.picField_DragDrop(FieldPainter::AreaPicture(1) + QPoint(16, 16), s.lstHandCard);
    EXPECT_EQ(server.core->Data().Own.Monster(1).CardID, monster);
    server.user.expect(QStringLiteral("ターンエンドを宣言します。よろしいですか？"), BoxResult::Yes);
    ASSERT_TRUE(s.cmdTurnend->isEnabled());
    QTest::mouseClick(s.cmdTurnend, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return client.core->State().MyTurn; }));

    // The client's turn (its start ran on "endturn"): a monster set and
    // opened from the popup of its area, and the turn ends.
    EXPECT_TRUE(waitFor(
        [&] { return c.txtChatLog->toPlainText().contains(QStringLiteral("Bobの1ターン開始")); }));
    const QString theirs = firstMonster(c, client.startup.Cards());
    ASSERT_FALSE(theirs.isEmpty());
    pickHand(c, theirs);
    c.picField_DragDrop(FieldPainter::AreaPicture(2) + QPoint(1, 1), c.lstHandCard);
    ASSERT_EQ(client.core->Data().Own.Monster(2).CardID, theirs);
    QTest::mouseRelease(c.picField, Qt::RightButton, {},
                        c.picField->fromCanvas(FieldPainter::AreaPicture(2) + QPoint(5, 5)));
    ASSERT_EQ(client.shownPopup, c.mnuRClickMonster);
    c.mnuHP[2]->trigger(); // a face-down monster opens with the HP chosen
    EXPECT_TRUE(client.core->Data().Own.Monster(2).IsOpen);
    client.user.expect(QStringLiteral("ターンエンドを宣言します。よろしいですか？"), BoxResult::Yes);
    QTest::mouseClick(c.cmdTurnend, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return server.core->State().MyTurn; }));
    ASSERT_TRUE(waitFor([&] {
        const BattleData& a = server.core->Data();
        const BattleData& b = client.core->Data();
        return table(a.Own) == table(b.Enemy) && table(a.Enemy) == table(b.Own) &&
               a.TurnNumber == b.TurnNumber;
    })) << "the two tables differ";
    EXPECT_EQ(server.core->Data().TurnNumber, 2);
    EXPECT_EQ(s.windowTitle(), QStringLiteral("ルミナリアOnline [ 2 ターン目]"));

    // Every sentence of the battle reached both chat logs.
    const QString serverLog = s.txtChatLog->toPlainText();
    const QString clientLog = c.txtChatLog->toPlainText();
    for (const QString& sentence :
         {QStringLiteral("Ann がカードを1枚ドローしました。"),
          QStringLiteral("Ann がカードをセットしました"),
          QStringLiteral("Ann がターンエンドを宣言しました。"),
          QStringLiteral("Bob がカードをセットしました"),
          QStringLiteral("Bob がターンエンドを宣言しました。")}) {
        EXPECT_TRUE(serverLog.contains(sentence)) << sentence.toStdString();
        EXPECT_TRUE(clientLog.contains(sentence)) << sentence.toStdString();
    }
    // Both fields show the same picture of one table, seen from each side.
    s.RedrawField();
    c.RedrawField();
    EXPECT_TRUE(s.picField->image() ==
                s.painter().RedrawField(server.core->Data(), false, QColor(0xC0, 0xFF, 0xC0)));
    EXPECT_TRUE(c.picField->image() ==
                c.painter().RedrawField(client.core->Data(), false, QColor(0xC0, 0xFF, 0xC0)));
    server.user.verify();
    client.user.verify();
}

TEST(WindowDialogs, ConnectionDialogRefusesEmptyFields) {
    test::ScriptedUser user;
    struct Case {
        QString host, port, name, warning;
    };
    const Case cases[] = {
        {"", "4865", "Ann", QStringLiteral("接続先が入力されていません。")},
        {"h", "", "Ann", QStringLiteral("ポートが入力されていません。")},
        {"h", "4865", "", QStringLiteral("名前が入力されていません。")},
    };
    for (const Case& k : cases) {
        frmConnection d(frmConnection::Form::Client, QString(), user);
        d.txtHost->setText(k.host);
        d.txtPort->setText(k.port);
        d.txtName->setText(k.name);
        user.expect(k.warning, BoxResult::OK);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_TRUE(d.Canceled);
    }
    user.verify();
    frmConnection server(frmConnection::Form::Server, QStringLiteral("既定"), user);
    EXPECT_EQ(server.txtHost->text(), QStringLiteral("(このコンピュータ)"));
    EXPECT_FALSE(server.txtHost->isEnabled());
    EXPECT_EQ(server.txtName->text(), QStringLiteral("既定"));
    EXPECT_EQ(server.txtPort->text(), QStringLiteral("4865"));
    QTest::mouseClick(server.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(server.Canceled);
}

} // namespace
} // namespace lumi
