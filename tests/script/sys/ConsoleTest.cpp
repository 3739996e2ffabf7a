// The kotodama program as the outside world drives it: a real process,
// scripts in real files, UTF-8 on stdin and stdout.

#include "common/Cp932.h"
#include "common/TextFile.h"
#include "script/sys/PackagedScript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

using namespace lumi;

// Outputs are compared as UTF-8 so that a failure reads as text.
static std::string U(const QString& s) {
    return s.toStdString();
}

namespace {

// What one run left behind. If the process never starts, status stays -1 and both streams stay
// empty, so a failed start shows up as a status mismatch.
struct Outcome {
    QString out;
    QString err;
    int status = -1;
    // Set on a timeout kill as well as on any abnormal exit, so checking it catches hangs as well
    // as crashes from signals.
    bool crashed = false;
};

// Gives each test its own temporary folder holding the scripts, a config folder and a tmp folder.
// It runs the program with an environment that points into that folder, so stored settings and
// extracted files land there.
class Console {
public:
    Console() {
        env_ = QProcessEnvironment::systemEnvironment();
        // Persistent stores written by scripts end up under config/ here; the registry test checks
        // for its file at that path.
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        // Attached files are extracted to tmp/, which is created on the next line; the packing
        // test reads data.bin back from it.
        env_.insert(QStringLiteral("TMPDIR"), temp());
        QDir().mkpath(temp());
        // LeakSanitizer reports at exit would otherwise change the exit code that every test
        // checks.
        env_.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString dir() const { return dir_.path(); }
    QString temp() const { return dir_.filePath(QStringLiteral("tmp")); }

    // Scripts are stored CP932-encoded. A failed write is recorded as a test failure, but the path
    // is still returned so the test goes on.
    QString write(const QString& name, const QString& script) const {
        const QString p = path(name);
        EXPECT_TRUE(writeWholeFile(p, cp932::encode(script)).ok);
        return p;
    }

    // Starts the program in the private folder with the prepared environment, hands it all of the
    // input at once, then waits up to 30 seconds for it to end.
    Outcome run(const QStringList& args, const QByteArray& input = {},
                const QString& program = QStringLiteral(KOTODAMA_PROGRAM)) const {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setWorkingDirectory(dir_.path());
        p.start(program, args);
        Outcome o;
        // A program that cannot start yields the default Outcome, with status -1.
        if (!p.waitForStarted(10000))
            return o;
        p.write(input);
        // Closing stdin right after the input lets reads see end of input. That is how the 'end of
        // input' case gets an empty answer and how an unanswered name prompt returns instead of
        // waiting.
        p.closeWriteChannel();
        // A run that outlives the wait is killed and counted as crashed. The second wait collects
        // the killed process so its output can still be read.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            o.crashed = true;
        }
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        // exitCode only means something after a normal exit; crashed covers the other case.
        o.crashed = o.crashed || p.exitStatus() != QProcess::NormalExit;
        o.status = p.exitCode();
        return o;
    }

    // A copy of the engine program under another name.
    QString copyProgram(const QString& name) const {
        const QString p = path(name);
        QFile::remove(p);
        EXPECT_TRUE(QFile::copy(QStringLiteral(KOTODAMA_PROGRAM), p));
        return p;
    }

private:
    // Removed with everything in it when the Console goes, so nothing a test writes outlives it.
    QTemporaryDir dir_;
    QProcessEnvironment env_;
};

} // namespace

