#pragma once
// Start-up of the deck builder (`mdlDeckBMain`) without its window: the
// folders, the default author, the card database; and the command-line uses
// `--check` and `--post` that need no display.

#include "carddata/CardList.h"
#include "carddata/InstallPaths.h"
#include "common/Ports.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace lumi {

struct DeckBuilderSetup {
    InstallPaths Paths;
    QString DefaultAuthorName;
    CardDatabase Cards;
};

// Folders and the default author from `appPath` ([Connection] DefaultName of
// the client's settings file, "(未設定)" when empty).
void PrepareDeckBuilder(DeckBuilderSetup& setup, const QString& appPath);
// The same for an installation StartInstallation prepared.
void PrepareDeckBuilder(DeckBuilderSetup& setup, const InstallPaths& paths);

// Loads the card lists and then the master list; false when a file is
// missing (its warning was shown and the program must end).
bool LoadDeckBuilderCards(DeckBuilderSetup& setup, UserPort& user);

// A user port for the command line: boxes go to the error stream as text and
// answer with their default button.
class StreamUserPort : public UserPort {
public:
    explicit StreamUserPort(QTextStream& err) : err_(err) {}
    BoxResult messageBox(const MessageBoxRequest& box) override;

private:
    QTextStream& err_;
};

// The parsed command line.
struct DeckCommand {
    enum class Kind { Window, Check, Post, Usage, Help };
    Kind kind = Kind::Window;
    QString root;     // --root DIR, empty when not given
    QString deckFile; // --check / --post
    QString ruleId;   // --rule, empty for the deck's own class
    QString error;    // for Usage: what was wrong
};

// `args` without the program name.
DeckCommand ParseDeckCommand(const QStringList& args);

// Exit statuses of the command line.
enum DeckCommandStatus {
    DeckValid = 0,       // --check: the deck keeps the rule; --post, --help: done
    DeckBreaksRule = 1,  // --check: the deck breaks the rule
    DeckCannotCheck = 2, // usage, a missing or unreadable file, no deck, no such rule, no database
};

// Runs --check, --post or --help and returns a DeckCommandStatus. `appPath`
// is the program's folder; the installation is decided from it and --root
// (--help ends with the line naming the installation). --check
// prints RegulationCheck's lines (or "異常ありません") and then, prefixed
// "注意：", the card identifiers and the master the database does not know
// and a master that is no master. Warnings and errors go to `err`, each
// flushed before anything later is written to `out`, so that both read in
// order on one terminal. Output is UTF-8 with CR LF written as a line feed.
int RunDeckCommand(const DeckCommand& command, const QString& appPath, QTextStream& out,
                   QTextStream& err);

inline const QString DeckUsageText =
    QStringLiteral("使い方: lumideck [--root DIR]\n"
                   "        lumideck --check DECKFILE [--rule RULEID] [--root DIR]\n"
                   "        lumideck --post DECKFILE [--root DIR]\n"
                   "        lumideck --help\n"
                   "--check の終了コード: 0 ルールに合う, 1 ルールに反する, 2 検査できない\n");

} // namespace lumi
