// The deck builder's main window driven by clicks: adding copies, the class
// change question, save-as through the deck dialog, open, new, close.

#include "Support.h"
#include "carddata/DeckList.h"
#include "carddata/Rules.h"
#include "deckbuilder/CardInfoView.h"
#include "deckbuilder/DeckBuilderSetup.h"
#include "deckbuilder/frmDeckDialog.h"
#include "deckbuilder/frmDeckVersion.h"
#include "deckbuilder/frmLMNDeckBulid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace lumi::test {
namespace {

// Each test starts a shown deck builder window over cards loaded from a fresh Installation, with
// 太郎 as the default author and the scripted user answering every message box; the tests drive it
// by clicks and by calling handlers.
class DeckWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window takes the cards in its constructor, so they are loaded first.
        install.load(cards);
        window =
            std::make_unique<frmLMNDeckBulid>(install.paths, cards, QStringLiteral("太郎"), user);
        window->show();
        // Waiting for exposure lets the mouse clicks below reach visible widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // Leave without the closing question.
        window->hide();
        window.reset();
    }

    // The series is set before the row, so the row indexes that series' card list; series 0 row 0
    // is C01 and series 1 row 0 is C10, as later tests show.
    void pick(int series, int card) {
        window->cboCardSeries->setCurrentIndex(series);
        window->lstCardList->setCurrentRow(card);
    }
    // Real mouse clicks on cmdAdd, so each copy goes through the button's click path, including
    // any box it raises.
    void clickAdd(int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(window->cmdAdd, Qt::LeftButton);
    }
    // Puts `n` different beta cards in with clicks.
    void addBeta(int n) {
        // Row i of series 1 is a different card for each i, so n must not exceed that list's
        // length; WhatUsersReachFor below goes up to row 29.
        for (int i = 0; i < n; ++i) {
            pick(1, i);
            clickAdd();
        }
    }
    // Drives the next deck dialog: sets the field (in save mode) and
    // chooses OK, or cancels.
    void driveDialog(std::function<void(frmDeckDialog&)> drive) {
        // dialogDriver receives the dialog the window opens; the cast fails the test when it is
        // not a deck dialog, and an ASSERT inside a lambda only returns from the lambda, so
        // `drive` is then skipped.
        window->dialogDriver = [drive](QDialog& d) {
            auto* deck = qobject_cast<frmDeckDialog*>(&d);
            ASSERT_NE(deck, nullptr);
            drive(*deck);
        };
    }

    Installation install;
    CardDatabase cards;
    ScriptedUser user;
    // Held by pointer so TearDown can hide and destroy the window before the other members go.
    std::unique_ptr<frmLMNDeckBulid> window;
};

// A new window lists two series and three masters, picks M1, leaves the deck name empty behind a
// placeholder, uses the author passed in, checks Jr and shows startup_b.html from the system
// folder; picking a card shows CardsPath plus its ID and ".html".
TEST_F(DeckWindowTest, LoadsSeriesMastersAndStartPage) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ルミナリアOnline デッキビルダー"));
    EXPECT_EQ(window->cboCardSeries->count(), 2);
    EXPECT_EQ(window->cboCardSeries->itemText(0), QStringLiteral("alpha"));
    EXPECT_EQ(window->lstCardList->item(0)->text(), QStringLiteral("C01:火の剣士"));
    EXPECT_EQ(window->cboMaster->count(), 3);
    EXPECT_EQ(window->model.CurrentDeck.Master, QStringLiteral("M1"));
    EXPECT_TRUE(window->txtDeckName->text().isEmpty());
    EXPECT_EQ(window->txtDeckName->placeholderText(), QStringLiteral("(未設定)"));
    EXPECT_TRUE(window->model.CurrentDeck.DeckName.isEmpty());
    EXPECT_EQ(window->txtAuthorName->text(), QStringLiteral("太郎"));
    EXPECT_TRUE(window->optRuleJr->isChecked());
    EXPECT_EQ(window->wbrCardInfo->currentPage(),
              install.paths.SystemPath + QStringLiteral("startup_b.html"));
    pick(0, 0);
    EXPECT_EQ(window->wbrCardInfo->currentPage(),
              install.paths.CardsPath + QStringLiteral("C01.html"));
    EXPECT_TRUE(window->wbrCardInfo->toPlainText().contains(QStringLiteral("火の剣士のページ")));
    // Master combo index 2 gives M3, as index 1 gives M2 in the open test below; the combo and the
    // name field write to CurrentDeck at once.
    window->cboMaster->setCurrentIndex(2);
    EXPECT_EQ(window->model.CurrentDeck.Master, QStringLiteral("M3"));
    window->txtDeckName->setText(QStringLiteral("新しい名前"));
    EXPECT_EQ(window->model.CurrentDeck.DeckName, QStringLiteral("新しい名前"));
    saveScreenshot(*window, QStringLiteral("deck_frmLMNDeckBulid"));
}

