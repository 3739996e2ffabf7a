// Deck files, deck text and the two sorts.
#include "Fixture.h"
#include "carddata/DeckList.h"

using namespace lumi;
using namespace lumi::test;

namespace {

// Each test gets a fresh temporary folder, the small card database and a log that records
// messages, and decks is the DeckList under test, wired to both. deckFile always writes the same
// d.ini in CP932, so a second call within one test replaces the first file.
class DeckFiles : public ::testing::Test {
protected:
    TempFolder tmp;
    CardDatabase db = smallDatabase();
    RecordingLog log;
    DeckList decks{db, &log};
    QString deckFile(const QString& text) {
        const QString path = tmp.path(QStringLiteral("d.ini"));
        writeCp932(path, text);
        return path;
    }
};

// An Sr deck yields exactly 20 slots. An empty value, a missing key (004) and a card the database
// does not know all load as empty slots, and the load leaves at least one debug line in the log.
TEST_F(DeckFiles, LoadsHeaderAndSlots) {
    decks.LoadDeck(deckFile(
        QStringLiteral("[header]\nname=霧波の守り\nmaked=カザネ使い\nmaster=MA\nrule=Sr\n\n"
                       "[body]\n001=C01\n002=C02\n003=\n005=UNKNOWN\n020=C20\n")));
    const DeckData& d = decks.LoadingDeck;
    EXPECT_EQ(d.DeckName, QStringLiteral("霧波の守り"));
    EXPECT_EQ(d.AuthorName, QStringLiteral("カザネ使い"));
    EXPECT_EQ(d.Master, QStringLiteral("MA"));
    EXPECT_EQ(d.DeckType, DeckSr);
    ASSERT_EQ(d.Cards.size(), 20);
    EXPECT_EQ(d.Cards[0], QStringLiteral("C01"));
    EXPECT_EQ(d.Cards[1], QStringLiteral("C02"));
    EXPECT_EQ(d.Cards[2], QString()); // empty
    EXPECT_EQ(d.Cards[3], QString()); // missing
    EXPECT_EQ(d.Cards[4], QString()); // unknown to the database
    EXPECT_EQ(d.Cards[19], QStringLiteral("C20"));
    EXPECT_FALSE(log.debug.isEmpty());
}

TEST_F(DeckFiles, RuleWordsAndSlotCounts) {
    struct Case {
        const char* rule;
        std::int16_t type;
        int slots;
    };
    // Rule words match without regard to case; Expert and an empty rule both fall back to Jr.
    const Case cases[] = {{"PRO", DeckPro, 30}, {"pro", DeckPro, 30},   {"SR", DeckSr, 20},
                          {"Jr", DeckJr, 20},   {"Expert", DeckJr, 20}, {"", DeckJr, 20}};
    QString body;
    // Writes 35 lines, 001=C01 to 035=C35, which is more than any deck holds, so the slot count
    // shows where the list is cut: Pro keeps C01 to C30 and the others keep C01 to C20.
    for (int n = 1; n <= 35; ++n)
        body += QStringLiteral("%1=C%2\n")
                    .arg(n, 3, 10, QLatin1Char('0'))
                    .arg(n, 2, 10, QLatin1Char('0'));
    for (const Case& c : cases) {
        decks.LoadDeck(deckFile(
            QStringLiteral("[header]\nrule=%1\nmaster=MN\n[body]\n").arg(QLatin1String(c.rule)) +
            body));
        EXPECT_EQ(decks.LoadingDeck.DeckType, c.type) << c.rule;
        EXPECT_EQ(decks.LoadingDeck.Cards, firstCards(c.slots)) << c.rule;
    }
}

TEST_F(DeckFiles, UnknownMasterAndMissingFileGiveTheFirstMaster) {
    // Section and key names in capitals are still found, and a master the database does not know
    // is replaced by MN.
    decks.LoadDeck(deckFile(QStringLiteral("[HEADER]\nMASTER=NOBODY\nNAME=大文字\n")));
    EXPECT_EQ(decks.LoadingDeck.Master, QStringLiteral("MN"));
    EXPECT_EQ(decks.LoadingDeck.DeckName, QStringLiteral("大文字"));

    // A file that does not exist gives a cleared deck: empty names, master MN and 20 empty slots.
    decks.LoadDeck(tmp.path(QStringLiteral("missing.ini")));
    DeckData empty;
    empty.Master = QStringLiteral("MN");
    empty.Cards = QStringList(20, QString());
    EXPECT_EQ(decks.LoadingDeck, empty);
}

TEST_F(DeckFiles, BuilderSaveRoundTripAndKeepsOtherKeys) {
    const QString path = tmp.path(QStringLiteral("saved.ini"));
    DeckData pro;
    pro.DeckName = QStringLiteral("月下の竜");
    pro.AuthorName = QStringLiteral("ヨミの従者");
    pro.Master = QStringLiteral("MW");
    pro.DeckType = DeckPro;
    pro.Cards = firstCards(30);
    ASSERT_TRUE(decks.SaveDeck(path, pro));
    decks.LoadDeck(path);
    EXPECT_EQ(decks.LoadingDeck, pro);

    // Saving a 20-slot Jr deck over the 30-slot Pro file rewrites the header and the first 20
    // slots but leaves 021 to 030 in the file. Loading reads only the Jr slot count, so the result
    // still equals jr.
    DeckData jr = pro;
    jr.DeckType = DeckJr;
    jr.Master = QStringLiteral("MN");
    jr.Cards = firstCards(19);
    jr.Cards.append(QString());
    ASSERT_TRUE(decks.SaveDeck(path, jr));
    const QString text = readCp932(path);
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "[header]\r\nname=月下の竜\r\nmaked=ヨミの従者\r\nmaster=MN\r\nrule=Jr\r\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\n020=\r\n021=C21\r\n"))); // old slots stay in the file
    decks.LoadDeck(path);
    EXPECT_EQ(decks.LoadingDeck, jr);
}

