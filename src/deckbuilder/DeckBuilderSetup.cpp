/*
 * Prepares the deck builder's paths, author name and card data, and runs the program's
 * command-line forms. ParseDeckCommand turns the arguments into a DeckCommand. RunDeckCommand then
 * prints usage, or it starts the installation, loads the cards, finds and checks the deck file,
 * and loads the deck. Finally it prints the deck's posting text or checks the deck against a rule.
 * Results go to stdout and warnings and errors to stderr, both as UTF-8. The return value is
 * DeckValid, DeckBreaksRule or DeckCannotCheck.
 */
#include "deckbuilder/DeckBuilderSetup.h"

#include "carddata/ClientSettings.h"
#include "carddata/DeckList.h"
#include "carddata/IniDocument.h"
#include "carddata/Rules.h"
#include "carddata/UserInstallation.h"
#include "common/Cp932.h"
#include "common/TextFile.h"
#include "deckbuilder/BBSText.h"
#include "deckbuilder/DeckBuilderModel.h"

#include <QFile>
#include <QFileInfo>

namespace lumi {

void PrepareDeckBuilder(DeckBuilderSetup& setup, const QString& appPath) {
    PrepareDeckBuilder(setup, InstallPaths::fromAppPath(appPath));
}

void PrepareDeckBuilder(DeckBuilderSetup& setup, const InstallPaths& paths) {
    setup.Paths = paths;
    const ClientSettings settings = LoadINISetting(setup.Paths.SettingsFile);
    // An empty default name in the settings becomes UnsetText.
    setup.DefaultAuthorName = settings.DefaultName.isEmpty() ? UnsetText : settings.DefaultName;
}

bool LoadDeckBuilderCards(DeckBuilderSetup& setup, UserPort& user) {
    const ReportTarget report{user, DeckBuilderTitle, true};
    // On the card list, only a MustEnd verdict stops here; the master list, however, must load
    // fully for this to return true.
    if (setup.Cards.LoadCardlist(setup.Paths.CardsPath, report) == LoadVerdict::MustEnd)
        return false;
    return setup.Cards.LoadMasterlist(setup.Paths.CardsPath, report) == LoadVerdict::Loaded;
}

BoxResult StreamUserPort::messageBox(const MessageBoxRequest& box) {
    QString text = box.text;
    text.replace(CrLf, QStringLiteral("\n"));
    err_ << text << '\n';
    err_.flush();
    const QList<BoxResult> buttons = buttonsOf(box.buttons);
    // Nobody is asked: the text goes to stderr and the box's default button is the answer. When
    // that position is out of range, the answer is the first button, or OK when the box has none.
    if (box.defaultButton >= 0 && box.defaultButton < buttons.size())
        return buttons[box.defaultButton];
    return buttons.isEmpty() ? BoxResult::OK : buttons.first();
}

DeckCommand ParseDeckCommand(const QStringList& args) {
    DeckCommand c;
    // Turns c into a Usage command that carries the reason and returns a copy of it, so each error
    // path is a single return.
    auto usage = [&c](const QString& why) {
        c.kind = DeckCommand::Kind::Usage;
        c.error = why;
        return c;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as the option's value and moves i past it; it returns false when
        // the option is the last argument.
        auto value = [&](QString& into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            c.kind = DeckCommand::Kind::Help;
            return c;
        } else if (a == QStringLiteral("--root")) {
            if (!value(c.root))
                return usage(QStringLiteral("--root にはフォルダを指定してください。"));
        } else if (a == QStringLiteral("--check") || a == QStringLiteral("--post")) {
            const auto kind =
                a == QStringLiteral("--check") ? DeckCommand::Kind::Check : DeckCommand::Kind::Post;
            // Any kind other than Window here means --check or --post was already given, so a
            // second one is refused.
            if (c.kind != DeckCommand::Kind::Window)
                return usage(QStringLiteral("--check と --post は一つだけ指定してください。"));
            c.kind = kind;
            if (!value(c.deckFile))
                return usage(a + QStringLiteral(" にはデッキファイルを指定してください。"));
        } else if (a == QStringLiteral("--rule")) {
            if (!value(c.ruleId))
                return usage(QStringLiteral("--rule にはルールを指定してください。"));
        } else {
            return usage(QStringLiteral("不明な引数です: ") + a);
        }
    }
    // This is checked after the loop, so --rule may come before or after --check: "--rule gekka
    // --check a.ini" parses as Check with ruleId "gekka".
    if (!c.ruleId.isEmpty() && c.kind != DeckCommand::Kind::Check)
        return usage(QStringLiteral("--rule は --check と一緒に指定してください。"));
    return c;
}

// A path as given, else a file of the deck folder, else that name + ".ini";
// empty when none exists. A folder is returned as it is, to be told apart.
static QString resolveDeckFile(const QString& given, const InstallPaths& paths) {
    if (given.isEmpty())
        return {};
    // For "mydeck" the tries are "mydeck", then DeckPath + "mydeck", then DeckPath + "mydeck.ini".
    for (const QString& candidate :
         {given, paths.DeckPath + given, paths.DeckPath + given + QStringLiteral(".ini")}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QFileInfo::exists(given) ? given : QString();
}

static QString lineFeeds(QString text) {
    return text.replace(CrLf, QStringLiteral("\n"));
}

namespace {

// Writes each message whole and at once, so that the two streams keep
// their order when they share a terminal or a file.
struct CommandOutput {
    QTextStream& out;
    QTextStream& err;
    void print(const QString& text) {
        out << text;
        out.flush();
    }
    void warn(const QString& line) {
        err << line << '\n';
        err.flush();
    }
    // Returns DeckCannotCheck so that an error path can end with return io.fail(...).
    int fail(const QString& line) {
        warn(line);
        return DeckCannotCheck;
    }
};

// The rule identifier to check against, or an empty text after the error
// was written: only a rule the battle client offers (a built-in one or a
// rule file of the rules folder) is checked against.
QString ruleToCheck(const DeckCommand& command, const DeckData& deck, const InstallPaths& paths,
                    CommandOutput& io) {
    // Without --rule, the deck's own class picks the official rule: Pro and Sr have their own, and
    // every other class gets Jr.
    if (command.ruleId.isEmpty())
        return deck.DeckType == DeckPro  ? RuleOfficialPro
               : deck.DeckType == DeckSr ? RuleOfficialSr
                                         : RuleOfficialJr;
    const QList<RuleChoice> offered = RuleList(paths.RulesPath);
    // An ID counts only when RuleList offers it and it is either built in or has its .lmr file in
    // the rules folder.
    auto isOffered = [&offered, &paths](const QString& id) {
        for (const RuleChoice& c : offered)
            if (c.Id == id)
                return id == RuleOfficialJr || id == RuleOfficialSr || id == RuleOfficialPro ||
                       QFileInfo(paths.RulesPath + id + QStringLiteral(".lmr")).isFile();
        return false;
    };
    QString id = command.ruleId;
    // "gekka.lmr" for the rule file gekka.lmr, typed at a terminal.
    if (!isOffered(id) && id.endsWith(QStringLiteral(".lmr"), Qt::CaseInsensitive))
        id.chop(4);
    // The ID, as typed or without its suffix, must pass IsPlainFileName and be offered. Otherwise
    // the offered IDs are listed on stderr, and the empty result makes RunDeckCommand return
    // DeckCannotCheck.
    if (!IsPlainFileName(id) || !isOffered(id)) {
        QStringList ids;
        for (const RuleChoice& c : offered)
            ids.append(c.Id);
        io.warn(QStringLiteral("ルールが見つかりません: ") + command.ruleId);
        io.warn(QStringLiteral("指定できるルール: ") + ids.join(QStringLiteral(", ")));
        return {};
    }
    return id;
}

// The notes printed after the check's own lines.
QStringList deckNotes(const DeckList& decks, const DeckData& deck, const CardDatabase& cards) {
    QStringList notes;
    const DeckList::LoadNotes& n = decks.LastLoadNotes;
    const QString firstMaster = cards.CardID2CardName(cards.FirstMasterID());
    // There are two wordings for a replaced master: no master named in the file, or one that the
    // card data lacks.
    if (n.MasterReplaced && n.FileMaster.isEmpty())
        notes.append(QStringLiteral("注意：マスターが指定されていないため、最初のマスター「") +
                     firstMaster + QStringLiteral("」で検査しました。"));
    else if (n.MasterReplaced)
        notes.append(QStringLiteral("注意：マスター「") + n.FileMaster +
                     QStringLiteral("」はカードデータにないため、最初のマスター「") + firstMaster +
                     QStringLiteral("」で検査しました。"));
    CardPosition pos;
    // The not-a-master note is given only when the master was kept as the file named it and that
    // card is found at a Series of 0 or more.
    if (!n.MasterReplaced && cards.CardID2Index(deck.Master, pos) && pos.Series >= 0)
        notes.append(QStringLiteral("注意：マスター「") + deck.Master +
                     QStringLiteral("」はマスターカードではありません。"));
    for (const DeckList::UnknownCard& c : n.UnknownCards)
        notes.append(QStringLiteral(
                         "注意：%1番のカード「%2」はカードデータにないため、空きとして扱いました。")
                         .arg(DeckSlotKey(c.Slot), c.CardID));
    return notes;
}

} // namespace

int RunDeckCommand(const DeckCommand& command, const QString& appPath, QTextStream& out,
                   QTextStream& err) {
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    CommandOutput io{out, err};
    if (command.kind == DeckCommand::Kind::Help) {
        // Help decides the installation only to report it; nothing is created.
        io.print(DeckUsageText +
                 InstallModeLine(DecideInstallLocation(appPath, command.root, XdgDataHome())) +
                 u'\n');
        return DeckValid;
    }
    // Usage and Window are both handled as usage: any reason and the usage text go to stderr, and
    // nothing is checked.
    if (command.kind == DeckCommand::Kind::Usage || command.kind == DeckCommand::Kind::Window) {
        if (!command.error.isEmpty())
            io.warn(command.error);
        err << DeckUsageText;
        err.flush();
        return DeckCannotCheck;
    }
    // Message boxes raised while the cards load end up on stderr through the StreamUserPort.
    const StartedInstallation installation = StartInstallation(appPath, command.root);
    if (!installation.Warning.isEmpty())
        io.warn(installation.Warning);
    DeckBuilderSetup setup;
    PrepareDeckBuilder(setup, installation.Paths);
    StreamUserPort user(err);
    if (!LoadDeckBuilderCards(setup, user))
        return DeckCannotCheck;

    // The file: there, readable, and a deck.
    const QString path = resolveDeckFile(command.deckFile, setup.Paths);
    // The file checks run in this order so that each failure gets its own message: not found, a
    // folder, larger than IniDocument accepts, then unreadable.
    if (path.isEmpty())
        return io.fail(QStringLiteral("デッキファイルが見つかりません: ") + command.deckFile);
    const QFileInfo info(path);
    if (info.isDir())
        return io.fail(QStringLiteral("フォルダです。デッキファイルを指定してください: ") + path);
    if (info.size() > IniDocument::MaxFileBytes)
        return io.fail(QStringLiteral("デッキファイルではありません (大きすぎます): ") + path);
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes) {
        // The file is opened again only to get the system's reason for the failed read.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return io.fail(QStringLiteral("デッキファイルを読み込めません: ") + path +
                       QStringLiteral(" (") + f.errorString() + QStringLiteral(")"));
    }
    const IniDocument ini = IniDocument::parse(*bytes);
    if (!IsDeckDocument(ini))
        return io.fail(
            QStringLiteral("デッキファイルではありません ([header] に rule がありません): ") +
            path);
    // A code page 932 file whose bytes are valid UTF-8 with non-ASCII text is labelled "UTF-8". A
    // BOM-marked file gets its own label, and any other encoding is labelled UTF-16. This is only
    // a warning: the deck is still loaded.
    if (ini.encoding() != IniDocument::Encoding::Cp932 || cp932::looksLikeUtf8(*bytes)) {
        const QString kind =
            ini.encoding() == IniDocument::Encoding::Utf8Bom ? QStringLiteral("UTF-8, BOM 付き")
            : ini.encoding() == IniDocument::Encoding::Cp932 ? QStringLiteral("UTF-8")
                                                             : QStringLiteral("UTF-16");
        io.warn(
            QStringLiteral("注意：デッキファイルがコードページ 932 (Shift_JIS) ではありません (") +
            kind + QStringLiteral(")。ほかのプログラムでは名前が正しく読めないことがあります: ") +
            path);
    }

