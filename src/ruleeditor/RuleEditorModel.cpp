/*
 * Loads, lists and saves rule files (INI-style ".lmr" files in RulesPath) for the rule editor, and
 * keeps CurrentFile, the file that saves go to. LoadRule reads the header's Name and class and the
 * ExRule keys "000" to "007" through INIAccess, then applies the overlap rule; NewRule clears
 * CurrentFile. SaveRule writes to CurrentFile, or, for a new rule, to the name's file, asking
 * through UserPort before it overwrites a file whose name matches in any letter case. CurrentFile
 * changes only on load, new, and a successful save.
 */
#include "ruleeditor/RuleEditorModel.h"

#include "carddata/INIAccess.h"
#include "carddata/InstallPaths.h"
#include "carddata/ReportError.h"

#include <QDir>

namespace lumi {

static const QString HeaderSection = QStringLiteral("header");
static const QString ExRuleSection = QStringLiteral("ExRule");

// Zero-padded to three digits: 0 gives "000", 7 gives "007".
static QString boxKey(int i) {
    return QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Only the pair of boxes 2 and 3 is touched; with both on, box 2 is cleared, and a form with at
// most one of them on is left as it is.
void ApplyRuleOverlap(RuleForm& form) {
    if (form.exRule[2] && form.exRule[3])
        form.exRule[2] = false;
}

RuleEditorModel::RuleEditorModel(QString rulesPath) : RulesPath(std::move(rulesPath)) {}

QStringList RuleEditorModel::ListRules() const {
    // Windows matches the pattern without regard to letter case.
    return QDir(RulesPath).entryList({QStringLiteral("*.lmr")}, QDir::Files | QDir::Hidden,
                                     QDir::Name);
}

RuleForm RuleEditorModel::LoadRule(const QString& fileName) {
    // Set before reading, so the file named becomes the save target even when reading it yields
    // nothing.
    CurrentFile = fileName;
    INIAccess ini;
    // Plain concatenation works because RulesPath ends in a separator.
    ini.FileName = RulesPath + fileName;
    RuleForm form;
    form.name = ini.GetINIData(QStringLiteral("Name"), HeaderSection);
    const QString cls = ini.GetINIData(QStringLiteral("class"), HeaderSection);
    // Anything other than "1" or "2", including a missing key, gives class 0: "3" reads as Jr.
    form.ruleClass = cls == QStringLiteral("1") ? 1 : cls == QStringLiteral("2") ? 2 : 0;
    for (int i = 0; i < RuleBoxCount; ++i)
        form.exRule[i] = ini.GetINIData(boxKey(i), ExRuleSection) == QStringLiteral("1");
    // A file with both box 2 and box 3 on loads with box 3 alone.
    ApplyRuleOverlap(form);
    return form;
}

RuleForm RuleEditorModel::NewRule() {
    // With CurrentFile empty, the next SaveRule picks the file from the rule's name.
    CurrentFile.clear();
    return RuleForm{};
}

QString RuleEditorModel::ExistingFileOf(const QString& name) const {
    return FindFileIgnoringCase(RulesPath, name + QStringLiteral(".lmr"));
}

RuleEditorModel::SaveOutcome RuleEditorModel::SaveRule(const RuleForm& form, UserPort& user) {
    if (form.name.isEmpty())
        return SaveOutcome::Ignored;
    // Compared in any case, so "official_x" is refused too.
    if (form.name.startsWith(QStringLiteral("OFFICIAL_"), Qt::CaseInsensitive)) {
        user.messageBox({QStringLiteral("このルール名は使えません。"), RuleEditorTitle,
                         BoxButtons::OK, BoxIcon::None, 0});
        return SaveOutcome::Refused;
    }
    QString file = CurrentFile;
    // Only a new rule looks its file up by name; renaming a loaded rule writes the new name into
    // the file it came from.
    if (file.isEmpty()) {
        file = form.name + QStringLiteral(".lmr");
        // A name that is not a plain file name skips the lookup; "a/b", for example, gives the
        // file "a/b.lmr", which fails at 300.
        const QString existing = IsPlainFileName(form.name) ? ExistingFileOf(form.name) : QString();
        if (!existing.isEmpty()) {
            const BoxResult r = user.messageBox(
                {QStringLiteral("ルール \"") + existing +
                     QStringLiteral("\" はすでにあります。上書きします。よろしいですか？"),
                 RuleEditorTitle, BoxButtons::YesNo, BoxIcon::Question, 1});
            // Any answer but Yes keeps the existing file untouched, and CurrentFile stays empty.
            if (r != BoxResult::Yes)
                return SaveOutcome::Kept;
            // Writes into the existing file under its own spelling: name "Foo" with "foo.lmr"
            // present writes foo.lmr, with Name set to "Foo".
            file = existing;
        }
    }
    const QString path = RulesPath + file;
    // Shows the full path and the reason in a warning box, then gives Failed.
    auto fail = [&](const QString& reason) {
        user.messageBox({QStringLiteral("ルールファイル \"") + path +
                             QStringLiteral("\" を保存できませんでした。") + CrLf + reason,
                         RuleEditorTitle, BoxButtons::OK, BoxIcon::Warning, 0});
        return SaveOutcome::Failed;
    };
    // Checked on the file rather than the name, so a CurrentFile from a load passes through the
    // same test.
    if (!IsPlainFileName(file))
        return fail(QStringLiteral("ルール名にファイル名として使えない文字 (\\ / : * ? \" < > | "
                                   "など) が含まれています。"));
    // The client creates the rules folder at its start; a lone editor may
    // run before that, and losing the rule over a missing folder helps no one.
    if (!QDir().mkpath(RulesPath))
        return fail(QStringLiteral("フォルダ \"") + RulesPath +
                    QStringLiteral("\" を作成できません。"));

    INIAccess ini;
    ini.FileName = path;
    auto write = [&](const QString& key, const QString& value, const QString& section) {
        return ini.SetINIData(key, value, section);
    };
    // The && chain and the loop condition stop writing at the first key that fails; later keys are
    // not attempted.
    bool ok = write(QStringLiteral("Name"), form.name, HeaderSection) &&
              write(QStringLiteral("class"), QString::number(form.ruleClass), HeaderSection);
    for (int i = 0; ok && i < RuleBoxCount; ++i)
        ok = write(boxKey(i), form.exRule[i] ? QStringLiteral("1") : QStringLiteral("0"),
                   ExRuleSection);
    if (!ok)
        return fail(ini.LastError.isEmpty() ? QStringLiteral("書き込みに失敗しました。")
                                            : ini.LastError);
    // Only a save that succeeded makes this file the rule being edited.
    CurrentFile = file;
    return SaveOutcome::Saved;
}

} // namespace lumi
