// The deck open/save dialog: which files are decks, the OK rules of both
// modes, the column sort and deletion; and the dialog window itself.

#include "Support.h"
#include "deckbuilder/DeckDialogModel.h"
#include "deckbuilder/frmDeckDialog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace lumi::test {
namespace {

// Each test gets a fresh Installation whose deck folder holds six files, of which only three are
// listed as decks; user is the scripted answerer handed to the model or window wherever a message
// box would appear.
class DeckDialogTest : public ::testing::Test {
protected:
    // The three decks carry the rules Jr, Pro and Sr, so sorting by rule gives an order different
    // from sorting by file name; the upper-case ".INI" on amber.INI shows that the extension check
    // ignores letter case.
    void SetUp() override {
        // Only mydeck.ini gets a card (C01); the dialog tests below look only at header fields and
        // file names.
        install.writeDeck(QStringLiteral("mydeck.ini"), QStringLiteral("炎のデッキ"),
                          QStringLiteral("太郎"), QStringLiteral("Jr"), QStringLiteral("M1"),
                          {QStringLiteral("C01")});
        install.writeDeck(QStringLiteral("other.ini"), QStringLiteral("水のデッキ"),
                          QStringLiteral("次郎"), QStringLiteral("Pro"), QStringLiteral("M2"), {});
        install.writeDeck(QStringLiteral("amber.INI"), QStringLiteral("琥珀"),
                          QStringLiteral("Aさん"), QStringLiteral("Sr"), QStringLiteral("M2"), {});
        // Not decks: no rule key, an empty rule, another extension.
        install.writeDeck(QStringLiteral("norule.ini"), QStringLiteral("x"), QStringLiteral("y"),
                          QString(), QStringLiteral("M1"), {});
        install.writeDeck(QStringLiteral("emptyrule.ini"), QStringLiteral("x"), QStringLiteral("y"),
                          QStringLiteral(""), QStringLiteral("M1"), {});
        install.writeDeck(QStringLiteral("notes.txt"), QStringLiteral("x"), QStringLiteral("y"),
                          QStringLiteral("Jr"), QStringLiteral("M1"), {});
    }

    // Gives the file names in the model's current entry order, so an equality check against a list
    // tests both which files are listed and how they are sorted.
    QStringList fileNames(const DeckDialogModel& m) const {
        QStringList out;
        for (const DeckFileEntry& e : m.entries)
            out.append(e.fileName);
        return out;
    }
    // Position of `file` in the current order, or -1 when it is not listed; the match is exact in
    // letter case, and the tests pass the result straight on as the selected index, where -1
    // stands for no selection.
    int indexOf(const DeckDialogModel& m, const QString& file) const {
        return int(fileNames(m).indexOf(file));
    }

