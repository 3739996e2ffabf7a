#pragma once
// What the rule editor window edits, loads and saves, without widgets: the
// rule list of the rules folder, a rule as the window shows it, and the
// key-by-key save that leaves unknown keys of an existing file in place.

#include "common/Ports.h"

#include <QString>
#include <QStringList>
#include <array>

namespace lumi {

// Number of extra-rule boxes; box i is key "00i" of section ExRule.
inline constexpr int RuleBoxCount = 8;
// The box that is kept round-trip but never shown.
inline constexpr int HiddenRuleBox = 5;

struct RuleForm {
    QString name;
    int ruleClass = 0; // 0 Jr, 1 Sr, 2 Pro
    std::array<bool, RuleBoxCount> exRule{};

    bool operator==(const RuleForm&) const = default;
};

// Boxes 2 and 3 restrict the stars two ways; only one of them may be on, and
// the narrower one (3) wins.
void ApplyRuleOverlap(RuleForm& form);

class RuleEditorModel {
public:
    explicit RuleEditorModel(QString rulesPath);

    QString RulesPath; // ends in a separator

    // File names (with extension) of the "*.lmr" files, sorted by name; an
    // empty list when the folder is missing.
    QStringList ListRules() const;

    // The file (name with extension) of the rule being edited: the one it
    // was loaded from or last saved to; empty for a new rule.
    QString CurrentFile;

    // The rule in `fileName` (a name from ListRules), overlap rule applied;
    // it becomes the rule being edited.
    RuleForm LoadRule(const QString& fileName);
    // Starts a new rule: the next save makes a file of its own.
    RuleForm NewRule();

    enum class SaveOutcome { Ignored, Refused, Kept, Failed, Saved };
    // Writes the rule key by key into CurrentFile, or for a new rule into
    // the file of its name (name + ".lmr"; an existing file whose name
    // differs only in letter case is that rule's file, and replacing it is
    // asked first: No keeps it, Kept). An empty name is ignored; a name
    // beginning with "OFFICIAL_" in any case is refused with a box; a file
    // that cannot be written gives a box naming it and the reason. Saved
    // makes the file the rule being edited.
    SaveOutcome SaveRule(const RuleForm& form, UserPort& user);

    // The existing rule file for a rule name, matched regardless of letter
    // case (an exact match first); empty when there is none.
    QString ExistingFileOf(const QString& name) const;
};

} // namespace lumi
