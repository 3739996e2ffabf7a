// The library port on this system, driven by scripts: archives packed and
// unpacked by libarchive (zip both ways; lzh, cab and rar archives built
// byte by byte here), HTTP against a local server, FTP against a local
// pyftpdlib server, and the programs the port starts, through a fake
// runner so that nothing opens or ends for real.
#include "script/core/ScriptTestSupport.h"
#include "script/sys/LibraryPort.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

// Test scripts are written with plain line feeds and turned into CR LF before Run sees them.
QString lines(QString s) {
    return s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

std::string text(const QString& s) {
    return s.toStdString();
}

// A missing file reads as the marker text <missing>, so it can never compare equal to an empty
// file.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Parent folders are made first, so a nested path such as src/日本/b.bin needs one call. A failed
// open ends this helper and marks the test failed.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Connects an interpreter to a recording user, an in-memory system and a LibraryPort, so scripts
// can use the port's archive, transfer and program-starting commands while their output is
// collected as text.
struct PortRun {
    RecordingUser user;
    MemorySystem system;
    // Members are built in declaration order, and ktd needs user and system already built.
    KTD ktd{user, &system};
    // A test may replace runner after construction. The default reports every start as successful
    // without starting anything.
    LibraryPort::Runner runner = [](const QString&, const QStringList&) { return true; };
    // The port's runner calls back through this object's runner member, so a later assignment to
    // runner still takes effect.
    LibraryPort library{[this](const QString& p, const QStringList& a) { return runner(p, a); }};
    PortRun() { useLibraryPort(ktd, &library); }
    QString run(const QString& script) {
        // Returns everything the user has recorded so far, so a second run on the same PortRun
        // includes the first run's output.
        ktd.Run(lines(script), system.number, QString(), 0);
        return user.output;
    }
};

// ---- archives built byte by byte

quint32 crc32(const QByteArray& b) {
    // Bitwise reflected CRC-32, starting from all ones. 0 - (c & 1) is all ones when the low bit
    // is set and zero otherwise, so the polynomial is XORed in only for odd c.
    quint32 c = 0xFFFFFFFF;
    for (char ch : b) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

quint16 crc16(const QByteArray& b) { // CRC-16/ARC, as LZH stores it
    // Starts at zero, uses the reflected polynomial 0xA001 and has no final inversion, unlike
    // crc32 above.
    quint16 c = 0;
    for (char ch : b) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    }
    return c;
}

// Appends the low bytes of v, least significant first. With bytes 2, 0x1234 adds 0x34 then 0x12,
// and anything above 16 bits is dropped.
void le(QByteArray& out, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// The date goes in the high half and the time in the low half. Formats that store them apart split
// the value with >> 16 and & 0xFFFF.
constexpr quint32 kDosTime = (23u << 25) | (5u << 21) | (10u << 16) | (13u << 11); // 2003/05/10 13:00

// An LZH archive with one stored (-lh0-) member, level-0 header.
QByteArray lzh(const QByteArray& name, const QByteArray& data) {
    QByteArray h = "-lh0-";
    // The packed and original sizes are equal because the member is stored uncompressed.
    le(h, quint32(data.size()), 4);
    le(h, quint32(data.size()), 4);
    le(h, kDosTime, 4);
    // An attribute byte, then header level 0, then the name length and the name.
    h.append(char(0x20)).append(char(0)).append(char(name.size())).append(name);
    le(h, crc16(data), 2);
    // The header checksum is the byte sum of the header body modulo 256. The body's size and this
    // sum go in front of it.
    quint8 sum = 0;
    for (char c : h)
        sum = quint8(sum + quint8(c));
    QByteArray out;
    out.append(char(h.size())).append(char(sum)).append(h).append(data).append('\0');
    return out;
}

// A cabinet with one uncompressed folder holding one file.
QByteArray cab(const QByteArray& name, const QByteArray& data) {
    // The file table follows the 36-byte header and one 8-byte folder entry. Data starts after the
    // 16-byte file entry, the name and its zero. For c.txt: files is 44 and dataStart is 44 + 16 +
    // 5 + 1 = 66.
    const quint32 files = 36 + 8, dataStart = files + 16 + quint32(name.size()) + 1;
    QByteArray out = "MSCF";
    le(out, 0, 4);
    // Cabinet size is the data offset plus the data block's 8-byte header plus the data.
    le(out, dataStart + 8 + quint32(data.size()), 4);
    le(out, 0, 4);
    le(out, files, 4);
    le(out, 0, 4);
    out.append(char(3)).append(char(1));
    le(out, 1, 2); // folders
    le(out, 1, 2); // files
    le(out, 0, 2);
    le(out, 0, 2);
    le(out, 0, 2);
    le(out, dataStart, 4); // CFFOLDER
    le(out, 1, 2);
    le(out, 0, 2);
    le(out, quint32(data.size()), 4); // CFFILE
    le(out, 0, 4);
    le(out, 0, 2);
    le(out, kDosTime >> 16, 2);
    le(out, kDosTime & 0xFFFF, 2);
    le(out, 0x20, 2);
    out.append(name).append('\0');
    le(out, 0, 4); // CFDATA without a checksum
    le(out, quint32(data.size()), 2);
    le(out, quint32(data.size()), 2);
    out.append(data);
    return out;
}

// A RAR (version 4) archive with one stored member.
QByteArray rar(const QByteArray& name, const QByteArray& data) {
    QByteArray out("Rar!\x1A\x07\x00", 7);
    QByteArray main;
    main.append(char(0x73));
    le(main, 0, 2);
    // The main header is 13 bytes: the 2-byte CRC, the type, flags and size, and six reserved
    // bytes.
    le(main, 13, 2);
    le(main, 0, 2);
    le(main, 0, 4);
    // Each block's CRC is the low 16 bits of CRC-32 over the block after the CRC field. So each
    // block is built first and its CRC written in front of it.
    le(out, crc32(main) & 0xFFFF, 2);
    out.append(main);
    QByteArray file;
    file.append(char(0x74));
    // This flag says a data size field follows, and the data comes after the header.
    le(file, 0x8000, 2);
    // The header is 32 bytes plus the name: the 2-byte CRC and 30 fixed bytes before the name.
    le(file, 32 + quint32(name.size()), 2);
    le(file, quint32(data.size()), 4);
    le(file, quint32(data.size()), 4);
    file.append(char(0));
    le(file, crc32(data), 4);
    le(file, kDosTime, 4);
    file.append(char(20)).append(char(0x30));
    le(file, quint32(name.size()), 2);
    le(file, 0x20, 4);
    file.append(name);
    le(out, crc32(file) & 0xFFFF, 2);
    out.append(file).append(data);
    out.append(QByteArray("\xC4\x3D\x7B\x00\x40\x07\x00", 7));
    return out;
}

// A zip with one stored member, its name as given (even "../x").
QByteArray zip(const QByteArray& name, const QByteArray& data) {
    QByteArray local = "PK\x03\x04";
    le(local, 20, 2);
    le(local, 0, 2);
    le(local, 0, 2);
    le(local, kDosTime & 0xFFFF, 2);
    le(local, kDosTime >> 16, 2);
    le(local, crc32(data), 4);
    le(local, quint32(data.size()), 4);
    le(local, quint32(data.size()), 4);
    le(local, quint32(name.size()), 2);
    le(local, 0, 2);
    local.append(name).append(data);
    QByteArray central = "PK\x01\x02";
    le(central, 20, 2);
    le(central, 20, 2);
    le(central, 0, 2);
    le(central, 0, 2);
    le(central, kDosTime & 0xFFFF, 2);
    le(central, kDosTime >> 16, 2);
    le(central, crc32(data), 4);
    le(central, quint32(data.size()), 4);
    le(central, quint32(data.size()), 4);
    le(central, quint32(name.size()), 2);
    le(central, 0, 2);
    le(central, 0, 2);
    le(central, 0, 2);
    le(central, 0, 2);
    le(central, 0, 4);
    le(central, 0, 4);
    central.append(name);
    QByteArray end = "PK\x05\x06";
    le(end, 0, 4);
    le(end, 1, 2);
    le(end, 1, 2);
    le(end, quint32(central.size()), 4);
    // The central directory starts right after the local entry, so its offset equals the local
    // part's size.
    le(end, quint32(local.size()), 4);
    le(end, 0, 2);
    return local + central + end;
}

} // namespace

TEST(Archives, ZipRoundTripAndFormatsThatCannotBeWritten) {
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    put(d + QStringLiteral("src/a.txt"), "alpha\r\n");
    put(d + QStringLiteral("src/日本/b.bin"), QByteArray("\0\1\2\xff", 4));
    put(d + QStringLiteral("src/c.log"), "log");
    PortRun r;
    const QString out = r.run(QStringLiteral("Ｄは　「%1」\n"
                                             "Ｄ＆「src/」を　Ｄ＆「all.zip」へ　圧縮\n"
                                             "Ｄ＆「all.zip」を　Ｄ＆「out」へ　解凍\n"
                                             "Ｄ＆「src/*.txt」を　Ｄ＆「txt.zip」へ　圧縮\n"
                                             "Ｄ＆「txt.zip」を　Ｄ＆「only」へ　解凍\n"
                                             "Ｄ＆「src/」を　Ｄ＆「a.lzh」へ　圧縮\n"
                                             "Ｄ＆「src/」を　Ｄ＆「a.cab」へ　圧縮\n"
                                             "Ｄ＆「none.zip」を　Ｄ＆「x」へ　解凍")
                                  .arg(d));
    EXPECT_EQ(bytesOf(d + QStringLiteral("out/a.txt")), QByteArray("alpha\r\n"));
    EXPECT_EQ(bytesOf(d + QStringLiteral("out/日本/b.bin")), QByteArray("\0\1\2\xff", 4));
    EXPECT_EQ(bytesOf(d + QStringLiteral("out/c.log")), QByteArray("log"));
    EXPECT_EQ(QDir(d + QStringLiteral("only")).entryList(QDir::Files), QStringList{"a.txt"});
    // lzh and cab cannot be written here: 207 with libarchive's reason;
    // a missing archive: 208.
    const QStringList boxes = out.split(QStringLiteral("］\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(boxes.size(), 3) << text(out);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("圧縮時にエラーが発生しました。\n")) &&
                boxes[0].contains(QStringLiteral("lha")))
        << text(boxes[0]);
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("圧縮時にエラーが発生しました。\n")) &&
                boxes[1].contains(QStringLiteral("cab")))
        << text(boxes[1]);
    EXPECT_TRUE(boxes[2].startsWith(QStringLiteral("解凍時にエラーが発生しました。\nエラー番号：")))
        << text(boxes[2]);
    EXPECT_FALSE(QFile::exists(d + QStringLiteral("a.lzh")));

    // Packing into an existing zip keeps what it held.
    PortRun a;
    a.run(QStringLiteral("Ｄは　「%1」\nＤ＆「src/c.log」を　Ｄ＆「txt.zip」へ　圧縮\n"
                         "Ｄ＆「txt.zip」を　Ｄ＆「both」へ　解凍")
              .arg(d));
    EXPECT_EQ(QDir(d + QStringLiteral("both")).entryList(QDir::Files),
              (QStringList{"a.txt", "c.log"}));
}

