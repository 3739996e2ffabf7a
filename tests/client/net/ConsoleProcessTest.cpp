// Three lumiplay console programs on loopback, driven through stdin: a server,
// its opponent and a viewer play a battle, and after each operation the
// tables the three print are alike.
#include "CoreHarness.h"
#include "common/Cp932.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <arpa/inet.h>
#include <poll.h>
#include <pty.h>
#include <csignal>
#include <sys/wait.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lumi;
using namespace lumi::test;

namespace {

// Runs one console program. Its stdout and stderr are split into lines as they arrive; the tests
// find chat and notices on stdout, and the box:, state:, error: and debug: lines on stderr.
class ConsoleProc {
public:
    // These hold complete lines only; a partial line waits in its tail until its newline arrives.
    QStringList out, err;

    explicit ConsoleProc(const QStringList& args) {
        QObject::connect(&p_, &QProcess::readyReadStandardOutput,
                         [this] { take(p_.readAllStandardOutput(), outTail_, out); });
        QObject::connect(&p_, &QProcess::readyReadStandardError,
                         [this] { take(p_.readAllStandardError(), errTail_, err); });
        // Each program gets --console and the sample root, ahead of the caller's arguments.
        p_.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"),
                 QStringList{"--console", "--root", SampleRoot()} + args);
        EXPECT_TRUE(p_.waitForStarted(10000));
    }
    // Kills a program still running so that a failed test leaves no process behind.
    ~ConsoleProc() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    // One command per line, encoded as UTF-8.
    void send(const QString& line) { p_.write(line.toUtf8() + '\n'); }
    bool waitOut(const QString& line, int ms = 15000) {
        return waitFor([&] { return out.contains(line); }, ms);
    }
    // Asks for the table and returns it once printed, keyed "own ..." / "enemy ...".
    QMap<QString, QString> table() {
        const qsizetype from = err.size();
        send(QStringLiteral("/state"));
        QMap<QString, QString> t;
        // The wait's result is ignored: on timeout, whatever has been parsed so far is returned,
        // and callers compare it.
        waitFor(
            [&] {
                return err.mid(from).count() >= 1 + 2 * 8 &&
                       err.mid(from).filter("state: ").size() >= 17;
            },
            10000);
        for (const QString& l : err.mid(from)) {
            if (!l.startsWith(QStringLiteral("state: ")))
                continue;
            const QString body = l.mid(7);
            if (body.startsWith(QStringLiteral("turn="))) {
                t[QStringLiteral("turn")] = body.section(u' ', 0, 0);
                continue;
            }
            const QString side = body.section(u' ', 0, 0);
            QString key = body.section(u' ', 1, 1);
            if (key.contains(u'='))
                key = key.section(u'=', 0, 0);
            t[side + u' ' + key] = body.section(u' ', 1);
        }
        return t;
    }
    // Closing stdin ends the program. The rest of its output is then collected; a crash gives -1
    // instead of an exit code.
    int finish() {
        p_.closeWriteChannel();
        EXPECT_TRUE(p_.waitForFinished(15000));
        take(p_.readAllStandardError(), errTail_, err);
        take(p_.readAllStandardOutput(), outTail_, out);
        return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
    }

private:
    // Appends new bytes to the tail and moves every complete line into lines, keeping the
    // unfinished remainder for the next read.
    static void take(const QByteArray& bytes, QByteArray& tail, QStringList& lines) {
        tail += bytes;
        qsizetype at;
        while ((at = tail.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(tail.left(at));
            tail.remove(0, at + 1);
        }
    }
    QProcess p_;
    QByteArray outTail_, errTail_;
};

// Swaps the own/enemy prefixes so the opponent's table lines up with the server's; keys such as
// turn pass through unchanged.
QMap<QString, QString> mirror(const QMap<QString, QString>& t) {
    QMap<QString, QString> m;
    for (auto it = t.begin(); it != t.end(); ++it) {
        QString k = it.key();
        if (k.startsWith(QStringLiteral("own ")))
            k = QStringLiteral("enemy ") + k.mid(4);
        else if (k.startsWith(QStringLiteral("enemy ")))
            k = QStringLiteral("own ") + k.mid(6);
        m[k] = it.value();
    }
    return m;
}

// What every participant sees alike: the master status is not carried by
// `set`, hands are compared by their counts (a player sees only its own, a
// viewer none without hand viewing), face-down monsters by their place.
QMap<QString, QString> comparable(QMap<QString, QString> t) {
    for (const char* side : {"own", "enemy"}) {
        const QString s = QLatin1String(side);
        // operator[] inserts an empty entry for a missing key; every compared table goes through
        // this function, so they all gain the same entries.
        QString& name = t[s + QStringLiteral(" name")];
        name = name.section(QStringLiteral(" status="), 0, 0);
        QString& hand = t[s + QStringLiteral(" hand")];
        hand = hand.section(u' ', 0, 0);
        for (int a = 1; a <= 4; ++a) {
            QString& area = t[s + QStringLiteral(" area%1").arg(a)];
            // A face-down area holding a card becomes one fixed line, because only its owner sees
            // that card. An empty area, shown as "card= ", keeps its line.
            if (area.contains(QStringLiteral(" open=0")) && !area.contains(QStringLiteral("card= ")))
                area = QStringLiteral("area%1 card=準備中 open=0").arg(a);
        }
    }
    return t;
}

// Listening on port 0 makes the system pick an unused port; the probe is closed when the function
// returns, freeing the port for the program.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// The hand as /state shows it to its player: "5 AK001(name)/AK002(name)/...".
int monsterIndex(const QString& handField) {
    // Skips the leading count, then takes each card's ID from before its '(' to look up its type;
    // returns -1 when there is no KindF or KindB card.
    const QStringList hand = handField.section(u' ', 1).split(u'/');
    for (int i = 0; i < hand.size(); ++i)
        if (const CardData* c = SampleCards().find(hand[i].section(u'(', 0, 0)))
            if (c->CardType == KindF || c->CardType == KindB)
                return i;
    return -1;
}

} // namespace

