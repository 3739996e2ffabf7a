// The windowed programs as a user runs them: started on a display, ended by
// the session, they exit with status 0 and, in the sanitizer build, with a
// clean leak check (system libraries' own leaks are suppressed by the
// suppressions compiled into the programs, not by switching leak checks off).

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// True once `pid` catches `sig` (its handler is installed).
bool catches(qint64 pid, int sig) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// A private X server on a free display when Xvfb is installed (the leak
// the suppressions are for shows only there), else none.
class XServer {
public:
    XServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                             QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1024x768x24")});
        if (server_.waitForStarted(10000) && server_.waitForReadyRead(10000))
            display_ = QStringLiteral(":") + QString::fromLatin1(server_.readLine().trimmed());
    }
    ~XServer() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }
    const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

TEST(InteractiveExit, ProgramsEndedByTheSessionExitCleanly) {
    XServer x;
    for (const char* program : {"lumideck", "lumirule"}) {
        SCOPED_TRACE(program);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
        if (!x.display().isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), x.display());
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LUMI_BIN_DIR "/") + QString::fromLatin1(program), {});
        ASSERT_TRUE(p.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (!catches(p.processId(), SIGTERM) && t.elapsed() < 30000)
            QTest::qWait(50);
        // Let the window come up and the event loop run before the session ends it.
        QTest::qWait(1000);
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_FALSE(err.contains("LeakSanitizer: detected memory leaks")) << err.toStdString();
    }
}

} // namespace
