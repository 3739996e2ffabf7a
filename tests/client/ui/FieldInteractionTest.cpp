// The main window's field: releases select areas by canvas pixel at any
// scale, the popups of own areas with their entries, ticks and enabling,
// Ctrl-click references, dragging from the hand and dropping on the field,
// the control palette, the caption and the chat log.

#include "WindowHarness.h"
#include "client/ui/FieldView.h"
#include "client/ui/frmControlPalette.h"
#include "deckbuilder/CardInfoView.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

namespace lumi {
namespace {

using test::MidBattle;
using test::SampleInstallation;
using test::Window;

class FieldInteraction : public ::testing::Test {
protected:
    SampleInstallation inst;
    Window w{inst.root};
    frmMain& win() { return *w.window; }

    // A release at a widget position of the field.
    void release(QPoint widgetPos, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers mods = {}) {
        QTest::mouseRelease(win().picField, button, mods, widgetPos);
    }
    void releaseOn(int area, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers mods = {}) {
        release(win().picField->fromCanvas(FieldPainter::AreaPicture(area) + QPoint(10, 10)), button,
                mods);
    }
    QStringList captions(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out.append(a->text());
        return out;
    }
};

TEST_F(FieldInteraction, ReleaseSelectsByCanvasPixelAtScaleOneAndThree) {
    w.battle(MidBattle(), true);
    for (int scale : {1, 3}) {
        win().picField->setScale(scale);
        // The last widget pixel of canvas column 182 still lies on the master.
        win().txtInfoBaseinfo->clear();
        win().sstInfos->setCurrentIndex(0);
        release(QPoint(182 * scale + scale - 1, 120 * scale));
        EXPECT_EQ(win().sstInfos->currentIndex(), 1) << scale;
        EXPECT_EQ(win().txtInfoBaseinfo->toPlainText(),
                  QStringLiteral("Ann / 霧の剣士カザネ / MaxHP：10 / 手札：3枚\n"
                                 "デッキ：霧の陣 / 残り枚数：11枚\n先攻"))
            << scale;
        // Column 183 is outside every area: nothing is shown.
        win().txtInfoBaseinfo->clear();
        win().sstInfos->setCurrentIndex(0);
        release(QPoint(183 * scale, 120 * scale));
        EXPECT_EQ(win().sstInfos->currentIndex(), 0) << scale;
        EXPECT_TRUE(win().txtInfoBaseinfo->toPlainText().isEmpty()) << scale;
    }
}

TEST_F(FieldInteraction, ReleaseShowsEachKindOfArea) {
    w.battle(MidBattle(), true);
    struct Case {
        int area;
        QString text;
        QString page; // file name of the page shown afterwards, empty: unchanged
        int statuses;
    };
    const Case cases[] = {
        {1, QStringLiteral("ヒノコ"), QStringLiteral("AK001.html"), 1},
        {2, QStringLiteral("準備中モンスター"), QStringLiteral("AK006.html"), 0},
        {4, QStringLiteral("開きエリア\n(手札からのドラッグでモンスターを配置できます)"), {}, 0},
        {5, QStringLiteral("Bob / 暁竜の化身アカツキ / MaxHP：10 / 手札：2枚\n"
                           "デッキ：暁 / 残り枚数：2枚\n後攻"),
         QStringLiteral("MASTER004.html"), 0},
        {8, QStringLiteral("準備中モンスター"), {}, 0}, // the opponent's hidden card stays hidden
        {9, QStringLiteral("開きエリア"), {}, 0},
        {7, QStringLiteral("霧の大鷲"), QStringLiteral("KR006.html"), 1},
    };
    for (const Case& c : cases) {
        win().wbrCardInfo->showPage(inst.root + QStringLiteral("/system/startup.html"));
        releaseOn(c.area);
        EXPECT_EQ(win().txtInfoBaseinfo->toPlainText(), c.text) << c.area;
        const QString page = c.page.isEmpty() ? QStringLiteral("startup.html") : c.page;
        EXPECT_TRUE(win().wbrCardInfo->currentPage().endsWith(page))
            << c.area << " " << win().wbrCardInfo->currentPage().toStdString();
        EXPECT_EQ(win().lstInfoStatus->count(), c.statuses) << c.area;
    }
    // A status of the list opens its own page.
    releaseOn(1);
    QTest::mouseClick(win().lstInfoStatus->viewport(), Qt::LeftButton, {},
                      win().lstInfoStatus->visualItemRect(win().lstInfoStatus->item(0)).center());
    EXPECT_TRUE(win().wbrCardInfo->currentPage().endsWith(QStringLiteral("state/001.html")));
}

TEST_F(FieldInteraction, NothingHappensBeforeABattle) {
    releaseOn(0, Qt::RightButton);
    EXPECT_EQ(w.shownPopup, nullptr);
    EXPECT_EQ(win().sstInfos->currentIndex(), 0);
}

TEST_F(FieldInteraction, MasterPopupListsItsAbilities) {
    w.battle(MidBattle(), true);
    releaseOn(0, Qt::RightButton);
    ASSERT_EQ(w.shownPopup, win().mnuRClickMaster);
    EXPECT_EQ(w.core->State().SelectedTarget, 0);
    EXPECT_EQ(captions(win().mnuMasterAbility),
              (QStringList{QStringLiteral("●霧隠れ"), QStringLiteral("●疾風斬り")}));
    EXPECT_EQ(win().mnuMasterAbility->actions().at(1)->data().toString(), QStringLiteral("3"));
    EXPECT_TRUE(win().mnuMasterAbility->actions().at(0)->isEnabled());

    // A master without abilities keeps the one disabled "(なし)".
    BattleData d = MidBattle();
    d.Own.DeckDefaultData.Master = QStringLiteral("MASTER006");
    w.battle(d, true);
    releaseOn(0, Qt::RightButton);
    ASSERT_EQ(captions(win().mnuMasterAbility), QStringList{QStringLiteral("(なし)")});
    EXPECT_FALSE(win().mnuMasterAbility->actions().at(0)->isEnabled());
}

TEST_F(FieldInteraction, MonsterPopupTicksAndEnablesByTheArea) {
    w.battle(MidBattle(), true);
    // Open AK001, level 2, HP 3, charging.
    releaseOn(1, Qt::RightButton);
    ASSERT_EQ(w.shownPopup, win().mnuRClickMonster);
    EXPECT_EQ(w.core->State().SelectedTarget, 1);
    for (int hp = 0; hp <= 6; ++hp)
        EXPECT_EQ(win().mnuHP[size_t(hp)]->isChecked(), hp == 3) << hp;
    for (int lv = 1; lv <= 4; ++lv)
        EXPECT_EQ(win().mnuLevels[size_t(lv - 1)]->isChecked(), lv == 2) << lv;
    EXPECT_EQ(win().mnuWaza1->text(), QStringLiteral("！ひのこ"));
    EXPECT_EQ(win().mnuWaza2->text(), QStringLiteral("●とびはね"));
    EXPECT_TRUE(win().mnuWaza1->isEnabled());
    EXPECT_TRUE(win().mnuWaza2->isEnabled());
    EXPECT_FALSE(win().mnuReturn->isEnabled());
    EXPECT_FALSE(win().mnuStandby->isEnabled());
    EXPECT_TRUE(win().mnuCharge->isChecked());
    EXPECT_FALSE(win().mnuActed->isChecked());
    EXPECT_TRUE(win().mnuLevel->menuAction()->isEnabled());

    // Level 1 of AK001 has no second technique.
    BattleData d = MidBattle();
    d.Own.Monster(1).Level = 1;
    w.battle(d, true);
    releaseOn(1, Qt::RightButton);
    EXPECT_EQ(win().mnuWaza2->text(), QStringLiteral("●"));
    EXPECT_FALSE(win().mnuWaza2->isEnabled());

    // Acted AK003: the acted tick; the reset cleared the charge tick.
    releaseOn(3, Qt::RightButton);
    EXPECT_TRUE(win().mnuActed->isChecked());
    EXPECT_FALSE(win().mnuCharge->isChecked());

    // Face down: "準備中" ticked with its level, the level, technique and
    // status menus off, the HP entries and the return on.
    w.shownPopup = nullptr;
    releaseOn(2, Qt::RightButton);
    ASSERT_EQ(w.shownPopup, win().mnuRClickMonster);
    EXPECT_TRUE(win().mnuStandby->isChecked());
    EXPECT_TRUE(win().mnuLevels[0]->isChecked());
    EXPECT_FALSE(win().mnuLevel->menuAction()->isEnabled());
    EXPECT_FALSE(win().mnuWaza->menuAction()->isEnabled());
    EXPECT_FALSE(win().mnuStatus->menuAction()->isEnabled());
    EXPECT_TRUE(win().mnuReturn->isEnabled());
    EXPECT_TRUE(win().mnuHP[3]->isEnabled());
    EXPECT_EQ(win().mnuWaza1->text(), QStringLiteral("！(ひとつめの技)"));
    EXPECT_FALSE(win().mnuHP[3]->isChecked());
}

TEST_F(FieldInteraction, NoPopupForEmptyOrOpponentAreasAndABeepWhileWatching) {
    w.battle(MidBattle(), true);
    for (int area : {4, 5, 6, 9}) {
        w.shownPopup = nullptr;
        releaseOn(area, Qt::RightButton);
        EXPECT_EQ(w.shownPopup, nullptr) << area;
    }
    w.core->State().ViewMode = true;
    const int beeps = win().BeepCount;
    releaseOn(1, Qt::RightButton);
    EXPECT_EQ(w.shownPopup, nullptr);
    EXPECT_EQ(win().BeepCount, beeps + 1);
}

TEST_F(FieldInteraction, PopupCommandsActOnTheSelectedArea) {
    w.battle(MidBattle(), true);
    releaseOn(1, Qt::RightButton);
    win().mnuHP[5]->trigger();
    EXPECT_EQ(w.core->Data().Own.Monster(1).HP, 5);
    releaseOn(1, Qt::RightButton);
    win().mnuActed->trigger();
    EXPECT_TRUE(w.core->Data().Own.Monster(1).Status.contains(QStringLiteral("000")));
    EXPECT_TRUE(win().txtChatLog->toPlainText().contains(QStringLiteral("ヒノコ(A)")));
}

TEST_F(FieldInteraction, CtrlClickPutsAReferenceIntoTheChatInput) {
    BattleData d = MidBattle();
    d.Own.IsFirst = false; // Ann moves second: her master is "m"
    w.battle(d, true);
    win().txtChatSend->setText(QStringLiteral("見て"));
    releaseOn(0, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(win().txtChatSend->text(), QStringLiteral("見てAnn(m)"));
    win().txtChatSend->clear();
    releaseOn(6, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(win().txtChatSend->text(), QStringLiteral("アカトカゲ(A)"));
}

TEST_F(FieldInteraction, DragStartsForMonstersOnlyAndDropsNeedTheTurn) {
    w.battle(MidBattle(), false);
    QTreeWidget* hand = win().lstHandCard;
    ASSERT_EQ(hand->topLevelItemCount(), 3);
    EXPECT_EQ(hand->topLevelItem(0)->text(0), QStringLiteral("火の粉の祝福"));
    // Pressing on an entry opens its page; only a monster may be dragged.
    EXPECT_FALSE(win().lstHandCard_MouseDown(hand->topLevelItem(0))); // magic
    EXPECT_TRUE(win().wbrCardInfo->currentPage().endsWith(QStringLiteral("AK013.html")));
    EXPECT_TRUE(win().lstHandCard_MouseDown(hand->topLevelItem(1))); // AK004, kind B

    // Outside the own turn a drop beeps and changes nothing.
    hand->setCurrentItem(hand->topLevelItem(1));
    int beeps = win().BeepCount;
    win().picField_DragDrop(FieldPainter::AreaPicture(4) + QPoint(3, 3), hand);
    EXPECT_EQ(win().BeepCount, beeps + 1);
    EXPECT_TRUE(w.core->Data().Own.Monster(4).CardID.isEmpty());

    // In the turn the card is set face down in the area for one stone.
    w.core->State().MyTurn = true;
    hand->setCurrentItem(hand->topLevelItem(1));
    beeps = win().BeepCount;
    win().picField_DragDrop(FieldPainter::AreaPicture(4) + QPoint(31, 31), hand);
    EXPECT_EQ(win().BeepCount, beeps);
    EXPECT_EQ(w.core->Data().Own.Monster(4).CardID, QStringLiteral("AK004"));
    EXPECT_FALSE(w.core->Data().Own.Monster(4).IsOpen);
    EXPECT_EQ(w.core->Data().Own.Stone, 2);
    EXPECT_EQ(hand->topLevelItemCount(), 2);
    // A drop beside the areas only redraws.
    hand->setCurrentItem(hand->topLevelItem(0));
    win().picField_DragDrop(QPoint(5, 100), hand);
    EXPECT_EQ(w.core->Data().Own.Hand.size(), 2);
}

TEST_F(FieldInteraction, ButtonsAndCaptionFollowTheTurnAndTheRule) {
    w.battle(MidBattle(), true);
    EXPECT_EQ(win().windowTitle(), QStringLiteral("ルミナリアOnline [ 5 ターン目]"));
    EXPECT_TRUE(win().cmdTurnend->isEnabled());
    EXPECT_TRUE(win().mnuBattleTurnEnd->isEnabled());
    EXPECT_FALSE(win().cmdSelfMakeStone->isEnabled());
    BattleData pro = MidBattle();
    pro.RuleText = QStringLiteral("Name:x\r\nClass:Pro\r\nExRule:\r\n");
    w.battle(pro, true);
    EXPECT_TRUE(win().cmdSelfMakeStone->isEnabled());
    EXPECT_TRUE(win().cmdSelfMakeCard->isEnabled());
    w.battle(pro, false);
    EXPECT_FALSE(win().cmdTurnend->isEnabled());
    EXPECT_FALSE(win().cmdSelfMakeCard->isEnabled());
    EXPECT_EQ(win().lblStone->text(), QStringLiteral("3コ"));
    w.core->State().BattleRunning = false;
    win().RedrawField();
    EXPECT_EQ(win().windowTitle(), QStringLiteral("ルミナリアOnline"));
    EXPECT_EQ(win().lstHandCard->topLevelItemCount(), 0);
}

TEST_F(FieldInteraction, ControlPaletteFollowsTheSelectedArea) {
    ClientSettings s = w.core->Settings();
    ASSERT_FALSE(s.UsePalette);
    // The palette is a setting; this window gets it through the file.
    test::writeCp932(inst.root + QStringLiteral("/Lumiplay.ini"),
               QStringLiteral("[General]\r\nUsePalette=1\r\n"));
    Window pw(inst.root);
    pw.battle(MidBattle(), true);
    frmMain& win = *pw.window;
    QTest::mouseRelease(win.picField, Qt::LeftButton, {},
                        win.picField->fromCanvas(FieldPainter::AreaPicture(1) + QPoint(4, 4)));
    frmControlPalette* p = win.controlPalette();
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(p->Target, 1);
    EXPECT_EQ(p->cboHP->currentIndex(), 3);
    EXPECT_EQ(p->cboLevel->currentText(), QStringLiteral("2"));
    EXPECT_EQ(p->cmdWaza2->text(), QStringLiteral("●とびはね"));
    EXPECT_TRUE(p->chkCharge->isChecked());
    EXPECT_EQ(p->lblName->text(), QStringLiteral("ヒノコ"));
    // The HP list runs the HP command on the palette's area.
    p->cboHP->setCurrentIndex(6);
    Q_EMIT p->cboHP->activated(6);
    EXPECT_EQ(pw.core->Data().Own.Monster(1).HP, 6);

    // Face down: "準備中" is chosen, and choosing it does nothing.
    QTest::mouseRelease(win.picField, Qt::LeftButton, {},
                        win.picField->fromCanvas(FieldPainter::AreaPicture(2) + QPoint(4, 4)));
    EXPECT_EQ(p->cboHP->currentText(), QStringLiteral("準備中"));
    const BattleData before = pw.core->Data();
    Q_EMIT p->cboHP->activated(7);
    EXPECT_EQ(pw.core->Data(), before);
    // Empty: "(空き)" only.
    QTest::mouseRelease(win.picField, Qt::LeftButton, {},
                        win.picField->fromCanvas(FieldPainter::AreaPicture(4) + QPoint(4, 4)));
    EXPECT_EQ(p->cboHP->count(), 1);
    EXPECT_EQ(p->lblName->text(), QStringLiteral("空きエリア"));
}

// The main window with the normal and a large font: its layout keeps room for
// the whole field at scale 1 and 3, so nothing covers it, and at scale 1 the
// starting window shows it whole. With LUMI_SCREENSHOTS set, the window is
// saved there for a person to look at.
TEST(MainWindowLayout, TheFieldStaysWholeAtEveryScaleAndFont) {
    const QFont normal = QApplication::font();
    for (int pointSize : {0, 20}) {
        if (pointSize) {
            QFont large = normal;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        SampleInstallation inst;
        Window w{inst.root};
        frmMain& win = *w.window;
        w.battle(MidBattle(), true);
        for (int scale : {1, 3}) {
            win.picField->setScale(scale);
            QLayout* layout = win.centralWidget()->layout();
            layout->activate();
            // The layout asks for the field and the tabs one above the other.
            EXPECT_GE(layout->minimumSize().height(),
                      217 * scale + win.sstInfos->minimumSizeHint().height())
                << scale << " " << pointSize;
            EXPECT_GE(layout->minimumSize().width(), 337 * scale) << scale << " " << pointSize;
        }
        win.picField->setScale(1);
        win.show();
        QApplication::processEvents();
        const QRect field(win.picField->mapTo(&win, QPoint(0, 0)), win.picField->size());
        EXPECT_TRUE(win.rect().contains(field)) << pointSize;
        EXPECT_FALSE(field.intersects(
            QRect(win.sstInfos->mapTo(&win, QPoint(0, 0)), win.sstInfos->size())))
            << pointSize;
        test::saveScreenshot(win, QStringLiteral("frmMain_pt%1").arg(pointSize));
        win.hide();
    }
    QApplication::setFont(normal);
}

TEST(ChatLog, AFullLogLosesWholeFirstLines) {
    struct Case {
        QString log, line;
        qsizetype limit;
        QString result;
    };
    const Case cases[] = {
        {"a", "b", 100, "a\r\nb"},
        {"first\r\nsecond", "third", 15, "second\r\nthird"},
        {"1\r\n2\r\n3", "4", 4, "3\r\n4"},
        {"1\r\n2\r\n3", "4", 3, "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendChatLine(c.log, c.line, c.limit), c.result) << c.log.toStdString();
}

TEST(CardPages, EveryLinkAsksFirstAndCommandLinksNeverNavigate) {
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("p.html"));
    const QString other = dir.filePath(QStringLiteral("q.html"));
    test::writeCp932(page, QStringLiteral("<html><body><a href=\"lmn://deck/x\">デッキ</a></body></html>"));
    test::writeCp932(other, QStringLiteral("<html><body>次のページ</body></html>"));
    CardInfoView view;
    QList<QUrl> asked;
    bool cancel = false;
    view.linkHandler = [&](const QUrl& u) {
        asked.append(u);
        return cancel;
    };
    view.showPage(page);
    view.setSource(QUrl(QStringLiteral("lmn://deck/x")));
    EXPECT_EQ(view.currentPage(), page); // not followed even when not cancelled
    cancel = true;
    view.setSource(QUrl(QStringLiteral("q.html")));
    EXPECT_EQ(view.currentPage(), page);
    cancel = false;
    view.setSource(QUrl(QStringLiteral("q.html")));
    EXPECT_EQ(view.currentPage(), other);
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.first(), QUrl(QStringLiteral("lmn://deck/x")));
}

// The Help menu's links open their pages through the program launcher.
TEST(HelpMenu, LinksOpenTheirPagesInTheBrowser) {
    struct RecordingLauncher final : ProgramLauncher {
        bool StartProgram(const QString&, const QStringList&, const QString&) override {
            return true;
        }
        bool OpenDocument(const QString& target, const QString&) override {
            opened.append(target);
            return true;
        }
        QStringList opened;
    } launcher;
    SampleInstallation inst;
    Window w(inst.root, [&](ClientStartup&, ClientCore::Ports& ports) { ports.launcher = &launcher; });

    const QList<QAction*> entries = w.window->mnuLinks->actions();
    const QList<HelpLink> links = HelpLinks();
    ASSERT_EQ(entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i]->text(), links[i].Caption);
        entries[i]->trigger();
    }
    EXPECT_EQ(launcher.opened,
              (QStringList{links[0].Address, links[1].Address, links[2].Address, links[3].Address}));
    EXPECT_TRUE(links[2].Address.startsWith(DefaultLobbyHost()));
    EXPECT_TRUE(w.user.seen.isEmpty());
}

// While a lobby read waits, the window takes no keys or clicks (the read's
// event loop would otherwise run them inside the session's own call).
TEST(WebRead, TheWindowTakesNoInputWhileALobbyReadWaits) {
    QTcpServer slowLobby;
    ASSERT_TRUE(slowLobby.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&slowLobby, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = slowLobby.nextPendingConnection();
        QTimer::singleShot(800, s, [s] {
            // Not a lobby's answer: the list fails with its box.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nNG");
            s->disconnectFromHost();
        });
    });
    SampleInstallation inst;
    Window w(inst.root, [&](ClientStartup& startup, ClientCore::Ports&) {
        startup.Settings().LobbyURL =
            QStringLiteral("http://127.0.0.1:%1/lmnlobby.php").arg(slowLobby.serverPort());
    });
    frmMain& window = *w.window;
    ClientCore* core = w.core.get();
    test::ScriptedUser& user = w.user;
    window.show();

    bool busySeen = false;
    QTimer::singleShot(200, [&] {
        busySeen = core->WebBusy();
        window.txtChatSend->setFocus();
        QTest::keyClicks(window.txtChatSend, QStringLiteral("abc"));
        window.close();
    });
    user.expect(QString(), BoxResult::OK);
    core->LobbyListCommand();
    user.verify();
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(window.txtChatSend->text(), QString());
    EXPECT_TRUE(window.isVisible()); // the close waited for the read too
    // Afterwards the window takes input again.
    QTest::keyClicks(window.txtChatSend, QStringLiteral("abc"));
    EXPECT_EQ(window.txtChatSend->text(), QStringLiteral("abc"));
}

} // namespace
} // namespace lumi