TEST(ConsolePrograms, PlayABattleWithAViewerAndAgreeOnEveryTable) {
    const QString port = QString::number(freePort());
    ConsoleProc s({"--name", "S", "--serve", port, "--answer", "yes"});
    ASSERT_TRUE(s.waitOut(QStringLiteral("サーバーを起動しました。")));
    EXPECT_EQ(s.out.first(),
              QStringLiteral("Luminaria Online Version0.54.0292(Public Beta Edition)"));
    // --deck and --hand let O accept the offer unattended with パー.
    ConsoleProc o({"--name", "O", "--connect", "127.0.0.1:" + port, "--deck", "kirinami_sr.ini",
                   "--hand", "2", "--answer", "yes"});
    ASSERT_TRUE(o.waitOut(QStringLiteral("サーバーの受け入れが完了しました。")));
    ConsoleProc v({"--name", "V", "--connect", "127.0.0.1:" + port, "--answer", "yes"});
    ASSERT_TRUE(v.waitOut(QStringLiteral("サーバーの受け入れが完了しました。")));
    EXPECT_EQ(o.out.mid(0, 4),
              (QStringList{QStringLiteral("Luminaria Online Version0.54.0292(Public Beta Edition)"),
                           QStringLiteral("接続を確立しました。"),
                           QStringLiteral("O さんが接続されました。(Ver.0.54)"),
                           QStringLiteral("サーバーの受け入れが完了しました。")}));

    v.send(QStringLiteral("ごきげんよう"));
    ASSERT_TRUE(o.waitOut(QStringLiteral("V > ごきげんよう")));

    // Arguments are opponent, rule, deck file and choice; choice 1 (チョキ) beats O's パー, so the
    // server moves first.
    s.send(QStringLiteral("/battle O OFFICIAL_SR kirinami_sr.ini 1"));
    ASSERT_TRUE(v.waitOut(QStringLiteral("S のターン開始処理、完了。")));
    EXPECT_TRUE(
        o.err.contains(QStringLiteral("box: Sさんからバトルの申し込みを受けました。受けますか？")));
    EXPECT_TRUE(o.err.contains(QStringLiteral("check: 異常ありません")));
    EXPECT_TRUE(s.err.contains(QStringLiteral("check: 異常ありません")));

    // Polls all three tables until the server's equals the mirrored opponent's and the opponent's
    // equals the viewer's, then returns the server's comparable table. Each poll sends /state to
    // all three programs.
    auto agree = [&](const char* what) {
        QMap<QString, QString> ts, to, tv;
        const bool ok = waitFor(
            [&] {
                ts = comparable(s.table());
                to = comparable(o.table());
                tv = comparable(v.table());
                return ts == mirror(to) && to == tv;
            },
            20000);
        EXPECT_TRUE(ok) << what;
        return ts;
    };
    QMap<QString, QString> t = agree("start");
    EXPECT_EQ(t[QStringLiteral("turn")], QStringLiteral("turn=1"));

    // Each participant's /state shows what its window would: the server its
    // own hand with names, not the opponent's; the viewer neither (hand
    // viewing is off); nobody a deck's order.
    const QMap<QString, QString> sv = s.table(), vv = v.table();
    EXPECT_TRUE(sv[QStringLiteral("own hand")].startsWith(QStringLiteral("hand=5 ")));
    EXPECT_TRUE(sv[QStringLiteral("own hand")].contains(u'('));
    EXPECT_EQ(sv[QStringLiteral("enemy hand")], QStringLiteral("hand=5"));
    EXPECT_EQ(vv[QStringLiteral("own hand")], QStringLiteral("hand=5"));
    EXPECT_EQ(vv[QStringLiteral("enemy hand")], QStringLiteral("hand=5"));
    // No deck line contains '/', so no card order is printed for either side.
    for (const auto* table : {&sv, &vv})
        for (const char* deck : {"own deck", "enemy deck"})
            EXPECT_FALSE(table->value(QLatin1String(deck)).contains(u'/')) << deck;

    // A command that cannot run says why.
    const QString shown = s.table()[QStringLiteral("own hand")];
    // Picks a card that is not KindM, so that /magic on it must be refused.
    int notMagic = -1;
    const QStringList handCards = shown.section(u' ', 1).split(u'/');
    for (int i = 0; i < handCards.size() && notMagic < 0; ++i)
        if (const CardData* c = SampleCards().find(handCards[i].section(u'(', 0, 0)))
            if (c->CardType != KindM)
                notMagic = i;
    ASSERT_GE(notMagic, 0);
    // Each refusal pairs a command with the reason its program must print on stderr; hand
    // positions start at 0, so 5 is past a hand of five.
    const struct {
        ConsoleProc* who;
        QString command, reason;
    } refusals[] = {
        {&v, "/draw", "error: you are watching this battle: only its two players move"},
        {&o, "/magic 0", "error: it is not your turn"},
        {&s, "/discard 5", "error: no card at hand position 5: the hand holds 5 (positions from 0)"},
        {&s, "/banish 4", "error: area 4 is empty"},
        {&s, QStringLiteral("/magic %1").arg(notMagic),
         QStringLiteral("error: the card at hand position %1 is no magic card: ").arg(notMagic)},
    };
    for (const auto& r : refusals) {
        r.who->send(r.command);
        EXPECT_TRUE(waitFor([&] { return !r.who->err.filter(r.reason).isEmpty(); }))
            << r.command.toStdString();
    }

    s.send(QStringLiteral("/draw"));
    ASSERT_TRUE(v.waitOut(QStringLiteral("S がカードを1枚ドローしました。")));
    agree("draw");
    s.send(QStringLiteral("/stone +2"));
    ASSERT_TRUE(o.waitOut(QStringLiteral("S が2ストーンを増やしました。")));
    t = agree("stone");
    const int monster = monsterIndex(s.table()[QStringLiteral("own hand")]);
    ASSERT_GE(monster, 0);
    // Places the first monster found in the server's hand into area 1.
    s.send(QStringLiteral("/place %1 1").arg(monster));
    ASSERT_TRUE(v.waitOut(QStringLiteral("S がカードをセットしました")));
    agree("place");
    s.send(QStringLiteral("/discard 0"));
    ASSERT_TRUE(v.waitOut(QStringLiteral("S がカードを1枚捨てました。")));
    agree("discard");
    s.send(QStringLiteral("/special shuffle own"));
    ASSERT_TRUE(
        v.waitOut(QStringLiteral("S がマジックの効果により自分のデッキをシャッフルしました。")));
    agree("special shuffle");
    s.send(QStringLiteral("/turnend"));
    ASSERT_TRUE(v.waitOut(QStringLiteral("O のターン開始処理、完了。")));
    t = agree("turn end");

    // Only the opponent sees its own hand.
    const int oMonster = monsterIndex(o.table()[QStringLiteral("own hand")]);
    ASSERT_GE(oMonster, 0);
    o.send(QStringLiteral("/place %1 2").arg(oMonster));
    ASSERT_TRUE(s.waitOut(QStringLiteral("O がカードをセットしました")));
    agree("client place");
    o.send(QStringLiteral("/rotate left"));
    ASSERT_TRUE(v.waitOut(QStringLiteral("O が左方向ローテーションを実行しました")));
    agree("client rotate");
    // The listed positions set the new order of the deck's cards.
    o.send(QStringLiteral("/special reorder own 4 3 2 1 0"));
    ASSERT_TRUE(v.waitOut(QStringLiteral("O が自分のデッキのならべかえを行いました。")));
    agree("client reorder");
    o.send(QStringLiteral("/turnend"));
    ASSERT_TRUE(v.waitOut(QStringLiteral("Sの2ターン開始")));
    t = agree("client turn end");
    // The second player's turn end raises the turn to 2.
    EXPECT_EQ(t[QStringLiteral("turn")], QStringLiteral("turn=2"));

    // A save says where it went.
    QTemporaryDir saves;
    // The program answers with the full path it wrote.
    s.send(QStringLiteral("/save ") + saves.path() + QStringLiteral("/mid.lms"));
    EXPECT_TRUE(waitFor(
        [&] { return s.err.contains(QStringLiteral("saved: ") + saves.path() + "/mid.lms"); }));

    s.send(QStringLiteral("/endbattle"));
    ASSERT_TRUE(v.waitOut(QStringLiteral("バトル終了")));
    ASSERT_TRUE(o.waitOut(QStringLiteral("バトル終了")));

    // A deck file that does not exist is named, not checked as an empty deck.
    s.send(QStringLiteral("/battle V OFFICIAL_SR nosuch.ini 0"));
    EXPECT_TRUE(waitFor([&] {
        return !s.err.filter(QStringLiteral("error: no deck file ")).isEmpty();
    }));
    // The error names the full path under the deck folder, ending in /nosuch.ini.
    EXPECT_TRUE(s.err.filter(QStringLiteral("error: no deck file "))
                    .first()
                    .endsWith(QStringLiteral("/nosuch.ini")));

    // A program without --deck declines in the accepting dialog.
    s.send(QStringLiteral("/battle V OFFICIAL_SR kirinami_sr.ini 0"));
    ASSERT_TRUE(s.waitOut(QStringLiteral("Vさんへの対戦要求は却下されました。")));
    EXPECT_TRUE(
        v.err.contains(QStringLiteral("box: Sさんからバトルの申し込みを受けました。受けますか？")));

    // Closing stdin ends each client with status 0; the server reports V's leave before its own
    // stdin is closed.
    EXPECT_EQ(o.finish(), 0);
    EXPECT_EQ(v.finish(), 0);
    ASSERT_TRUE(s.waitOut(QStringLiteral("Vさんが切断されました。")));
    EXPECT_EQ(s.finish(), 0);
}