// Series 0 row 1 is 水の剣士 (C02); three copies raise nothing, and the fourth raises ThreeCopiesText
// once but is still added, so the count reaches 4.
TEST_F(DeckWindowTest, AddingFourCopiesWarnsOnceAtTheFourth) {
    pick(0, 1);
    clickAdd(3);
    EXPECT_TRUE(user.seen.isEmpty());
    user.expect(ThreeCopiesText, BoxResult::OK);
    clickAdd();
    user.verify();
    EXPECT_EQ(window->lstDeck->count(), 4);
    EXPECT_EQ(window->lstDeck->item(3)->text(), QStringLiteral("水の剣士"));
    EXPECT_EQ(window->lblMaisuu->text(), QStringLiteral("現在の枚数：4枚"));

    // Removing from the middle and adding: freed slot, listed last.
    window->lstDeck->setCurrentRow(1);
    // Removing list row 1 empties slot 1 of CurrentDeck.Cards rather than shifting later slots;
    // the next card added fills that slot but is listed last.
    QTest::mouseClick(window->cmdRemove, Qt::LeftButton);
    EXPECT_EQ(window->lstDeck->count(), 3);
    EXPECT_EQ(window->model.CurrentDeck.Cards[1], QString());
    pick(0, 3);
    clickAdd();
    EXPECT_EQ(window->model.CurrentDeck.Cards[1], QStringLiteral("C04"));
    EXPECT_EQ(window->lstDeck->item(3)->text(), QStringLiteral("森の弓手"));
    // Sorting by ID puts the empty slots first: of the 20 Jr slots 16 are empty, so mid(16) holds
    // the four cards in ID order, C02 three times and then C04.
    window->mnuToolSortFromID->trigger();
    // Sorting leaves the window title as it was at start.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ルミナリアOnline デッキビルダー"));
    EXPECT_EQ(window->lstDeck->item(3)->text(), QStringLiteral("森の弓手"));
    EXPECT_EQ(window->model.CurrentDeck.Cards.mid(16),
              (QStringList{QStringLiteral("C02"), QStringLiteral("C02"), QStringLiteral("C02"),
                           QStringLiteral("C04")}));
}