TEST(Console, BoxesGoToStdoutAndAreAnsweredByTheirDefaultButton) {
    struct Case {
        const char* what;
        QString script;
        QByteArray input;
        QString out;
    };
    const Case cases[] = {
        {"a message", QStringLiteral("「こんにちは」を　表示"), {}, QStringLiteral("こんにちは\n")},
        {"CR LF inside a box becomes a line feed",
         QStringLiteral("「一」＆改行＆「二」を　表示"),
         {},
         QStringLiteral("一\n二\n")},
        {"the box's message, not its title",
         QStringLiteral("タイトルは　「題」\r\n「本文」を　表示"),
         {},
         QStringLiteral("本文\n")},
        {"a question is answered by its first button (Yes = 6)",
         QStringLiteral("Ａは　質問（「よい？」，はいといいえ）\r\nＡを　表示"),
         {},
         QStringLiteral("よい？\n6\n")},
        {"input reads one line without its line end",
         QStringLiteral("Ａは　入力（「名前は？」）\r\n「［」＆Ａ＆「］」を　表示"),
         "太郎\r\n次の行\n", QStringLiteral("［太郎］\n")},
        {"end of input is an empty answer",
         QStringLiteral("Ａは　入力（「名前は？」）\r\n「［」＆Ａ＆「］」を　表示"),
         {},
         QStringLiteral("［］\n")},
        {"an error box shows its whole text, OK lets the script go on",
         QStringLiteral("「前」を　表示\r\n’comment\r\nふがふが\r\n「後」を　表示"),
         {},
         QStringLiteral("前\n知らない命令です。\n命令が正しいか確認してください。\nふがふが\n"
                        "［3行目　エラー番号1］\n後\n")},
        {"the screen questions answer the console's 640 x 480 screen",
         QStringLiteral("画面の幅を　表示\r\n画面の高さを　表示\r\nマウスの横を　表示"),
         {},
         QStringLiteral("640\n480\n0\n")},
        {"終了 ends the run",
         QStringLiteral("「a」を　表示\r\n終了\r\n「b」を　表示"),
         {},
         QStringLiteral("a\n")},
    };
    // One Console serves every case. Each case rewrites case.ktd, but all cases share the same
    // config and temp folders.
    Console console;
    for (const Case& c : cases) {
        const QString file = console.write(QStringLiteral("case.ktd"), c.script);
        const Outcome o = console.run({QStringLiteral("--console"), file}, c.input);
        // Each failure is tagged with its case's description, so the report names the failing
        // case.
        EXPECT_FALSE(o.crashed) << c.what;
        EXPECT_EQ(U(o.out), U(c.out)) << c.what;
        EXPECT_EQ(o.status, 0) << c.what;
    }
}

TEST(Console, TheCommandLineNamesTheScript) {
    Console console;
    // The file name holds a space. The single-argument "/Run " form passes only if everything
    // after the prefix is taken as one name.
    const QString file =
        console.write(QStringLiteral("my script.ktd"), QStringLiteral("「走った」を　表示"));
    struct Case {
        QStringList args;
        QByteArray input;
    };
    // The rest of the line is the file name, spaces included; "/run " in
    // any letter case; with nothing given the name is asked for.
    const Case cases[] = {
        {{"--console", file}, {}},
        {{"--console", "/run", file}, {}},
        {{"--console", "/RUN", file}, {}},
        {{"--console", "/Run " + file}, {}},
        {{"--console"}, file.toUtf8() + "\n"},
        {{file}, {}},
    };
    // Every form must print the script's one line and exit 0. In the prompt case, stdin answers
    // the name request with the path and a line feed.
    for (const Case& c : cases) {
        const Outcome o = console.run(c.args, c.input);
        EXPECT_EQ(U(o.out), U(QStringLiteral("走った\n"))) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.status, 0);
    }
    // No answer: nothing runs, nothing fails.
    const Outcome none = console.run({"--console"});
    EXPECT_EQ(U(none.out), "");
    EXPECT_EQ(none.status, 0);
}