TEST(ConsolePrograms, RefusesBadArgumentsAndMissingDatabases) {
    QProcess p;
    // Without a display there is no window to open: the program says so.
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    // With no display variables the program has no window to open; it exits with 2 and points to
    // --console.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        headless.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(headless);
    p.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"), {});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("--console"));
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // Port 70000 is above 65535, so the arguments are refused with status 2.
    p.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"),
            {"--console", "--name", "x", "--serve", "70000"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);

    QTemporaryDir empty;
    // An empty root has none of the needed databases, so the program prints a box, answers OK,
    // exits with 1 and writes nothing to stdout.
    p.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"),
            {"--console", "--root", empty.path(), "--name", "x", "--serve",
             QString::number(freePort())});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.startsWith(QStringLiteral("box: "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\nanswer: OK\n"))) << err.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

TEST(ConsolePrograms, DebugLinesAreTheDebugWindowsLines) {
    const QString port = QString::number(freePort());
    // --debug echoes each line of the debug window to stderr with a "debug: " prefix.
    ConsoleProc s({"--name", "S", "--serve", port, "--debug"});
    ASSERT_TRUE(s.waitOut(QStringLiteral("サーバーを起動しました。")));
    // The debug window introduces itself once it is loaded.
    const QStringList intro{QStringLiteral("debug: Luminaria Online ver.0.54.0292"),
                            QStringLiteral("debug: Public Beta Edition"),
                            QStringLiteral("debug: "),
                            QStringLiteral("debug: Zenith ver.1.10"),
                            QStringLiteral("debug: Falcon ver.1.13"),
                            QStringLiteral("debug: Walrus ver.1.13"),
                            QStringLiteral("debug: ")};
    ASSERT_GE(s.err.size(), intro.size());
    EXPECT_EQ(s.err.mid(0, intro.size()), intro);

    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port.toUShort());
    ASSERT_TRUE(waitFor([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    // The explicit length of 17 bytes keeps the embedded NULs, which would otherwise end the
    // literal at "connect".
    raw.write(QByteArray("connect\x00"
                         "54\x00"
                         "131\x00"
                         "B\x01",
                         17));
    ASSERT_TRUE(s.waitOut(QStringLiteral("B さんが接続されました。(Ver.0.54)")));
    // Separators show as marks; a batch's terminators stay inside its one line.
    const QString mark = QStringLiteral("◆");
    EXPECT_TRUE(waitFor([&] {
        return s.err.contains(QStringLiteral("debug: Receive 0> connect") + mark + "54" + mark +
                              "131" + mark + "B") &&
               s.err.contains(QStringLiteral("debug: Send ALL>member") + mark + "S" + mark + "B") &&
               s.err.contains(QStringLiteral("debug: Send 0>connected\x01"
                                             "endbattle"));
    })) << s.err.join(u'\n').toStdString();
    // No NUL may reach any printed line.
    for (const QString& l : s.err)
        EXPECT_FALSE(l.contains(QChar(0))) << l.toStdString();
    raw.disconnectFromHost();
    ASSERT_TRUE(s.waitOut(QStringLiteral("Bさんが切断されました。")));
    EXPECT_EQ(s.finish(), 0);
}

TEST(ConsolePrograms, ARefusedConnectionIsReportedEvenWhenTheInputEndsAtOnce) {
    QProcess p;
    // Nothing listens on the probed port, so the connection fails.
    p.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"),
            {"--console", "--root", SampleRoot(), "--name", "Z", "--connect",
             "127.0.0.1:" + QString::number(freePort())});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Closing stdin at once must not end the program before its failed-connection box is printed.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(15000));
    // A --connect that failed ends the program with status 1 after its box.
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The box's line break appears as a literal backslash-n, keeping the box on one line before
    // its answer line.
    EXPECT_TRUE(err.contains(
        QStringLiteral("box: 接続できませんでした。\\n"
                       "接続先がサーバーを起動していないか、ネットワークに接続されていません。\n"
                       "answer: No\n")))
        << err.toStdString();
}

TEST(ConsolePrograms, QuitEndsTheProgramWhileTheConnectionIsBeingMade) {
    UnansweringPort silent;
    QProcess c;
    c.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"),
            {"--console", "--root", SampleRoot(), "--name", "Q", "--connect",
             "127.0.0.1:" + QString::number(silent.port())});
    ASSERT_TRUE(c.waitForStarted(10000));
    // A chat line and /quit arrive before the connection can finish; the program must exit within
    // 5 seconds with status 0 and show no box.
    c.write("hello\n/quit\n");
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(c.waitForFinished(10000));
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(c.exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(c.readAllStandardError()).contains(QStringLiteral("box: ")));
}

TEST(ConsolePrograms, LinesGivenBeforeTheConnectionIsMadeWaitForIt) {
    const QString port = QString::number(freePort());
    ConsoleProc s({"--name", "S", "--serve", port});
    ASSERT_TRUE(s.waitOut(QStringLiteral("サーバーを起動しました。")));
    QProcess c;
    c.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"),
            {"--console", "--root", SampleRoot(), "--name", "B", "--connect", "127.0.0.1:" + port});
    ASSERT_TRUE(c.waitForStarted(10000));
    // The line is typed and stdin closed before the connection exists; the server still receives
    // it, so the line waits for the connection.
    c.write("hello\n");
    c.closeWriteChannel();
    ASSERT_TRUE(s.waitOut(QStringLiteral("B > hello")));
    ASSERT_TRUE(c.waitForFinished(15000));
    EXPECT_EQ(c.exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(c.readAllStandardError()).contains(QStringLiteral("box: ")));
}

