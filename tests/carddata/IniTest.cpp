// INI files as other tools write them, read and updated the way the card
// programs expect.
#include "Fixture.h"
#include "carddata/INIAccess.h"
#include "carddata/IniDocument.h"

using namespace lumi;
using namespace lumi::test;

namespace {

// One row of the parameterised read table: the text or raw bytes of a file, the section and key to
// look up, and the value the lookup must give.
struct ReadCase {
    const char* name;
    QString file; // written raw, as code page 932
    QString section;
    QString key;
    // std::nullopt means the key must not be found at all; an empty QString means it is found with
    // an empty value, as in EmptyValue and BlankValueInQuotes.
    std::optional<QString> expected;
    QByteArray bytes = {}; // the file's bytes instead, when given
};

// The fixture holds no state of its own; each test instance gets its ReadCase through GetParam.
class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

// The file is parsed once and one lookup is made. The optional result is compared whole, so a
// found empty value and a missing key count as different outcomes.
TEST_P(IniReadTest, ReadsLikeTheProfileFunctions) {
    const ReadCase& c = GetParam();
    // Non-empty bytes take priority over the text. The cases with a UTF-8 or UTF-16 byte order
    // mark need bytes that cp932::encode cannot produce; every other case leaves bytes empty and
    // is encoded as code page 932.
    IniDocument doc = IniDocument::parse(c.bytes.isEmpty() ? cp932::encode(c.file) : c.bytes);
    EXPECT_EQ(doc.value(c.section, c.key), c.expected);
}

// Builds a UTF-16 file: a byte order mark followed by each QChar split into its two bytes. For
// example, 'A' (0x0041) becomes 41 00 when little-endian and 00 41 when big-endian.
QByteArray utf16(const QString& text, bool bigEndian) {
    // FE FF marks big-endian and FF FE marks little-endian, so the mark always matches the byte
    // order used below.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        // QString iterates UTF-16 code units, so a character outside the basic plane would come
        // out as its two surrogates, each split the same way.
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// Section a occurs twice and key k occurs twice in its first block. FirstDuplicateKeyWins expects
// "first", so neither the later k=second nor the k=third under the repeated [a] replaces it.
const QString twoSections =
    QStringLiteral("[a]\r\nk=first\r\nk=second\r\n[b]\r\nk=other\r\n[a]\r\nk=third\r\n");

// Taken together, the rows fix these read rules. Spaces and tabs are trimmed around key and value.
// After trimming, one matching pair of double or single quotes is removed, so "" "in quotes" ""
// keeps one quote at each end. Names compare without ASCII case, and only single bytes are folded.
// The first match wins. CR, LF and CRLF all end a line, and a byte order mark is skipped. The
// lambda turns each row's name into the test's name, so names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"CrLf", QStringLiteral("[s]\r\nk=v\r\n"), QStringLiteral("s"), QStringLiteral("k"),
                 QStringLiteral("v")},
        ReadCase{"LfOnly", QStringLiteral("[s]\nk=v\nj=w\n"), QStringLiteral("s"),
                 QStringLiteral("j"), QStringLiteral("w")},
        ReadCase{"NoFinalLineEnd", QStringLiteral("[s]\r\nk=v"), QStringLiteral("s"),
                 QStringLiteral("k"), QStringLiteral("v")},
        ReadCase{"SpacesAroundKeyAndValue",
                 QStringLiteral("[s]\r\n \t key \t=  value with inner  \t\r\n"),
                 QStringLiteral("s"), QStringLiteral("key"), QStringLiteral("value with inner")},
        ReadCase{"QuotesRemovedOnce", QStringLiteral("[s]\r\nk= \"\"in quotes\"\" \r\n"),
                 QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("\"in quotes\"")},
        ReadCase{"QuotesKeepInnerSpaces", QStringLiteral("[s]\r\nk=\"  x  \"\r\n"),
                 QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("  x  ")},
        ReadCase{"SingleQuotesRemoved", QStringLiteral("[s]\r\nk='a b'\r\n"), QStringLiteral("s"),
                 QStringLiteral("k"), QStringLiteral("a b")},
        ReadCase{"MixedQuotesStay", QStringLiteral("[s]\r\nk=\"a b'\r\n"), QStringLiteral("s"),
                 QStringLiteral("k"), QStringLiteral("\"a b'")},
        ReadCase{"LoneQuoteStays", QStringLiteral("[s]\r\nk=\"abc\r\n"), QStringLiteral("s"),
                 QStringLiteral("k"), QStringLiteral("\"abc")},
        ReadCase{"EqualsInValue", QStringLiteral("[s]\r\nk=a=b\r\n"), QStringLiteral("s"),
                 QStringLiteral("k"), QStringLiteral("a=b")},
        ReadCase{"LetterCaseOfSectionAndKey", QStringLiteral("[SeCtIoN]\r\nMyKey=v\r\n"),
                 QStringLiteral("section"), QStringLiteral("MYKEY"), QStringLiteral("v")},
        ReadCase{"SpacesInsideBrackets", QStringLiteral("[ head ]\r\nrare=3\r\n"),
                 QStringLiteral("head"), QStringLiteral("rare"), QStringLiteral("3")},
        ReadCase{"FirstDuplicateKeyWins", twoSections, QStringLiteral("a"), QStringLiteral("k"),
                 QStringLiteral("first")},
        ReadCase{"KeyOfOtherSectionNotSeen", QStringLiteral("[a]\r\nx=1\r\n[b]\r\ny=2\r\n"),
                 QStringLiteral("a"), QStringLiteral("y"), std::nullopt},
        ReadCase{"CommentIsNoKey", QStringLiteral("[s]\r\n;k=commented\r\n"), QStringLiteral("s"),
                 QStringLiteral(";k"), std::nullopt},
        ReadCase{"KeyBeforeAnySection", QStringLiteral("k=v\r\n[s]\r\n"), QStringLiteral("s"),
                 QStringLiteral("k"), std::nullopt},
        ReadCase{"MissingSection", QStringLiteral("[s]\r\nk=v\r\n"), QStringLiteral("t"),
                 QStringLiteral("k"), std::nullopt},
        ReadCase{"EmptyValue", QStringLiteral("[s]\r\nk=\r\n"), QStringLiteral("s"),
                 QStringLiteral("k"), QString()},
        // "ゾ" ends in the byte of "]": the section name must not end there.
        ReadCase{"BracketByteInsideDoubleByteName", QStringLiteral("[ゾーン]\r\nk=v\r\n"),
                 QStringLiteral("ゾーン"), QStringLiteral("k"), QStringLiteral("v")},
        // "ア" and "ヂ" differ only in a second byte that looks like "A"/"a".
        ReadCase{"SecondBytesAreNotCaseFolded", QStringLiteral("[s]\r\nヂ=1\r\n"),
                 QStringLiteral("s"), QStringLiteral("ア"), std::nullopt},
        ReadCase{"DoubleByteValue", QStringLiteral("[header]\r\nname=月下の竜\r\n"),
                 QStringLiteral("header"), QStringLiteral("name"), QStringLiteral("月下の竜")},
        // The cases below follow how the profile-string functions are
        // documented and known to read a file.
        ReadCase{"LoneCrEndsALine", QStringLiteral("[s]\rk=v\rj=w\r"), QStringLiteral("s"),
                 QStringLiteral("j"), QStringLiteral("w")},
        ReadCase{"CrCrLfLeavesNoCrInTheValue", QStringLiteral("[s]\r\r\nk=v\r\r\nj=w\r\r\n"),
                 QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")},
        ReadCase{"MixedLineEnds", QStringLiteral("[a]\nx=1\r[s]\r\nk=v\r\r\nj=w"),
                 QStringLiteral("s"), QStringLiteral("j"), QStringLiteral("w")},
        ReadCase{"Utf8MarkIsNotPartOfTheFirstSection",
                 {},
                 QStringLiteral("header"),
                 QStringLiteral("name"),
                 QStringLiteral("月下"),
                 QByteArray("\xEF\xBB\xBF[header]\r\nname=") + QStringLiteral("月下").toUtf8()},
        ReadCase{"Utf16LittleEndianWithMark",
                 {},
                 QStringLiteral("header"),
                 QStringLiteral("name"),
                 QStringLiteral("月下"),
                 utf16(QStringLiteral("[header]\r\nname=月下\r\n"), false)},
        ReadCase{"Utf16BigEndianWithMark",
                 {},
                 QStringLiteral("header"),
                 QStringLiteral("rule"),
                 QStringLiteral("Pro"),
                 utf16(QStringLiteral("[header]\rrule=Pro\r"), true)},
        ReadCase{"SemicolonInsideAValueStays", QStringLiteral("[s]\r\nk=v ; not a comment\r\n"),
                 QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v ; not a comment")},
        ReadCase{"IndentedComment", QStringLiteral("[s]\r\n  ;k=commented\r\nk=v\r\n"),
                 QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")},
        ReadCase{"KeyOnlyInASecondSectionOfTheSameName",
                 QStringLiteral("[a]\r\nx=1\r\n[a]\r\ny=2\r\n"), QStringLiteral("a"),
                 QStringLiteral("y"), std::nullopt},
        ReadCase{"LineWithoutEqualsIsNoKey", QStringLiteral("[s]\r\nk\r\nk=v\r\n"),
                 QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")},
        ReadCase{"BlankValueInQuotes", QStringLiteral("[s]\r\nk=\"\"\r\n"), QStringLiteral("s"),
                 QStringLiteral("k"), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// A read value is capped at 255 bytes of code page 932. The 300 'a' characters come back as 255.
// After 254 'b' characters, "漢" would take bytes 255 and 256, so the cut falls before it.
TEST(IniRead, ValuesAreCutTo255BytesAtACharacterBoundary) {
    const QString ascii(300, u'a');
    IniDocument doc = IniDocument::parse(
        cp932::encode(QStringLiteral("[s]\r\nlong=") + ascii + QStringLiteral("\r\nkanji=") +
                      QString(254, u'b') + QStringLiteral("漢字\r\n")));
    EXPECT_EQ(doc.get(QStringLiteral("s"), QStringLiteral("long")), QString(255, u'a'));
    // Byte 255 would be the first half of "漢": the whole character is dropped.
    EXPECT_EQ(doc.get(QStringLiteral("s"), QStringLiteral("kanji")), QString(254, u'b'));
}

// With no FileName, a write fails and a read gives an empty text.
TEST(IniAccess, GuardsAgainstMissingFileNameOrSection) {
    TempFolder tmp;
    INIAccess ini;
    EXPECT_FALSE(ini.SetINIData(QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("s")));
    EXPECT_EQ(ini.GetINIData(QStringLiteral("k"), QStringLiteral("s")), QString());
    ini.FileName = tmp.path(QStringLiteral("x.ini"));
    // No section is passed here and none has been used before, so the write is refused before the
    // file is touched. The next line checks that no file was created.
    EXPECT_FALSE(ini.SetINIData(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(QFileInfo::exists(ini.FileName));
    EXPECT_EQ(ini.GetINIData(QStringLiteral("k")), QString());
    // A missing file reads as empty texts.
    EXPECT_EQ(ini.GetINIData(QStringLiteral("k"), QStringLiteral("s")), QString());
}

// The separator is added only when the folder lacks a trailing slash, so both spellings give the
// same path.
TEST(IniAccess, SetAppPathFilenameAddsOneSeparator) {
    INIAccess a, b;
    a.SetAppPathFilename(QStringLiteral("/opt/lumi"), QStringLiteral("Lumiplay.ini"));
    b.SetAppPathFilename(QStringLiteral("/opt/lumi/"), QStringLiteral("Lumiplay.ini"));
    EXPECT_EQ(a.FileName, QStringLiteral("/opt/lumi/Lumiplay.ini"));
    EXPECT_EQ(b.FileName, a.FileName);
}

// A write to a missing file creates it. Each new section and key is appended in call order, with
// CRLF line ends and code page 932 text.
TEST(IniAccess, WriteCreatesTheFileInCrLf) {
    TempFolder tmp;
    INIAccess ini;
    ini.FileName = tmp.path(QStringLiteral("new.ini"));
    ASSERT_TRUE(
        ini.SetINIData(QStringLiteral("name"), QStringLiteral("月下"), QStringLiteral("header")));
    // No section argument is given, so the key lands in [header], the section named by the
    // previous call.
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("rule"), QStringLiteral("Pro")));
    EXPECT_EQ(readBytes(ini.FileName),
              cp932::encode(QStringLiteral("[header]\r\nname=月下\r\nrule=Pro\r\n")));
    // The lookup uses upper-case names against the lower-case ones written, which shows that
    // reading ignores ASCII case.
    EXPECT_EQ(ini.GetINIData(QStringLiteral("NAME"), QStringLiteral("HEADER")),
              QStringLiteral("月下"));
}

// An update edits the file in place. The "general" lookup matches [General] without renaming it.
// The first DrawCheck line, even though indented and spaced, is replaced by the caller's spelling
// "drawcheck=1", and the later DrawCheck=dup is left as it is. UsePalette goes into General, the
// section still current from the first call, after that section's last key and before the blank
// line. An unknown section is added at the end of the file.
TEST(IniAccess, WriteKeepsCommentsOrderAndOtherSections) {
    TempFolder tmp;
    const QString path = tmp.path(QStringLiteral("keep.ini"));
    writeCp932(path, QStringLiteral("; written by another tool\n"
                                    "[General]\n"
                                    "  DrawCheck = 0\n"
                                    "; about the next key\n"
                                    "AutoBackup=1\n"
                                    "DrawCheck=dup\n"
                                    "\n"
                                    "[View]\n"
                                    "FieldSign=1\n"));
    INIAccess ini;
    ini.FileName = path;
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("drawcheck"), QStringLiteral("1"),
                               QStringLiteral("general")));
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("UsePalette"), QStringLiteral("1")));
    ASSERT_TRUE(
        ini.SetINIData(QStringLiteral("Enabled"), QStringLiteral("1"), QStringLiteral("MyMaster")));
    EXPECT_EQ(readCp932(path), QStringLiteral("; written by another tool\r\n"
                                              "[General]\r\n"
                                              "drawcheck=1\r\n"
                                              "; about the next key\r\n"
                                              "AutoBackup=1\r\n"
                                              "DrawCheck=dup\r\n"
                                              "UsePalette=1\r\n"
                                              "\r\n"
                                              "[View]\r\n"
                                              "FieldSign=1\r\n"
                                              "[MyMaster]\r\n"
                                              "Enabled=1\r\n"));
}

// The last line has no line end, so one is added before new lines are appended. New keys and the
// new section then use LF, like the rest of the file.
TEST(IniAccess, LfFileStaysLfAndLastLineGetsItsEnd) {
    TempFolder tmp;
    const QString path = tmp.path(QStringLiteral("lf.ini"));
    writeCp932(path, QStringLiteral("[a]\nx=1"), true);
    INIAccess ini;
    ini.FileName = path;
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("y"), QStringLiteral("2"), QStringLiteral("a")));
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("z"), QStringLiteral("3"), QStringLiteral("b")));
    EXPECT_EQ(readBytes(path), QByteArray("[a]\nx=1\ny=2\n[b]\nz=3\n"));
}

