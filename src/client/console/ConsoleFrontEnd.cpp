/*
 * Runs the battle client as a console program. Boxes, input boxes, status texts and dialogs of the
 * client core become prefixed lines on stderr and are answered from the options or from a line
 * typed at a terminal, while chat lines go to stdout. Commands come one per line on stdin, read
 * without blocking through a socket notifier and queued in pending_. The queue waits while a
 * client connection is being made or a web read runs, and is polled again every 20 ms. A slash
 * command may store what its dialogs will need (offer_, savePath_, openPath_, special_,
 * statusIds_, inputAnswer_, resumeOpponent_) and then call the core. The dialog hooks read those
 * fields back when the core opens a dialog, and handleLine clears them before every line. attach
 * must come before any command: without a core every line is ignored.
 */
#include "client/console/ConsoleFrontEnd.h"

#include "carddata/InstallPaths.h"
#include "carddata/ReportError.h"
#include "carddata/Rules.h"
#include "client/engine/ChangeStatus.h"
#include "client/engine/CmacNarabekae.h"
#include "client/net/Protocol.h"
#include "common/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace lumi {

// ------------------------------------------------------------------ options

QString ConsoleUsage() {
    return QStringLiteral(
        "usage: lumiplay --console [--root DIR] --name NAME (--serve PORT | --connect "
        "HOST[:PORT])\n"
        "                [--deck FILE] [--hand N] [--answer yes|no|default] [--debug]\n"
        "                [--lobby] [--comment TEXT] (with --serve: register at the lobby)\n"
        "                without --serve and --connect the program starts idle");
}

namespace {

// Shared by ConsoleHelp, which indents each line by two spaces, and printHelp, which puts "help: "
// in front of each line; each empty entry stands for a blank line.
const char* const HelpLines[] = {
    "text without a leading / is a chat line; /sstpEnable too",
    "/battle NAME RULE DECK CHOICE   offer NAME a battle (server)",
    "/endbattle  /handview  /resend AREA  /kick NAME  /save FILE  /load FILE [NAME]   (server)",
    "/draw  /discard I  /magic I  /stone +N|-N  /hp +N|-N  /damage N",
    "/makestone  /makedraw  /shuffle  /handtodeck  /dice",
    "/place I AREA  /swap A B  /rotate left|right  /mhp AREA N  /level AREA L",
    "/waza AREA 1|2  /banish AREA  /return AREA  /acted AREA  /charge AREA  /status AREA IDS",
    "/ability K  /turnstart  /turnend",
    "/special shuffle own|other  /special reorder own|other P...  /special redraw  /special "
    "graverob",
    "/request TARGET TEXT  /members  /state  /disconnect  /quit  /help",
    "/lobby  /comment [TEXT]  /lobbylist  /lobbyconnect N  /copyip  /link URL",
    "",
    "NAME    a member's name as /members lists it",
    "RULE    OFFICIAL_JR, OFFICIAL_SR, OFFICIAL_PRO, or a rule file of the rules folder",
    "        without its \".lmr\" (/help in a running program lists those found)",
    "DECK    a deck file: a path, or a file name in the deck folder (\".ini\" may be left out)",
    "CHOICE  the first move: 0 グー, 1 チョキ, 2 パー (janken with the opponent's hand),",
    "        3 this server moves first, 4 the opponent moves first",
    "I       a hand position counted from 0, as /state lists the hand",
    "AREA    1-4 your monster areas (0 your master, for /status); A B two areas 1-4",
    "N       an amount from 1 to 10 (/mhp takes 0-6, /level 1-4)",
    "IDS     status identifiers of state.dat joined with \",\" or \"/\" (/help lists them)",
    "K       a master ability counted from 0;  P... the shown cards' new order, from 0",
    "TARGET  -1 everybody, -2 the client connection, 0 or more one slot; <> separates fields",
    "",
    "Boxes are answered by --answer; at a terminal without --answer they are asked.",
};

} // namespace

QString ConsoleHelp() {
    QString text = ConsoleUsage() + QStringLiteral("\n       lumiplay --help\n\n");
    text += QStringLiteral("Commands (stdin, one a line):\n");
    for (const char* h : HelpLines)
        text += (*h ? QStringLiteral("  ") + QString::fromUtf8(h) : QString()) + u'\n';
    return text;
}

// Reads every argument in one pass, with `value` taking the next argument by advancing i. The
// checks between options come after the loop, so their order on the command line does not matter.
// --help skips those checks entirely, and `error` is written only when it is not null.
std::optional<ConsoleOptions> ParseConsoleOptions(const QStringList& args, QString* error) {
    ConsoleOptions o;
    bool console = false;
    auto fail = [&](const QString& why) -> std::optional<ConsoleOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--console")) {
            console = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.Help = true;
        } else if (a == QLatin1String("--debug")) {
            o.Debug = true;
        } else if (a == QLatin1String("--root")) {
            if (!value(&o.Root))
                return fail(QStringLiteral("--root needs a folder"));
        } else if (a == QLatin1String("--name")) {
            if (!value(&o.Name))
                return fail(QStringLiteral("--name needs a name"));
        } else if (a == QLatin1String("--serve")) {
            if (!value(&v))
                return fail(QStringLiteral("--serve needs a port"));
            o.ServePort = v;
        } else if (a == QLatin1String("--connect")) {
            if (!value(&v))
                return fail(QStringLiteral("--connect needs a host"));
            // "host:2000" gives host "host" and port "2000"; "::1" has two colons and ":2000" has
            // its colon at index 0, so both are kept whole as the host.
            const qsizetype colon = v.lastIndexOf(u':');
            if (colon > 0 && v.count(u':') == 1) {
                o.ConnectHost = v.left(colon);
                o.ConnectPort = v.mid(colon + 1);
            } else {
                o.ConnectHost = v;
            }
        } else if (a == QLatin1String("--lobby")) {
            o.Lobby = true;
        } else if (a == QLatin1String("--comment")) {
            if (!value(&o.Comment))
                return fail(QStringLiteral("--comment needs a text"));
        } else if (a == QLatin1String("--deck")) {
            if (!value(&o.Deck))
                return fail(QStringLiteral("--deck needs a file"));
        } else if (a == QLatin1String("--hand")) {
            if (!value(&v))
                return fail(QStringLiteral("--hand needs 0, 1 or 2"));
            bool ok = false;
            o.Hand = v.toInt(&ok);
            if (!ok || o.Hand < 0 || o.Hand > 2)
                return fail(QStringLiteral("--hand needs 0, 1 or 2"));
        } else if (a == QLatin1String("--answer")) {
            if (!value(&v))
                return fail(QStringLiteral("--answer needs yes, no or default"));
            o.AnswerGiven = true;
            if (v == QLatin1String("yes"))
                o.Answer = AnswerPolicy::Yes;
            else if (v == QLatin1String("no"))
                o.Answer = AnswerPolicy::No;
            else if (v == QLatin1String("default"))
                o.Answer = AnswerPolicy::Default;
            else
                return fail(QStringLiteral("--answer needs yes, no or default"));
        } else {
            return fail(QStringLiteral("unknown argument: ") + a);
        }
    }
    if (o.Help)
        return o;
    // Every form except --help needs --console here.
    if (!console)
        return fail(QStringLiteral("the window is not built yet; use --console"));
    if (o.Name.isEmpty())
        return fail(QStringLiteral("--name is required"));
    // ServePort and ConnectHost are optionals, so giving a value at all, even an empty one, counts
    // as choosing that mode.
    if (o.ServePort && o.ConnectHost)
        return fail(QStringLiteral("give either --serve PORT or --connect HOST[:PORT]"));
    if ((o.Lobby || !o.Comment.isEmpty()) && !o.ServePort)
        return fail(QStringLiteral("--lobby and --comment go with --serve"));
    if (o.ServePort && !wire::parsePort(*o.ServePort))
        return fail(QStringLiteral("the port must be 1 to 65535"));
    // When no port came after a colon, ConnectPort is whatever ConsoleOptions starts it with, and
    // that value is checked too.
    if (o.ConnectHost && !wire::parsePort(o.ConnectPort))
        return fail(QStringLiteral("the port must be 1 to 65535"));
    return o;
}