// A Pro deck written with other line ends or with a byte-order mark loads
// whole, and saving into it keeps its line ends.
TEST_F(DeckFiles, LineEndsAndMarksOfOtherEditors) {
    QByteArray body;
    for (int n = 1; n <= 30; ++n)
        body += QStringLiteral("%1=C%2")
                    .arg(n, 3, 10, QLatin1Char('0'))
                    .arg(n, 2, 10, QLatin1Char('0'))
                    .toLatin1() +
                "@";
    // Every '@' is replaced by the case's line end in with; the name is CP932 bytes except in the
    // byte-order-mark case, which swaps them for UTF-8.
    const QByteArray lines = "[header]@name=" + cp932::encode(QStringLiteral("月下")) +
                             "@maked=x@master=MA@rule=Pro@@[body]@" + body;
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray eol;
    };
    auto with = [&lines](const QByteArray& eol) { return QByteArray(lines).replace('@', eol); };
    const Case cases[] = {
        {"LoneCr", with("\r"), "\r"},
        {"CrCrLf", with("\r\r\n"), "\r\r\n"},
        {"Utf8Mark",
         "\xEF\xBB\xBF" + with("\r\n").replace(cp932::encode(QStringLiteral("月下")),
                                               QStringLiteral("月下").toUtf8()),
         "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.path(QStringLiteral("other.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        decks.LoadDeck(path);
        DeckData d = decks.LoadingDeck;
        EXPECT_EQ(d.DeckType, DeckPro);
        EXPECT_EQ(d.DeckName, QStringLiteral("月下"));
        EXPECT_EQ(d.Master, QStringLiteral("MA"));
        EXPECT_EQ(d.Cards, firstCards(30));

        // Changing the first slot checks that the save writes through a file with these line ends,
        // and the count check requires as many of the case's line-end sequences as the original
        // file had.
        d.Cards[0] = QStringLiteral("C40");
        ASSERT_TRUE(decks.SaveDeck(path, d));
        const QByteArray saved = readBytes(path);
        EXPECT_EQ(saved.count(c.eol), c.bytes.count(c.eol));
        EXPECT_TRUE(saved.contains("001=C40" + c.eol));
        decks.LoadDeck(path);
        EXPECT_EQ(decks.LoadingDeck, d);
    }
}

TEST_F(DeckFiles, FailedBuilderSaveReports) {
    RecordingUser user;
    // Saving into a folder that does not exist fails and shows exactly one box, which names
    // DeckList.SaveDeck and gives error number 75 with its message.
    ReportTarget report{user, DeckBuilderTitle, true};
    EXPECT_FALSE(decks.SaveDeck(tmp.path(QStringLiteral("no/folder/d.ini")), DeckData{}, &report));
    ASSERT_EQ(user.boxes.size(), 1);
    EXPECT_TRUE(user.boxes[0].text.contains(QStringLiteral("・発生箇所：DeckList.SaveDeck")));
    EXPECT_TRUE(user.boxes[0].text.contains(
        QStringLiteral("・エラー番号：75\r\n・エラー内容：パス/ファイル アクセス エラーです。 (")));
}