// Going from Jr up to Pro asks nothing and widens Cards to 30 slots; going down to Sr with 25
// cards asks ClassDownQuestionText(25), and No keeps Pro and all 25 cards.
TEST_F(DeckWindowTest, ProToSrWithTwentyFiveCards) {
    QTest::mouseClick(window->optRulePro, Qt::LeftButton);
    EXPECT_TRUE(user.seen.isEmpty());
    EXPECT_EQ(window->model.CurrentDeck.Cards.size(), 30);
    addBeta(25);
    EXPECT_EQ(window->lstDeck->count(), 25);

    user.expect(ClassDownQuestionText(25), BoxResult::No);
    QTest::mouseClick(window->optRuleSr, Qt::LeftButton);
    user.verify();
    EXPECT_TRUE(window->optRulePro->isChecked());
    EXPECT_EQ(window->model.CurrentDeck.DeckType, DeckPro);
    EXPECT_EQ(window->lstDeck->count(), 25);

    // Yes switches to Sr and cuts the deck to its 20 slots, leaving Cards equal to betaCards(20),
    // so five of the 25 cards are dropped.
    user.expect(ClassDownQuestionText(25), BoxResult::Yes);
    QTest::mouseClick(window->optRuleSr, Qt::LeftButton);
    user.verify();
    EXPECT_TRUE(window->optRuleSr->isChecked());
    EXPECT_EQ(window->model.CurrentDeck.DeckType, DeckSr);
    EXPECT_EQ(window->model.CurrentDeck.Cards, betaCards(20));
    EXPECT_EQ(window->lstDeck->count(), 20);
    EXPECT_EQ(window->lblMaisuu->text(), QStringLiteral("現在の枚数：20枚"));
}

// With no file yet, Save goes through the save dialog, which proposes the deck name as the file
// name; OK saves to 炎の陣.ini with ".ini" added, and the file read back has the name, the author and
// two C01 copies in slots 0 and 1.
TEST_F(DeckWindowTest, SaveWithoutFileGoesThroughDialogThenWritesWithoutQuestion) {
    pick(0, 0);
    clickAdd(2);
    window->txtDeckName->setText(QStringLiteral("炎の陣"));
    QString proposed;
    driveDialog([&](frmDeckDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("デッキを保存する"));
        proposed = d.txtFileName->text();
        d.cmdOK_Click();
    });
    window->mnuSave->trigger(); // no file yet: save-as
    EXPECT_EQ(proposed, QStringLiteral("炎の陣"));
    const QString path = install.paths.DeckPath + QStringLiteral("炎の陣.ini");
    EXPECT_EQ(window->model.CurrentDeckPath, path);
    DeckList decks(cards);
    decks.LoadDeck(path);
    EXPECT_EQ(decks.LoadingDeck.DeckName, QStringLiteral("炎の陣"));
    EXPECT_EQ(decks.LoadingDeck.AuthorName, QStringLiteral("太郎"));
    EXPECT_EQ(decks.LoadingDeck.Cards.mid(0, 3),
              (QStringList{QStringLiteral("C01"), QStringLiteral("C01"), QString()}));

    // Now Save writes to that file with no dialog and no box.
    window->dialogDriver = [](QDialog&) { ADD_FAILURE() << "no dialog expected"; };
    // Once a path is known, Save writes there directly; the driver now fails the test if any
    // dialog opens, and the third copy shows up in slot 2 of the reread file.
    clickAdd();
    window->mnuSave->trigger();
    decks.LoadDeck(path);
    EXPECT_EQ(decks.LoadingDeck.Cards[2], QStringLiteral("C01"));

    // Save-as over the same file asks to overwrite.
    driveDialog([&](frmDeckDialog& d) {
        // Selecting the saved file's entry does not skip the question: No keeps the dialog open
        // with Canceled true, and a second OK answered Yes closes it, leaving CurrentDeckPath
        // unchanged.
        for (int i = 0; i < d.model.entries.size(); ++i)
            if (d.model.entries[i].fileName == QStringLiteral("炎の陣.ini"))
                d.selectIndex(i);
        d.txtFileName->setText(QStringLiteral("炎の陣"));
        user.expect(QStringLiteral("上書きします。よろしいですか？"), BoxResult::No);
        d.cmdOK_Click();
        EXPECT_TRUE(d.Canceled());
        user.expect(QStringLiteral("上書きします。よろしいですか？"), BoxResult::Yes);
        d.cmdOK_Click();
    });
    window->mnuSaveAs->trigger();
    user.verify();
    EXPECT_EQ(window->model.CurrentDeckPath, path);
}

