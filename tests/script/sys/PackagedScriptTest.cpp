/*
 * Tests how a packaged program is read and written. ImageEnd finds where a PE or ELF executable
 * image ends. The script record stores CP932 bytes as hex digits in reverse order. ParseTrailer
 * and LoadExe read the attached files and the script record that follow the image. PackProgram
 * copies an engine's image and appends a new trailer. The helpers Put, PeImage and ElfImage build
 * small synthetic images in memory, so every case knows its exact end offset. The last test feeds
 * every prefix and many randomly damaged copies to the readers and only checks that they stay in
 * bounds.
 */
#include "script/sys/PackagedScript.h"

#include "common/Cp932.h"
#include "common/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::packaged;

namespace {

// Writes the low `width` bytes of `value` at `at`, growing the array with zeros first if needed.
// Bytes go out least significant first unless `bigEndian` is set, in which case i=0 takes shift
// 8*(width-1). For example, Put(b, 60, 0x80, 2) stores 0x80 then 0x00.
void Put(QByteArray& b, qsizetype at, quint64 value, int width, bool bigEndian = false) {
    if (b.size() < at + width)
        b.resize(at + width, '\0');
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        b[at + i] = char((value >> shift) & 0xFF);
    }
}

// A PE-shaped image: MZ, header at 0x80, two sections; the second one's raw
// data ends at 0x300.
QByteArray PeImage() {
    // The buffer is exactly 0x300 bytes, so the file ends where section 2 ends: raw offset 0x200
    // plus raw size 0x100.
    QByteArray b(0x300, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    // Offset 0x3C holds the offset of the PE signature, as in the standard DOS header.
    Put(b, 60, 0x80, 2);
    b[0x80] = 'P';
    b[0x81] = 'E';
    // The COFF section count sits 6 bytes after the signature.
    Put(b, 0x80 + 6, 2, 2);
    // The section table is placed 248 bytes after the signature: 4 for the signature, 20 for the
    // COFF header and 224 for a PE32 optional header. Each entry is 40 bytes, with the raw size at
    // +16 and the raw offset at +20.
    const qsizetype table = 0x80 + 248;
    Put(b, table + 16, 0x100, 4);      // section 1: raw size
    Put(b, table + 20, 0x100, 4);      // section 1: raw offset
    Put(b, table + 40 + 16, 0x100, 4); // section 2: raw size
    Put(b, table + 40 + 20, 0x200, 4); // section 2: raw offset
    return b;
}

// One section header entry; only the type, file offset and size are filled in.
struct ElfSection {
    quint32 type;
    quint64 offset;
    quint64 size;
};

// An ELF-shaped image of the given class and byte order with its section
// header table at `shoff`.
QByteArray ElfImage(bool is64, bool bigEndian, quint64 shoff, const QList<ElfSection>& sections,
                    qsizetype fileSize) {
    QByteArray b(fileSize, '\0');
    b[0] = '\x7f';
    b[1] = 'E';
    b[2] = 'L';
    b[3] = 'F';
    // e_ident: byte 4 is the class (1 = 32-bit, 2 = 64-bit) and byte 5 is the byte order (1 =
    // little, 2 = big).
    b[4] = is64 ? 2 : 1;
    b[5] = bigEndian ? 2 : 1;
    const int word = is64 ? 8 : 4;
    const int entry = is64 ? 64 : 40;
    // e_shoff, e_shentsize and e_shnum sit at different places for ELF32 and ELF64.
    Put(b, is64 ? 0x28 : 0x20, shoff, word, bigEndian);
    Put(b, is64 ? 0x3A : 0x2E, entry, 2, bigEndian);
    Put(b, is64 ? 0x3C : 0x30, quint64(sections.size()), 2, bigEndian);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const qsizetype at = qsizetype(shoff) + i * entry;
        Put(b, at + 4, sections[i].type, 4, bigEndian);
        // sh_offset and sh_size are word-sized, 8 bytes in ELF64 and 4 in ELF32, while sh_type is
        // always 4 bytes at +4.
        Put(b, at + (is64 ? 0x18 : 0x10), sections[i].offset, word, bigEndian);
        Put(b, at + (is64 ? 0x20 : 0x14), sections[i].size, word, bigEndian);
    }
    // The Put calls may have grown the buffer past fileSize when the table reaches further, so
    // this trims or pads it back to exactly fileSize.
    b.resize(fileSize, '\0');
    return b;
}

} // namespace