// All five archives unpack into the same folder, o.
TEST(Archives, UnpacksLzhCabRarAndStaysInsideTheDestination) {
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const QByteArray body = "stored body\r\n";
    put(d + QStringLiteral("a.lzh"), lzh("l.txt", body));
    put(d + QStringLiteral("a.cab"), cab("c.txt", body));
    put(d + QStringLiteral("a.rar"), rar("r.txt", body));
    // The member name climbs one level above o. escaped.txt must not appear in d.
    put(d + QStringLiteral("evil.zip"), zip("../escaped.txt", body));
    put(d + QStringLiteral("a.gca"), "GCA0 not really");
    PortRun r;
    const QString out = r.run(QStringLiteral("Ｄは　「%1」\n"
                                             "Ｄ＆「a.lzh」を　Ｄ＆「o」へ　解凍\n"
                                             "Ｄ＆「a.cab」を　Ｄ＆「o」へ　解凍\n"
                                             "Ｄ＆「a.rar」を　Ｄ＆「o」へ　解凍\n"
                                             "Ｄ＆「evil.zip」を　Ｄ＆「o」へ　解凍\n"
                                             "Ｄ＆「a.gca」を　Ｄ＆「o」へ　解凍")
                                  .arg(d));
    EXPECT_EQ(bytesOf(d + QStringLiteral("o/l.txt")), body);
    EXPECT_EQ(bytesOf(d + QStringLiteral("o/c.txt")), body);
    EXPECT_EQ(bytesOf(d + QStringLiteral("o/r.txt")), body);
    EXPECT_FALSE(QFile::exists(d + QStringLiteral("escaped.txt")));
    // Only the gca archive, which nothing here reads, fails.
    EXPECT_TRUE(out.startsWith(QStringLiteral("解凍時にエラーが発生しました。\nエラー番号：")))
        << text(out);
    EXPECT_TRUE(out.endsWith(QStringLiteral("［6行目　エラー番号208］\n"))) << text(out);
}