// The save error box names the full path it tried; after the failure CurrentDeckPath stays empty
// and the deck keeps its one card.
TEST_F(DeckWindowTest, FailedSaveNamesTheFileAndKeepsTheDeck) {
    pick(0, 0);
    clickAdd();
    // A folder where the deck file should be cannot be replaced by a file.
    QDir().mkpath(install.paths.DeckPath + QStringLiteral("blocked.ini"));
    driveDialog([](frmDeckDialog& d) {
        d.txtFileName->setText(QStringLiteral("blocked"));
        d.cmdOK_Click();
    });
    // The box text is not scripted here; it is checked below through user.seen.
    user.expect({}, BoxResult::OK);
    window->mnuSaveAs->trigger();
    user.verify();
    ASSERT_EQ(user.seen.size(), 1);
    EXPECT_TRUE(user.seen[0].text.contains(install.paths.DeckPath + QStringLiteral("blocked.ini")))
        << user.seen[0].text.toStdString();
    EXPECT_TRUE(window->model.CurrentDeckPath.isEmpty());
    EXPECT_EQ(window->lstDeck->count(), 1);
}

// With the deck folder gone the dialog lists nothing, and saving creates the folder and the file
// without any message box.
TEST_F(DeckWindowTest, MissingDeckFolderIsMadeWhenSaving) {
    ASSERT_TRUE(QDir(install.paths.DeckPath).removeRecursively());
    pick(0, 0);
    clickAdd();
    driveDialog([](frmDeckDialog& d) {
        EXPECT_TRUE(d.model.entries.isEmpty());
        d.txtFileName->setText(QStringLiteral("初めて"));
        d.cmdOK_Click();
    });
    window->mnuSaveAs->trigger();
    EXPECT_TRUE(user.seen.isEmpty());
    const QString path = install.paths.DeckPath + QStringLiteral("初めて.ini");
    EXPECT_EQ(window->model.CurrentDeckPath, path);
    DeckList decks(cards);
    decks.LoadDeck(path);
    EXPECT_EQ(decks.LoadingDeck.Cards[0], QStringLiteral("C01"));
}

// Double click and Enter add a card as ">>" does, and the new entry is in
// view; masters show their kind; "(未設定)" is shown for no name but never
// saved as one.
TEST_F(DeckWindowTest, WhatUsersReachFor) {
    // Master entries show a kind letter after the name.
    EXPECT_EQ(window->cboMaster->itemText(0), QStringLiteral("ノーマル師匠 (N)"));
    EXPECT_EQ(window->cboMaster->itemText(1), QStringLiteral("上級師匠 (A)"));
    EXPECT_EQ(window->cboMaster->itemText(2), QStringLiteral("ワンダー師匠 (W)"));

    // Pro gives 30 slots, room for the 30 beta cards added below.
    QTest::mouseClick(window->optRulePro, Qt::LeftButton);
    window->cboCardSeries->setCurrentIndex(1);
    QListWidget* list = window->lstCardList;
    const QRect first = list->visualItemRect(list->item(0));
    // A click then a double click on row 0 is how a real double click arrives; the double click
    // adds C10 as cmdAdd would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_EQ(window->lstDeck->count(), 1);
    EXPECT_EQ(window->model.CurrentDeck.Cards[0], QStringLiteral("C10"));
    // Return adds the current row, so rows 1 to 29 add C11 to C39 and fill all 30 slots.
    for (int i = 1; i < 30; ++i) {
        list->setCurrentRow(i);
        QTest::keyClick(list, Qt::Key_Return);
    }
    ASSERT_EQ(window->lstDeck->count(), 30);
    EXPECT_EQ(window->model.CurrentDeck.Cards[29], QStringLiteral("C39"));
    const QRect last = window->lstDeck->visualItemRect(window->lstDeck->item(29));
    // The last entry's rect lies inside the viewport, so the list has scrolled to the newest item;
    // on failure its y is printed.
    EXPECT_TRUE(window->lstDeck->viewport()->rect().contains(last)) << last.y();

    // The name: shown as "(未設定)" when there is none, saved as none.
    window->txtDeckName->setText(QStringLiteral("仮"));
    window->txtDeckName->clear();
    EXPECT_TRUE(window->model.CurrentDeck.DeckName.isEmpty());
    // Typing the placeholder text itself also leaves DeckName empty.
    window->txtDeckName->setText(QStringLiteral("(未設定)"));
    EXPECT_TRUE(window->model.CurrentDeck.DeckName.isEmpty());
    // The sentinel shows whether the dialog ran, since an empty proposal can only come from the
    // dialog.
    QString proposed = QStringLiteral("not asked");
    driveDialog([&proposed](frmDeckDialog& d) {
        proposed = d.txtFileName->text();
        d.txtFileName->setText(QStringLiteral("名無し"));
        d.cmdOK_Click();
    });
    window->txtDeckName->clear();
    window->mnuSave->trigger();
    // With no deck name, the save dialog proposes an empty file name.
    EXPECT_TRUE(proposed.isEmpty()) << proposed.toStdString();
    // The deck file is read as CP932; its header has "name=" with nothing after it, and its lines
    // end in CR LF.
    const QString text = readCp932(install.paths.DeckPath + QStringLiteral("名無し.ini"));
    EXPECT_TRUE(text.contains(QStringLiteral("[header]\r\nname=\r\n"))) << text.toStdString();
}