// Usage errors exit with status 2 and leave stdout empty. The reason goes to stderr, with the
// usage on a line of its own after it, hence the line feed in the check.
TEST(Console, ACommandLineItCannotFollowGetsItsReasonAndTheUsage) {
    Console console;
    const QString file = console.write(QStringLiteral("a.ktd"), QStringLiteral("「a」を　表示"));
    // --help is not an error: the usage goes to stdout, the status is 0 and stderr stays empty.
    const Outcome help = console.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: kotodama "))) << U(help.out);
    EXPECT_EQ(U(help.err), "");
    struct Case {
        QStringList args;
        QByteArray input;
        const char* reason;
    };
    const QString none = console.path(QStringLiteral("none.ktd"));
    // Four cases share one reason: a missing file given directly, given after /run, or typed at
    // the prompt, and a folder given as the file. The reason text stops before the name, so only
    // that prefix is matched.
    const Case cases[] = {
        {{"--console", none}, {}, "kotodama: cannot read the script file "},
        {{"--console", "/run", none}, {}, "kotodama: cannot read the script file "},
        {{"--console"}, none.toUtf8() + "\n", "kotodama: cannot read the script file "},
        {{"--console", file, "extra"},
         {},
         "kotodama: one script file is expected; too many arguments: extra"},
        {{"--console", console.dir()}, {}, "kotodama: cannot read the script file "},
    };
    for (const Case& c : cases) {
        const Outcome o = console.run(c.args, c.input);
        EXPECT_EQ(o.status, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(U(o.out), "") << c.args.join(' ').toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.reason))) << U(o.err);
        EXPECT_TRUE(o.err.contains(QStringLiteral("\nusage: kotodama "))) << U(o.err);
    }
}

// Both the main script and the one it starts with 実行 use lone LF line ends. The output order one,
// sub 1, sub 2, two shows the sub-script runs to its end before main goes on.
TEST(Console, ScriptsWithLineFeedsAloneRunLineByLine) {
    Console console;
    const QString sub = console.path(QStringLiteral("sub.ktd"));
    ASSERT_TRUE(
        writeWholeFile(sub, cp932::encode(QStringLiteral("「sub 1」を　表示\n「sub 2」を　表示\n")))
            .ok);
    const QString main = console.path(QStringLiteral("main.ktd"));
    // %1 puts the sub-script's absolute path into the 実行 line, so the lookup does not depend on
    // the working folder.
    ASSERT_TRUE(writeWholeFile(main, cp932::encode(QStringLiteral("「one」を　表示\n"
                                                                  "「%1」を　実行\n"
                                                                  "「two」を　表示\n")
                                                       .arg(sub)))
                    .ok);
    const Outcome o = console.run({"--console", main});
    EXPECT_EQ(U(o.out), "one\nsub 1\nsub 2\ntwo\n");
    EXPECT_EQ(o.status, 0);
}

TEST(Console, ACopyUnderAnotherNamePrefersTheScriptBesideItToItsTrailer) {
    Console console;
    const QString script = console.write(QStringLiteral("src.ktd"),
                                         QStringLiteral("「同梱」を　表示\r\n"
                                                        "使うファイルは　「data.bin」\r\n"));
    const QString attach = console.path(QStringLiteral("data.bin"));
    // The explicit length keeps the embedded zero byte. Built from the literal alone, the
    // QByteArray would stop at the first zero and hold nothing.
    ASSERT_TRUE(writeWholeFile(attach, QByteArray("\x00\x01/END/\xff", 8)).ok);
    const QString game = console.path(QStringLiteral("Game"));
    // --pack takes the script, then the files to attach, then -o and the output program. A failure
    // stops the test here and shows stderr, since every later check depends on the packed program.
    const Outcome packed = console.run({"--pack", script, attach, "-o", game});
    ASSERT_EQ(packed.status, 0) << packed.err.toStdString();

    // Only the trailer: its script runs, the attached file is extracted
    // into the temporary folder while it runs.
    Outcome o = console.run({"--console"}, {}, game);
    EXPECT_EQ(U(o.out), U(QStringLiteral("同梱\n")));
    EXPECT_EQ(o.status, 0);
    // The extracted copy sits in the TMPDIR that Console set, and must match byte for byte.
    EXPECT_EQ(readWholeFile(QDir(console.temp()).filePath("data.bin")),
              QByteArray("\x00\x01/END/\xff", 8));

    // A script named after the program (lower case) beside it wins; the
    // command line reaches it without one pair of enclosing quotes.
    console.write(QStringLiteral("game.ktd"),
                  QStringLiteral("「隣のファイル」を　表示\r\nコマンドラインを　表示"));
    // Only the one enclosing pair of quotes goes. The double space in the printed x  y shows the
    // inner text is kept as one piece, not split into words.
    o = console.run({"--console", "\"x  y\""}, {}, game);
    EXPECT_EQ(U(o.out), "隣のファイル\nx  y\n");

    // "/run " still runs the named file, whatever the program's name.
    const QString other =
        console.write(QStringLiteral("other.ktd"), QStringLiteral("「別」を　表示"));
    // The path follows /RUN inside the same argument, just as a single command-line string would
    // carry it.
    o = console.run({"--console", "/RUN " + other}, {}, game);
    EXPECT_EQ(U(o.out), U(QStringLiteral("別\n")));
}