TEST(ImageEnd, FindsWhereTheImageOfEachFormatEnds) {
    struct Case {
        const char* what;
        QByteArray image;
        qint64 end;
    };
    // tableLast: section 1 ends at 0x40 + 0x100 = 0x140, where the table starts. The NOBITS
    // section (type 8) must be ignored, so the table end decides the image end.
    const QList<ElfSection> tableLast{{0, 0, 0}, {1, 0x40, 0x100}, {8, 0x140, 0x10000}};
    // sectionLast: the table at 0x100 ends at 0x100 + 3*64 = 0x1C0, but the STRTAB section (type
    // 3) ends later, at 0x200 + 0x60 = 0x260.
    const QList<ElfSection> sectionLast{{0, 0, 0}, {1, 0x40, 0x80}, {3, 0x200, 0x60}};
    // Offsets at the top of the range, where adding a field's place overflows.
    const quint64 farOffset = 0x7FFFFFFFFFFFFFFFull;
    // An ELF64 image with no sections and a single 56-byte program header (e_phoff 0x20,
    // e_phentsize 0x36, e_phnum 0x38). Its offset is so large that adding the entry size must not
    // wrap around; the expected answer is 0.
    QByteArray farSegments = ElfImage(true, false, 0, {}, 0x80);
    Put(farSegments, 0x20, farOffset, 8); // program headers
    Put(farSegments, 0x36, 0x38, 2);
    Put(farSegments, 0x38, 1, 2);
    // With e_shnum zero, the real count is read from the first section entry, which here lies at
    // the largest offset. Reading it must fail cleanly and give 0.
    QByteArray farSectionCount = ElfImage(true, false, farOffset, {}, 0x80); // count 0: read it
    // Any input that cannot be followed to the end of a complete image gives 0. For example, the
    // section table at 0x140 needs 0xC0 bytes but only 0x10 remain in the 0x150 prefix. ELF32 ends
    // at 0x140 + 3*40 = 0x1B8.
    const Case cases[] = {
        {"ELF whose program headers lie at the largest offset", farSegments, 0},
        {"ELF whose section count lies at the largest offset", farSectionCount, 0},
        {"PE: raw end of the last section", PeImage(), 0x300},
        // 0x140 + 3 * 64; the NOBITS section takes no room in the file.
        {"ELF64 LE, table last", ElfImage(true, false, 0x140, tableLast, 0x200), 0x200},
        {"ELF64 LE, a section after the table", ElfImage(true, false, 0x100, sectionLast, 0x260),
         0x260},
        {"ELF32 LE", ElfImage(false, false, 0x140, tableLast, 0x1B8), 0x140 + 3 * 40},
        {"ELF64 BE", ElfImage(true, true, 0x100, sectionLast, 0x260), 0x260},
        {"not an image", QByteArray("#!/bin/sh\necho hi\n"), 0},
        {"MZ without PE", QByteArray("MZ").leftJustified(0x100, '\0'), 0},
        {"truncated PE header", PeImage().first(0x90), 0},
        {"truncated ELF", ElfImage(true, false, 0x140, tableLast, 0x200).first(0x30), 0},
        {"ELF whose section table lies past the end",
         ElfImage(true, false, 0x140, tableLast, 0x200).first(0x150), 0},
        {"empty", QByteArray(), 0},
    };
    // `what` labels the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(ImageEnd(c.image), c.end) << c.what;
}