// saved.ini has 20 slots with cards only in slot 2 (C01) and slot 5 (C04), the Sr rule and master
// M2.
TEST_F(DeckWindowTest, OpenAsksThenLoadsTheChosenDeckInSlotOrder) {
    QStringList slots(20, QString());
    slots[5] = QStringLiteral("C04");
    slots[2] = QStringLiteral("C01");
    install.writeDeck(QStringLiteral("saved.ini"), QStringLiteral("保存済み"),
                      QStringLiteral("次郎"), QStringLiteral("Sr"), QStringLiteral("M2"), slots);
    // No to the discard question stops before any dialog, which the failing driver checks.
    user.expect(DiscardQuestionText, BoxResult::No);
    window->dialogDriver = [](QDialog&) { ADD_FAILURE() << "no dialog after No"; };
    window->mnuOpenDeck->trigger();

    user.expect(DiscardQuestionText, BoxResult::Yes);
    driveDialog([](frmDeckDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("デッキを開く"));
        d.cmdOK_Click(); // the first (only) entry is selected
    });
    window->mnuOpenDeck->trigger();
    user.verify();
    EXPECT_EQ(window->model.CurrentDeckPath, install.paths.DeckPath + QStringLiteral("saved.ini"));
    // The loaded deck sets the rule, master index 1 for M2, the name and the author, and lists
    // only filled slots in slot order, so C01 from slot 2 comes before C04 from slot 5.
    EXPECT_TRUE(window->optRuleSr->isChecked());
    EXPECT_EQ(window->cboMaster->currentIndex(), 1);
    EXPECT_EQ(window->txtDeckName->text(), QStringLiteral("保存済み"));
    EXPECT_EQ(window->txtAuthorName->text(), QStringLiteral("次郎"));
    ASSERT_EQ(window->lstDeck->count(), 2);
    EXPECT_EQ(window->lstDeck->item(0)->text(), QStringLiteral("火の剣士"));

    // Cancelling the dialog changes nothing.
    user.expect(DiscardQuestionText, BoxResult::Yes);
    // Cancel in the dialog leaves the loaded deck in place.
    driveDialog([](frmDeckDialog& d) { d.cmdCancel_Click(); });
    window->mnuOpenDeck->trigger();
    EXPECT_EQ(window->lstDeck->count(), 2);

    // New deck: Jr, empty, no file, no class question.
    user.expect(DiscardQuestionText, BoxResult::Yes);
    // A new deck after Yes resets to Jr with no cards, name or path, and asks only the discard
    // question.
    window->cmdNewDeck->trigger();
    user.verify();
    EXPECT_TRUE(window->optRuleJr->isChecked());
    EXPECT_EQ(window->lstDeck->count(), 0);
    EXPECT_TRUE(window->txtDeckName->text().isEmpty());
    EXPECT_TRUE(window->model.CurrentDeck.DeckName.isEmpty());
    EXPECT_TRUE(window->model.CurrentDeckPath.isEmpty());
}