// Both runs share one Console, so the second process reads the config folder the first one wrote.
TEST(Console, PersistentStoresAndDllCallsReachThePlatformLayer) {
    Console console;
    const QString write = console.write(
        QStringLiteral("w.ktd"),
        QStringLiteral(
            "「値です」を　レジストリの「HKEY_CURRENT_USER\\Software\\Test\\名前」に　設定\r\n"
            "「100」を　スコアの最高に　設定\r\n"
            "「x」を　レジストリの「HKEY_NOPE\\a\\b」に　設定\r\n"
            "cのabsを　絶対として　宣言\r\n"
            "-5を　絶対\r\n"
            "絶対を　表示\r\n"
            "no_libのfを　無いとして　宣言\r\n"
            "1を　無い"));
    Outcome o = console.run({"--console", write});
    EXPECT_EQ(U(o.out), "キーが正しくありません。\nHKEY_NOPE\n［3行目　エラー番号32］\n"
                        "5\n"
                        "DLLファイル　no_libが見つかりません。\n［16行目　エラー番号601］\n");
    // A second process finds what the first one stored.
    const QString read = console.write(
        QStringLiteral("r.ktd"),
        QStringLiteral("設定（レジストリの「HKEY_CURRENT_USER\\Software\\Test\\名前」）を　表示\r\n"
                       "設定（スコアの最高）を　表示\r\n"
                       "「」を　スコアの最高に　設定\r\n"
                       "「［」＆設定（スコアの最高）＆「］」を　表示"));
    // After the score entry is set to the empty string, it reads back as nothing between the
    // brackets.
    o = console.run({"--console", read});
    EXPECT_EQ(U(o.out), "値です\n100\n［］\n");
    // The stored entries live in a text file under the redirected XDG_CONFIG_HOME.
    EXPECT_TRUE(QFile::exists(console.path("config/Kotodama/registry.txt")));
}

TEST(Console, TheSecuritySettingBesideTheProgramHoldsBackUntrustedRuns) {
    Console console;
    // The settings file lies beside the program, so a copy keeps the
    // build's own folder untouched.
    const QString program = console.copyProgram(QStringLiteral("kotodama"));
    // 日本語処理 starts a fresh run that was not given the day's number.
    const QString script = console.write(QStringLiteral("s.ktd"),
                                         QStringLiteral("「「true」を　起動」を　日本語処理"));
    // --security writes its settings file beside the copied program; only the file's existence is
    // checked.
    ASSERT_EQ(console.run({"--security", "off"}, {}, program).status, 0);
    EXPECT_TRUE(QFile::exists(console.path("sysdatze.zrf")));
    EXPECT_EQ(U(console.run({"--console", script}, {}, program).out),
              "セキュリティが有効です。現在の設定では、以下の命令を実行できません。\n"
              "「true」を　起動\n［1行目　エラー番号99］\n");
    ASSERT_EQ(console.run({"--security", "ON"}, {}, program).status, 0);
    // With the setting at ON, the nested 起動 starts true, which prints nothing, and no error box
    // appears.
    EXPECT_EQ(U(console.run({"--console", script}, {}, program).out), "");
    // An unknown value, or no value at all, is a usage error with status 2.
    EXPECT_EQ(console.run({"--security", "maybe"}, {}, program).status, 2);
    EXPECT_EQ(console.run({"--security"}, {}, program).status, 2);
}