// ------------------------------------------------------------------ output

void LineWriter::line(const QString& text) {
    // Writes UTF-8 bytes, a newline, then flushes after every line, so each line reaches a pipe at
    // once and keeps its order relative to the other stream.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream_);
    std::fputc('\n', stream_);
    std::fflush(stream_);
}

namespace {

// Turns each kind of line break into a literal backslash-n so that one box stays on one output
// line. CR LF is replaced first, so "a\r\nb" becomes "a\nb" with a single marker, not two.
QString oneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\n"));
    return text;
}

// CR LF is joined first, so "a\r\nb" splits into two lines, not three with an empty one in
// between.
QStringList logLines(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

} // namespace

ConsoleFrontEnd::ConsoleFrontEnd(ConsoleOptions options, FILE* out, FILE* err, QObject* parent)
    : QObject(parent), options_(std::move(options)), out_(out), err_(err) {}

ConsoleFrontEnd::~ConsoleFrontEnd() = default;

// The default answer is the box's default button clamped into the buttons' range (OK when the list
// yields nothing). It is then overridden by --answer: Yes picks Yes, or else OK; No picks No only
// when the box has a No button.
BoxResult ConsoleFrontEnd::messageBox(const MessageBoxRequest& box) {
    err_.line(QStringLiteral("box: ") + oneLine(box.text));
    const QList<BoxResult> buttons = buttonsOf(box.buttons);
    BoxResult answer =
        buttons.value(std::clamp(box.defaultButton, 0, int(buttons.size()) - 1), BoxResult::OK);
    if (options_.Answer == AnswerPolicy::Yes) {
        if (buttons.contains(BoxResult::Yes))
            answer = BoxResult::Yes;
        else if (buttons.contains(BoxResult::OK))
            answer = BoxResult::OK;
    } else if (options_.Answer == AnswerPolicy::No) {
        if (buttons.contains(BoxResult::No))
            answer = BoxResult::No;
    }
    // At a terminal, the choices are numbered from 1. Enter, or the end of input, takes the
    // default answer; anything unrecognised shows the choices again.
    if (options_.Interactive && !ended_) {
        QString choices;
        for (int i = 0; i < buttons.size(); ++i)
            choices += QStringLiteral("%1) %2  ").arg(i + 1).arg(resultName(buttons[i]));
        err_.line(QStringLiteral("choose: ") + choices + QStringLiteral("(Enter: ") +
                  resultName(answer) + u')');
        for (;;) {
            const std::optional<QString> typed = promptLine(QStringLiteral("> "));
            if (!typed || typed->trimmed().isEmpty())
                break;
            const QString t = typed->trimmed();
            bool isNumber = false;
            const int n = t.toInt(&isNumber);
            std::optional<BoxResult> picked;
            if (isNumber && n >= 1 && n <= buttons.size())
                picked = buttons[n - 1];
            // A name prefix matches case-insensitively, and the last matching button wins; "y"
            // picks Yes.
            for (const BoxResult b : buttons)
                if (!isNumber && resultName(b).startsWith(t, Qt::CaseInsensitive))
                    picked = b;
            if (picked) {
                answer = *picked;
                break;
            }
            err_.line(QStringLiteral("choose: ") + choices);
        }
        err_.line(QStringLiteral("answer: ") + resultName(answer));
        return answer;
    }
    // A question that comes back again and again within one command (the
    // side exchange of a resume answered "No") would never end: after many
    // rounds, cancel it.
    if (++boxesThisCommand_ > 64 && buttons.contains(BoxResult::Cancel))
        answer = BoxResult::Cancel;
    err_.line(QStringLiteral("answer: ") + resultName(answer));
    return answer;
}

// A text given with /comment answers one input box only, because exchange empties inputAnswer_. A
// later box in the same command is asked at the terminal or cancelled.
std::optional<QString> ConsoleFrontEnd::inputBox(const QString& prompt, const QString&,
                                                 const QString&) {
    err_.line(QStringLiteral("box: ") + oneLine(prompt));
    if (inputAnswer_) {
        err_.line(QStringLiteral("answer: OK"));
        return std::exchange(inputAnswer_, std::nullopt);
    }
    if (options_.Interactive && !ended_) {
        if (const std::optional<QString> typed = promptLine(QStringLiteral("text> "))) {
            err_.line(QStringLiteral("answer: OK"));
            return *typed;
        }
    }
    err_.line(QStringLiteral("answer: Cancel"));
    return std::nullopt;
}

// Only panels 1 and 2 are printed. Panel 2 is printed when the core's lobby state differs from the
// last one shown, not on every call.
void ConsoleFrontEnd::statusText(int panel, const QString& text) {
    if (panel == 1)
        err_.line(QStringLiteral("status: ") + oneLine(text));
    // The lobby panel counts down every second; only its changes of state
    // are shown (a registration always passes through "<-->").
    if (panel == 2 && core_ && core_->LobbyState() != shownLobbyState_) {
        shownLobbyState_ = core_->LobbyState();
        err_.line(QStringLiteral("status2: ") + oneLine(text));
    }
}

void ConsoleFrontEnd::statusToolTip(int panel, const QString& text) {
    if (panel == 2 && !text.isEmpty())
        err_.line(QStringLiteral("tooltip2: ") + oneLine(text));
}

// Clipboard text is printed only while /copyip runs, because copying_ is set just around
// CopyIPVersion.
void ConsoleFrontEnd::setClipboardText(const QString& text) {
    if (copying_)
        err_.line(QStringLiteral("clipboard: ") + oneLine(text));
}