// The whole digit string is reversed and then read as hex bytes. For example, "244014" becomes
// "410442", which reads as 0x41 'A', 0x04 (a line end) and 0x42 'B'. CP932 lead bytes 0x81–0x9F
// and 0xE0–0xFC pull in the next byte as well.
TEST(ScriptRecord, DecodesDigitsReversedBack) {
    struct Case {
        QByteArray digits;
        QString script;
    };
    // "zz14" reverses to "41zz": the 'A' is kept and decoding stops at "zz". Empty digits give a
    // null QString.
    const Case cases[] = {
        {"14", QStringLiteral("A")},
        // 82A0 reversed: a leading 8 takes four digits.
        {"0A28", QStringLiteral("あ")},
        {"0a28", QStringLiteral("あ")},
        // Byte 4 stands for a line end.
        {"24"
         "40"
         "14",
         QStringLiteral("A\r\nB")},
        // Half-width katakana is one byte even though its digits begin with B.
        {"1B", QStringLiteral("ｱ")},
        // Lead bytes from E0 up take four digits as well.
        {"5C0E", QStringLiteral("倏")},
        {"4AAE"
         "14",
         QStringLiteral("A熙")},
        // Digits that stop making sense end the script; what came before stays.
        {"zz14", QStringLiteral("A")},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeScriptRecord(c.digits), c.script) << c.digits.constData();
}

TEST(ScriptRecord, EncodingRoundTripsEveryKindOfCharacter) {
    // Covers full-width punctuation and letters, the ideographic space, kanji with lead bytes at
    // or above 0xE0, half-width katakana, ASCII digits and CRLF.
    const QString script = QStringLiteral("「こんにちは」を表示\r\nＡは　倏熙ｱｲ123\r\n終わり");
    const QByteArray digits = EncodeScriptRecord(script);
    EXPECT_EQ(DecodeScriptRecord(digits), script);
    // 'A' is byte 0x41, written as its digits reversed.
    EXPECT_EQ(EncodeScriptRecord(QStringLiteral("A")), QByteArray("14"));
}

TEST(Trailer, AttachedFileContentIsTakenByLengthNotScanned) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three content bytes that look like the end of a header.
    const QByteArray content("/\\/", 3);
    QByteArray program = PeImage();
    // Trailer layout: "//FILE:name,length/\", then `length` raw bytes, then "/END/". The script
    // follows as "INFO:" and the digits, ended by a NUL. The Windows-style path should keep only
    // "a.bin".
    program += "//FILE:C:\\work\\a.bin,3/\\" + content + "/END/";
    program += "INFO:" + EncodeScriptRecord(QStringLiteral("「ok」を表示")) + '\0';
    // Bytes after the NUL must not reach the script.
    program += "garbage after the record";
    const QString exe = dir.filePath("prog.exe");
    ASSERT_TRUE(writeWholeFile(exe, program).ok);
    const QString temp = dir.filePath("temp");
    ASSERT_TRUE(QDir().mkpath(temp));

    const LoadResult r = LoadExe(exe, temp);
    EXPECT_TRUE(r.imageEndFound);
    EXPECT_EQ(r.script, QStringLiteral("「ok」を表示"));
    // The file is written into the given temporary folder under its last name part.
    ASSERT_EQ(r.extractedFiles, QStringList{QDir(temp).filePath("a.bin")});
    EXPECT_EQ(readWholeFile(r.extractedFiles[0]), content);
}