    DeckList decks(setup.Cards);
    // LoadDeck fills LoadingDeck and LastLoadNotes, which the next two lines read.
    decks.LoadDeck(path);
    DeckData deck = decks.LoadingDeck;
    const QStringList notes = deckNotes(decks, deck, setup.Cards);

    if (command.kind == DeckCommand::Kind::Post) {
        // The posting text is the contract on stdout; what it leaves out is
        // told on stderr first.
        for (const QString& note : notes)
            io.warn(note);
        // FillKindLists gets a copy, so deck stays as loaded for the name, class and master passed
        // to MakeBBSText.
        DeckData copy = deck;
        const BBSKindLists lists = FillKindLists(copy, setup.Cards);
        io.print(lineFeeds(MakeBBSText(deck.DeckName, deck.AuthorName, deck.DeckType,
                                       MasterNameOf(setup.Cards, deck.Master), lists)));
        return DeckValid;
    }

    const QString ruleId = ruleToCheck(command, deck, setup.Paths, io);
    if (ruleId.isEmpty())
        return DeckCannotCheck;
    const QString ruleText = LoadRuleStr(setup.Paths.RulesPath, ruleId);
    // A rule file that is missing or has no Name under [header] reads as an empty name and
    // triggers the warning that Jr rules apply.
    if (ruleId != RuleOfficialJr && ruleId != RuleOfficialSr && ruleId != RuleOfficialPro &&
        IniDocument::load(setup.Paths.RulesPath + ruleId + QStringLiteral(".lmr"))
            .value_or(IniDocument())
            .get(QStringLiteral("header"), QStringLiteral("Name"))
            .isEmpty())
        io.warn(
            QStringLiteral("注意：ルールファイル ") + ruleId +
            QStringLiteral(".lmr に名前 (Name) がないため、対戦と同じく Jr ルールで検査します。"));
    const QString result = RegulationCheck(ruleText, deck, setup.Cards);
    // An empty result means no breach: stdout gets "異常ありません" and the return is DeckValid.
    // Otherwise stdout gets the breaches and the return is DeckBreaksRule. Unlike --post, the
    // notes follow on stdout here.
    QString text = result.isEmpty() ? QStringLiteral("異常ありません\n") : lineFeeds(result);
    for (const QString& note : notes)
        text += note + u'\n';
    io.print(text);
    return result.isEmpty() ? DeckValid : DeckBreaksRule;
}

} // namespace lumi