// Until attach is called, core_ is null: handleLine ignores every line, and panel 2 statuses are
// not printed.
void ConsoleFrontEnd::attach(ClientCore& core) {
    core_ = &core;
    connect(&core, &ClientCore::serverDialogRequested, this, [this] { connectionDialog(true); });
    connect(&core, &ClientCore::clientDialogRequested, this, [this] { connectionDialog(false); });
}

// ConnectTarget is emptied by exchange, so one lobby address starts exactly one client connection.
void ConsoleFrontEnd::connectionDialog(bool server) {
    // The lobby's "接続" hands its address to the client dialog, which the
    // console confirms with the default port and the --name; a command link
    // opens a dialog that the console has nothing to fill in, so it cancels.
    if (!server && !core_->ConnectTarget.isEmpty()) {
        const QString host = std::exchange(core_->ConnectTarget, QString());
        core_->StartClient(host, QString::number(wire::DefaultPort), options_.Name);
        return;
    }
    err_.line(QStringLiteral("dialog: frmConnection ") +
              (server ? QStringLiteral("server") : QStringLiteral("client")));
    err_.line(QStringLiteral("answer: Cancel"));
}

// Rows are numbered from 0, the same numbers /lobbyconnect takes. Setting Cancel closes the dialog
// without connecting.
void ConsoleFrontEnd::showLobby(frmLobby& dialog) {
    err_.line(QStringLiteral("lobby-title: ") + oneLine(dialog.lblTitle));
    err_.line(QStringLiteral("lobby-time: ") + dialog.lblTime);
    for (int i = 0; i < dialog.Rows.size(); ++i) {
        const LobbyRow& r = dialog.Rows[i];
        err_.line(QStringLiteral("lobby: %1 ").arg(i) +
                  oneLine(r.Address + QStringLiteral("<>") + r.Name + QStringLiteral("<>") +
                          r.Comment));
    }
    // "/lobbyconnect N" chooses a row of this list later.
    lobbyRows_ = dialog.Rows;
    dialog.Cancel = true;
}

void ConsoleFrontEnd::beep() {
    err_.line(QStringLiteral("beep"));
}

// ended_ stops any further prompting, command processing and reading. The exit code is handed to
// the event loop, which returns it from exec.
void ConsoleFrontEnd::endProgram(int exitCode) {
    exitCode_ = exitCode;
    if (core_)
        core_->ShutDown();
    ended_ = true;
    QCoreApplication::exit(exitCode);
}

void ConsoleFrontEnd::ChatPut(const QString& line) {
    for (const QString& l : logLines(line))
        out_.line(l);
}

// Debug lines appear only with --debug and go through DebugWindowLine before being printed.
void ConsoleFrontEnd::DebugPut(const QString& line) {
    if (!options_.Debug)
        return;
    err_.line(QStringLiteral("debug: ") + DebugWindowLine(line));
}

// ------------------------------------------------------------------ dialogs

QString ConsoleFrontEnd::filePath(const QString& given) const {
    return QFileInfo(given).absoluteFilePath();
}