TEST(Trailer, BinaryFilesComeOutByteIdentical) {
    QTemporaryDir dir;
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    all += "//FILE:x,1/\\INFO:/END/";
    all += all; // over one chunk of 1024 bytes
    // 256 bytes plus the 22-byte marker text gives 278, doubled to 556 and tripled to 1668. The
    // content holds every byte value and text that looks like trailer markers.
    all = all.repeated(3);
    const QList<AttachedFile> files{
        {QStringLiteral("data.bin"), all},
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("画像.txt"), cp932::encode(QStringLiteral("漢字"))}};
    const QString exe = dir.filePath("p");
    // One null section: the table at 0x40 ends at 0x40 + 64 = 0x80, the whole image, so the
    // trailer starts right after it.
    ASSERT_TRUE(writeWholeFile(exe, ElfImage(true, false, 0x40, {{0, 0, 0}}, 0x80) +
                                        BuildTrailer(files, QStringLiteral("x")))
                    .ok);
    const LoadResult r = LoadExe(exe, dir.path());
    ASSERT_EQ(r.extractedFiles.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QFileInfo(r.extractedFiles[i]).fileName(), files[i].name);
        EXPECT_EQ(readWholeFile(r.extractedFiles[i]), files[i].content) << i;
    }
    EXPECT_EQ(r.script, QStringLiteral("x"));
}

TEST(Trailer, HostileAndDamagedTrailersStayInsideTheirBounds) {
    // A name that tries to leave the temporary folder keeps only its last
    // part; a length past the end keeps what is there; no record, no script.
    const Trailer t = ParseTrailer(QByteArray("//FILE:..\\../evil,99999/\\abc"));
    ASSERT_EQ(t.files.size(), 1);
    EXPECT_EQ(t.files[0].content, QByteArray("abc"));
    EXPECT_FALSE(t.hasScript);

    QTemporaryDir dir;
    const QString exe = dir.filePath("p");
    const QString temp = dir.filePath("t");
    QDir().mkpath(temp);
    // The second name "..", once cut to its last part, gives nothing to write, so only "escape" is
    // extracted, and it lands inside `temp`.
    ASSERT_TRUE(writeWholeFile(exe, PeImage() + "//FILE:../../escape,1/\\x/END/"
                                                "//FILE:..,1/\\y/END/INFO:14")
                    .ok);
    const LoadResult r = LoadExe(exe, temp);
    EXPECT_EQ(r.extractedFiles, QStringList{QDir(temp).filePath("escape")});
    // The file must not appear next to `temp`, where "../" would have placed it.
    EXPECT_FALSE(QFile::exists(dir.filePath("escape")));
    EXPECT_EQ(r.script, QStringLiteral("A")); // a record without its NUL ends at the end
}

TEST(Trailer, ProgramWithoutImageEndReportsTheFailure) {
    QTemporaryDir dir;
    const QString exe = dir.filePath("p");
    // The text contains a valid-looking record, but without a found image end it must be ignored.
    ASSERT_TRUE(writeWholeFile(exe, "plain text INFO:14").ok);
    const LoadResult r = LoadExe(exe, dir.path());
    EXPECT_FALSE(r.imageEndFound);
    EXPECT_TRUE(r.script.isEmpty());
    // The message is the fixed text, then "\r\r", then a second line, then "\r\n" and the path.
    EXPECT_EQ(ImageEndFailureMessage(QStringLiteral("/opt/x")),
              QStringLiteral("実行ファイルサイズの取得に失敗しました。\r\r"
                             "添付されたファイルを展開できません。\r\n/opt/x"));
}