// A write keeps the file's own line ends and its encoding: new lines take
// the end most of its lines have.
TEST(IniWrite, KeepsTheFilesLineEndsAndEncoding) {
    // One file before and after the same two writes: one replaces a value in [header] and one adds
    // a key to [body], which may be new.
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after; // after rule=Pro in [header] and 001=C01 in [body]
    };
    // EF BB BF is the UTF-8 byte order mark.
    const QByteArray utf8Mark("\xEF\xBB\xBF");
    // In MostlyLf, two lines end in LF and one in CRLF, so the added lines take LF and the CRLF
    // line stays. In CrCrLf, every line keeps its CR CR LF, blank lines included.
    const Case cases[] = {
        {"LoneCr", "[header]\rrule=Jr\rname=a\r", "[header]\rrule=Pro\rname=a\r[body]\r001=C01\r"},
        {"CrCrLf", "[header]\r\r\nrule=Jr\r\r\n\r\r\n[body]\r\r\n",
         "[header]\r\r\nrule=Pro\r\r\n\r\r\n[body]\r\r\n001=C01\r\r\n"},
        {"MostlyLf", "[header]\nrule=Jr\r\nname=a\n",
         "[header]\nrule=Pro\r\nname=a\n[body]\n001=C01\n"},
        {"Utf8Mark", utf8Mark + "[header]\r\nrule=Jr\r\n",
         utf8Mark + "[header]\r\nrule=Pro\r\n[body]\r\n001=C01\r\n"},
        {"Utf16", utf16(QStringLiteral("[header]\r\nrule=Jr\r\n"), false),
         utf16(QStringLiteral("[header]\r\nrule=Pro\r\n[body]\r\n001=C01\r\n"), false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniDocument doc = IniDocument::parse(c.before);
        // Parsing and writing out again without an edit must give back the exact input bytes
        // before any change is tested.
        EXPECT_EQ(doc.toBytes(), c.before);
        ASSERT_TRUE(
            doc.set(QStringLiteral("header"), QStringLiteral("rule"), QStringLiteral("Pro")));
        // In LoneCr, [body] does not exist, so this call also appends the section header with the
        // file's own line end.
        ASSERT_TRUE(doc.set(QStringLiteral("body"), QStringLiteral("001"), QStringLiteral("C01")));
        EXPECT_EQ(doc.toBytes(), c.after);
    }
    // A Unicode file takes a value in its own encoding, not in code page 932.
    IniDocument doc = IniDocument::parse(utf8Mark + "[header]\r\n");
    // The result of set is not checked here; only the bytes below are checked.
    doc.set(QStringLiteral("header"), QStringLiteral("name"), QStringLiteral("月下"));
    EXPECT_EQ(doc.toBytes(),
              utf8Mark + "[header]\r\nname=" + QStringLiteral("月下").toUtf8() + "\r\n");
    // UTF-16 that is not whole is read as the bytes it is, and kept so.
    const QByteArray broken("\xFF\xFE[\0h\0");
    EXPECT_EQ(IniDocument::parse(broken).toBytes(), broken);
}

// The section sticks between calls. A write that names a section makes it current, a read without
// a section uses it, and assigning Section directly redirects the next write.
TEST(IniAccess, SectionIsSticky) {
    TempFolder tmp;
    INIAccess ini;
    ini.FileName = tmp.path(QStringLiteral("s.ini"));
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("first")));
    EXPECT_EQ(ini.GetINIData(QStringLiteral("a")), QStringLiteral("1"));
    ini.Section = QStringLiteral("second");
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("b"), QStringLiteral("2")));
    // A write without a section argument leaves Section as it was.
    EXPECT_EQ(ini.Section, QStringLiteral("second"));
    EXPECT_EQ(readCp932(ini.FileName), QStringLiteral("[first]\r\na=1\r\n[second]\r\nb=2\r\n"));
}