namespace {

// Reads /proc/<pid>/status and returns the first number after the key. A line "VmRSS:   12345 kB"
// gives 12345. It returns -1 when the file cannot be read or the key is absent.
qint64 procKiB(qint64 pid, const char* key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Fields joined with NUL, encoded as CP932 and ended by 0x01, the form a member's requests take.
QByteArray wireRequest(const QStringList& fields) {
    return cp932::encode(fields.join(QChar(0))) + '\x01';
}

} // namespace

// A member that never reads while another sends 64 MiB of chat: the host
// drops it once its unsent bytes pass the cap, and the host's memory stays
// flat instead of holding everything the member did not take.
TEST(ConsolePrograms, AMemberThatNeverReadsIsDroppedAndTheHostStaysSmall) {
    const quint16 port = freePort();
    QProcess host;
    // Both output streams are discarded, since this test never reads them.
    host.setStandardOutputFile(QProcess::nullDevice());
    host.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sanitizer builds keep freed memory aside; without this the resident
    // size would measure the quarantine, not the program.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) +
                   QStringLiteral(":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"),
               {"--console", "--root", SampleRoot(), "--name", "S", "--serve",
                QString::number(port)});
    ASSERT_TRUE(host.waitForStarted(10000));

    QTcpSocket honest;
    QByteArray received;
    qint64 receivedBytes = 0;
    // Counts every byte received but keeps only a tail, so this process's memory stays small over
    // 64 MiB.
    QObject::connect(&honest, &QTcpSocket::readyRead, [&] {
        const QByteArray b = honest.readAll();
        receivedBytes += b.size();
        received += b;
        // Keep only a tail to look for the leave sentence in.
        if (received.size() > 1 << 20)
            received = received.right(1 << 16);
    });
    // Retries the connection until the host is listening.
    ASSERT_TRUE(waitFor(
        [&] {
            if (honest.state() == QAbstractSocket::UnconnectedState)
                honest.connectToHost(QHostAddress::LocalHost, port);
            return honest.state() == QAbstractSocket::ConnectedState;
        },
        15000));
    honest.write(wireRequest({"connect", "54", "131", "H"}));