    // SetUp writes the files under this installation's deck folder, and the tests read them
    // through install.paths.DeckPath.
    Installation install;
    ScriptedUser user;
};

// The listing right after Reflesh is by file name ascending, amber.INI first, and leaves out
// norule.ini, emptyrule.ini and notes.txt.
TEST_F(DeckDialogTest, ListsOnlyFilesWithARuleAndReadsTheirHeader) {
    DeckDialogModel m(install.paths.DeckPath);
    m.Reflesh();
    EXPECT_EQ(fileNames(m), (QStringList{QStringLiteral("amber.INI"), QStringLiteral("mydeck.ini"),
                                         QStringLiteral("other.ini")}));
    // Index 1 is mydeck.ini in the order checked above, so its header gives back the name, author
    // (maked) and rule written in SetUp.
    const DeckFileEntry& e = m.entries[1];
    EXPECT_EQ(e.name, QStringLiteral("炎のデッキ"));
    EXPECT_EQ(e.maked, QStringLiteral("太郎"));
    EXPECT_EQ(e.rule, QStringLiteral("Jr"));
}

// A folder that does not exist is not an error: Reflesh leaves entries empty, and okOpen with no
// selection returns Nothing while Canceled stays true, as it is before any OK succeeds.
TEST_F(DeckDialogTest, MissingDeckFolderGivesEmptyListAndOpenDoesNothing) {
    DeckDialogModel m(install.root + QStringLiteral("nowhere/"));
    m.Reflesh();
    EXPECT_TRUE(m.entries.isEmpty());
    EXPECT_EQ(m.okOpen(-1), DeckDialogModel::OkOutcome::Nothing);
    EXPECT_TRUE(m.Canceled);
}

// Worked cases: "MyDeck" gets ".ini" appended and matches mydeck.ini ignoring case, so the
// overwrite question comes and Yes returns the existing spelling "mydeck.ini"; "NEW.INI" names no
// existing file, so there is no question and its own extension and case are kept; an empty field
// closes nothing even with an entry selected.
TEST_F(DeckDialogTest, SaveModeOkRules) {
    struct Case {
        const char* field;
        const char* selected; // file of the selected entry, "" for none
        BoxResult answer;     // to the overwrite question, when asked
        bool asks;
        const char* result; // file name under the deck folder, "" when the dialog stays open
    };
    // Any existing file is replaced only after the question, whatever is
    // selected; a name in another letter case is the same file.
    const Case cases[] = {
        {"mydeck", "mydeck.ini", BoxResult::Yes, true, "mydeck.ini"},
        {"mydeck", "mydeck.ini", BoxResult::No, true, ""},
        {"mydeck.ini", "mydeck.ini", BoxResult::Yes, true, "mydeck.ini"},
        {"mydeck", "other.ini", BoxResult::Yes, true, "mydeck.ini"},
        {"mydeck", "other.ini", BoxResult::No, true, ""},
        {"mydeck", "", BoxResult::Yes, true, "mydeck.ini"},
        {"MyDeck", "mydeck.ini", BoxResult::Yes, true, "mydeck.ini"},
        {"AMBER.ini", "", BoxResult::Yes, true, "amber.INI"},
        {"amber", "amber.INI", BoxResult::Yes, true, "amber.INI"},
        {"norule", "", BoxResult::No, true, ""}, // a file that is no deck is still a file
        {"NEW.INI", "other.ini", BoxResult::OK, false, "NEW.INI"},
        {"new.Ini", "", BoxResult::OK, false, "new.Ini"},
        {"深緑", "", BoxResult::OK, false, "深緑.ini"},
        {"", "", BoxResult::OK, false, ""},
        {"", "mydeck.ini", BoxResult::OK, false, ""},
    };
    // Each case builds its own model, so ReturnPath and Canceled from one case cannot carry into
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " / " + c.selected);
        DeckDialogModel m(install.paths.DeckPath);
        m.Reflesh();
        // An empty `selected` string in the table means no entry is selected, passed on as -1.
        const int selected = *c.selected ? indexOf(m, QString::fromUtf8(c.selected)) : -1;
        ScriptedUser u;
        // An answer is scripted only for the cases that expect the overwrite question.
        if (c.asks)
            u.expect(QStringLiteral("上書きします。よろしいですか？"), c.answer);
        const auto outcome = m.okSave(QString::fromUtf8(c.field), selected, u);
        u.verify();
        // The overwrite question offers Yes and No with default button index 0, while the delete
        // question below uses index 1.
        if (c.asks) {
            EXPECT_EQ(u.seen[0].buttons, BoxButtons::YesNo);
            EXPECT_EQ(u.seen[0].defaultButton, 0);
        }
        // A non-empty expected file means the dialog closes with Canceled false and ReturnPath set
        // to the deck folder plus that name; an empty one means it stays open with Canceled still
        // true and no path.
        if (*c.result) {
            EXPECT_EQ(outcome, DeckDialogModel::OkOutcome::Close);
            EXPECT_FALSE(m.Canceled);
            EXPECT_EQ(m.ReturnPath, install.paths.DeckPath + QString::fromUtf8(c.result));
        } else {
            EXPECT_EQ(outcome, DeckDialogModel::OkOutcome::Nothing);
            EXPECT_TRUE(m.Canceled);
            EXPECT_TRUE(m.ReturnPath.isEmpty());
        }
    }
}

// Each name holds a path separator, a parent step, only the extension or a '?'; each is refused
// with one message box answered OK, okSave returns Nothing and Canceled stays true.
TEST_F(DeckDialogTest, SaveModeRefusesNamesThatLeaveTheDeckFolder) {
    for (const char* name : {"../escape", "sub/deck", "a\\b", ".ini", "what?"}) {
        DeckDialogModel m(install.paths.DeckPath);
        m.Reflesh();
        ScriptedUser u;
        // No message text is scripted here; the checks are on the outcome and on Canceled.
        u.expect({}, BoxResult::OK);
        EXPECT_EQ(m.okSave(QString::fromUtf8(name), -1, u), DeckDialogModel::OkOutcome::Nothing)
            << name;
        u.verify();
        EXPECT_TRUE(m.Canceled);
    }
}