TEST(IniAccess, LongValueReadsBackCut) {
    TempFolder tmp;
    INIAccess ini;
    ini.FileName = tmp.path(QStringLiteral("long.ini"));
    // The value is 200 + 60 × 2 = 320 bytes in code page 932, well past the 255-byte read limit,
    // yet the write is still accepted.
    const QString value = QString(200, u'x') + QString(60, u'あ');
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("k"), value, QStringLiteral("s")));
    // 200 + 27 double-byte characters = 254 bytes; the 28th would pass 255.
    EXPECT_EQ(ini.GetINIData(QStringLiteral("k")), value.left(227));
}

// Each CR and each LF in a value is written as a space, so "\r\n" becomes two spaces. The value
// stays on one line, and the text "[body]" inside it never starts a section.
TEST(IniAccess, ValueWithLineBreaksCannotAddKeys) {
    TempFolder tmp;
    INIAccess ini;
    ini.FileName = tmp.path(QStringLiteral("inject.ini"));
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("name"), QStringLiteral("a\r\n[body]\r\n001=X"),
                               QStringLiteral("header")));
    EXPECT_EQ(ini.GetINIData(QStringLiteral("name")), QStringLiteral("a  [body]  001=X"));
    EXPECT_EQ(ini.GetINIData(QStringLiteral("001"), QStringLiteral("body")), QString());
}