    // The silent member: a plain socket with a small receive buffer that is
    // never read.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    // A small receive buffer fills quickly, so the host's unsent bytes for this member pile up in
    // the host rather than in the kernel.
    const int small = 4096;
    ::setsockopt(silent, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const QByteArray join = wireRequest({"connect", "54", "131", "Z"});
    ASSERT_EQ(::send(silent, join.constData(), size_t(join.size()), 0), join.size());
    // H seeing Z proves the silent member has joined before the baseline is measured.
    ASSERT_TRUE(waitFor([&] { return received.contains("Z"); }));
    QTest::qWait(200);
    const qint64 baseline = procKiB(host.processId(), "VmRSS:");
    ASSERT_GT(baseline, 0);

    // Each chat line carries 64 KiB of text.
    const QByteArray line = wireRequest({"chat", "H > " + QString(64 * 1024, u'x')});
    const qint64 total = 64LL * 1024 * 1024;
    qint64 sent = 0;
    const QByteArray leave = cp932::encode(QStringLiteral("Zさんが切断されました。"));
    bool left = false;
    ASSERT_TRUE(waitFor(
        [&] {
            left = left || received.contains(leave);
            // The honest member reads everything; it never has more than a
            // few lines on their way.
            while (sent < total && sent - receivedBytes < 2 * line.size() &&
                   honest.bytesToWrite() < 4 * line.size()) {
                honest.write(line);
                sent += line.size();
            }
            // Done when all 64 MiB are sent, all of it has come back to H, and Z's leave has been
            // seen.
            return sent >= total && receivedBytes >= sent && left;
        },
        240000))
        << "sent " << sent << " received " << receivedBytes << " left " << left;
    // VmHWM is the highest resident size the host reached.
    const qint64 peak = procKiB(host.processId(), "VmHWM:");
    std::printf("host resident: %lld KiB after joining, peak %lld KiB\n", baseline, peak);
    ::close(silent);
    // Only the member that never read was dropped.
    EXPECT_EQ(honest.state(), QAbstractSocket::ConnectedState);
    // 8 MiB of queue, a few chunks in flight, and room for the allocator:
    // without the cap the queue alone would pass 64 MiB.
    EXPECT_LT(peak - baseline, 32 * 1024) << "baseline " << baseline << " KiB, peak " << peak
                                          << " KiB";
    host.closeWriteChannel();
    EXPECT_TRUE(host.waitForFinished(15000));
}

TEST(ConsolePrograms, HelpListsEveryCommandAndWhatItsArgumentsMean) {
    const QStringList commands = {
        "/battle",  "/endbattle", "/draw",   "/discard", "/magic",   "/stone",     "/hp",
        "/damage",  "/makestone", "/makedraw", "/shuffle", "/handtodeck", "/dice", "/place",
        "/swap",    "/rotate",    "/mhp",    "/level",   "/waza",    "/banish",    "/return",
        "/acted",   "/charge",    "/status", "/ability", "/turnstart", "/turnend", "/special",
        "/save",    "/load",      "/handview", "/resend", "/request", "/kick",     "/members",
        "/state",   "/disconnect", "/quit",  "/help"};
    // Help works with or without --console, exits with 0 and goes to stdout.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"--console", "--help"}}) {
        QProcess p;
        p.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"), args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(u' ').toStdString();
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(help.startsWith(QStringLiteral("usage: lumiplay --console")));
        // Each name must be followed by a space or a newline, so it counts only as a whole word.
        for (const QString& c : commands)
            EXPECT_TRUE(help.contains(c + u' ') || help.contains(c + u'\n'))
                << c.toStdString() << " " << args.join(u' ').toStdString();
        for (const char* word : {"RULE", "CHOICE", "0 グー, 1 チョキ, 2 パー", "from 0", "state.dat"})
            EXPECT_TRUE(help.contains(QString::fromUtf8(word))) << word;
    }
    // In a running program /help also names the installation's rules and statuses.
    ConsoleProc s({"--name", "S"});
    s.send(QStringLiteral("/help"));
    ASSERT_TRUE(waitFor([&] { return s.err.contains(QStringLiteral("help: statuses of state.dat (IDS):")); }));
    EXPECT_TRUE(waitFor([&] { return !s.err.filter(QStringLiteral("help:   012  ")).isEmpty(); }));
    EXPECT_FALSE(s.err.filter(QStringLiteral("help:   OFFICIAL_SR  ")).isEmpty());
    EXPECT_FALSE(s.err.filter(QStringLiteral("help:   gekka  ")).isEmpty());
    EXPECT_EQ(s.finish(), 0);
}