namespace {

// A local server from servers.py, stopped when the object goes.
class LocalServer {
public:
    // The script prints its port on its first stdout line. If it fails to start or print within
    // the waits, port stays 0 and the tests' ASSERT_GT stops them.
    explicit LocalServer(const QStringList& args) {
        // The server's stderr goes straight to the test's stderr, so only stdout is read here.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(LUMI_SOURCE_DIR "/tests/script/sys/servers.py")} +
                           args);
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(20000))
            port_ = process_.readLine().trimmed().toInt();
    }
    // The server first gets end of input and five seconds to exit; only then is it killed.
    ~LocalServer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace

TEST(Transfers, HttpFromALocalServer) {
    QTemporaryDir served;
    put(served.filePath(QStringLiteral("doc.txt")),
        QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\nline2\r\n"));
    // One differing byte in the middle of 300000 means a truncated or shifted transfer cannot
    // compare equal.
    QByteArray big(300000, 'x');
    big[150000] = 'y';
    put(served.filePath(QStringLiteral("big.bin")), big);
    LocalServer server({QStringLiteral("http"), served.path()});
    ASSERT_GT(server.port(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    QTemporaryDir dir;
    PortRun r;
    const QString out = r.run(
        QStringLiteral("Ｕは　「%1」\nＤは　「%2/」\nＰは　Ｕ＆「doc.txt」\nＮは　Ｕ＆「none」\n"
                       "Ｘは　ＨＴＴＰでダウンロード（Ｐ）\nＸを表示\n"
                       "Ｕ＆「big.bin」を　Ｄ＆「big.bin」へ　ダウンロード\n"
                       "Ｎを　Ｄ＆「none」へ　ダウンロード\n"
                       "Ｙは　ＨＴＴＰでダウンロード（Ｎ）")
            .arg(base, dir.path()));
    EXPECT_EQ(text(out), "日本語\nline2\n\n" + text(base) +
                             "noneをダウンロードできませんでした。\n［8行目　エラー番号703］\n" +
                             text(base) +
                             "noneが見つかりません。\nファイル名に「\\」が含まれる場合カッコ（「 」）で"
                             "ファイル名を囲う必要があります。\n［9行目　エラー番号204］\n");
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("big.bin"))), big);
    // A failed download leaves no file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none"))));
}