// A name containing "/", an absolute path, or a file that exists in the working folder is taken as
// a path. Otherwise "my" becomes deck folder + "my", when that exists or ends in ".ini" in any
// case, or else deck folder + "my.ini".
QString ConsoleFrontEnd::deckPath(const QString& given) const {
    if (given.contains(u'/') || QFileInfo(given).isAbsolute() || QFileInfo::exists(given))
        return filePath(given);
    const QString deckFolder = core_ ? core_->Paths().DeckPath : QString();
    if (QFileInfo::exists(deckFolder + given) ||
        given.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        return deckFolder + given;
    return deckFolder + given + QStringLiteral(".ini");
}

// Fills the battle settings in one of three ways: an incoming offer (Accepting) from --deck,
// --hand or a terminal question; an offer sent by /battle from offer_; a resume from /load through
// resumeOpponent_. Anything else is cancelled. `confirm` cancels when cmdOK_Click refuses the
// settings.
void ConsoleFrontEnd::showBattleSetting(frmBattleSetting& dialog) {
    dialog.onDeckChecked = [this](const QString& result) {
        if (result.isEmpty()) {
            err_.line(QStringLiteral("check: 異常ありません"));
            return;
        }
        for (const QString& l : logLines(result))
            if (!l.isEmpty())
                err_.line(QStringLiteral("check: ") + l);
    };
    auto confirm = [&dialog] {
        if (!dialog.cmdOK_Click())
            dialog.cmdCancel_Click();
    };
    if (dialog.Accepting) {
        // With no --deck, a terminal lets the person pick a deck and a hand, provided the dialog
        // lets the deck be chosen at all.
        if (options_.Deck.isEmpty() && options_.Interactive && dialog.cmdBrowseDeckEnabled) {
            if (!askDeckAndHand(dialog))
                dialog.cmdCancel_Click();
            else
                confirm();
            return;
        }
        if (options_.Deck.isEmpty()) {
            dialog.cmdCancel_Click();
            return;
        }
        // When the dialog offers no deck choice, --deck is not checked or used, and only the hand
        // is applied.
        if (dialog.cmdBrowseDeckEnabled) {
            const QString path = deckPath(options_.Deck);
            if (!QFileInfo(path).isFile()) {
                error(QStringLiteral("no deck file ") + path);
                dialog.cmdCancel_Click();
                return;
            }
            dialog.DeckChosen(path);
        }
        // --hand is applied only when janken is offered and the value is one of its items;
        // otherwise the dialog's own choice stays.
        if (dialog.cboJanken.Enabled && options_.Hand < dialog.cboJanken.Items.size())
            dialog.cboJanken.ListIndex = options_.Hand;
        confirm();
        return;
    }
    if (offer_) {
        // indexOf gives -1 for a name not in the list, which is reported only after the rule has
        // been found.
        dialog.cboBattlerList.ListIndex = int(dialog.cboBattlerList.Items.indexOf(offer_->Name));
        int rule = -1;
        for (int i = 0; i < dialog.RuleChoices.size(); ++i)
            if (dialog.RuleChoices[i].Id == offer_->Rule)
                rule = i;
        if (rule < 0) {
            error(QStringLiteral("unknown rule: ") + offer_->Rule +
                  QStringLiteral(" (/help lists the rules)"));
            dialog.cmdCancel_Click();
            return;
        }
        if (dialog.cboBattlerList.ListIndex < 0) {
            error(QStringLiteral("no member named ") + offer_->Name +
                  QStringLiteral(" (/members lists them)"));
            dialog.cmdCancel_Click();
            return;
        }
        const QString path = deckPath(offer_->Deck);
        if (!QFileInfo(path).isFile()) {
            error(QStringLiteral("no deck file ") + path);
            dialog.cmdCancel_Click();
            return;
        }
        dialog.cboRule_Click(rule);
        dialog.DeckChosen(path);
        dialog.SelectJanken(offer_->Choice);
        confirm();
        return;
    }
    // A /load without NAME stores an empty name, which takes the first member listed.
    if (resumeOpponent_) {
        QString name = *resumeOpponent_;
        if (name.isEmpty())
            name = dialog.cboBattlerList.Items.value(0);
        dialog.cboBattlerList.ListIndex = int(dialog.cboBattlerList.Items.indexOf(name));
        confirm();
        return;
    }
    dialog.cmdCancel_Click();
}

// Each box is checked exactly when its StatusID was given to /status, so a /status without IDS
// unchecks every status. The charge and end checkboxes are matched by the identifiers "001" and
// "000" only when they are enabled.
void ConsoleFrontEnd::showChangeStatus(frmChangeStatus& dialog) {
    for (auto& line : dialog.lstStatus)
        line.Checked = statusIds_.contains(line.StatusID);
    if (dialog.chkCharge.Enabled)
        dialog.chkCharge.Checked = statusIds_.contains(QStringLiteral("001"));
    if (dialog.chkEnd.Enabled)
        dialog.chkEnd.Checked = statusIds_.contains(QStringLiteral("000"));
    dialog.cmdOK_Click();
}

// Without a /special command behind it, the dialog is closed at once. cmdExecute_Click may decide
// not to open it, and then it is closed as well.
void ConsoleFrontEnd::showCmacNarabekae(frmCmacNarabekae& dialog) {
    if (!special_) {
        dialog.CloseByFrame();
        return;
    }
    dialog.optSelf = special_->Own;
    dialog.cmdExecute_Click();
    if (!dialog.Opened) {
        dialog.CloseByFrame();
        return;
    }
    // In mode 2 the order must be a permutation of 0 to n-1. For three shown cards, "2 0 1" puts
    // the old third card first, then the old first, then the old second.
    if (dialog.Mode == 2) {
        const QList<int>& order = special_->Order;
        const qsizetype n = dialog.lstCardIDs.size();
        QList<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        bool valid = order.size() == n;
        for (int i = 0; valid && i < n; ++i)
            valid = sorted[i] == i;
        if (!valid) {
            error(QStringLiteral("the order must name each of the %1 shown cards once").arg(n));
            dialog.CloseByFrame();
            return;
        }
        const QStringList ids = dialog.lstCardIDs;
        const QStringList names = dialog.lstCards;
        for (int i = 0; i < n; ++i) {
            dialog.lstCardIDs[i] = ids[order[i]];
            // The names list may be shorter than the ids list; a name is moved only where both
            // indexes exist.
            if (order[i] < names.size() && i < dialog.lstCards.size())
                dialog.lstCards[i] = names[order[i]];
        }
    }
    dialog.cmdOK_Click();
}

// A save not started by /save goes to "lastbattle.lms" in the installation folder.
std::optional<QString> ConsoleFrontEnd::chooseSaveFile(const QString&, const QString&) {
    if (savePath_)
        return *savePath_;
    if (!core_)
        return std::nullopt;
    return core_->Paths().AppPath + QStringLiteral("lastbattle.lms");
}

// Only /load sets openPath_; any other open dialog gets nullopt and is cancelled.
std::optional<QString> ConsoleFrontEnd::chooseOpenFile(const QString&, const QString&) {
    return openPath_;
}

void ConsoleFrontEnd::stateSaved(const QString& path) {
    err_.line(QStringLiteral("saved: ") + QFileInfo(path).absoluteFilePath());
}

// Decks are listed from 1 in case-insensitive name order, and hands from 0 as cboJanken indexes
// them. Enter or the end of input at the deck question cancels. At the hand question, Enter keeps
// the current hand, and the end of input cancels.
bool ConsoleFrontEnd::askDeckAndHand(frmBattleSetting& dialog) {
    const QString folder = core_->Paths().DeckPath;
    const QStringList decks =
        QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (decks.isEmpty()) {
        error(QStringLiteral("no deck file in ") + folder);
        return false;
    }
    for (int i = 0; i < decks.size(); ++i)
        err_.line(QStringLiteral("deck: %1) ").arg(i + 1) + decks[i]);
    for (;;) {
        const std::optional<QString> typed =
            promptLine(QStringLiteral("deck number (Enter: cancel)> "));
        if (!typed || typed->trimmed().isEmpty())
            return false;
        bool ok = false;
        const int n = typed->trimmed().toInt(&ok);
        if (ok && n >= 1 && n <= decks.size()) {
            dialog.DeckChosen(folder + decks[n - 1]);
            break;
        }
        error(QStringLiteral("expected a number from 1 to %1").arg(decks.size()));
    }
    if (!dialog.cboJanken.Enabled)
        return true;
    const QStringList& hands = dialog.cboJanken.Items;
    for (int i = 0; i < hands.size(); ++i)
        err_.line(QStringLiteral("hand: %1) ").arg(i) + hands[i]);
    // The offered default is the dialog's current hand, pulled into range when its index is -1.
    const int current = std::clamp(dialog.cboJanken.ListIndex, 0, int(hands.size()) - 1);
    for (;;) {
        const std::optional<QString> typed = promptLine(
            QStringLiteral("first move (Enter: %1 %2)> ").arg(current).arg(hands.value(current)));
        if (!typed)
            return false;
        if (typed->trimmed().isEmpty()) {
            dialog.cboJanken.ListIndex = current;
            return true;
        }
        bool ok = false;
        const int n = typed->trimmed().toInt(&ok);
        if (ok && n >= 0 && n < hands.size()) {
            dialog.cboJanken.ListIndex = n;
            return true;
        }
        error(QStringLiteral("expected a number from 0 to %1").arg(hands.size() - 1));
    }
}

// ------------------------------------------------------------------ input

void ConsoleFrontEnd::startReading(int fd) {
    // Starts at most once. The descriptor is made non-blocking so that readInput can drain it
    // until EAGAIN without stopping the event loop.
    if (input_)
        return;
    fd_ = fd;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    input_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(input_.get(), &QSocketNotifier::activated, this, &ConsoleFrontEnd::readInput);
}

// Reads until nothing is left. Data goes to pending_ and is processed, 0 bytes means end of input,
// and EAGAIN ends this round. Any other error disables reading and finishes the program.
void ConsoleFrontEnd::readInput() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, n);
            // A single line longer than this is no command and no chat line.
            if (pending_.size() > 1024 * 1024 && !pending_.contains('\n'))
                pending_.clear();
            // While a prompt waits in its own event loop, commands are not run here. The prompt's
            // loop is woken only once a whole line has arrived.
            if (prompting_) {
                // The prompt takes its answer; the lines after it wait.
                if (pending_.contains('\n'))
                    prompting_->quit();
                continue;
            }
            processPending();
            if (ended_)
                return;
            continue;
        }
        // At end of input the notifier is disabled for good. processPending then runs any last
        // unterminated text and finishes, unless a prompt is waiting, in which case the prompt
        // learns of the end first.
        if (n == 0) {
            input_->setEnabled(false);
            inputEnded_ = true;
            if (prompting_) {
                prompting_->quit();
                return;
            }
            processPending();
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            input_->setEnabled(false);
            finish();
        }
        return;
    }
}