// Missing parts of the command are usage errors with status 2. A script that cannot be read gives
// status 1 and leaves no output file behind.
TEST(Console, PackingNeedsAScriptAndAnOutput) {
    Console console;
    const QString script = console.write(QStringLiteral("s.ktd"), QStringLiteral("「x」を　表示"));
    EXPECT_EQ(console.run({"--pack"}).status, 2);
    EXPECT_EQ(console.run({"--pack", script}).status, 2);
    EXPECT_EQ(console.run({"--pack", script, "-o"}).status, 2);
    EXPECT_EQ(console.run({"--pack", console.path("missing.ktd"), "-o", console.path("o")}).status,
              1);
    EXPECT_FALSE(QFile::exists(console.path("o")));
}

TEST(Console, InterruptStopsARunningScript) {
    Console console;
    const QString file =
        console.write(QStringLiteral("loop.ktd"),
                      QStringLiteral("「始め」を　表示\r\n永遠に　繰り返す\r\n休憩\r\n"
                                     "繰り返し終わり\r\n「後」を　表示"));
    // A bare QProcess is used because the test must signal the program mid-run; only leak
    // detection is changed in its environment.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KOTODAMA_PROGRAM), {QStringLiteral("--console"), file});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Waiting for the first output means the signal arrives after the script has begun, not while
    // the program is still starting up.
    ASSERT_TRUE(p.waitForReadyRead(10000));
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    // The program handles SIGINT itself and exits normally. Being killed by the signal would show
    // as CrashExit instead.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130); // 128 + SIGINT, as a shell expects
    // The loop ends and so does the run: nothing after it runs.
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "始め\n");
}

TEST(Console, APersonAtATerminalChoosesTheButton) {
    // stdin is a terminal: a pseudo-terminal whose other side the test types
    // into. Boxes with one button still just show their text.
    int master = -1, slave = -1;
    // Bytes written to master are read by whoever has slave as stdin.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // QProcess takes a file path for stdin, so the child opens the slave side by its name.
    const QString slaveName = QString::fromLocal8Bit(ptsname(master));
    Console console;
    const QString file = console.write(
        QStringLiteral("ask.ktd"),
        QStringLiteral("「ok only」を　表示\r\n"
                       "Ａは　質問（「続けますか」，はいといいえ）\r\nＡを　表示\r\n"
                       "Ｂは　質問（「もう一度」，はいといいえとキャンセル＋512）\r\nＢを　表示\r\n"
                       "Ｃは　質問（「最後」，はいといいえ）\r\nＣを　表示\r\n"));
    // Wrong words are asked again; Enter takes the default (the third
    // button here); the letters and the words both answer.
    const QByteArray typed = "n\nmaybe\n\nはい\n";
    // Every answer is typed before the program starts, and the terminal buffers them. The first
    // question gets n and prints 7. For the second, maybe is refused and asked again, then Enter
    // picks the default and 2 prints. The third gets はい and prints 6.
    ASSERT_EQ(::write(master, typed.constData(), size_t(typed.size())), typed.size());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.setStandardInputFile(slaveName);
    p.start(QStringLiteral(KOTODAMA_PROGRAM), {QStringLiteral("--console"), file});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(30000));
    ::close(slave);
    ::close(master);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput().toStdString(),
              "ok only\n続けますか\n7\nもう一度\n2\n最後\n6\n");
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Prompts go to stderr. The two-button prompt shows for the first and third questions. The
    // three-button one shows twice because maybe made the second question ask again.
    EXPECT_EQ(err.count(QStringLiteral("[Y]はい / [N]いいえ (Enter: はい) > ")), 2) << U(err);
    EXPECT_EQ(
        err.count(QStringLiteral("[Y]はい / [N]いいえ / [C]キャンセル (Enter: キャンセル) > ")), 2)
        << U(err);
}