// Open mode needs a selection: -1 returns Nothing, while the index of amber.INI closes with the
// path spelled as the file is, ".INI" included.
TEST_F(DeckDialogTest, OpenModeReturnsTheSelectedFile) {
    DeckDialogModel m(install.paths.DeckPath);
    m.Reflesh();
    EXPECT_EQ(m.okOpen(-1), DeckDialogModel::OkOutcome::Nothing);
    ASSERT_EQ(m.okOpen(indexOf(m, QStringLiteral("amber.INI"))), DeckDialogModel::OkOutcome::Close);
    EXPECT_EQ(m.ReturnPath, install.paths.DeckPath + QStringLiteral("amber.INI"));
    EXPECT_FALSE(m.Canceled);
}

// Column keys count from 1, and the key at load is 1, the file name; clicking the current key
// reverses the order, while clicking another key sorts by it ascending and makes it LastKey.
TEST_F(DeckDialogTest, ColumnSortFollowsLastKey) {
    DeckDialogModel m(install.paths.DeckPath);
    m.Reflesh();
    EXPECT_EQ(m.LastKey, 1);
    m.ColumnClick(1); // same as LastKey at load: descending
    EXPECT_EQ(fileNames(m), (QStringList{QStringLiteral("other.ini"), QStringLiteral("mydeck.ini"),
                                         QStringLiteral("amber.INI")}));
    m.ColumnClick(4); // rule ascending: Jr, Pro, Sr
    EXPECT_EQ(m.LastKey, 4);
    EXPECT_EQ(fileNames(m), (QStringList{QStringLiteral("mydeck.ini"), QStringLiteral("other.ini"),
                                         QStringLiteral("amber.INI")}));
    // A second click on the same key gives descending order: Sr, Pro, Jr.
    m.ColumnClick(4);
    EXPECT_EQ(fileNames(m), (QStringList{QStringLiteral("amber.INI"), QStringLiteral("other.ini"),
                                         QStringLiteral("mydeck.ini")}));
    m.ColumnClick(3); // author ascending: "Aさん" before the kanji names
    EXPECT_EQ(m.entries.first().maked, QStringLiteral("Aさん"));
    m.Reflesh(); // the sort stays on after a refresh
    EXPECT_EQ(m.entries.first().maked, QStringLiteral("Aさん"));
}

// Deletion needs a Yes: No returns Kept and leaves the file, Yes removes the file and its entry,
// and an index of -1 returns Kept.
TEST_F(DeckDialogTest, DeleteAsksFirst) {
    DeckDialogModel m(install.paths.DeckPath);
    m.Reflesh();
    const QString question =
        QStringLiteral("デッキファイル \"mydeck.ini\" を削除します。よろしいですか？");
    user.expect(question, BoxResult::No);
    EXPECT_EQ(m.deleteEntry(indexOf(m, QStringLiteral("mydeck.ini")), user),
              DeckDialogModel::DeleteOutcome::Kept);
    EXPECT_TRUE(QFile::exists(install.paths.DeckPath + QStringLiteral("mydeck.ini")));
    user.expect(question, BoxResult::Yes);
    EXPECT_EQ(m.deleteEntry(indexOf(m, QStringLiteral("mydeck.ini")), user),
              DeckDialogModel::DeleteOutcome::Deleted);
    user.verify();
    // seen[0] is the first of the two delete questions; its default button is index 1.
    EXPECT_EQ(user.seen[0].defaultButton, 1);
    EXPECT_FALSE(QFile::exists(install.paths.DeckPath + QStringLiteral("mydeck.ini")));
    EXPECT_EQ(indexOf(m, QStringLiteral("mydeck.ini")), -1);
    EXPECT_EQ(m.deleteEntry(-1, user), DeckDialogModel::DeleteOutcome::Kept);
}

// --- the window ---