// Inside the open dialog, deleting the only deck empties the list; OK then has nothing to open and
// leaves the result Rejected, Cancel ends the drive, and the file is gone afterwards.
TEST_F(DeckWindowTest, DeletingADeckFileFromTheDialog) {
    install.writeDeck(QStringLiteral("gone.ini"), QStringLiteral("消す"), QStringLiteral("x"),
                      QStringLiteral("Jr"), QStringLiteral("M1"), {});
    user.expect(DiscardQuestionText, BoxResult::Yes);
    // The delete answer is scripted inside the driver, after the discard question has already been
    // answered.
    driveDialog([this](frmDeckDialog& d) {
        user.expect(QStringLiteral("デッキファイル \"gone.ini\" を削除します。よろしいですか？"),
                    BoxResult::Yes);
        d.mnuRClick1Delete_Click();
        EXPECT_EQ(d.model.entries.size(), 0);
        d.cmdOK_Click(); // nothing to open
        EXPECT_EQ(d.result(), QDialog::Rejected);
        d.cmdCancel_Click();
    });
    window->mnuOpenDeck->trigger();
    user.verify();
    EXPECT_FALSE(QFile::exists(install.paths.DeckPath + QStringLiteral("gone.ini")));
}

// The closing question comes even right after start with nothing changed; No makes close() return
// false and the window stays visible, Yes lets it close.
TEST_F(DeckWindowTest, ClosingRightAfterStartAsks) {
    user.expect(CloseQuestionText, BoxResult::No);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    user.expect(CloseQuestionText, BoxResult::Yes);
    EXPECT_TRUE(window->close());
    user.verify();
}