TEST(Transfers, FtpBothWaysWithALocalServer) {
    QTemporaryDir served;
    put(served.filePath(QStringLiteral("pub/f.bin")), QByteArray("\0ftp\r\n\xff", 7));
    QDir(served.path()).mkdir(QStringLiteral("up"));
    // The server takes the served folder, a user name and a password.
    LocalServer server({QStringLiteral("ftp"), served.path(), QStringLiteral("user"),
                        QStringLiteral("secret")});
    ASSERT_GT(server.port(), 0);
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("send.dat")), QByteArray("\x01\x02\r\n\x03", 5));
    PortRun r;
    const QString out = r.run(QStringLiteral("ＦＴＰのサーバは　「127.0.0.1:%1」\n"
                                             "ＦＴＰのユーザ名は　「user」\n"
                                             "ＦＴＰのパスワードは　「secret」\n"
                                             "「/pub/f.bin」を　「%2」へ　ダウンロード\n"
                                             "「%2/send.dat」を　「up」へ　アップロード\n"
                                             "「/pub/none」を　「%2」へ　ダウンロード\n"
                                             "ＦＴＰのパスワードは　「wrong」\n"
                                             "「/pub/f.bin」を　「%2」へ　ダウンロード")
                                  .arg(server.port())
                                  .arg(dir.path()));
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("f.bin"))), QByteArray("\0ftp\r\n\xff", 7));
    // The relative target up lands in the served folder's up, created above.
    EXPECT_EQ(bytesOf(served.filePath(QStringLiteral("up/send.dat"))),
              QByteArray("\x01\x02\r\n\x03", 5));
    EXPECT_EQ(text(out), "/pub/noneをダウンロードできませんでした。\n［6行目　エラー番号703］\n"
                         "FTPサーバに接続できませんでした。\n［8行目　エラー番号701］\n");
}

