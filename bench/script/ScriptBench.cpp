// Times five script workloads in the engine and the same algorithms in Tcl
// 8.6 and Python 3, and prints the time ratios and the peak memory of every
// run. Each run is a process of its own (the engine in a child copy of this
// program), so the peak resident size of one run is not hidden by another.
//
// Usage: bench_script [--scale F] [--only NAME] [--tclsh PATH] [--python PATH]
//        bench_script --child NAME SCALE      (one engine run; used internally)
//
// Every side prints its result; a result that differs from the others is
// flagged, so a broken script cannot pass for a fast one. Times are taken
// inside each run around the workload, so start-up is not counted.

#include "script/core/KTD.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared so that posix_spawnp passes this process's environment on to every child.
extern char** environ;

namespace {

// Takes every box silently; the last one's text is the script's answer.
class QuietUser final : public lumi::UserPort {
public:
    // Each box is counted and its text kept, and OK is returned. runChild expects exactly one box,
    // the script's display of its result.
    lumi::BoxResult messageBox(const lumi::MessageBoxRequest& box) override {
        ++boxes;
        last = box.text;
        return lumi::BoxResult::OK;
    }
    int boxes = 0;
    QString last;
};

// `name` is the key for --only and --child. The three builders produce the same algorithm for the
// engine, Tcl and Python, and `count` is the size at scale 1.
struct Workload {
    const char* name;
    const char* what;
    // Each builder receives the scaled count of its workload.
    QString (*kotodama)(long);
    QString (*tcl)(long);
    QString (*python)(long);
    long count;
};

// Turns every \n into \r\n. runChild turns \r\n in the answer back into spaces.
QString crlf(QString s) {
    return s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Numbers in scripts are written in full-width digits, as people write them.
QString wide(long n) {
    // Shifts each ASCII digit by its distance from '0' onto the full-width digits; for example, 24
    // becomes "２４".
    QString s = QString::number(n);
    for (QChar& c : s)
        c = QChar(c.unicode() - u'0' + u'０');
    return s;
}

// ---- 1. the mixed loop: a total past 10^11, a one-line condition, a string
// join and a procedure call, on variables written in full-width letters.

QString mixedKtd(long n) {
    // All three versions print total, count, text and result joined by commas. For n = 3 that is
    // 18,0,ab3,6.
    return crlf(QStringLiteral(
                    "ＴＯＴＡＬは　０\n"
                    "ＣＯＵＮＴは　0\n"
                    "ＴＥＸＴは　「」\n"
                    "ＲＥＳＵＬＴは　０\n"
                    "Ｉに　１から　%1まで　繰り返す\n"
                    "ＴＯＴＡＬは　ＴＯＴＡＬ＋Ｉ＊３\n"
                    "もし　ＴＯＴＡＬ＞１０００００００００００　なら　ＣＯＵＮＴは　ＣＯＵＮＴ＋１"
                    "\n"
                    "ＴＥＸＴは　「ab」＆Ｉ\n"
                    "ＲＥＳＵＬＴは　ＤＯＵＢＬＥ（Ｉ）\n"
                    "繰り返し終わり\n"
                    "ＴＯＴＡＬ＆「,」＆ＣＯＵＮＴ＆「,」＆ＴＥＸＴ＆「,」＆ＲＥＳＵＬＴを　表示\n"
                    "終了\n"
                    "手順は　ＤＯＵＢＬＥ\n"
                    "ＤＯＵＢＬＥは　ＤＯＵＢＬＥ＊２\n"
                    "終わり\n"))
        .arg(wide(n + 1)); // the loop's upper bound is exclusive
}

// The script measures itself with clock microseconds around the loop and prints two lines, the
// result and then the elapsed microseconds, which spawnAndMeasure reads in that order.
QString mixedTcl(long n) {
    return QStringLiteral("proc double {x} { return [expr {$x * 2}] }\n"
                          "set t0 [clock microseconds]\n"
                          "set total 0; set count 0; set text {}; set result 0\n"
                          "for {set i 1} {$i <= %1} {incr i} {\n"
                          "    set total [expr {$total + $i * 3}]\n"
                          "    if {$total > 100000000000} { set count [expr {$count + 1}] }\n"
                          "    set text \"ab$i\"\n"
                          "    set result [double $i]\n"
                          "}\n"
                          "set t1 [clock microseconds]\n"
                          "puts \"$total,$count,$text,$result\"\n"
                          "puts [expr {$t1 - $t0}]\n")
        .arg(n);
}

// perf_counter_ns // 1000 gives microseconds, the same unit the Tcl script prints.
QString mixedPython(long n) {
    return QStringLiteral("import time\n"
                          "def double(x):\n"
                          "    return x * 2\n"
                          "def main():\n"
                          "    t0 = time.perf_counter_ns()\n"
                          "    total = 0; count = 0; text = ''; result = 0\n"
                          "    for i in range(1, %1 + 1):\n"
                          "        total = total + i * 3\n"
                          "        if total > 100000000000: count = count + 1\n"
                          "        text = 'ab' + str(i)\n"
                          "        result = double(i)\n"
                          "    t1 = time.perf_counter_ns()\n"
                          "    print(f'{total},{count},{text},{result}')\n"
                          "    print((t1 - t0) // 1000)\n"
                          "main()\n")
        .arg(n);
}

// ---- 2. strings: 100,000 pieces joined (row by row, 1,000 to a row), the
// whole replaced and split.

QString stringsKtd(long n) {
    // Builds n/1000 rows of 1,000 pieces each; the default 100,000 gives 100 rows. The inner bound
    // １０００ is exclusive, as in the mixed loop.
    return crlf(QStringLiteral("ＴＥＸＴは　「」\n"
                               "Ｉに　０から　%1まで　繰り返す\n"
                               "ＬＩＮＥは　「」\n"
                               "Ｊに　０から　１０００まで　繰り返す\n"
                               "ＬＩＮＥは　ＬＩＮＥ＆「w」＆Ｊ＆「,」\n"
                               "繰り返し終わり\n"
                               "ＴＥＸＴは　ＴＥＸＴ＆ＬＩＮＥ\n"
                               "繰り返し終わり\n"
                               "ＮＥＷは　置き換え（ＴＥＸＴ、「w」、「vv」）\n"
                               "ＰＡＲＴＳは　配列数（ＮＥＷ）\n"
                               "文字数（ＮＥＷ）＆「,」＆ＰＡＲＴＳを　表示\n"))
        .arg(wide(n / 1000));
}

QString stringsTcl(long n) {
    return QStringLiteral("set t0 [clock microseconds]\n"
                          "set text {}\n"
                          "for {set i 0} {$i < %1} {incr i} {\n"
                          "    set line {}\n"
                          "    for {set j 0} {$j < 1000} {incr j} { append line w$j, }\n"
                          "    append text $line\n"
                          "}\n"
                          "set new [string map {w vv} $text]\n"
                          "set parts [llength [split $new ,]]\n"
                          "set t1 [clock microseconds]\n"
                          "puts \"[string length $new],$parts\"\n"
                          "puts [expr {$t1 - $t0}]\n")
        .arg(n / 1000);
}

// Every piece ends in a comma, so split leaves one extra empty part: a single row gives 1,001
// parts.
QString stringsPython(long n) {
    return QStringLiteral("import time\n"
                          "def main():\n"
                          "    t0 = time.perf_counter_ns()\n"
                          "    text = ''\n"
                          "    for i in range(%1):\n"
                          "        line = ''\n"
                          "        for j in range(1000):\n"
                          "            line += 'w' + str(j) + ','\n"
                          "        text += line\n"
                          "    new = text.replace('w', 'vv')\n"
                          "    parts = len(new.split(','))\n"
                          "    t1 = time.perf_counter_ns()\n"
                          "    print(f'{len(new)},{parts}')\n"
                          "    print((t1 - t0) // 1000)\n"
                          "main()\n")
        .arg(n / 1000);
}

// ---- 3. recursion: fibonacci through a procedure with a parameter. The
// language's variables outside parameters are shared by every level, so
// the leaves add to one total instead of each level returning a sum.

QString fibKtd(long n) {
    // Every leaf with N < 2 adds N to the shared total, so the total equals the Fibonacci number
    // itself; for 24 that is 46368. This script has no timer of its own, because runChild times
    // the whole Run call.
    return crlf(QStringLiteral("ＡＣＣは　０\n"
                               "%1を　ＦＩＢ\n"
                               "ＡＣＣを　表示\n"
                               "終了\n"
                               "手順は　ＦＩＢ（［Ｎ］を）\n"
                               "もし　Ｎ＜２　なら　ＡＣＣは　ＡＣＣ＋Ｎ\n"
                               "もし　Ｎ＜２　なら　ぬける\n"
                               "Ｎ－１を　ＦＩＢ\n"
                               "Ｎ－２を　ＦＩＢ\n"
                               "終わり\n"))
        .arg(wide(n));
}

QString fibTcl(long n) {
    return QStringLiteral("set acc 0\n"
                          "proc fib {n} {\n"
                          "    global acc\n"
                          "    if {$n < 2} { set acc [expr {$acc + $n}]; return }\n"
                          "    fib [expr {$n - 1}]\n"
                          "    fib [expr {$n - 2}]\n"
                          "}\n"
                          "set t0 [clock microseconds]\n"
                          "fib %1\n"
                          "set t1 [clock microseconds]\n"
                          "puts $acc\n"
                          "puts [expr {$t1 - $t0}]\n")
        .arg(n);
}

QString fibPython(long n) {
    return QStringLiteral("import sys, time\n"
                          "sys.setrecursionlimit(10000)\n"
                          "acc = 0\n"
                          "def fib(n):\n"
                          "    global acc\n"
                          "    if n < 2:\n"
                          "        acc = acc + n\n"
                          "        return\n"
                          "    fib(n - 1)\n"
                          "    fib(n - 2)\n"
                          "t0 = time.perf_counter_ns()\n"
                          "fib(%1)\n"
                          "t1 = time.perf_counter_ns()\n"
                          "print(acc)\n"
                          "print((t1 - t0) // 1000)\n")
        .arg(n);
}

// ---- 4. arrays and dictionaries: writes and reads by index (1,000
// elements) and by key (100 keys).

QString arraysKtd(long n) {
    // J runs from 1 to 1,000, one above j in the Tcl and Python versions, over the same number of
    // slots.
    return crlf(QStringLiteral("ＡＲＲは　「」\n"
                               "ＤＩＣは　「」\n"
                               "ＳＵＭは　０\n"
                               "Ｉに　０から　%1まで　繰り返す\n"
                               "Ｊは　Ｉ％１０００＋１\n"
                               "ＡＲＲ（Ｊ）は　Ｉ\n"
                               "ＫＥＹは　「k」＆Ｉ％１００\n"
                               "Ｉを　ＤＩＣのＫＥＹに　辞書保存\n"
                               "ＳＵＭは　ＳＵＭ＋ＡＲＲ（Ｊ）＋辞書（ＤＩＣ、ＫＥＹ）\n"
                               "繰り返し終わり\n"
                               "ＳＵＭを　表示\n"))
        .arg(wide(n));
}

// Each read follows a write of the same i, so every pass adds 2i and the sum is n(n−1); the
// default 100,000 gives 9,999,900,000. Modulo is written as %%, and the replace that turns it into
// % runs after arg has filled %1.
QString arraysTcl(long n) {
    return QStringLiteral("set t0 [clock microseconds]\n"
                          "set arr [lrepeat 1000 {}]\n"
                          "set dic [dict create]\n"
                          "set sum 0\n"
                          "for {set i 0} {$i < %1} {incr i} {\n"
                          "    set j [expr {$i %% 1000}]\n"
                          "    lset arr $j $i\n"
                          "    set key k[expr {$i %% 100}]\n"
                          "    dict set dic $key $i\n"
                          "    set sum [expr {$sum + [lindex $arr $j] + [dict get $dic $key]}]\n"
                          "}\n"
                          "set t1 [clock microseconds]\n"
                          "puts $sum\n"
                          "puts [expr {$t1 - $t0}]\n")
        .arg(n)
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString arraysPython(long n) {
    return QStringLiteral("import time\n"
                          "def main():\n"
                          "    t0 = time.perf_counter_ns()\n"
                          "    arr = [''] * 1000\n"
                          "    dic = {}\n"
                          "    total = 0\n"
                          "    for i in range(%1):\n"
                          "        j = i %% 1000\n"
                          "        arr[j] = i\n"
                          "        key = 'k' + str(i %% 100)\n"
                          "        dic[key] = i\n"
                          "        total = total + arr[j] + dic[key]\n"
                          "    t1 = time.perf_counter_ns()\n"
                          "    print(total)\n"
                          "    print((t1 - t0) // 1000)\n"
                          "main()\n")
        .arg(n)
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// ---- 5. procedure calls with three parameters marked by particles.

QString callsKtd(long n) {
    // Each call adds i + (i+1)×2 = 3i + 2. Over 200,000 calls the total is 60,000,100,000.
    return crlf(QStringLiteral("ＴＯＴＡＬは　０\n"
                               "Ｉに　０から　%1まで　繰り返す\n"
                               "Ｉから　Ｉ＋１に　２を　ＭＩＸ\n"
                               "繰り返し終わり\n"
                               "ＴＯＴＡＬを　表示\n"
                               "終了\n"
                               "手順は　ＭＩＸ（［Ａ］から、［Ｂ］に、［Ｃ］を）\n"
                               "ＴＯＴＡＬは　ＴＯＴＡＬ＋Ａ＋Ｂ＊Ｃ\n"
                               "終わり\n"))
        .arg(wide(n));
}

QString callsTcl(long n) {
    return QStringLiteral(
               "set total 0\n"
               "proc mix {a b c} { global total; set total [expr {$total + $a + $b * $c}] }\n"
               "set t0 [clock microseconds]\n"
               "for {set i 0} {$i < %1} {incr i} { mix $i [expr {$i + 1}] 2 }\n"
               "set t1 [clock microseconds]\n"
               "puts $total\n"
               "puts [expr {$t1 - $t0}]\n")
        .arg(n);
}

QString callsPython(long n) {
    return QStringLiteral("import time\n"
                          "total = 0\n"
                          "def mix(a, b, c):\n"
                          "    global total\n"
                          "    total = total + a + b * c\n"
                          "t0 = time.perf_counter_ns()\n"
                          "for i in range(%1):\n"
                          "    mix(i, i + 1, 2)\n"
                          "t1 = time.perf_counter_ns()\n"
                          "print(total)\n"
                          "print((t1 - t0) // 1000)\n")
        .arg(n);
}

// The counts apply at scale 1 and are passed through scaled() before any builder sees them.
const Workload kWorkloads[] = {
    {"mixed", "1,000,000 passes: total, condition, join, call", mixedKtd, mixedTcl, mixedPython,
     1000000},
    {"strings", "100,000 pieces joined, replaced, split", stringsKtd, stringsTcl, stringsPython,
     100000},
    {"fib", "fibonacci 24 through a procedure", fibKtd, fibTcl, fibPython, 24},
    {"arrays", "100,000 writes and reads by index and key", arraysKtd, arraysTcl, arraysPython,
     100000},
    {"calls", "200,000 calls with three particle parameters", callsKtd, callsTcl, callsPython,
     200000},
};

// Returns null when no workload has that name.
const Workload* findWorkload(const QString& name) {
    for (const Workload& w : kWorkloads)
        if (name == QLatin1String(w.name))
            return &w;
    return nullptr;
}

// Counts below 100 are taken as the fibonacci argument and never scaled. Any other count is scaled
// but kept at 1,000 or more: strings at scale 0.001 gives 100, raised to 1,000, which is still one
// full row.
long scaled(const Workload& w, double scale) {
    if (w.count < 100) // fibonacci: the argument, not a count
        return w.count;
    return std::max(1000L, long(std::lround(double(w.count) * scale)));
}

// One engine run in this process: prints the result line and the
// microseconds the run took.
int runChild(const QString& name, double scale) {
    // An unknown name exits with status 2, which spawnAndMeasure reports as a failure.
    const Workload* w = findWorkload(name);
    if (!w)
        return 2;
    QuietUser user;
    lumi::KTD engine(user);
    const QString script = w->kotodama(scaled(*w, scale));
    QElapsedTimer timer;
    timer.start();
    engine.Run(script, 0, QString(), 0);
    const qint64 micros = timer.nsecsElapsed() / 1000;
    QString result = user.last;
    // Line breaks in the answer become spaces, so the result stays on the first output line.
    result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // More or fewer than one box marks the result, so it cannot match the Tcl and Python answers.
    if (user.boxes != 1)
        result += QStringLiteral(" (%1 boxes: the script failed)").arg(user.boxes);
    std::printf("%s\n%lld\n", result.toUtf8().constData(), static_cast<long long>(micros));
    return 0;
}

struct RunResult {
    bool ok = false;
    QString result;
    double seconds = 0;
    double peakMiB = 0;
    QString error;
};

// Starts a program, collects its standard output and its peak resident size.
RunResult spawnAndMeasure(const std::vector<std::string>& argv) {
    RunResult r;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        r.error = QStringLiteral("pipe failed");
        return r;
    }
    // In the child, stdout becomes the write end of the pipe and the read end is closed.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error number rather than setting errno, which is why that number
    // goes to strerror.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end; otherwise read would never see end of file after the child
    // exits.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        r.error = QStringLiteral("cannot start %1: %2")
                      .arg(QString::fromStdString(argv[0]), QString::fromUtf8(strerror(spawned)));
        return r;
    }
    QByteArray out;
    char buffer[4096];
    // Reading retries after EINTR and stops at end of file or on any other error.
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0)
            out.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 returns the exit status together with the child's resource usage, including ru_maxrss;
    // it is repeated while interrupted.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.peakMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes on this platform
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // The run counts as failed if it was killed by a signal, exited non-zero, or printed fewer
    // than two lines.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines.size() < 2) {
        r.error = QStringLiteral("%1 failed (status %2)")
                      .arg(QString::fromStdString(argv[0]))
                      .arg(status);
        return r;
    }
    r.result = QString::fromUtf8(lines[0].trimmed());
    // The second line holds microseconds, so 1,500,000 becomes 1.5 s.
    r.seconds = lines[1].trimmed().toDouble() / 1e6;
    r.ok = true;
    return r;
}

