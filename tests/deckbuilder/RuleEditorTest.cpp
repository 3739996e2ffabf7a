// The rule editor: loading with the star overlap rule, the key-by-key save
// that keeps unknown keys, the reserved names, and its window.

#include "Support.h"
#include "carddata/Rules.h"
#include "ruleeditor/RuleEditorModel.h"
#include "ruleeditor/frmREdit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace lumi::test {
namespace {

// Each test gets its own Installation in a fresh temporary folder and a ScriptedUser, so any box a
// test does not announce with expect() fails it.
class RuleEditorTest : public ::testing::Test {
protected:
    QString rulesPath() const { return install.paths.RulesPath; }
    void writeRule(const QString& file, const QString& text) {
        writeCp932(rulesPath() + file, text);
    }

    // Builds an expected form: name and class as given, each index in on set in exRule, every
    // other field left at its default; tests compare whole forms with EXPECT_EQ.
    RuleForm form(const QString& name, int cls, std::initializer_list<int> on) {
        RuleForm f;
        f.name = name;
        f.ruleClass = cls;
        for (int i : on)
            f.exRule[i] = true;
        return f;
    }

    Installation install;
    ScriptedUser user;
};

TEST_F(RuleEditorTest, LoadReadsClassAndBoxesAndAppliesTheOverlapOnce) {
    struct Case {
        const char* text;
        int cls;
        std::initializer_list<int> on;
    };
    // Traces: with 002 and 003 both on only box 3 stays; 003=0 leaves 002 alone; section and key
    // names match in any letter case; class 3 falls back to 0, 004=true is not read as on while
    // 006= 1 is; an empty class and no ExRule section give class 0 with every box off.
    const Case cases[] = {
        {"[header]\r\nName=A\r\nclass=2\r\n[ExRule]\r\n002=1\r\n003=1\r\n", 2, {3}},
        {"[header]\r\nName=A\r\nclass=1\r\n[ExRule]\r\n002=1\r\n003=0\r\n005=1\r\n", 1, {2, 5}},
        {"[header]\r\nName=A\r\n[ExRule]\r\n000=1\r\n007=1\r\n", 0, {0, 7}},
        {"[header]\r\nName=A\r\nCLASS=2\r\n[exrule]\r\n001=1\r\n", 2, {1}},
        {"[header]\r\nName=A\r\nclass=3\r\n[ExRule]\r\n004=true\r\n006= 1\r\n", 0, {6}},
        {"[header]\r\nName=A\r\nclass=\r\n", 0, {}},
    };
    // One model loads every case and each result matches its own case alone, so a load carries
    // nothing over from the one before.
    RuleEditorModel m(rulesPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeRule(QStringLiteral("r.lmr"), QString::fromUtf8(c.text));
        const RuleForm f = m.LoadRule(QStringLiteral("r.lmr"));
        EXPECT_EQ(f, form(QStringLiteral("A"), c.cls, c.on));
    }
}

TEST_F(RuleEditorTest, ListsRuleFilesWithExtensionAndEmptyWithoutFolder) {
    writeRule(QStringLiteral("b.lmr"), QStringLiteral("[header]\r\nName=b\r\n"));
    writeRule(QStringLiteral("a.lmr"), QStringLiteral("[header]\r\nName=a\r\n"));
    writeRule(QStringLiteral("note.txt"), QStringLiteral("x"));
    // Only .lmr files are listed, sorted by name: a.lmr comes first although b.lmr was written
    // first.
    EXPECT_EQ(RuleEditorModel(rulesPath()).ListRules(),
              (QStringList{QStringLiteral("a.lmr"), QStringLiteral("b.lmr")}));
    EXPECT_TRUE(RuleEditorModel(install.root + QStringLiteral("none/")).ListRules().isEmpty());
}

TEST_F(RuleEditorTest, SaveWritesEveryKeyAndLoadRuleStrReadsItBack) {
    RuleEditorModel m(rulesPath());
    EXPECT_EQ(m.SaveRule(form(QStringLiteral("MyRule"), 0, {}), user),
              RuleEditorModel::SaveOutcome::Saved);
    // A save writes the header and all eight boxes 000 to 007, off ones as 0, with CRLF line ends,
    // to a file named after the rule.
    EXPECT_EQ(
        readCp932(rulesPath() + QStringLiteral("MyRule.lmr")),
        QStringLiteral(
            "[header]\r\nName=MyRule\r\nclass=0\r\n[ExRule]\r\n000=0\r\n001=0\r\n002=0\r\n003=0\r\n"
            "004=0\r\n005=0\r\n006=0\r\n007=0\r\n"));

    // NewRule first, so this rule gets a file of its own instead of going back into MyRule.lmr.
    m.NewRule();
    EXPECT_EQ(m.SaveRule(form(QStringLiteral("星の杯"), 2, {1, 3, 5, 6}), user),
              RuleEditorModel::SaveOutcome::Saved);
    // The summary shows class 2 as Pro and joins the boxes that are on with slashes.
    EXPECT_EQ(LoadRuleStr(rulesPath(), QStringLiteral("星の杯")),
              QStringLiteral("Name:星の杯\r\nClass:Pro\r\nExRule:001/003/005/006\r\n"));
    EXPECT_EQ(m.LoadRule(QStringLiteral("星の杯.lmr")),
              form(QStringLiteral("星の杯"), 2, {1, 3, 5, 6}));
    EXPECT_TRUE(RuleList(rulesPath())
                    .contains(RuleChoice{QStringLiteral("星の杯"), QStringLiteral("星の杯")}));
    EXPECT_TRUE(user.seen.isEmpty());
}

TEST_F(RuleEditorTest, SavingOverAnExistingRuleKeepsItsOtherKeys) {
    // The file holds what the form has no field for: a comment line, a Memo key, box 009 beyond
    // 007 and a whole extra section.
    writeRule(QStringLiteral("Old.lmr"),
              QStringLiteral("; "
                             "大会用\r\n[header]\r\nName=Old\r\nclass=1\r\nMemo=残す\r\n[ExRule]"
                             "\r\n002=1\r\n003=1\r\n"
                             "009=1\r\n[Extra]\r\nx=y\r\n"));
    RuleEditorModel m(rulesPath());
    RuleForm f = m.LoadRule(QStringLiteral("Old.lmr"));
    // Boxes 002 and 003 are both on in the file, so the loaded form has box 3 only.
    EXPECT_EQ(f, form(QStringLiteral("Old"), 1, {3}));
    ASSERT_EQ(m.SaveRule(f, user), RuleEditorModel::SaveOutcome::Saved);
    const QString text = readCp932(rulesPath() + QStringLiteral("Old.lmr"));
    // Saving writes 002=0 over the file's 002=1, so the file now loads as the same form, while the
    // other keys checked below stay as they were.
    EXPECT_TRUE(text.contains(QStringLiteral("002=0\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("003=1\r\n")));
    for (const char* kept : {"; 大会用\r\n", "Memo=残す\r\n", "009=1\r\n", "[Extra]\r\nx=y\r\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(kept))) << kept;
}

// An edited rule goes back into the file it came from, whatever its name;
// a new rule gets a file of its own name, and a file whose name differs only
// in letter case is that rule's file, replaced only after a question.
TEST_F(RuleEditorTest, EachRuleIsSavedToItsOwnFile) {
    writeRule(QStringLiteral("gekka.lmr"),
              QStringLiteral("[header]\r\nName=月下大会\r\nclass=2\r\n[ExRule]\r\n006=1\r\n"));
    writeRule(QStringLiteral("myrule.lmr"),
              QStringLiteral("[header]\r\nName=myrule\r\nclass=0\r\n"));
    RuleEditorModel m(rulesPath());
    // Loading gekka.lmr makes it the file later saves of this rule go to, although the rule inside
    // has another name.
    RuleForm f = m.LoadRule(QStringLiteral("gekka.lmr"));
    f.ruleClass = 1;
    ASSERT_EQ(m.SaveRule(f, user), RuleEditorModel::SaveOutcome::Saved);
    EXPECT_EQ(LoadRuleStr(rulesPath(), QStringLiteral("gekka")),
              QStringLiteral("Name:月下大会\r\nClass:Sr\r\nExRule:006\r\n"));
    f.name = QStringLiteral("春の大会"); // renamed: still the same file
    ASSERT_EQ(m.SaveRule(f, user), RuleEditorModel::SaveOutcome::Saved);
    // No file named after the new name appears; the list still holds just the two files.
    EXPECT_EQ(m.ListRules(),
              (QStringList{QStringLiteral("gekka.lmr"), QStringLiteral("myrule.lmr")}));

    m.NewRule();
    // After NewRule, MyRule collides with myrule.lmr, which differs only in letter case, so the
    // question is asked; the answer No gives Kept and leaves that file as it was.
    user.expect(
        QStringLiteral("ルール \"myrule.lmr\" はすでにあります。上書きします。よろしいですか？"),
        BoxResult::No);
    EXPECT_EQ(m.SaveRule(form(QStringLiteral("MyRule"), 2, {}), user),
              RuleEditorModel::SaveOutcome::Kept);
    EXPECT_EQ(m.LoadRule(QStringLiteral("myrule.lmr")), form(QStringLiteral("myrule"), 0, {}));
    m.NewRule();
    // This time the answer is Yes: the save goes into the existing lower-case file rather than a
    // new MyRule.lmr, and the question's default is its second button.
    user.expect({}, BoxResult::Yes);
    EXPECT_EQ(m.SaveRule(form(QStringLiteral("MyRule"), 2, {}), user),
              RuleEditorModel::SaveOutcome::Saved);
    user.verify();
    EXPECT_EQ(m.CurrentFile, QStringLiteral("myrule.lmr"));
    EXPECT_EQ(user.seen.last().defaultButton, 1);
    EXPECT_EQ(m.ListRules(),
              (QStringList{QStringLiteral("gekka.lmr"), QStringLiteral("myrule.lmr")}));
    EXPECT_EQ(m.LoadRule(QStringLiteral("myrule.lmr")), form(QStringLiteral("MyRule"), 2, {}));

    m.NewRule();
    // A name with no matching file gets a file of its own, making three.
    ASSERT_EQ(m.SaveRule(form(QStringLiteral("新ルール"), 0, {7}), user),
              RuleEditorModel::SaveOutcome::Saved);
    EXPECT_EQ(m.CurrentFile, QStringLiteral("新ルール.lmr"));
    EXPECT_EQ(m.ListRules().size(), 3);
}

TEST_F(RuleEditorTest, ReservedEmptyAndUnusableNames) {
    RuleEditorModel m(rulesPath());
    // An empty name is Ignored without any box.
    EXPECT_EQ(m.SaveRule(form(QString(), 0, {}), user), RuleEditorModel::SaveOutcome::Ignored);
    // The Official_ prefix is refused in any letter case, even with nothing after it; each refusal
    // shows a box, and the last one offers only an OK button.
    for (const char* name : {"Official_Test", "OFFICIAL_JR", "official_"}) {
        user.expect(QStringLiteral("このルール名は使えません。"), BoxResult::OK);
        EXPECT_EQ(m.SaveRule(form(QString::fromUtf8(name), 0, {}), user),
                  RuleEditorModel::SaveOutcome::Refused);
    }
    EXPECT_EQ(user.seen.last().buttons, BoxButtons::OK);
    // The prefix counts only at the start of the name, so MyOfficial_ saves.
    EXPECT_EQ(m.SaveRule(form(QStringLiteral("MyOfficial_"), 0, {}), user),
              RuleEditorModel::SaveOutcome::Saved);
    m.NewRule();
    // Names with a slash, a parent step or a colon fail with a box and leave no file; nothing
    // named up.lmr appears in the SystemPath folder either.
    for (const char* name : {"../up", "a/b", "x:y"}) {
        user.expect({}, BoxResult::OK);
        EXPECT_EQ(m.SaveRule(form(QString::fromUtf8(name), 0, {}), user),
                  RuleEditorModel::SaveOutcome::Failed);
    }
    user.verify();
    EXPECT_EQ(m.ListRules(), QStringList{QStringLiteral("MyOfficial_.lmr")});
    EXPECT_FALSE(QFile::exists(install.paths.SystemPath + QStringLiteral("up.lmr")));
}

// The box for a failed write names the full path of the file and carries the rule editor's title.
TEST_F(RuleEditorTest, UnwritableFileGivesABoxNamingIt) {
    QDir().mkpath(rulesPath() + QStringLiteral("Busy.lmr")); // a folder where the file would go
    RuleEditorModel m(rulesPath());
    user.expect({}, BoxResult::OK);
    EXPECT_EQ(m.SaveRule(form(QStringLiteral("Busy"), 1, {}), user),
              RuleEditorModel::SaveOutcome::Failed);
    user.verify();
    EXPECT_TRUE(user.seen[0].text.contains(rulesPath() + QStringLiteral("Busy.lmr")));
    EXPECT_EQ(user.seen[0].title, QStringLiteral("ルミナリアOnline ルールエディタ"));
}

// With the rules folder gone, listing gives an empty list and a save creates the folder again.
TEST_F(RuleEditorTest, MissingRulesFolderIsCreatedOnSave) {
    QDir(rulesPath()).removeRecursively();
    RuleEditorModel m(rulesPath());
    EXPECT_TRUE(m.ListRules().isEmpty());
    EXPECT_EQ(m.SaveRule(form(QStringLiteral("New"), 0, {}), user),
              RuleEditorModel::SaveOutcome::Saved);
    EXPECT_EQ(m.ListRules(), QStringList{QStringLiteral("New.lmr")});
}

// --- the window ---

class RuleWindowTest : public RuleEditorTest {
protected:
    // Two rules are on disk before the window is built, listed as a3.lmr then b2.lmr; waiting for
    // exposure lets the mouse clicks reach real widgets.
    void SetUp() override {
        writeRule(QStringLiteral("a3.lmr"),
                  QStringLiteral("[header]\r\nName=a3\r\nclass=2\r\n[ExRule]\r\n003=1\r\n"));
        writeRule(
            QStringLiteral("b2.lmr"),
            QStringLiteral("[header]\r\nName=b2\r\nclass=1\r\n[ExRule]\r\n002=1\r\n005=1\r\n"));
        window = std::make_unique<frmREdit>(model, user);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Clicks the centre of the row's rectangle on the viewport, which is the widget that takes the
    // list's mouse events.
    void clickRule(int row) {
        const QRect r = window->lstRules->visualItemRect(window->lstRules->item(row));
        QTest::mouseClick(window->lstRules->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Declared before window, so the window, which is built on this model, is destroyed first.
    RuleEditorModel model{install.paths.RulesPath};
    std::unique_ptr<frmREdit> window;
};

// A fresh window shows the default form beside both rules, keeps HiddenRuleBox out of sight, and
// loads a rule into the form when its row is clicked.
TEST_F(RuleWindowTest, StartsEmptyJrAndLoadsOnClick) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ルミナリアOnline ルールエディタ"));
    EXPECT_EQ(window->lstRules->count(), 2);
    EXPECT_EQ(window->form(), RuleForm{});
    EXPECT_FALSE(window->chkAppendRule[HiddenRuleBox]->isVisible());
    EXPECT_EQ(window->chkAppendRule[2]->toolTip(), QStringLiteral("制限：☆５のカード使用禁止"));
    clickRule(0);
    EXPECT_EQ(window->form(), form(QStringLiteral("a3"), 2, {3}));
    clickRule(1); // box 2 on after a rule with box 3: the earlier boxes play no part
    EXPECT_EQ(window->form(), form(QStringLiteral("b2"), 1, {2, 5}));
    EXPECT_TRUE(window->optClass[1]->isChecked());
    saveScreenshot(*window, QStringLiteral("deck_frmREdit"));
}

// The overlap in the window: turning box 3 on turns box 2 off, and box 2 cannot be turned on while
// box 3 is on.
TEST_F(RuleWindowTest, ClickingBoxThreeTurnsBoxTwoOff) {
    QTest::mouseClick(window->chkAppendRule[2], Qt::LeftButton);
    EXPECT_TRUE(window->chkAppendRule[2]->isChecked());
    QTest::mouseClick(window->chkAppendRule[3], Qt::LeftButton);
    EXPECT_FALSE(window->chkAppendRule[2]->isChecked());
    EXPECT_TRUE(window->chkAppendRule[3]->isChecked());
    QTest::mouseClick(window->chkAppendRule[2], Qt::LeftButton); // 3 stays the one on
    EXPECT_FALSE(window->chkAppendRule[2]->isChecked());
}

TEST_F(RuleWindowTest, SaveRefusesOfficialNamesAndSavesOthersIntoTheList) {
    window->txtName->setText(QStringLiteral("Official_Test"));
    user.expect(QStringLiteral("このルール名は使えません。"), BoxResult::OK);
    QTest::mouseClick(window->cmdSave, Qt::LeftButton);
    user.verify();
    EXPECT_FALSE(QFile::exists(install.paths.RulesPath + QStringLiteral("Official_Test.lmr")));

    window->txtName->setText(QStringLiteral("大会"));
    QTest::mouseClick(window->optClass[2], Qt::LeftButton);
    QTest::mouseClick(window->chkAppendRule[6], Qt::LeftButton);
    QTest::mouseClick(window->cmdSave, Qt::LeftButton);
    // The save adds the new rule as a third row and leaves its name in the box.
    EXPECT_EQ(window->lstRules->count(), 3);
    EXPECT_EQ(window->txtName->text(), QStringLiteral("大会"));
    EXPECT_EQ(LoadRuleStr(install.paths.RulesPath, QStringLiteral("大会")),
              QStringLiteral("Name:大会\r\nClass:Pro\r\nExRule:006\r\n"));
    // The saved rule is the one selected, and saving again updates it.
    ASSERT_NE(window->lstRules->currentItem(), nullptr);
    EXPECT_EQ(window->lstRules->currentItem()->text(), QStringLiteral("大会.lmr"));
}

TEST_F(RuleWindowTest, AnEditedRuleIsSavedBackAndNewStartsAnother) {
    clickRule(1); // b2.lmr
    window->txtName->setText(QStringLiteral("二番"));
    QTest::mouseClick(window->optClass[2], Qt::LeftButton);
    QTest::mouseClick(window->cmdSave, Qt::LeftButton);
    // The edited rule went back into b2.lmr under its new name, so the list keeps two rows and
    // b2.lmr stays selected.
    EXPECT_EQ(window->lstRules->count(), 2);
    EXPECT_EQ(LoadRuleStr(install.paths.RulesPath, QStringLiteral("b2")),
              QStringLiteral("Name:二番\r\nClass:Pro\r\nExRule:002/005\r\n"));
    EXPECT_EQ(window->lstRules->currentItem()->text(), QStringLiteral("b2.lmr"));

    // New clears the form and the list selection, so the next save starts a new file, which joins
    // the list and is selected.
    QTest::mouseClick(window->cmdNew, Qt::LeftButton);
    EXPECT_EQ(window->form(), RuleForm{});
    EXPECT_EQ(window->lstRules->currentItem(), nullptr);
    window->txtName->setText(QStringLiteral("三番"));
    QTest::mouseClick(window->cmdSave, Qt::LeftButton);
    EXPECT_EQ(window->lstRules->count(), 3);
    EXPECT_EQ(window->lstRules->currentItem()->text(), QStringLiteral("三番.lmr"));
    EXPECT_TRUE(user.seen.isEmpty());
}

} // namespace
} // namespace lumi::test