TEST_F(DeckDialogTest, WindowSelectsFirstEntryAndSwitchesModes) {
    // A new dialog is in open mode: the name field is disabled, and the first entry in load order,
    // amber.INI, is selected with its file name in the field.
    frmDeckDialog d(install.paths.DeckPath, user);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("デッキを開く"));
    EXPECT_EQ(d.cmdOK->text(), QStringLiteral("開く(&O)"));
    EXPECT_FALSE(d.txtFileName->isEnabled());
    EXPECT_EQ(d.selectedIndex(), 0);
    EXPECT_EQ(d.txtFileName->text(), QStringLiteral("amber.INI"));
    // OpSvMode(true) switches the title and the OK caption to saving and enables the name field
    // for typing.
    d.OpSvMode(true);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("デッキを保存する"));
    EXPECT_EQ(d.cmdOK->text(), QStringLiteral("保存(&S)"));
    EXPECT_TRUE(d.txtFileName->isEnabled());
    d.show();
    saveScreenshot(d, QStringLiteral("deck_frmDeckDialog"));
}

// Both the close box and Escape leave the dialog cancelled; close also sets the dialog result to
// Rejected.
TEST_F(DeckDialogTest, WindowCloseBoxAndEscapeCancel) {
    {
        frmDeckDialog d(install.paths.DeckPath, user);
        d.show();
        d.close();
        EXPECT_TRUE(d.Canceled());
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    {
        frmDeckDialog d(install.paths.DeckPath, user);
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.Canceled());
    }
}

// In save mode a click on row 1, mydeck.ini in load order, copies its file name into the field;
// that file exists, so OK asks to overwrite, and Yes accepts the dialog with its path.
TEST_F(DeckDialogTest, WindowClickOnEntryFillsFieldAndOkReturnsIt) {
    frmDeckDialog d(install.paths.DeckPath, user);
    d.OpSvMode(true);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTreeView* view = d.detailsView;
    // visualRect gives the row's place in the viewport, and its center is where the click lands.
    const QRect row = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(d.txtFileName->text(), QStringLiteral("mydeck.ini"));
    user.expect(QStringLiteral("上書きします。よろしいですか？"), BoxResult::Yes);
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    user.verify();
    EXPECT_FALSE(d.Canceled());
    EXPECT_EQ(d.ReturnPath(), install.paths.DeckPath + QStringLiteral("mydeck.ini"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// In open mode a double click on a row opens it: row 2 is other.ini in load order, and column 1 is
// the deck name cell rather than the file name cell.
TEST_F(DeckDialogTest, WindowDoubleClickOpensTheEntry) {
    frmDeckDialog d(install.paths.DeckPath, user);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTreeView* view = d.detailsView;
    const QRect row = view->visualRect(view->model()->index(2, 1));
    // What a double click delivers: press, release, then the double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.ReturnPath(), install.paths.DeckPath + QStringLiteral("other.ini"));
}

// Header sections count from 0 while model keys count from 1, so section 1 is key 2; section 0 is
// the key at load, so the first click gives file names descending, other.ini first.
TEST_F(DeckDialogTest, WindowHeaderClicksSortAndDeleteRefreshes) {
    frmDeckDialog d(install.paths.DeckPath, user);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QHeaderView* header = d.detailsView->header();
    // Clicks 5 pixels inside the left edge of a section at half the header's height, so the click
    // falls on that section wherever it sits.
    auto clickHeader = [&](int section) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    clickHeader(0);
    EXPECT_EQ(d.detailsView->model()->index(0, 0).data().toString(), QStringLiteral("other.ini"));
    clickHeader(1); // deck name ascending: 水 (U+6C34) before 炎 (U+708E) before 琥 (U+7425)
    // LastKey reports the model key, one more than the header section clicked.
    EXPECT_EQ(d.LastKey(), 2);
    EXPECT_EQ(d.detailsView->model()->index(0, 1).data().toString(), QStringLiteral("水のデッキ"));
    clickHeader(1);
    EXPECT_EQ(d.detailsView->model()->index(0, 1).data().toString(), QStringLiteral("琥珀"));

    // After the descending deck-name sort, row 0 holds 琥珀, which is amber.INI.
    d.selectIndex(0); // amber.INI
    user.expect(QStringLiteral("デッキファイル \"amber.INI\" を削除します。よろしいですか？"),
                BoxResult::Yes);
    // The context menu's delete handler asks, deletes on Yes and refreshes the view, leaving two
    // rows.
    d.mnuRClick1Delete_Click();
    user.verify();
    EXPECT_EQ(d.detailsView->model()->rowCount(), 2);
    EXPECT_FALSE(QFile::exists(install.paths.DeckPath + QStringLiteral("amber.INI")));
}

} // namespace
} // namespace lumi::test