TEST(Pack, WritesACopyWithTrailerAndReplacesAnOldOne) {
    QTemporaryDir dir;
    // Image end is max(0x40 + 2*64, 0xC0 + 0x20) = 0xE0, the file size. The engine's own old
    // trailer comes after that and must not be copied.
    const QByteArray image = ElfImage(true, false, 0x40, {{0, 0, 0}, {1, 0xC0, 0x20}}, 0xE0);
    const QString engine = dir.filePath("kotodama");
    ASSERT_TRUE(writeWholeFile(engine, image + BuildTrailer({}, QStringLiteral("old"))).ok);
    const QString script = dir.filePath("s.ktd");
    const QByteArray scriptBytes = cp932::encode(QStringLiteral("「やあ」を表示\r\n終わり\r\n"));
    ASSERT_TRUE(writeWholeFile(script, scriptBytes).ok);
    const QString attach = dir.filePath("pic.bmp");
    ASSERT_TRUE(writeWholeFile(attach, QByteArray("BM\0\1\2", 5)).ok);

    const QString out = dir.filePath("game");
    const WriteResult w = PackProgram(engine, script, {attach}, out);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    const QByteArray packed = *readWholeFile(out);
    EXPECT_TRUE(packed.startsWith(image));
    EXPECT_FALSE(packed.contains("INFO:" + EncodeScriptRecord(QStringLiteral("old"))));
    EXPECT_TRUE(QFileInfo(out).isExecutable());

    const QString temp = dir.filePath("t");
    QDir().mkpath(temp);
    const LoadResult r = LoadExe(out, temp);
    EXPECT_EQ(r.script, cp932::decode(scriptBytes));
    ASSERT_EQ(r.extractedFiles.size(), 1);
    EXPECT_EQ(readWholeFile(r.extractedFiles[0]), QByteArray("BM\0\1\2", 5));

    // A text file is no image; a missing script or attachment also fails, so each call must report
    // failure.
    EXPECT_FALSE(PackProgram(script, script, {}, dir.filePath("x")).ok); // not an image
    EXPECT_FALSE(PackProgram(engine, dir.filePath("missing.ktd"), {}, dir.filePath("x")).ok);
    EXPECT_FALSE(PackProgram(engine, script, {dir.filePath("missing")}, dir.filePath("x")).ok);
}

TEST(ImageEnd, RealProgramsOfThisSystemEndAtTheirFileEnd) {
    // The test binary and /bin/sh are expected to have nothing after their image. The canonical
    // path resolves /bin/sh if it is a symlink.
    for (const QString& path :
         {QCoreApplication::applicationFilePath(), QStringLiteral("/bin/sh")}) {
        const std::optional<QByteArray> bytes = readWholeFile(QFileInfo(path).canonicalFilePath());
        ASSERT_TRUE(bytes) << path.toStdString();
        EXPECT_EQ(ImageEnd(*bytes), bytes->size()) << path.toStdString();
    }
}

TEST(Trailer, DamagedImagesAndTrailersNeverReadOutOfBounds) {
    // Every prefix and a run of seeded byte changes of both image kinds with
    // a trailer: the readers must only ever answer, never read past the end
    // (the sanitizers watch) nor keep more than the input holds.
    const QByteArray trailer = BuildTrailer({{QStringLiteral("a.bin"), QByteArray("xyz")}},
                                            QStringLiteral("「あ」を　表示"));
    const QByteArray samples[] = {
        PeImage() + trailer,
        ElfImage(true, false, 0x40, {{0, 0, 0}, {1, 0xC0, 0x20}}, 0xE0) + trailer,
        ElfImage(false, true, 0x40, {{0, 0, 0}, {1, 0x90, 0x20}}, 0xB0) + trailer,
    };
    // A fixed seed makes the damaged inputs the same on every run. The step is a linear
    // congruential generator whose low 8 bits are dropped.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const QByteArray& sample : samples) {
        // n runs up to size inclusive, so the empty prefix and the whole sample are both tried.
        for (qsizetype n = 0; n <= sample.size(); ++n) {
            const QByteArrayView prefix(sample.constData(), n);
            const qint64 end = ImageEnd(prefix);
            EXPECT_GE(end, 0);
            const Trailer t = ParseTrailer(prefix);
            for (const AttachedFile& f : t.files)
                EXPECT_LE(f.content.size(), n);
        }
        for (int round = 0; round < 2000; ++round) {
            QByteArray damaged = sample;
            // Each of 2000 rounds overwrites four random positions of a fresh copy.
            for (int k = 0; k < 4; ++k)
                damaged[qsizetype(next() % std::uint32_t(damaged.size()))] = char(next());
            EXPECT_GE(ImageEnd(damaged), 0);
            const Trailer t = ParseTrailer(damaged);
            for (const AttachedFile& f : t.files)
                EXPECT_LE(f.content.size(), damaged.size());
            // The result is not checked; the call only has to finish without reading past the
            // input.
            DecodeScriptRecord(damaged);
        }
    }
}