// Takes the next complete line already in pending_ before waiting for more. It gives up with
// nullopt at end of input, after the program has ended, or when another prompt is already waiting,
// so prompts never nest.
std::optional<QString> ConsoleFrontEnd::promptLine(const QString& prompt) {
    startReading(0);
    const QByteArray p = prompt.toUtf8();
    for (;;) {
        const qsizetype at = pending_.indexOf('\n');
        if (at >= 0) {
            QByteArray line = pending_.left(at);
            pending_.remove(0, at + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Lines typed ahead run once the command that asked is done.
            if (pending_.contains('\n'))
                QTimer::singleShot(0, this, [this] { processPending(); });
            return QString::fromUtf8(line);
        }
        if (inputEnded_ || ended_ || prompting_)
            return std::nullopt;
        // The prompt goes straight to stderr without a newline, so the answer is typed on the same
        // line.
        std::fwrite(p.constData(), 1, size_t(p.size()), stderr);
        std::fflush(stderr);
        // Like a modal box: the connections are served while the person thinks.
        QEventLoop wait;
        prompting_ = &wait;
        wait.exec();
        prompting_ = nullptr;
        // Woken without a line, and with neither the input nor the program ended, the prompt waits
        // again without printing itself a second time.
        if (!pending_.contains('\n') && !inputEnded_ && !ended_)
            continue;
        // The prompt's own text ends its line only when the answer came.
        if (!pending_.contains('\n'))
            std::fputc('\n', stderr);
    }
}

// A failed first connection ends the program with 1. Once connected, the flag is cleared, so later
// socket errors leave the program running.
void ConsoleFrontEnd::expectConnection() {
    connectionExpected_ = true;
    connect(&core_->Client(), &WireClient::connected, this, [this] { connectionExpected_ = false; });
    // Connected after the core's own handler, so the box has been answered.
    connect(&core_->Client(), &WireClient::socketError, this, [this] {
        if (!connectionExpected_)
            return;
        connectionExpected_ = false;
        endProgram(1);
    });
}

// Input is held while a web read runs, or while a client connection has been started and is not
// yet connected. A server never waits on a connection.
bool ConsoleFrontEnd::holdInput() const {
    // A web read in progress keeps every command waiting, as the window
    // takes none meanwhile.
    if (core_ && core_->WebBusy())
        return true;
    return core_ && !core_->State().ServerMode && core_->Client().IsConnection() &&
           !core_->Client().isConnected();
}

// Either ends at once for a waiting /quit, polls again in 20 ms while input is held, or runs every
// complete line. When the input has ended, it also runs the last unterminated text and finishes.
void ConsoleFrontEnd::processPending() {
    if (ended_)
        return;
    // /quit is never kept waiting, not even by a connection being made.
    auto quitWaiting = [this] {
        const QList<QByteArray> lines = pending_.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].trimmed() == "/quit" && (i + 1 < lines.size() || inputEnded_))
                return true;
        return false;
    };
    if (holdInput() && quitWaiting()) {
        pending_.clear();
        if (core_)
            core_->ShutDown();
        connectionExpected_ = false;
        ended_ = true;
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return;
    }
    if (holdInput()) {
        // retryPending_ keeps a single retry timer at a time, however often input arrives while
        // held.
        if (!retryPending_) {
            retryPending_ = true;
            QTimer::singleShot(20, this, [this] {
                retryPending_ = false;
                processPending();
            });
        }
        return;
    }
    // handleLine can open a nested event loop, a prompt or a modal box, in which readInput calls
    // back here. The outer loop still running then takes the new lines in order.
    if (processing_ || prompting_)
        return; // the loop below, further out, takes the lines
    qsizetype at;
    processing_ = true;
    // holdInput is checked again before each line, because a command such as a connection can
    // start holding the rest.
    while (!ended_ && !holdInput() && (at = pending_.indexOf('\n')) >= 0) {
        QByteArray line = pending_.left(at);
        pending_.remove(0, at + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        handleLine(QString::fromUtf8(line));
    }
    processing_ = false;
    if (ended_)
        return;
    // Held again after the loop: the recursive call only sets up the 20 ms retry.
    if (holdInput()) {
        processPending();
        return;
    }
    if (inputEnded_) {
        if (!pending_.isEmpty()) {
            const QString last = QString::fromUtf8(pending_);
            pending_.clear();
            handleLine(last);
        }
        finish();
    }
}

// Waits up to 5000 ms, in 20 ms steps, for a client connection still being made. It then shuts the
// core down and exits 100 ms later. A second call does nothing.
void ConsoleFrontEnd::finish() {
    if (ended_)
        return;
    ended_ = true;
    if (input_)
        input_->setEnabled(false);
    // A connection still being made is seen through first: its refusal box
    // belongs to the run even when the input ended at once.
    QElapsedTimer waited;
    waited.start();
    while (core_ && !core_->State().ServerMode && core_->Client().IsConnection() &&
           !core_->Client().isConnected() && waited.elapsed() < 5000) {
        QEventLoop pause;
        QTimer::singleShot(20, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (core_)
        core_->ShutDown();
    // Let the closing connections write what they still hold.
    QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
}

// The per-command fields are cleared before every line, so what one command stored can never
// answer the dialogs of the next. Lines without a leading "/" go to the chat.
void ConsoleFrontEnd::handleLine(const QString& line) {
    if (ended_ || !core_)
        return;
    boxesThisCommand_ = 0;
    offer_.reset();
    resumeOpponent_.reset();
    savePath_.reset();
    openPath_.reset();
    special_.reset();
    inputAnswer_.reset();
    statusIds_.clear();
    if (!line.startsWith(u'/') || line == QLatin1String("/sstpEnable")) {
        core_->ChatEnter(line);
        return;
    }
    command(line);
}

void ConsoleFrontEnd::error(const QString& text) {
    err_.line(QStringLiteral("error: ") + text);
}

// amount("11", 1, 10) prints "expected a number from 1 to 10: 11" and returns nullopt.
std::optional<int> ConsoleFrontEnd::amount(const QString& text, int low, int high) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high) {
        error(QStringLiteral("expected a number from %1 to %2: %3").arg(low).arg(high).arg(text));
        return std::nullopt;
    }
    return n;
}

// SelectedTarget is the area the engine's monster and status operations act on; area 0, the
// master, is allowed only when `masterAllowed` is set.
bool ConsoleFrontEnd::selectTarget(const QString& areaText, bool masterAllowed) {
    const std::optional<int> area = amount(areaText, masterAllowed ? 0 : 1, 4);
    if (!area)
        return false;
    core_->State().SelectedTarget = *area;
    return true;
}

namespace {

QString flag(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}


} // namespace

// An id may join several ids with "/". Each known one gets its card name in parentheses, and an
// empty or unknown part stays as it is.
QString ConsoleFrontEnd::cardText(const QString& id) const {
    QStringList parts;
    for (const QString& one : id.split(u'/')) {
        const QString name = one.isEmpty() ? QString() : core_->Cards().CardID2CardName(one);
        parts << (name.isEmpty() ? one : one + u'(' + name + u')');
    }
    return parts.join(u'/');
}