namespace {

// A program on a pseudo-terminal, as a person at a terminal runs it.
class TerminalProc {
public:
    // The pseudo-terminal merges both output streams into this one text.
    QString seen; // everything the terminal showed, both output streams

    explicit TerminalProc(const QStringList& args) {
        // The QByteArrays own the argument strings, so the char pointers stay valid until execv.
        QList<QByteArray> owned{QByteArray(LUMI_BIN_DIR "/lumiplay"), "--console", "--root",
                                SampleRoot().toLocal8Bit()};
        for (const QString& a : args)
            owned << a.toLocal8Bit();
        std::vector<char*> argv;
        for (QByteArray& a : owned)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // forkpty gives the child the pseudo-terminal as its terminal; a child whose exec fails
        // exits with 127.
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        EXPECT_GT(pid_, 0);
    }
    // Kills and reaps a child that has not been reaped, then closes the terminal.
    ~TerminalProc() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
    }
    // Writing to the master side is what a person's typing looks like to the program.
    void type(const QString& text) {
        const QByteArray b = text.toUtf8();
        EXPECT_EQ(::write(master_, b.constData(), size_t(b.size())), b.size());
    }
    // Waits (serving this process's events) until the terminal showed `text`.
    bool waitShown(const QString& text, int ms = 15000) {
        return waitFor(
            [&] {
                pollfd p{master_, POLLIN, 0};
                char buf[4096];
                while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                    const ssize_t n = ::read(master_, buf, sizeof buf);
                    if (n <= 0)
                        break;
                    bytes_.append(buf, n);
                }
                seen = QString::fromUtf8(bytes_);
                return seen.contains(text);
            },
            ms);
    }
    // Polls waitpid without blocking; a child that never exits leaves status at -1, which reports
    // as -1.
    int exitStatus(int ms = 15000) {
        int status = -1;
        waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    QByteArray bytes_;
};

} // namespace