// Keys and sections that would read back as something else are refused: an empty key, an '='
// (reading splits at the first one), a leading ';' (a comment), a bracketed key (a section line),
// a line break, or a ']' or line break in a section.
TEST(IniAccess, NamesThatCannotBeReadBackAreRefused) {
    TempFolder tmp;
    INIAccess ini;
    ini.FileName = tmp.path(QStringLiteral("names.ini"));
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("ok"), QStringLiteral("1"), QStringLiteral("s")));
    // The bytes are captured after one good write, so each refused call can be shown to leave the
    // file byte for byte unchanged.
    const QByteArray before = readBytes(ini.FileName);
    const std::pair<QString, QString> refused[] = {
        {QStringLiteral("s"), QString()},
        {QStringLiteral("s"), QStringLiteral("a=b")},
        {QStringLiteral("s"), QStringLiteral(";c")},
        {QStringLiteral("s"), QStringLiteral("[x]")},
        {QStringLiteral("s"), QStringLiteral("a\nb")},
        {QStringLiteral("a]b"), QStringLiteral("k")},
        {QStringLiteral("a\r\nb"), QStringLiteral("k")},
    };
    for (const auto& [section, key] : refused) {
        // The key is streamed into the failure message to show which row failed.
        EXPECT_FALSE(ini.SetINIData(key, QStringLiteral("v"), section)) << key.toStdString();
        EXPECT_EQ(readBytes(ini.FileName), before);
    }
}

TEST(IniAccess, FailedWriteReportsAndLeavesNothing) {
    TempFolder tmp;
    INIAccess ini;
    // The parent folders do not exist, so the write has to fail.
    ini.FileName = tmp.path(QStringLiteral("no/such/folder/x.ini"));
    EXPECT_FALSE(ini.SetINIData(QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("s")));
    // A failed write reports false and leaves a description in LastError.
    EXPECT_FALSE(ini.LastError.isEmpty());
}

} // namespace