void ConsoleFrontEnd::printState() {
    const BattleData& d = core_->Data();
    const PlayState& s = core_->State();
    err_.line(QStringLiteral("state: turn=%1 running=%2 view=%3 myturn=%4 handview=%5 server=%6")
                  .arg(d.TurnNumber)
                  .arg(flag(s.BattleRunning), flag(s.ViewMode), flag(s.MyTurn),
                       flag(s.HandViewAllowed), flag(s.ServerMode)));
    // What this participant's window shows: a player its own hand, a viewer
    // both hands only while hand viewing is allowed, nobody a deck's order,
    // and a face-down monster only to its owner.
    auto list = [this](const CardList& cards, bool shown) {
        // The count always shows, while the card names follow only when this participant may see
        // them.
        QString text = QString::number(BattleOperation::CardCount(cards));
        if (!shown)
            return text;
        QStringList named;
        for (const QString& id : cards)
            if (!id.isEmpty())
                named << cardText(id);
        return named.isEmpty() ? text : text + u' ' + named.join(u'/');
    };
    auto side = [&](const QString& label, const SideData& x, bool own) {
        const bool handShown = s.ViewMode ? s.HandViewAllowed : own;
        err_.line(QStringLiteral(
                      "state: %1 name=%2 deckname=%3 master=%4 first=%5 hp=%6 stone=%7 status=%8")
                      .arg(label, x.PlayerName, x.DeckDefaultData.DeckName,
                           cardText(x.DeckDefaultData.Master), flag(x.IsFirst))
                      .arg(x.MasterHP)
                      .arg(x.Stone)
                      .arg(x.MasterStatus));
        err_.line(QStringLiteral("state: %1 hand=%2").arg(label, list(x.Hand, handShown)));
        err_.line(QStringLiteral("state: %1 trash=%2").arg(label, list(x.Trash, true)));
        err_.line(QStringLiteral("state: %1 deck=%2").arg(label, list(x.Deck, false)));
        for (int a = 1; a <= 4; ++a) {
            const MonsterData& m = x.Monster(a);
            // A closed monster shows its card only on the own side of a player; to a viewer both
            // sides hide it.
            if (!m.CardID.isEmpty() && !m.IsOpen && !(own && !s.ViewMode)) {
                err_.line(QStringLiteral("state: %1 area%2 card=準備中 open=0").arg(label).arg(a));
                continue;
            }
            err_.line(QStringLiteral("state: %1 area%2 card=%3 open=%4 level=%5 hp=%6 status=%7")
                          .arg(label)
                          .arg(a)
                          .arg(cardText(m.CardID), flag(m.IsOpen))
                          .arg(m.Level)
                          .arg(m.HP)
                          .arg(m.Status));
        }
    };
    side(QStringLiteral("own"), d.Own, true);
    side(QStringLiteral("enemy"), d.Enemy, false);
}

// Lists the rules found in this installation's rules folder and the statuses of its status list
// after the command help.
void ConsoleFrontEnd::printHelp() {
    for (const char* h : HelpLines)
        err_.line(QStringLiteral("help: ") + QString::fromUtf8(h));
    err_.line(QStringLiteral("help: rules of this installation (RULE):"));
    for (const RuleChoice& r : RuleList(core_->Paths().RulesPath))
        err_.line(QStringLiteral("help:   ") + r.Id + QStringLiteral("  ") + r.Label);
    err_.line(QStringLiteral("help: statuses of state.dat (IDS):"));
    for (const StatusData& st : core_->Statuses().StatusList())
        err_.line(QStringLiteral("help:   ") + st.StatusID + QStringLiteral("  ") + st.StatusName);
}

namespace {

// The commands of the two players of a battle, and those of the player
// whose turn it is.
const QStringList BattleCommands = {
    "/draw",  "/discard", "/magic",  "/stone",  "/hp",     "/damage", "/makestone",
    "/makedraw", "/shuffle", "/handtodeck", "/place", "/swap", "/rotate", "/mhp",
    "/level", "/waza",    "/banish", "/return", "/acted",  "/charge", "/status",
    "/ability", "/turnstart", "/turnend", "/special"};
// The subset of BattleCommands also refused while it is not this player's turn.
const QStringList TurnCommands = {"/magic", "/place", "/ability", "/turnend"};

} // namespace

// Commands outside BattleCommands always pass. Battle commands need a running battle and a player
// rather than a viewer, and the turn commands also need this player's turn.
bool ConsoleFrontEnd::battleCommandAllowed(const QString& command) {
    if (!BattleCommands.contains(command))
        return true;
    const PlayState& s = core_->State();
    if (!s.BattleRunning) {
        error(QStringLiteral("no battle is running"));
        return false;
    }
    if (s.ViewMode) {
        error(QStringLiteral("you are watching this battle: only its two players move"));
        return false;
    }
    if (TurnCommands.contains(command) && !s.MyTurn) {
        error(QStringLiteral("it is not your turn"));
        return false;
    }
    return true;
}

// With a hand of 5 cards, positions 0 to 4 pass and 5 is refused with the hand size in the
// message.
std::optional<int> ConsoleFrontEnd::handCard(const QString& text) {
    const std::optional<int> i = amount(text, 0, 1000);
    if (!i)
        return std::nullopt;
    const int count = BattleOperation::CardCount(core_->Data().Own.Hand);
    if (*i >= count) {
        error(QStringLiteral("no card at hand position %1: the hand holds %2 (positions from 0)")
                  .arg(*i)
                  .arg(count));
        return std::nullopt;
    }
    return i;
}

// Selects the area first, so the engine's target is set even when the area then proves empty.
bool ConsoleFrontEnd::occupiedArea(const QString& text) {
    if (!selectTarget(text, false))
        return false;
    const int area = core_->State().SelectedTarget;
    if (core_->Data().Own.Monster(area).CardID.isEmpty()) {
        error(QStringLiteral("area %1 is empty").arg(area));
        return false;
    }
    return true;
}

