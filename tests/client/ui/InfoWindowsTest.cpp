// The information windows: the information window's entries by play state
// and rule, its selection through rebuilds, its card lists; the database
// explorer over the sample data; the version text and its hidden mode; the
// debug window's marks and capacity.

#include "client/ui/InfoWindows.h"

#include "WindowHarness.h"
#include "client/web/WebReader.h"
#include "deckbuilder/CardInfoView.h"

#include "common/InstallMode.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

namespace lumi {
namespace {

// Reduces entries to their numbers so that a whole offer can be compared with one list.
QList<int> numbers(const QList<ViewerEntry>& entries) {
    QList<int> out;
    for (const ViewerEntry& e : entries)
        out.append(e.number);
    return out;
}

// Numbers -1 and 0 are offered in every case here. The hands, 1 and 2, appear only for a watcher
// allowed to view hands. Entries 3 and 4 appear while a battle runs, except when ExRule lists 007.
TEST(InfoWindow, EntriesOfferedByPlayStateAndRule) {
    struct Case {
        const char* what;
        bool server, running, handView, rule007;
        QList<int> offered;
    };
    const Case cases[] = {
        {"no battle", false, false, true, false, {-1, 0}},
        {"server in battle", true, true, true, false, {-1, 0, 3, 4}},
        {"watcher with hand viewing", false, true, true, false, {-1, 0, 1, 2, 3, 4}},
        {"watcher without hand viewing", false, true, false, false, {-1, 0, 3, 4}},
        {"rule 007", false, true, true, true, {-1, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        PlayState state;
        state.ServerMode = c.server;
        state.BattleRunning = c.running;
        state.HandViewAllowed = c.handView;
        BattleData data = test::MidBattle();
        if (c.rule007)
            data.RuleText = QStringLiteral("Name:x\r\nClass:Sr\r\nExRule:003/007\r\n");
        EXPECT_EQ(numbers(ViewerEntries(state, data)), c.offered) << c.what;
    }
    PlayState watching;
    watching.BattleRunning = watching.HandViewAllowed = true;
    // Entry texts follow list order: index 2 holds number 1, Bob's hand, and index 5 holds number
    // 4, Ann's trash.
    const QList<ViewerEntry> texts = ViewerEntries(watching, test::MidBattle());
    EXPECT_EQ(texts[0].text, QStringLiteral("見たい項目を選択▼"));
    EXPECT_EQ(texts[2].text, QStringLiteral("手札 / Bob"));
    EXPECT_EQ(texts[5].text, QStringLiteral("捨札 / Ann"));
}

TEST(InfoWindow, SelectionThroughRebuildsAndCardLists) {
    test::SampleInstallation inst;
    test::Window w(inst.root);
    w.window->mnuInfoWindow_Click();
    frmViewer* v = w.window->viewerWindow();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("情報ウィンドウ"));
    // Without a battle only the prompt and the chat log are offered.
    EXPECT_EQ(v->cboMenu->count(), 2);
    EXPECT_EQ(v->txtData->toPlainText(),
              QStringLiteral("見たい項目をリストから選択してください。"));

    // The chat log stays selected when the entries are rebuilt.
    w.window->ChatPut(QStringLiteral("こんにちは"));
    v->cboMenu->setCurrentIndex(1);
    v->SetView();
    EXPECT_TRUE(v->txtData->toPlainText().endsWith(QStringLiteral("こんにちは")));
    EXPECT_TRUE(v->lblLastUp->text().startsWith(QStringLiteral(" 更新：")));
    // The label is " 更新：", four characters, followed by 17 more.
    EXPECT_EQ(v->lblLastUp->text().size(), 4 + 17);
    // A rebuild keeps the selection by entry number, not by combo index.
    Q_EMIT w.core->viewerUpdate(0);
    EXPECT_EQ(v->SelectedNumber(), 0);

    // A watching client with hand viewing: the opponent's hand, without
    // its empty slots; a pressed card opens its page in the main window.
    BattleData data = test::MidBattle();
    // The empty middle slot is skipped, so three hand slots become two list rows.
    data.Enemy.Hand = {QStringLiteral("KR001"), QString(), QStringLiteral("KR002")};
    w.core->Data() = data;
    PlayState& st = w.core->State();
    st.ServerMode = false;
    st.BattleRunning = true;
    st.HandViewAllowed = true;
    Q_EMIT w.core->viewerUpdate(0);
    // With six entries, index 2 is number 1, the opponent's hand.
    ASSERT_EQ(v->cboMenu->count(), 6);
    v->cboMenu->setCurrentIndex(2);
    v->SetView();
    ASSERT_EQ(v->lstData->count(), 2);
    EXPECT_FALSE(v->lstData->isHidden());
    EXPECT_EQ(v->lstData->item(1)->text(),
              w.startup.Cards().CardID2CardName(QStringLiteral("KR002")));
    // Pressing a row opens CardsPath + card ID + ".html" in the main window's card browser.
    v->lstData_MouseDown(1);
    EXPECT_EQ(w.window->wbrCardInfo->currentPage(),
              w.startup.Paths().CardsPath + QStringLiteral("KR002.html"));

    // The opponent's hand changes: shown again; the own side's: not.
    w.core->Data().Enemy.Hand = {QStringLiteral("KR003")};
    // Update 2 leaves the old two rows, while update 1 redraws the list with the single new card.
    Q_EMIT w.core->viewerUpdate(2);
    EXPECT_EQ(v->lstData->count(), 2);
    Q_EMIT w.core->viewerUpdate(1);
    EXPECT_EQ(v->lstData->count(), 1);

    // Hand viewing withdrawn: back to the prompt.
    st.HandViewAllowed = false;
    Q_EMIT w.core->viewerUpdate(0);
    // Four entries remain, -1, 0, 3 and 4. Number 1 is no longer offered, so the selection falls
    // back to the prompt, -1.
    EXPECT_EQ(v->cboMenu->count(), 4);
    EXPECT_EQ(v->SelectedNumber(), -1);
    // A trash entry stays through a rebuild while it is offered.
    v->cboMenu->setCurrentIndex(3);
    // Index 3 in the four-entry list is number 4, which holds Ann's one trash card, AK018.
    v->SetView();
    EXPECT_EQ(v->lstData->count(), 1);
    Q_EMIT w.core->viewerUpdate(0);
    EXPECT_EQ(v->SelectedNumber(), 4);
    // The battle ends: back to the prompt.
    st.BattleRunning = false;
    // With no battle, entries 3 and 4 are gone too, leaving two.
    Q_EMIT w.core->viewerUpdate(0);
    EXPECT_EQ(v->SelectedNumber(), -1);
    EXPECT_EQ(v->cboMenu->count(), 2);
    v->close();
}

// The tree has one root, ROOT, over three branches: card lists, the status list and documents.
// Node keys carry a prefix: CID plus a card ID, EXP plus a series index, ST plus a status ID, or a
// document's file name.
TEST(DatabaseExplorer, TreeOfTheSampleDataAndItsPages) {
    test::SampleInstallation inst;
    test::Window w(inst.root);
    w.window->mnuDBExplorer_Click();
    frmDBExplorer* e = w.window->explorerWindow();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("データベース エクスプローラ"));
    const CardDatabase& cards = w.startup.Cards();
    const StatusDatabase& statuses = w.startup.Statuses();

    QTreeWidgetItem* root = e->trvDB->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(e->trvDB->topLevelItemCount(), 1);
    EXPECT_EQ(root->data(0, NodeKeyRole).toString(), QStringLiteral("ROOT"));
    EXPECT_EQ(root->text(0), QStringLiteral("データベース"));
    ASSERT_EQ(root->childCount(), 3);
    QTreeWidgetItem* lists = root->child(0);
    EXPECT_EQ(lists->text(0), QStringLiteral("カードリスト"));
    EXPECT_TRUE(lists->isExpanded());
    // One MASTERS node comes first, followed by one node per series in CardLists order, so series
    // n sits at child n + 1 with key EXPn.
    ASSERT_EQ(lists->childCount(), 1 + cards.CardLists().size());
    QTreeWidgetItem* masters = lists->child(0);
    EXPECT_EQ(masters->data(0, NodeKeyRole).toString(), QStringLiteral("MASTERS"));
    ASSERT_EQ(masters->childCount(), cards.MasterList().size());
    EXPECT_EQ(masters->child(0)->text(0), QStringLiteral("見習い巫女ハルナ"));
    EXPECT_EQ(masters->child(0)->data(0, NodeKeyRole).toString(), QStringLiteral("CIDMASTER000"));
    for (int n = 0; n < cards.CardLists().size(); ++n) {
        QTreeWidgetItem* series = lists->child(n + 1);
        EXPECT_EQ(series->data(0, NodeKeyRole).toString(), QStringLiteral("EXP%1").arg(n));
        EXPECT_EQ(series->text(0), cards.CardLists()[n].SeriesName);
        EXPECT_EQ(series->data(0, NodePictureRole).toString(), QStringLiteral("Expantion"));
        EXPECT_EQ(series->childCount(), cards.CardLists()[n].Cards.size());
    }
    QTreeWidgetItem* statusRoot = root->child(1);
    EXPECT_EQ(statusRoot->text(0), QStringLiteral("ステータス一覧"));
    ASSERT_EQ(statusRoot->childCount(), statuses.StatusList().size());
    for (int i = 0; i < statuses.StatusList().size(); ++i) {
        const StatusData& s = statuses.StatusList()[i];
        EXPECT_EQ(statusRoot->child(i)->data(0, NodeKeyRole).toString(),
                  QStringLiteral("ST") + s.StatusID);
        EXPECT_EQ(statusRoot->child(i)->data(0, NodePictureRole).toString(),
                  StatusMarkPictureKey(s.Mark));
    }
    QTreeWidgetItem* documents = root->child(2);
    // The documents are keyed by file name and captioned without the extension.
    ASSERT_EQ(documents->childCount(), 3);
    EXPECT_EQ(documents->child(0)->data(0, NodeKeyRole).toString(),
              QStringLiteral("rules_guide.html"));
    EXPECT_EQ(documents->child(0)->text(0), QStringLiteral("rules_guide"));

    const InstallPaths& paths = w.startup.Paths();
    struct Case {
        QString key;
        QString page;
    };
    const QString firstCard = cards.CardLists()[0].Cards[0].CardID;
    // PageOf picks the folder from the key's prefix: CID pages go under CardsPath, ST pages under
    // StatePath and file names under DocumentsPath. The grouping nodes give an empty page.
    const Case pages[] = {
        {QStringLiteral("CIDMASTER000"), paths.CardsPath + QStringLiteral("MASTER000.html")},
        {QStringLiteral("CID") + firstCard, paths.CardsPath + firstCard + QStringLiteral(".html")},
        {QStringLiteral("ST001"), paths.StatePath + QStringLiteral("001.html")},
        {QStringLiteral("world.html"), paths.DocumentsPath + QStringLiteral("world.html")},
        {QStringLiteral("EXP0"), QString()},
        {QStringLiteral("MASTERS"), QString()},
        {QStringLiteral("StatusList"), QString()},
        {QStringLiteral("ROOT"), QString()},
    };
    for (const Case& c : pages) {
        QTreeWidgetItem* node = e->findKey(c.key);
        ASSERT_NE(node, nullptr) << c.key.toStdString();
        EXPECT_EQ(e->PageOf(node), c.page) << c.key.toStdString();
    }
    // Clicking a node opens its page in the main window's card browser.
    e->trvDB_NodeClick(e->findKey(QStringLiteral("ST001")));
    EXPECT_EQ(w.window->wbrCardInfo->currentPage(), paths.StatePath + QStringLiteral("001.html"));
    e->close();
}

TEST(VersionWindow, TextWithItsAddressAndProtocolLines) {
    const auto card = [](const char* id) {
        CardData c;
        c.CardID = QString::fromLatin1(id);
        c.CardName = c.CardID.toLower();
        return c;
    };
    CardDatabase cards;
    cards.setData({card("MASTER000"), card("MASTER001")},
                  {{QStringLiteral("第一弾"), {card("A1")}},
                   {QStringLiteral("第二弾"), {card("B1"), card("B2")}}});
    // The database counts come from the data given: series of 1 and 2 cards, 2 masters, and 5
    // cards in total, that is 2 + 1 + 2.
    const QString head = QStringLiteral("Version 0.54.0292\r\nPublic Beta Edition\r\n\r\n"
                                        "**プロトコル**\r\nLMNDTP/1.31\r\nLMNLAP/1.00\r\n");
    const QString middle = QStringLiteral(
        "\r\n***内部モジュール バージョン***\r\n Falcon:Version 1.13\r\n"
        " Zenith:Version 1.10\r\n Walrus:Version 1.13\r\n\r\n"
        "***データベース情報***\r\n 利用可能なエクスパンション(カード枚数)\r\n"
        "  第一弾 (1)\r\n  第二弾 (2)\r\n\r\n 利用可能マスター数：2\r\n 総利用可能カード数：5\r\n\r\n"
        "**IPアドレス情報**\r\nLMN 認識アドレス：192.0.2.5\r\n");
    struct Case {
        int sstp;
        bool fromWeb;
        QString web;
        QString text;
    };
    // SSTP level 1 adds a NOTIFY line after the protocols. With web lookup off, no web line is
    // written and the text ends in one CRLF. With lookup on, an empty address prints 収得失敗.
    const Case cases[] = {
        {0, false, QStringLiteral("198.51.100.1"), head + middle + CrLf},
        {1, true, QString(),
         head + QStringLiteral("NOTIFY SSTP/1.1\r\n") + middle +
             QStringLiteral("Web 収得アドレス：収得失敗\r\n\r\n")},
        {0, true, QStringLiteral("198.51.100.1"),
         head + middle + QStringLiteral("Web 収得アドレス：198.51.100.1\r\n\r\n")},
    };
    for (const Case& c : cases) {
        ClientSettings settings;
        settings.SSTPLevel = std::int16_t(c.sstp);
        settings.GetIPfromWeb = c.fromWeb;
        EXPECT_EQ(VersionWindowText(cards, settings, QStringLiteral("192.0.2.5"), c.web), c.text);
    }
}

TEST(VersionWindow, LooksTheAddressUpOnceShown) {
    test::AddressPage page("198.51.100.7");
    QtWebReader web;
    ClientSettings settings;
    settings.GetIPfromWeb = true;
    settings.GetIPURL = page.url();
    CardDatabase cards;
    test::ScriptedUser user;
    frmVersion v(settings, cards, QString(), QStringLiteral("192.0.2.5"), &web, user);
    // Until the reply comes, the web line shows 収得中...; the reply then replaces it.
    EXPECT_TRUE(v.Text1->toPlainText().contains(QStringLiteral("Web 収得アドレス：収得中...\n")));
    ASSERT_TRUE(test::waitFor([&] { return v.WebAddressFetched; }));
    EXPECT_TRUE(v.Text1->toPlainText().endsWith(
        QStringLiteral("LMN 認識アドレス：192.0.2.5\nWeb 収得アドレス：198.51.100.7\n\n")));
}

TEST(VersionWindow, HiddenChordFlipsTheProductNameAndWritesIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Lumiplay.ini"));
    ClientSettings settings;
    CardDatabase cards;
    test::ScriptedUser user;
    user.expect(QStringLiteral("隠し要素「Moonpetal Online」を有効にしました。"), BoxResult::OK);
    user.expect(QStringLiteral("隠し要素「Moonpetal Online」を無効にしました。"), BoxResult::OK);
    InstallLocation installed;
    installed.Mode = InstallMode::Installed;
    installed.Folder = QStringLiteral("/home/u/.local/share/luminaria/");
    // The install location is swapped only while the window is built, because the label is filled
    // in then. It is restored at once so other tests see the original.
    const InstallLocation before = CurrentInstallLocation();
    SetCurrentInstallLocation(installed);
    frmVersion v(settings, cards, file, QStringLiteral("192.0.2.5"), nullptr, user);
    SetCurrentInstallLocation(before);
    EXPECT_EQ(v.lblInstallation->text(),
              QStringLiteral("インストール: installed, /home/u/.local/share/luminaria/"));
    EXPECT_EQ(v.windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(v.lblProductName->text(), QStringLiteral("ルミナリアOnline"));
    EXPECT_TRUE(v.Text1->toPlainText().startsWith(
        QStringLiteral("Version 0.54.0292\nPublic Beta Edition\n")));
    // Only the whole chord counts.
    QTest::keyClick(&v, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(settings.Moonpetal);
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    QTest::keyClick(&v, Qt::Key_M, chord);
    EXPECT_TRUE(settings.Moonpetal);
    EXPECT_EQ(v.lblProductName->text(), QStringLiteral("Moonpetal Online"));
    EXPECT_TRUE(LoadINISetting(file).Moonpetal);
    QTest::keyClick(&v, Qt::Key_M, chord);
    EXPECT_FALSE(settings.Moonpetal);
    EXPECT_FALSE(LoadINISetting(file).Moonpetal);
    EXPECT_EQ(user.seen.first().icon, BoxIcon::Information);
    // verify checks that both expected messages were shown.
    user.verify();
}

TEST(DebugWindow, MarksCapacityCopyAndClear) {
    // A log capacity of 20 characters, line ends included.
    frmDebugwindow d(nullptr, 20);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("デバッグ ウィンドウ"));
    // NUL becomes ◆ and an embedded CRLF becomes [↓], and every put adds CRLF: 9 characters here.
    d.DebugPut(QStringLiteral("a") + QChar(0) + QStringLiteral("b\r\nc"));
    EXPECT_EQ(d.log(), QStringLiteral("a◆b[↓]c\r\n"));
    // 9 + 6 + 6 characters pass 20: the oldest line leaves.
    d.DebugPut(QStringLiteral("1234"));
    d.DebugPut(QStringLiteral("5678"));
    EXPECT_EQ(d.log(), QStringLiteral("1234\r\n5678\r\n"));
    // A line longer than the whole log keeps its beginning.
    d.DebugPut(QStringLiteral("Send ALL>0123456789abcdef"));
    // 18 characters plus CRLF fill exactly the 20 allowed.
    EXPECT_EQ(d.log(), QStringLiteral("Send ALL>012345678\r\n"));
    // 20 + 3 passes the capacity, so the long line leaves and only "x" remains.
    d.DebugPut(QStringLiteral("x"));
    EXPECT_EQ(d.log(), QStringLiteral("x\r\n"));
    QString copied;
    d.toClipboard = [&](const QString& t) { copied = t; };
    d.mnuCopy_Click();
    EXPECT_EQ(copied, QStringLiteral("x\r\n"));
    d.mnuClear_Click();
    EXPECT_EQ(d.log(), QString());
    d.DebugPut(QStringLiteral("y"));
    // The put box shows the last text without the CRLF the log adds.
    EXPECT_EQ(d.txtPutpoint->toPlainText(), QStringLiteral("y"));

    bool hidden = false;
    d.onHidden = [&] { hidden = true; };
    d.show();
    // Closing hides the window and calls onHidden, but keeps the log.
    d.close();
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.log(), QStringLiteral("y\r\n"));
}

} // namespace
} // namespace lumi