TEST(ConsolePrograms, APersonAtATerminalAnswersBoxesAndChoosesADeck) {
    const QString port = QString::number(freePort());
    ConsoleProc s({"--name", "S", "--serve", port, "--answer", "yes"});
    ASSERT_TRUE(s.waitOut(QStringLiteral("サーバーを起動しました。")));
    TerminalProc p({"--name", "P", "--connect", "127.0.0.1:" + port});
    ASSERT_TRUE(p.waitShown(QStringLiteral("サーバーの受け入れが完了しました。"))) << p.seen.toStdString();

    s.send(QStringLiteral("/battle P OFFICIAL_SR kirinami_sr.ini 1"));
    ASSERT_TRUE(p.waitShown(QStringLiteral("choose: 1) Yes  2) No  (Enter: Yes)")))
        << p.seen.toStdString();
    EXPECT_TRUE(p.seen.contains(QStringLiteral("box: Sさんからバトルの申し込みを受けました。受けますか？")));
    // Enter alone takes the default answer, Yes.
    p.type(QStringLiteral("\n")); // Enter takes the default
    ASSERT_TRUE(p.waitShown(QStringLiteral("deck number (Enter: cancel)> "))) << p.seen.toStdString();
    EXPECT_TRUE(p.seen.contains(QStringLiteral("answer: Yes")));
    // The deck's number is read from the printed list, since its position depends on the
    // installation's deck files.
    const QRegularExpression deckLine(QStringLiteral("deck: (\\d+)\\) kirinami_sr\\.ini"));
    const QRegularExpressionMatch m = deckLine.match(p.seen);
    ASSERT_TRUE(m.hasMatch()) << p.seen.toStdString();
    // Text that is not a number is refused, and the prompt asks again.
    p.type(QStringLiteral("nine\n")); // not a number: asked again
    ASSERT_TRUE(p.waitShown(QStringLiteral("error: expected a number from 1 to ")));
    p.type(m.captured(1) + u'\n');
    ASSERT_TRUE(p.waitShown(QStringLiteral("first move (Enter: 0 グー)> "))) << p.seen.toStdString();
    EXPECT_TRUE(p.seen.contains(QStringLiteral("hand: 2) パー")));
    // P plays パー against the server's choice 1, チョキ, as the janken line shows.
    p.type(QStringLiteral("2\n"));
    ASSERT_TRUE(s.waitOut(QStringLiteral("S[チョキ]：[パー]P")));
    ASSERT_TRUE(p.waitShown(QStringLiteral("Sさんからのバトルを受け入れました。")));
    EXPECT_TRUE(p.seen.contains(QStringLiteral("check: 異常ありません")));
    p.type(QStringLiteral("/quit\n"));
    // /quit ends the terminal program with status 0.
    EXPECT_EQ(p.exitStatus(), 0);
}