// The version window shows fixed texts: its title, the build line and two component lines.
TEST_F(DeckWindowTest, VersionWindowShowsTheBuildLine) {
    frmDeckVersion v;
    EXPECT_EQ(v.windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(v.Label2->text(), QStringLiteral("Version 0.54 β2 (build.0292)"));
    ASSERT_EQ(v.List1->count(), 2);
    EXPECT_EQ(v.List1->item(0)->text(), QStringLiteral("Zenith(Cardlist System) Version.1.10"));
    EXPECT_EQ(v.List1->item(1)->text(), QStringLiteral("Falcon(Deckdata System) Version.1.13"));
    v.show();
    saveScreenshot(v, QStringLiteral("deck_frmDeckVersion"));
}

// A deck built with clicks from the sample database is saved, listed by the
// dialog, checked and posted by the program's command line.
TEST(DeckSampleTest, BuiltDeckIsListedCheckedAndPosted) {
    // Works on a copy of the sample data in a temporary folder, so saving and the command-line
    // runs do not touch the sample tree.
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/");
    copyTree(QStringLiteral(LUMI_SAMPLE_DIR), dir.path());
    ScriptedUser user;
    DeckBuilderSetup setup;
    // PrepareDeckBuilder fills the paths and the default author from the copied root;
    // LoadDeckBuilderCards must succeed before a window can be built on setup.Cards.
    PrepareDeckBuilder(setup, root);
    EXPECT_EQ(setup.DefaultAuthorName, QStringLiteral("プレイヤー"));
    ASSERT_TRUE(LoadDeckBuilderCards(setup, user));
    frmLMNDeckBulid w(setup.Paths, setup.Cards, setup.DefaultAuthorName, user);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.wbrCardInfo->toPlainText().contains(QStringLiteral("デッキビルダー")));
    const CardSeries& series = setup.Cards.CardLists().first();
    ASSERT_GE(series.Cards.size(), 10);
    // Rows 0 to 9 are taken twice each (i % 10), giving 20 cards at two copies apiece, so no copy
    // warning arises, and the info page ends on row 9's card.
    for (int i = 0; i < 20; ++i) {
        w.lstCardList->setCurrentRow(i % 10);
        QTest::mouseClick(w.cmdAdd, Qt::LeftButton);
    }
    EXPECT_EQ(w.lstDeck->count(), 20);
    EXPECT_TRUE(
        w.wbrCardInfo->currentPage().endsWith(series.Cards[9].CardID + QStringLiteral(".html")));
    saveScreenshot(w, QStringLiteral("deck_frmLMNDeckBulid_sample"));
    w.txtDeckName->setText(QStringLiteral("試作デッキ"));
    // OK is pressed with the field unchanged, so the proposed name, which is the deck name,
    // becomes the file name.
    w.dialogDriver = [](QDialog& d) { static_cast<frmDeckDialog&>(d).cmdOK_Click(); };
    w.mnuSaveAs->trigger();
    const QString path = setup.Paths.DeckPath + QStringLiteral("試作デッキ.ini");
    ASSERT_EQ(w.model.CurrentDeckPath, path);

    // A fresh dialog lists the new file with the header as written: the name, the author プレイヤー and
    // the rule Jr.
    frmDeckDialog listing(setup.Paths.DeckPath, user);
    bool listed = false;
    for (const DeckFileEntry& e : listing.model.entries)
        listed =
            listed || (e.fileName == QStringLiteral("試作デッキ.ini") &&
                       e.name == QStringLiteral("試作デッキ") &&
                       e.maked == QStringLiteral("プレイヤー") && e.rule == QStringLiteral("Jr"));
    EXPECT_TRUE(listed);

    DeckList decks(setup.Cards);
    decks.LoadDeck(path);
    DeckData deck = decks.LoadingDeck;
    // The expected check output is computed in-process with the official Jr rules; an empty result
    // means the program should print 異常ありません and exit 0, otherwise the same messages with CR LF
    // turned into LF and exit 1.
    QString expected =
        RegulationCheck(LoadRuleStr(setup.Paths.RulesPath, RuleOfficialJr), deck, setup.Cards);
    const int expectedStatus = expected.isEmpty() ? 0 : 1;
    expected = expected.isEmpty() ? QStringLiteral("異常ありません\n")
                                  : expected.replace(CrLf, QStringLiteral("\n"));
    QProcess p;
    const QString program = QStringLiteral(LUMI_BIN_DIR) + QStringLiteral("/lumideck");
    // --check gets only the file name, taken under the deck folder of --root.
    p.start(program, {QStringLiteral("--root"), root, QStringLiteral("--check"),
                      QStringLiteral("試作デッキ.ini")});
    // waitForFinished takes milliseconds, so each run gets 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), expected);
    EXPECT_EQ(p.exitCode(), expectedStatus);

    // --post gets the full path and prints the deck name with its rule, the author and the master
    // first.
    p.start(program, {QStringLiteral("--post"), path, QStringLiteral("--root"), root});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("デッキ名：試作デッキ (Jr)\n作者：プレイヤー\nマスター：")))
        << text.toStdString();
    // Row 0's card was added at i = 0 and i = 10, so it is posted as x2.
    EXPECT_TRUE(text.contains(series.Cards[0].CardName + QStringLiteral(" x2\n")));
    // Hidden before destruction so that closing does not raise the closing question.
    w.hide();
}

} // namespace
} // namespace lumi::test
