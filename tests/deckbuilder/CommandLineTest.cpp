// `lumideck --check` and `lumideck --post`: in process on a small
// installation, and the built program on the sample installation.

#include "Support.h"
#include "carddata/DeckList.h"
#include "carddata/Rules.h"
#include "deckbuilder/DeckBuilderSetup.h"

#include <QProcess>

namespace lumi::test {
namespace {

// What one in-process command leaves behind: its exit status and the full text written to standard
// output and standard error.
struct CliRun {
    int status;
    QString out;
    QString err;
};

// Parses the arguments and runs them through the same RunDeckCommand the program uses, with
// appPath as the program's folder. Both streams are written into strings so the cases can compare
// them exactly.
CliRun runIn(const QString& appPath, const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int status = RunDeckCommand(ParseDeckCommand(args), appPath, o, e);
    return {status, out, err};
}

class CommandLineTest : public ::testing::Test {
protected:
    // i / 2 gives C10, C10, C11, C11 up to C19, C19: twenty cards, ten ids twice each, a legal Jr
    // deck with master M1.
    void SetUp() override {
        QStringList jr;
        for (int i = 0; i < 20; ++i)
            jr.append(QStringLiteral("C%1").arg(10 + i / 2)); // ten cards twice each
        install.writeDeck(QStringLiteral("valid.ini"), QStringLiteral("正しい"),
                          QStringLiteral("太郎"), QStringLiteral("Jr"), QStringLiteral("M1"), jr);
        // The first four slots held both copies of C10 and C11. Overwriting them with C07 leaves
        // C07 four times and C12 to C19 twice each, saved as an Sr deck with master M3.
        QStringList four = jr;
        four[0] = four[1] = four[2] = four[3] = QStringLiteral("C07");
        install.writeDeck(QStringLiteral("four.ini"), QStringLiteral("四枚"),
                          QStringLiteral("次郎"), QStringLiteral("Sr"), QStringLiteral("M3"), four);
        // A rule file named Star of class 1 with two extra rule entries, written in code page 932
        // like the decks. The Star case below shows the messages it adds.
        writeCp932(
            install.paths.RulesPath + QStringLiteral("Star.lmr"),
            QStringLiteral("[header]\r\nName=Star\r\nclass=1\r\n[ExRule]\r\n002=1\r\n004=1\r\n"));
    }
    Installation install;
};

TEST_F(CommandLineTest, CheckPrintsTheViolationsOneALine) {
    struct Case {
        QStringList args;
        int status;
        const char* out;
    };
    const QString deckFile = install.paths.DeckPath + QStringLiteral("valid.ini");
    // A deck can be named with its extension, without it, or by full path. Exit 0 prints 異常ありません;
    // exit 1 prints each violation on its own LF-ended line. --rule may come before or after
    // --check. A Jr deck checked under OFFICIAL_PRO also fails the count, because a Pro deck has
    // 30 slots.
    const Case cases[] = {
        {{QStringLiteral("--check"), QStringLiteral("valid.ini")}, 0, "異常ありません\n"},
        {{QStringLiteral("--check"), QStringLiteral("valid")}, 0, "異常ありません\n"},
        {{QStringLiteral("--check"), deckFile}, 0, "異常ありません\n"},
        {{QStringLiteral("--check"), QStringLiteral("valid.ini"), QStringLiteral("--rule"),
          QStringLiteral("OFFICIAL_SR")},
         1,
         "マスターがレギュレーション外です。\n"},
        {{QStringLiteral("--rule"), QStringLiteral("OFFICIAL_PRO"), QStringLiteral("--check"),
          QStringLiteral("valid.ini")},
         1,
         "マスターがレギュレーション外です。\nデッキに含まれるカードの枚数が違います。\n"},
        // The deck's own class (Sr) by default.
        {{QStringLiteral("--check"), QStringLiteral("four.ini")},
         1,
         "同じカードが４枚以上あります。\n"},
        {{QStringLiteral("--check"), QStringLiteral("four.ini"), QStringLiteral("--rule"),
          QStringLiteral("Star")},
         1,
         "同じカードが４枚以上あります。\n☆5のカードが含まれています。\nワンダーマスターは使用禁止"
         "です。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // --root points every case at the small installation, which is also passed as the
        // program's folder.
        const CliRun r =
            runIn(install.root, c.args + QStringList{QStringLiteral("--root"), install.root});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
    }
}

TEST_F(CommandLineTest, PostPrintsTheTextWithTheFilesNameAndAuthor) {
    // Without --root the installation is found from the program's folder. The post output uses LF
    // line ends and the deck's own name and author. It gives the master's name rather than its id,
    // and lists the card in the four C07 slots as 伝説の竜 x4.
    const CliRun r = runIn(install.root, {QStringLiteral("--post"), QStringLiteral("four.ini")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              QStringLiteral(
                  "デッキ名：四枚 (Sr)\n作者：次郎\nマスター：ワンダー師匠\n---前衛---\n"
                  "伝説の竜 x4\n兵士12 x2\n兵士13 x2\n兵士14 x2\n兵士15 x2\n兵士16 x2\n兵士17 x2\n"
                  "兵士18 x2\n兵士19 x2\n---後衛---\n---マジック---\n---スーパー---\n"));
}

// Everything that keeps the check from running exits 2 with an error on
// stderr and nothing on stdout: bad use, a missing or unreadable file, a
// file that is no deck, a rule the battle client does not offer.
TEST_F(CommandLineTest, WhatCannotBeCheckedExitsTwo) {
    // Four files in the deck folder that are not decks: an empty one, one with no header section,
    // one whose header has no rule key, and one of binary bytes. folder.ini is made as a
    // directory.
    const QString deck = install.paths.DeckPath;
    writeCp932(deck + QStringLiteral("empty.ini"), QString());
    writeCp932(deck + QStringLiteral("notes.ini"), QStringLiteral("[memo]\r\ntext=メモ\r\n"));
    writeCp932(deck + QStringLiteral("norule.ini"),
               QStringLiteral("[header]\r\nname=x\r\nmaster=M1\r\n[body]\r\n001=C10\r\n"));
    QFile binary(deck + QStringLiteral("picture.ini"));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20));
    binary.close();
    QDir().mkpath(deck + QStringLiteral("folder.ini"));
    struct Case {
        QStringList args;
        const char* err; // a part of the error
    };
    // The arguments are plain C strings that become the QStringList. The first four are usage
    // errors: --check with no file, two commands, --rule with --post, and an unknown flag. Rule
    // names must match exactly, so lowercase official_sr and a path through ../ are not found.
    const Case cases[] = {
        {{"--check"}, "--check にはデッキファイルを指定してください。"},
        {{"--post", "a", "--check", "b"}, "一つだけ"},
        {{"--post", "valid", "--rule", "Star"}, "--rule は --check と一緒に"},
        {{"--bogus"}, "不明な引数です: --bogus"},
        {{"--check", "nothing.ini"}, "デッキファイルが見つかりません: nothing.ini"},
        {{"--check", "empty.ini"}, "デッキファイルではありません"},
        {{"--check", "notes"}, "デッキファイルではありません"},
        {{"--check", "norule.ini"}, "デッキファイルではありません"},
        {{"--post", "picture.ini"}, "デッキファイルではありません"},
        {{"--check", deck + "folder.ini"}, "フォルダです"},
        {{"--check", "valid", "--rule", "nope"}, "ルールが見つかりません: nope"},
        {{"--check", "valid", "--rule", "../rules/Star"}, "ルールが見つかりません: ../rules/Star"},
        {{"--check", "valid", "--rule", "official_sr"}, "ルールが見つかりません: official_sr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = runIn(install.root, c.args);
        // Every failure that stops the check must give DeckCannotCheck, keep stdout empty and
        // explain itself on stderr.
        EXPECT_EQ(r.status, DeckCannotCheck);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
    // No card lists at all: the warning, then the end.
    QTemporaryDir empty;
    // A new, empty folder as the installation has no card lists, so the run stops with the
    // card-list warning before any deck is looked for.
    const CliRun r = runIn(empty.path(), {QStringLiteral("--check"), QStringLiteral("x")});
    EXPECT_EQ(r.status, DeckCannotCheck);
    EXPECT_TRUE(r.err.contains(CardListMissingText));
}

TEST_F(CommandLineTest, HelpPrintsTheUsageAndSucceeds) {
    // --help wins even after a complete --check and exits 0. Stdout gets the usage and then the
    // installation line, with the root cleaned and given a trailing separator.
    const CliRun r = runIn(
        install.root, {QStringLiteral("--check"), QStringLiteral("x"), QStringLiteral("--help")});
    EXPECT_EQ(r.status, 0);
    // The usage, then where the installation is.
    EXPECT_EQ(r.out, DeckUsageText + QStringLiteral("installation: portable, ") +
                         AddDirSep(QDir::cleanPath(install.root)) + u'\n');
    EXPECT_TRUE(r.err.isEmpty());
}

// What the database does not know is named after the check's own lines,
// which stay as they are; a deck in UTF-8 is told on stderr and still checked.
TEST_F(CommandLineTest, NotesFollowTheCheckAndEncodingsAreTold) {
    // Index 4 becomes ZZ9, an id the database lacks, so the check reports it as card 005: the
    // index plus one, in three digits.
    QStringList cards = betaCards(20);
    cards[4] = QStringLiteral("ZZ9");
    install.writeDeck(QStringLiteral("unknown.ini"), QStringLiteral("謎"), QStringLiteral("x"),
                      QStringLiteral("Jr"), QStringLiteral("NOBODY"), cards);
    // C01 is a card, not a master, yet it is named as this deck's master.
    install.writeDeck(QStringLiteral("cardmaster.ini"), QStringLiteral("札"), QStringLiteral("x"),
                      QStringLiteral("Sr"), QStringLiteral("C01"), betaCards(20));
    install.writeDeck(QStringLiteral("nomaster.ini"), QStringLiteral("空"), QStringLiteral("x"),
                      QStringLiteral("Jr"), QString(), betaCards(20));
    // These decks are saved as UTF-8 rather than code page 932, once plain and once behind a
    // byte-order mark. The body gives slots 001 to 020 the ids C10 to C29, with the slot number
    // padded to three digits with '0'.
    const QByteArray utf8Deck = QStringLiteral("[header]\r\nname=月下\r\nmaster=M1\r\nrule=Jr\r\n"
                                               "[body]\r\n")
                                    .toUtf8();
    QByteArray body;
    for (int i = 0; i < 20; ++i)
        body +=
            QStringLiteral("%1=C%2\r\n").arg(i + 1, 3, 10, QLatin1Char('0')).arg(10 + i).toLatin1();
    for (const auto& [file, bytes] : {std::pair{"utf8.ini", utf8Deck + body},
                                      std::pair{"bom.ini", "\xEF\xBB\xBF" + utf8Deck + body}}) {
        QFile f(install.paths.DeckPath + QString::fromLatin1(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    struct Case {
        QStringList args;
        int status;
        const char* out;
        const char* err; // a part of stderr, or empty for none
    };
    // For unknown.ini, ZZ9 counts as an empty slot, so 19 cards fail the count. The notes come
    // after the violations: the fallback to the first master, then the unknown card. The UTF-8
    // decks give the same stdout as a code page 932 deck and the encoding note goes only to
    // stderr. The post of unknown.ini leaves the unknown card out of the lists (兵士14 is missing)
    // and notes it on stderr.
    const Case cases[] = {
        {{"--check", "unknown"},
         1,
         "デッキに含まれるカードの枚数が違います。\n"
         "注意：マスター「NOBODY」はカードデータにないため、最初のマスター「ノーマル師匠」で検査し"
         "ました。\n"
         "注意：005番のカード「ZZ9」はカードデータにないため、空きとして扱いました。\n",
         ""},
        {{"--check", "cardmaster"},
         1,
         "マスターがレギュレーション外です。\n注意：マスター「C01」はマスターカードではありません。"
         "\n",
         ""},
        {{"--check", "nomaster"},
         0,
         "異常ありません\n注意：マスターが指定されていないため、最初のマスター「ノーマル師匠」で検"
         "査しました。\n",
         ""},
        {{"--check", "utf8"},
         0,
         "異常ありません\n",
         "コードページ 932 (Shift_JIS) ではありません (UTF-8)"},
        {{"--check", "bom"}, 0, "異常ありません\n", "(UTF-8, BOM 付き)"},
        {{"--post", "unknown"},
         0,
         "デッキ名：謎 (Jr)\n作者：x\nマスター：ノーマル師匠\n---前衛---\n兵士10 x1\n兵士11 x1\n"
         "兵士12 x1\n兵士13 x1\n兵士15 x1\n兵士16 x1\n兵士17 x1\n兵士18 x1\n兵士19 x1\n"
         "兵士20 x1\n兵士21 x1\n兵士22 x1\n兵士23 x1\n兵士24 x1\n兵士25 x1\n兵士26 x1\n"
         "兵士27 x1\n兵士28 x1\n兵士29 x1\n---後衛---\n---マジック---\n---スーパー---\n",
         "注意：005番のカード「ZZ9」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = runIn(install.root, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
        // An empty err string means stderr must stay empty.
        if (*c.err)
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        else
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // The name of a deck with a mark reads right.
    const CliRun post = runIn(install.root, {QStringLiteral("--post"), QStringLiteral("bom")});
    // The byte-order mark does not end up in the deck name 月下.
    EXPECT_TRUE(post.out.startsWith(QStringLiteral("デッキ名：月下 (Jr)\n")))
        << post.out.toStdString();

    // The program's two streams on one terminal: the warning comes first.
    QProcess p;
    // Merging both channels shows the output as one terminal would, so the encoding warning must
    // come out before the result. This part runs the built lumideck from LUMI_BIN_DIR.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(LUMI_BIN_DIR "/lumideck"),
            {QStringLiteral("--check"), QStringLiteral("utf8"), QStringLiteral("--root"),
             install.root});
    // The run gets 30 seconds; a hung or failed start fails the test here.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString both = QString::fromUtf8(p.readAll());
    EXPECT_TRUE(both.startsWith(QStringLiteral("注意：デッキファイルがコードページ 932")));
    EXPECT_TRUE(both.endsWith(QStringLiteral("\n異常ありません\n"))) << both.toStdString();
}

// The built program on the sample installation beside it: the same answer
// RegulationCheck gives, as UTF-8 with line feeds.
TEST(CommandLineProgramTest, SampleDecksGiveWhatRegulationCheckGives) {
    const QString bin = QStringLiteral(LUMI_BIN_DIR);
    // PrepareDeckBuilder with the binary folder sets up the sample installation beside the
    // program, and its cards are loaded the same way the deck builder loads them.
    DeckBuilderSetup setup;
    PrepareDeckBuilder(setup, bin);
    ScriptedUser user;
    ASSERT_TRUE(LoadDeckBuilderCards(setup, user));
    const QStringList decks =
        QDir(setup.Paths.DeckPath).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(decks.isEmpty());
    for (const QString& file : decks) {
        SCOPED_TRACE(file.toStdString());
        DeckList list(setup.Cards);
        list.LoadDeck(setup.Paths.DeckPath + file);
        DeckData deck = list.LoadingDeck;
        // The official rule of the deck's own class; any class that is not Pro or Sr is checked as
        // Jr.
        const QString rule = deck.DeckType == DeckPro  ? RuleOfficialPro
                             : deck.DeckType == DeckSr ? RuleOfficialSr
                                                       : RuleOfficialJr;
        // The in-process check returns an empty string for a clean deck, which the program prints
        // as 異常ありません with exit 0. Otherwise the program exits 1 with the same lines, CR LF turned
        // into LF.
        QString expected =
            RegulationCheck(LoadRuleStr(setup.Paths.RulesPath, rule), deck, setup.Cards);
        const int expectedStatus = expected.isEmpty() ? 0 : 1;
        expected = expected.isEmpty() ? QStringLiteral("異常ありません\n")
                                      : expected.replace(CrLf, QStringLiteral("\n"));

        QProcess p;
        // No --root here, so the program must find the installation beside itself, the same one
        // setup loaded.
        p.start(bin + QStringLiteral("/lumideck"), {QStringLiteral("--check"), file});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), expectedStatus);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), expected);
    }
    QProcess p;
    p.start(bin + QStringLiteral("/lumideck"),
            {QStringLiteral("--post"), decks.first(), QStringLiteral("--root"), bin});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.startsWith(QStringLiteral("デッキ名："))) << text.toStdString();
    // The post text must not contain a single CR.
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    EXPECT_TRUE(text.endsWith(QStringLiteral("---スーパー---\n")) ||
                text.contains(QStringLiteral("---スーパー---\n")));
}

// The bytes the built program prints for the sample decks, worked out by
// hand from the sample database (a rule's class, codes, rarities, masters and
// runs), so a fault shared by the program and the check it calls shows too.
TEST(CommandLineProgramTest, SampleDecksGiveTheseBytesAndStatuses) {
    // Each case compares raw stdout bytes, so the UTF-8 encoding and the LF line ends are checked
    // as well as the text.
    struct Case {
        QStringList args;
        int status;
        const char* out;
    };
    // Rules can be named by a file name such as gekka or a Japanese name without its extension. A
    // rule or deck that cannot be found, or a folder given as the deck, exits 2 with nothing on
    // stdout. In a post, each kind's cards follow their heading, with copies summed per card.
    const Case cases[] = {
        {{"--check", "hinode_jr.ini"}, 0, "異常ありません\n"},
        {{"--check", "kirinami_sr.ini"}, 0, "異常ありません\n"},
        {{"--check", "gekka_pro.ini"}, 0, "異常ありません\n"},
        // Four copies of the identifier that sorts last.
        {{"--check", "hoshiyomi_pro.ini"}, 1, "同じカードが４枚以上あります。\n"},
        // The empty slot 020 leaves 19 cards.
        {{"--check", "mayoigo_jr.ini"}, 1, "デッキに含まれるカードの枚数が違います。\n"},
        {{"--check", "hoshiyomi_pro.ini", "--rule", "gekka"}, 0, "異常ありません\n"},
        {{"--check", "hinode_jr.ini", "--rule", "見習い杯"}, 0, "異常ありません\n"},
        {{"--check", "gekka_pro.ini", "--rule", "星屑杯"},
         1,
         "☆5のカードが含まれています。\nワンダーマスターは使用禁止です。\n"
         "デッキに含まれるカードの枚数が違います。\n"},
        {{"--check", "kirinami_sr.ini", "--rule", "OFFICIAL_JR"},
         1,
         "マスターがレギュレーション外です。\n"},
        // A rule the battle client does not offer is no Jr rule.
        {{"--check", "kirinami_sr.ini", "--rule", "no such rule"}, 2, ""},
        {{"--check", "hinode_jr.ini", "--rule", "../rules/gekka"}, 2, ""},
        {{"--check", "hinode_jr.ini", "--rule", "gekka.lmr"},
         1,
         "マスターがレギュレーション外です。\nデッキに含まれるカードの枚数が違います。\n"},
        {{"--check", "no_such_deck.ini"}, 2, ""},
        {{"--check", "."}, 2, ""},
        {{"--post", "hinode_jr.ini"},
         0,
         "デッキ名：日の出の子ら (Jr)\n作者：ハルナ\nマスター：見習い巫女ハルナ\n"
         "---前衛---\nヒノコ x3\nアカトカゲ x3\n焔狐ホムラ x2\nいたずら火鼠 x2\n"
         "---後衛---\n岩亀ガンジ x3\n朝焼け鳥コトリ x2\n灯籠童子 x2\n"
         "---マジック---\n火の粉の祝福 x2\n朝露の癒し x1\n---スーパー---\n"},
        {{"--post", "hoshiyomi_pro.ini"},
         0,
         "デッキ名：星読みの夜 (Pro)\n作者：シオン\nマスター：星読みのシオン\n"
         "---前衛---\n炎獅子レオン x2\n鉄角牛 x2\n霧の大鷲 x2\n蒼鱗竜ミズチ x2\n潮騒の歌姫 x2\n"
         "銀狼ギンガ x2\nほたる火 x4\n---後衛---\n夢見の獏 x2\n"
         "---マジック---\n大噴火 x1\n大津波 x1\n月光の導き x3\n流れ星 x2\n影送り x2\n"
         "---スーパー---\n覇炎獅子レオン x1\n燃える魂 x1\n蒼海竜王ミズチ x1\n"},
        {{"--post", "mayoigo_jr.ini"},
         0,
         "デッキ名：迷子の寄せ集め (Jr)\n作者：ポポロ\nマスター：旅の商人ポポロ\n"
         "---前衛---\nヒノコ x2\nアカトカゲ x2\n霧ガエル x2\n夜光虫 x2\n宵闇こうもり x2\n"
         "---後衛---\n波乗りペンギン x2\n雨雲ひつじ x2\n月見うさぎ x2\n"
         "---マジック---\n恵みの雨 x2\n月光の導き x1\n---スーパー---\n"},
    };
    const QString bin = QStringLiteral(LUMI_BIN_DIR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        p.start(bin + QStringLiteral("/lumideck"), c.args + QStringList{"--root", bin});
        ASSERT_TRUE(p.waitForFinished(30000));
        // NormalExit means the program ended by itself rather than crashing, so its exit code can
        // be trusted.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status);
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray(c.out));
    }
}

} // namespace
} // namespace lumi::test