// Writes the script to a file in the temporary directory, then runs the interpreter with that file
// as its only argument.
RunResult runScript(const QString& program, const QString& file, const QByteArray& text) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        RunResult r;
        r.error = QStringLiteral("cannot write %1").arg(file);
        return r;
    }
    f.close();
    return spawnAndMeasure({program.toStdString(), file.toStdString()});
}

// Gives "-" if either run failed or the divisor is not positive; 1.2 s against 0.8 s gives "1.50".
QString ratio(const RunResult& a, const RunResult& b) {
    if (!a.ok || !b.ok || b.seconds <= 0)
        return QStringLiteral("-");
    return QString::number(a.seconds / b.seconds, 'f', 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode needs exactly four arguments; any other use of --child falls through to the
    // option parser and its usage message.
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return runChild(args[2], args[3].toDouble());

    double scale = 1.0;
    QString only;
    QString tclsh = QStringLiteral("tclsh8.6");
    QString python = QStringLiteral("python3");
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option given last, with no value after it, falls through to the usage message.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--scale") && hasValue)
            scale = args[++i].toDouble();
        else if (a == QLatin1String("--only") && hasValue)
            only = args[++i];
        else if (a == QLatin1String("--tclsh") && hasValue)
            tclsh = args[++i];
        else if (a == QLatin1String("--python") && hasValue)
            python = args[++i];
        else {
            std::fprintf(stderr, "usage: bench_script [--scale F] [--only NAME] [--tclsh PATH] "
                                 "[--python PATH]\n");
            return 2;
        }
    }
    // !(scale > 0) also rejects NaN, and a non-numeric --scale reads as 0.
    if (!(scale > 0) || (!only.isEmpty() && !findWorkload(only))) {
        std::fprintf(stderr, "bench_script: bad scale or unknown workload\n");
        return 2;
    }

    QTemporaryDir dir;
    // The engine runs in a child copy of this same binary, started through --child.
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::printf("%-8s %9s %9s %9s %8s %8s %9s %9s %9s  %s\n", "workload", "kotodama", "tcl",
                "python", "ktd/tcl", "ktd/py", "ktd MiB", "tcl MiB", "py MiB", "results");
    bool allAgree = true;
    for (const Workload& w : kWorkloads) {
        if (!only.isEmpty() && only != QLatin1String(w.name))
            continue;
        const long n = scaled(w, scale);
        // The child gets the scale rather than n and calls scaled() itself, so it reaches the same
        // count as the Tcl and Python scripts.
        const RunResult k =
            spawnAndMeasure({self, "--child", w.name, QString::number(scale).toStdString()});
        const RunResult t =
            runScript(tclsh, dir.filePath(QStringLiteral("%1.tcl").arg(w.name)), w.tcl(n).toUtf8());
        const RunResult p = runScript(python, dir.filePath(QStringLiteral("%1.py").arg(w.name)),
                                      w.python(n).toUtf8());
        QString agreement;
        if (!k.ok || !t.ok || !p.ok) {
            // Shows the first error found, checking the engine, then Tcl, then Python.
            agreement = (k.ok ? t.ok ? p.error : t.error : k.error);
            allAgree = false;
        } else if (k.result == t.result && t.result == p.result) {
            agreement = QStringLiteral("agree (%1)").arg(k.result.left(40));
        } else {
            agreement = QStringLiteral("DIFFER: ktd %1 / tcl %2 / py %3")
                            .arg(k.result.left(60), t.result.left(60), p.result.left(60));
            allAgree = false;
        }
        std::printf("%-8s %8.3fs %8.3fs %8.3fs %8s %8s %9.1f %9.1f %9.1f  %s\n", w.name, k.seconds,
                    t.seconds, p.seconds, qPrintable(ratio(k, t)), qPrintable(ratio(k, p)),
                    k.peakMiB, t.peakMiB, p.peakMiB, qPrintable(agreement));
        // Each row is flushed as soon as it is printed, before the next workload starts.
        std::fflush(stdout);
    }
    // The exit status is 1 if any run failed or any results disagreed.
    std::printf("(%s; times exclude start-up; target: every ktd/tcl ratio 1.00 or less)\n",
                allAgree ? "all results agree" : "SOME RUNS FAILED OR DISAGREE");
    return allAgree ? 0 : 1;
}