TEST(Platform, ProgramsTheLibraryStarts) {
    QStringList started;
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("doc.txt")), "x");
    PortRun r;
    // The fake runner records each program and its arguments instead of starting anything.
    r.runner = [&](const QString& program, const QStringList& args) {
        started << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        return true;
    };
    // Set so the logoff and forced-end commands name session c7, and removed after the run so
    // later tests do not see it.
    qputenv("XDG_SESSION_ID", "c7");
    const QString out = r.run(QStringLiteral("「%1」を　開く\n「%2」を　開く\n"
                                             "ウィンドウズを　再起動\nウィンドウズを　終了\n"
                                             "ウィンドウズを　ログオフ\nウィンドウズを　強制終了")
                                  .arg(dir.filePath(QStringLiteral("doc.txt")),
                                       dir.filePath(QStringLiteral("none.txt"))));
    qunsetenv("XDG_SESSION_ID");
    EXPECT_EQ(text(started.join(QLatin1Char(';'))),
              "xdg-open " + text(dir.filePath(QStringLiteral("doc.txt"))) +
                  ";systemctl reboot;systemctl poweroff;loginctl terminate-session c7;"
                  "loginctl kill-session c7");
    EXPECT_EQ(text(out), text(dir.filePath(QStringLiteral("none.txt"))) +
                             "が見つかりません。\n［2行目　エラー番号201］\n");

    // The program table's Windows programs become this platform's.
    QTemporaryDir bin;
    put(bin.filePath(QStringLiteral("mousepad")), "#!/bin/sh\n");
    // Owner execute permission makes the file count as a runnable program in the PATH lookup.
    QFile(bin.filePath(QStringLiteral("mousepad")))
        .setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const QByteArray path = qgetenv("PATH");
    // With PATH holding only the folder with mousepad, notepad.exe maps to mousepad's full path
    // and keeps its arguments, while defrag.exe and calc.exe come back as given.
    qputenv("PATH", bin.path().toUtf8());
    EXPECT_EQ(text(PlatformCommandLine(QStringLiteral("notepad.exe a.txt"))),
              text(bin.filePath(QStringLiteral("mousepad"))) + " a.txt");
    EXPECT_EQ(text(PlatformCommandLine(QStringLiteral("defrag.exe"))), "defrag.exe");
    EXPECT_EQ(text(PlatformCommandLine(QStringLiteral("calc.exe"))), "calc.exe");
    // PATH is restored so later tests in this process find their programs.
    qputenv("PATH", path);
}