// SaveDeck lays out the text with CR LF line ends, a blank line before [body] and three-digit slot
// keys; an empty slot is written as "002=", and a default DeckType is written as Jr.
TEST(DeckText, SaveDeckLayout) {
    DeckData d;
    d.DeckName = QStringLiteral("日の出");
    d.AuthorName = QStringLiteral("ハルナ");
    d.Master = QStringLiteral("MN");
    d.Cards = {QStringLiteral("C01"), QString(), QStringLiteral("C03")};
    EXPECT_EQ(
        SaveDeck(d),
        QStringLiteral("[header]\r\nname=日の出\r\nmaked=ハルナ\r\nmaster=MN\r\nrule=Jr\r\n\r\n"
                       "[body]\r\n001=C01\r\n002=\r\n003=C03\r\n"));
}

TEST(DeckText, SaveThenParseGivesTheRecordBack) {
    const CardDatabase db = smallDatabase();
    DeckList decks(db);
    // For each deck type, the text from SaveDeck parses back to the same record, including a
    // cleared fourth slot.
    for (std::int16_t type : {DeckJr, DeckSr, DeckPro}) {
        DeckData d;
        d.DeckName = QStringLiteral("名前");
        d.AuthorName = QStringLiteral("作者");
        d.Master = QStringLiteral("MA");
        d.DeckType = type;
        d.Cards = firstCards(DeckSlotCount(type));
        d.Cards[3].clear();
        ASSERT_TRUE(decks.Text2DeckData(SaveDeck(d)));
        EXPECT_EQ(decks.LoadingDeck, d) << type;
    }
}

// Builds a deck text from header lines, a body mark line and cardLines card lines numbered 001=C01
// upward; header must carry its own line ends.
QString deckText(const QString& header, int cardLines,
                 const QString& bodyMark = QStringLiteral("[body]")) {
    QString t = QStringLiteral("[header]\r\n") + header + QStringLiteral("\r\n") + bodyMark +
                QStringLiteral("\r\n");
    for (int n = 1; n <= cardLines; ++n)
        t += QStringLiteral("%1=C%2\r\n")
                 .arg(n, 3, 10, QLatin1Char('0'))
                 .arg(n, 2, 10, QLatin1Char('0'));
    return t;
}

TEST(DeckText, SlotsAreCutOrFilled) {
    const CardDatabase db = smallDatabase();
    DeckList decks(db);
    // Jr with 18 card lines is filled to 20 with two empty slots; Sr with 25 lines and Pro with 35
    // are cut to 20 and 30.
    ASSERT_TRUE(decks.Text2DeckData(deckText(QStringLiteral("rule=Jr\r\n"), 18)));
    QStringList want = firstCards(18) << QString() << QString();
    EXPECT_EQ(decks.LoadingDeck.Cards, want);
    ASSERT_TRUE(decks.Text2DeckData(deckText(QStringLiteral("rule=Sr\r\n"), 25)));
    EXPECT_EQ(decks.LoadingDeck.Cards, firstCards(20));
    ASSERT_TRUE(decks.Text2DeckData(deckText(QStringLiteral("rule=pro\r\n"), 35)));
    EXPECT_EQ(decks.LoadingDeck.Cards, firstCards(30));
}