// `w` counts the command itself, so needs(2) means one argument. Known commands whose argument
// count is wrong print their usage here and then reach the final branch.
void ConsoleFrontEnd::command(const QString& line) {
    const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
    const QString& c = w[0];
    const int n = int(w.size());
    BattleEngine& e = core_->Engine();
    PlayState& s = core_->State();
    // For "/request -1 hello  world", rest(2) is "hello  world": the text after two words, with
    // its inner spaces kept.
    auto rest = [&line](int words) {
        // The text after the first `words` words, spaces kept.
        qsizetype at = 0;
        for (int i = 0; i < words; ++i) {
            while (at < line.size() && line[at] == u' ')
                ++at;
            while (at < line.size() && line[at] != u' ')
                ++at;
        }
        if (at < line.size() && line[at] == u' ')
            ++at;
        return line.mid(at);
    };
    auto needs = [&](int count) {
        if (n == count)
            return true;
        error(QStringLiteral("usage: ") + c +
              QStringLiteral(" takes %1 argument(s)").arg(count - 1));
        return false;
    };
    // "+3" sets ChangeAmount to 3 and calls `up`, "-3" calls `down`, and "3" or "+11" is refused.
    auto signedAmount = [&](const QString& text, void (BattleEngine::*up)(),
                            void (BattleEngine::*down)()) {
        if (text.size() < 2 || (text[0] != u'+' && text[0] != u'-')) {
            error(QStringLiteral("expected +N or -N: ") + text);
            return;
        }
        const std::optional<int> v = amount(text.mid(1), 1, 10);
        if (!v)
            return;
        s.ChangeAmount = *v;
        (e.*(text[0] == u'+' ? up : down))();
    };
    // Battle commands are refused before any argument is looked at.
    if (!battleCommandAllowed(c))
        return;
    const CardDatabase& cards = core_->Cards();

    if (c == QLatin1String("/battle")) {
        if (n < 5) {
            error(QStringLiteral("usage: /battle NAME RULE DECK CHOICE"));
            return;
        }
        const std::optional<int> choice = amount(w[n - 1], 0, 4);
        if (!choice)
            return;
        // The name may hold spaces: for "/battle Ann Lee OFFICIAL_JR deck 0" it is everything
        // between the command and the last three words, "Ann Lee".
        QString name = line.section(u' ', 1, -4, QString::SectionSkipEmpty);
        offer_ = Offer{name, w[n - 3], w[n - 2], *choice};
        // offer_ is read back by showBattleSetting when the core opens the battle settings dialog.
        core_->OfferBattle();
    } else if (c == QLatin1String("/endbattle")) {
        core_->EndBattleCommand();
    } else if (c == QLatin1String("/draw")) {
        e.DrawOneCard();
    } else if (c == QLatin1String("/discard") && needs(2)) {
        if (const auto i = handCard(w[1]))
            e.DiscardCard(*i);
    } else if (c == QLatin1String("/magic") && needs(2)) {
        const auto i = handCard(w[1]);
        if (!i)
            return;
        const QString id = core_->Data().Own.Hand[*i];
        const CardData* card = cards.find(id);
        // A card the card list does not know passes this check; only a known card that is not a
        // magic card is refused.
        if (card && card->CardType != KindM) {
            error(QStringLiteral("the card at hand position %1 is no magic card: ").arg(*i) +
                  cardText(id));
            return;
        }
        e.UseMagicCard(*i);
    } else if (c == QLatin1String("/stone") && needs(2)) {
        signedAmount(w[1], &BattleEngine::StoneUp, &BattleEngine::StoneDown);
    } else if (c == QLatin1String("/hp") && needs(2)) {
        signedAmount(w[1], &BattleEngine::HPUp, &BattleEngine::HPDown);
    } else if (c == QLatin1String("/damage") && needs(2)) {
        if (const auto v = amount(w[1], 1, 10)) {
            s.ChangeAmount = *v;
            e.Damage();
        }
    } else if (c == QLatin1String("/makestone")) {
        e.MakeStone();
    } else if (c == QLatin1String("/makedraw")) {
        e.MakeDraw();
    } else if (c == QLatin1String("/shuffle")) {
        e.ShuffleDeck();
    } else if (c == QLatin1String("/handtodeck")) {
        e.HandToDeck();
    } else if (c == QLatin1String("/dice")) {
        e.RollDice();
    } else if (c == QLatin1String("/place") && needs(3)) {
        const auto i = handCard(w[1]);
        const auto area = i ? amount(w[2], 1, 4) : std::nullopt;
        if (!i || !area)
            return;
        const QString id = core_->Data().Own.Hand[*i];
        const CardData* card = cards.find(id);
        const bool occupied = !core_->Data().Own.Monster(*area).CardID.isEmpty();
        // A super card (KindS) goes onto an occupied area, any other non-magic card onto an empty
        // one.
        if (!card || card->CardType == KindM) {
            error(QStringLiteral("the card at hand position %1 is no monster or super card: ")
                      .arg(*i) +
                  cardText(id));
            return;
        }
        if (card->CardType != KindS && occupied) {
            error(QStringLiteral("area %1 is not empty").arg(*area));
            return;
        }
        if (card->CardType == KindS && !occupied) {
            error(QStringLiteral("area %1 is empty: a super card goes onto a monster").arg(*area));
            return;
        }
        e.PlaceCard(*i, *area);
    } else if (c == QLatin1String("/swap") && needs(3)) {
        const auto a = amount(w[1], 1, 4);
        const auto b = a ? amount(w[2], 1, 4) : std::nullopt;
        if (!a || !b)
            return;
        // Positions are clicked from 0, so "/swap 1 3" clicks 0 and 2, and the same area twice is
        // clicked only once.
        e.Positions().Clear();
        e.Positions().Click(*a - 1);
        if (*b != *a)
            e.Positions().Click(*b - 1);
        e.SwapPositions();
    } else if (c == QLatin1String("/rotate") && needs(2)) {
        if (w[1] == QLatin1String("left"))
            e.RotateLeft();
        else if (w[1] == QLatin1String("right"))
            e.RotateRight();
        else
            error(QStringLiteral("usage: /rotate left|right"));
    } else if (c == QLatin1String("/mhp") && needs(3)) {
        if (!occupiedArea(w[1]))
            return;
        if (const auto v = amount(w[2], 0, 6))
            e.SetMonsterHP(*v);
    } else if (c == QLatin1String("/level") && needs(3)) {
        if (!occupiedArea(w[1]))
            return;
        if (const auto v = amount(w[2], 1, 4))
            e.SetMonsterLevel(*v);
    } else if (c == QLatin1String("/waza") && needs(3)) {
        if (!occupiedArea(w[1]))
            return;
        if (w[2] == QLatin1String("1"))
            e.DeclareTechnique1();
        else if (w[2] == QLatin1String("2"))
            e.DeclareTechnique2();
        else
            error(QStringLiteral("usage: /waza AREA 1|2"));
    } else if (c == QLatin1String("/banish") && needs(2)) {
        if (occupiedArea(w[1]))
            e.Banish();
    } else if (c == QLatin1String("/return") && needs(2)) {
        if (occupiedArea(w[1]))
            e.ReturnMonster();
    } else if (c == QLatin1String("/acted") && needs(2)) {
        if (occupiedArea(w[1]))
            e.ToggleActed();
    } else if (c == QLatin1String("/charge") && needs(2)) {
        if (occupiedArea(w[1]))
            e.ToggleCharge();
    } else if (c == QLatin1String("/status")) {
        if (n < 2 || n > 3) {
            error(QStringLiteral("usage: /status AREA IDS"));
            return;
        }
        if (!selectTarget(w[1], true))
            return;
        if (s.SelectedTarget != 0 && core_->Data().Own.Monster(s.SelectedTarget).CardID.isEmpty()) {
            error(QStringLiteral("area %1 is empty").arg(s.SelectedTarget));
            return;
        }
        // Without IDS, statusIds_ stays empty from handleLine, so the status dialog clears every
        // status of the target.
        if (n == 3)
            statusIds_ = w[2].split(QRegularExpression(QStringLiteral("[,/]")), Qt::SkipEmptyParts);
        if (s.SelectedTarget == 0)
            e.ChangeMasterStatus();
        else
            e.ChangeMonsterStatus();
    } else if (c == QLatin1String("/ability") && needs(2)) {
        const QList<MasterAbilityEntry> abilities = e.MasterAbilities();
        if (abilities.isEmpty()) {
            error(QStringLiteral("the master has no ability"));
            return;
        }
        // Abilities are numbered from 0 in the order MasterAbilities returns them.
        if (const auto k = amount(w[1], 0, int(abilities.size()) - 1))
            e.DeclareMasterAbility(abilities[*k]);
    } else if (c == QLatin1String("/turnstart")) {
        e.TurnStartProcessing();
    } else if (c == QLatin1String("/turnend")) {
        e.TurnEnd();
    } else if (c == QLatin1String("/special")) {
        // shuffle takes just own or other. reorder takes positions of 0 to 4, which
        // showCmacNarabekae later checks against the number of cards shown.
        const QString what = n >= 2 ? w[1] : QString();
        if ((what == QLatin1String("shuffle") || what == QLatin1String("reorder")) && n >= 3 &&
            (w[2] == QLatin1String("own") || w[2] == QLatin1String("other"))) {
            Special sp;
            sp.Own = w[2] == QLatin1String("own");
            for (int i = 3; i < n; ++i) {
                const auto p = amount(w[i], 0, 4);
                if (!p)
                    return;
                sp.Order << *p;
            }
            if (what == QLatin1String("shuffle") && n != 3) {
                error(QStringLiteral("usage: /special shuffle own|other"));
                return;
            }
            special_ = sp;
            if (what == QLatin1String("shuffle"))
                e.SpecialShuffle();
            else
                e.SpecialReorder();
        } else if (what == QLatin1String("redraw") && n == 2) {
            e.RedrawHand();
        } else if (what == QLatin1String("graverob") && n == 2) {
            e.GraveRobbing();
        } else {
            error(QStringLiteral(
                "usage: /special shuffle own|other | reorder own|other P... | redraw | graverob"));
        }
    } else if (c == QLatin1String("/save") && needs(2)) {
        if (!s.ServerMode || !s.BattleRunning) {
            error(QStringLiteral("only the server saves, while a battle runs"));
            return;
        }
        // ManualSave asks chooseSaveFile for the file, which returns savePath_.
        savePath_ = filePath(w[1]);
        e.ManualSave();
    } else if (c == QLatin1String("/load")) {
        if (n < 2) {
            error(QStringLiteral("usage: /load FILE [NAME]"));
            return;
        }
        openPath_ = filePath(w[1]);
        // The name may hold spaces. An empty one makes the resume pick the first listed member.
        resumeOpponent_ = rest(2);
        core_->LoadAndResume(*openPath_);
    } else if (c == QLatin1String("/handview")) {
        core_->HandViewCommand();
    } else if (c == QLatin1String("/resend") && needs(2)) {
        core_->ResendFieldCommand(w[1]);
    } else if (c == QLatin1String("/request")) {
        if (n < 3) {
            error(QStringLiteral("usage: /request TARGET TEXT"));
            return;
        }
        core_->AnyRequest(w[1], rest(2));
    } else if (c == QLatin1String("/kick")) {
        if (n < 2) {
            error(QStringLiteral("usage: /kick NAME"));
            return;
        }
        // The name is the rest of the line, so names with spaces can be kicked.
        core_->Kick(rest(1));
    } else if (c == QLatin1String("/lobby") || c == QLatin1String("/comment")) {
        if (!core_->Menus().LobbyWait) {
            error(QStringLiteral("the lobby waiting menu is only offered while serving"));
            return;
        }
        if (c == QLatin1String("/lobby")) {
            core_->LobbyRegistCommand();
        } else {
            // The text answers the comment's input box; without it, the box is asked at a terminal
            // or cancelled.
            if (n > 1)
                inputAnswer_ = rest(1);
            core_->LobbyCommentCommand();
        }
    } else if (c == QLatin1String("/lobbylist")) {
        if (!core_->Menus().LobbyList) {
            error(QStringLiteral("the lobby list is only offered while not connected"));
            return;
        }
        core_->LobbyListCommand();
    } else if (c == QLatin1String("/lobbyconnect") && needs(2)) {
        if (lobbyRows_.isEmpty()) {
            error(QStringLiteral("no lobby list to choose from (/lobbylist first)"));
            return;
        }
        const auto row = amount(w[1], 0, int(lobbyRows_.size()) - 1);
        if (!row)
            return;
        if (!core_->Menus().Client) {
            error(QStringLiteral("the client connection is only offered while not connected"));
            return;
        }
        core_->ConnectFromLobby(lobbyRows_[*row].Address);
    } else if (c == QLatin1String("/copyip")) {
        copying_ = true;
        core_->CopyIPVersion();
        copying_ = false;
    } else if (c == QLatin1String("/link")) {
        if (n < 2) {
            error(QStringLiteral("usage: /link URL"));
            return;
        }
        const QString target = rest(1);
        // A link the core does not take itself is printed for the user to follow.
        if (!core_->BeforeNavigate(target))
            err_.line(QStringLiteral("navigate: ") + target);
    } else if (c == QLatin1String("/members")) {
        for (const QString& m : core_->Members())
            err_.line(QStringLiteral("member: ") + m);
    } else if (c == QLatin1String("/state")) {
        printState();
    } else if (c == QLatin1String("/disconnect")) {
        core_->CloseMessage();
    } else if (c == QLatin1String("/quit")) {
        finish();
    } else if (c == QLatin1String("/help")) {
        printHelp();
    } else if (!QStringList{"/discard", "/magic", "/stone", "/hp", "/damage", "/place", "/swap",
                            "/rotate", "/mhp", "/level", "/waza", "/banish", "/return", "/acted",
                            "/charge", "/ability", "/save", "/resend", "/lobbyconnect"}
                    .contains(c)) {
        // Known commands whose needs() failed are listed in the condition, so they show only their
        // usage error and not this one as well.
        error(QStringLiteral("unknown command: ") + c + QStringLiteral(" (/help lists them)"));
    }
}

// ------------------------------------------------------------------ signals

void InstallSignalHandlers(ConsoleFrontEnd& frontEnd) {
    // A termination signal finishes as /quit does, closing the connections before the exit.
    // SIGPIPE is ignored, so writing to a closed pipe gives a write error instead of ending the
    // process.
    OnTerminationSignal(&frontEnd, [&frontEnd] { frontEnd.finish(); });
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace lumi