TEST(DeckText, HeaderItems) {
    const CardDatabase db = smallDatabase();
    DeckList decks(db);
    // Keys in capitals are found; the master is taken without a check.
    ASSERT_TRUE(decks.Text2DeckData(deckText(
        QStringLiteral("NAME=大文字\r\nMAKED=作者\r\nMASTER=NOBODY\r\nRULE=PRO\r\n"), 30)));
    EXPECT_EQ(decks.LoadingDeck.DeckName, QStringLiteral("大文字"));
    EXPECT_EQ(decks.LoadingDeck.AuthorName, QStringLiteral("作者"));
    // Unlike LoadDeck, which replaced NOBODY by MN in an earlier test, Text2DeckData keeps it.
    EXPECT_EQ(decks.LoadingDeck.Master, QStringLiteral("NOBODY"));
    EXPECT_EQ(decks.LoadingDeck.DeckType, DeckPro);
    // Only ASCII letters fold: the long s is no "s".
    ASSERT_TRUE(decks.Text2DeckData(deckText(QStringLiteral("ma\u017Fter=C01\r\nRULE=Sr\r\n"), 1)));
    EXPECT_EQ(decks.LoadingDeck.Master, QStringLiteral("MN"));
    EXPECT_EQ(decks.LoadingDeck.DeckType, DeckSr);
    // Missing items keep their defaults.
    ASSERT_TRUE(decks.Text2DeckData(deckText(QStringLiteral("x=y\r\n"), 1)));
    EXPECT_EQ(decks.LoadingDeck.Master, QStringLiteral("MN"));
    EXPECT_EQ(decks.LoadingDeck.DeckType, DeckJr);
    EXPECT_TRUE(decks.LoadingDeck.DeckName.isEmpty());
    // Lines without "=" are skipped, the numbers before "=" are ignored, and
    // the last value runs to the end of the text.
    ASSERT_TRUE(
        decks.Text2DeckData(QStringLiteral("\r\n[body]\r\nnoise\r\n999=C05\r\nx=UNKNOWN\r\n=C07")));
    // With no header the deck is Jr: the three card lines fill slots 1 to 3 in line order, UNKNOWN
    // becomes an empty slot, and the remaining slots up to 20 are empty.
    QStringList want = {QStringLiteral("C05"), QString(), QStringLiteral("C07")};
    while (want.size() < 20)
        want.append(QString());
    EXPECT_EQ(decks.LoadingDeck.Cards, want);
}

TEST(DeckText, MissingBodyIsReportedAndLeavesTheDeckCleared) {
    const CardDatabase db = smallDatabase();
    DeckList decks(db);
    const QString noCardLine = QStringLiteral("[header]\r\nname=x\r\n[body]\r\nnothing here\r\n");
    // Three texts fail: a body mark in capitals, which is not found although header keys fold; a
    // body with no card line; and empty text. Each failure clears LoadingDeck to EmptyDeck,
    // removing the name set just before, and shows one box naming Text2DeckData.
    for (const QString& text :
         {deckText(QStringLiteral("name=x\r\n"), 20, QStringLiteral("[BODY]")), noCardLine,
          QString()}) {
        RecordingUser user;
        ReportTarget report{user};
        decks.LoadingDeck.DeckName = QStringLiteral("before");
        EXPECT_FALSE(decks.Text2DeckData(text, &report));
        EXPECT_EQ(decks.LoadingDeck, DeckList::EmptyDeck());
        ASSERT_EQ(user.boxes.size(), 1);
        EXPECT_TRUE(
            user.boxes[0].text.contains(QStringLiteral("・発生箇所：DeckList.Text2DeckData")));
    }
}

TEST(DeckSort, ByIdentifierPutsEmptySlotsFirst) {
    DeckData d;
    d.Cards = {QStringLiteral("C09"), QString(), QStringLiteral("C02")};
    // Empty slots sort before every identifier.
    DeckSortByID(d);
    EXPECT_EQ(d.Cards, (QStringList{QString(), QStringLiteral("C02"), QStringLiteral("C09")}));
    d.Cards = {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a10"),
               QStringLiteral("a9")};
    DeckSortByID(d); // binary comparison: capitals first, no number order
    EXPECT_EQ(d.Cards, (QStringList{"B", "a10", "a9", "b"}));
}

TEST(DeckSort, ByTypeWithUnknownCardsAsKindZero) {
    const CardDatabase db = smallDatabase();
    DeckData d;
    // C04 M(3), C03 S(2), UNKNOWN (0), C02 B(1), C01 F(0)
    d.Cards = {QStringLiteral("C04"), QStringLiteral("C03"), QStringLiteral("UNKNOWN"),
               QStringLiteral("C02"), QStringLiteral("C01")};
    // The unknown identifier is sorted as kind 0, next to C01, rather than being dropped or moved
    // to the end.
    DeckSortByType(d, db);
    // The exchange sort is not stable: the two kind-0 entries come out as
    // the exchanges leave them.
    EXPECT_EQ(d.Cards, (QStringList{"UNKNOWN", "C01", "C02", "C03", "C04"}));
}

} // namespace
