/*
 * Helpers for tests that drive real processes and real loopback HTTP. WaitFor polls a condition
 * while pumping the Qt event loop, and every other helper waits through it. Exchange opens a
 * socket from a chosen source address and reads until it has the head and a body of Content-Length
 * bytes. LobbyProcess, LineProcess, RedisServer and NetNamespace each own one QProcess, split its
 * output into lines or watch it for a ready text, and kill the child in the destructor if it still
 * runs. A NetNamespace's wrapper() is passed to the others so their program starts inside that
 * namespace.
 */
#include "support/LobbyHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

namespace lumi::test {

// The condition is tested before the deadline, so a condition that is already true returns at
// once. Each pass handles events for up to 10 ms, then sleeps 0.5 ms.
bool WaitFor(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return true;
}

quint16 FreePort() {
    // Port 0 lets the system choose. The probe closes on return, so the port is only likely to
    // stay free.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

HttpReply Exchange(quint16 port, const QByteArray& request, const QString& from, int timeoutMs) {
    HttpReply reply;
    QTcpSocket socket;
    // Binding to `from` with port 0 makes the server see that loopback address as the caller.
    socket.bind(QHostAddress(from), 0);
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    qsizetype bodyAt = -1, length = -1;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    // Parses the head once, when "\r\n\r\n" first appears. The 15 characters of "content-length:"
    // are skipped, and trimmed() also removes the '\r' left by splitting on '\n'. Without a
    // Content-Length, length stays -1 and the reply is never complete.
    auto complete = [&] {
        if (bodyAt < 0) {
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            bodyAt = end + 4;
            reply.head = got.left(end);
            for (const QByteArray& l : reply.head.split('\n'))
                if (l.toLower().startsWith("content-length:"))
                    length = l.mid(15).trimmed().toLongLong();
        }
        return length >= 0 && got.size() - bodyAt >= length;
    };
    // The wait also ends when the peer closes; such a reply still counts only if complete() holds.
    const bool done = WaitFor(
        [&] { return complete() || socket.state() == QAbstractSocket::UnconnectedState; },
        timeoutMs);
    got += socket.readAll();
    if (done && complete()) {
        // "HTTP/1.1 200 OK": characters 9 to 11 are the status code.
        reply.status = reply.head.mid(9, 3).toInt();
        // Bytes beyond Content-Length are dropped.
        reply.body = got.mid(bodyAt, length);
    }
    return reply;
}

HttpReply Get(quint16 port, const QByteArray& target, const QString& from) {
    return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: lobby\r\nConnection: close\r\n\r\n",
                    from);
}

LobbyProcess::LobbyProcess(const QStringList& args, const QStringList& wrapper) {
    p_.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 makes the lobby choose its own port, which is then read back from its log.
    const QStringList all = wrapper + QStringList{QStringLiteral(LUMI_BIN_DIR "/lumilobby"), "--port", "0"} + args;
    p_.start(all.first(), all.mid(1));
    EXPECT_TRUE(p_.waitForStarted(10000));
    WaitFor(
        [&] {
            for (const QString& l : log())
                if (l.startsWith(QStringLiteral("lumilobby: listening on ")))
                    port_ = quint16(l.mid(24).section(u' ', 0, 0).section(u':', -1).toUInt());
            // Also stops waiting if the lobby exits before it announces a port.
            return port_ != 0 || p_.state() == QProcess::NotRunning;
        },
        10000);
    EXPECT_NE(port_, 0) << lines_.join(u'\n').toStdString();
}

LobbyProcess::~LobbyProcess() {
    if (p_.state() != QProcess::NotRunning) {
        p_.kill();
        p_.waitForFinished(5000);
    }
}

QStringList LobbyProcess::log() {
    // A partial line stays in tail_ until its newline arrives; lines_ keeps every line seen so
    // far.
    tail_ += p_.readAllStandardError();
    qsizetype at;
    while ((at = tail_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(tail_.left(at));
        tail_.remove(0, at + 1);
    }
    return lines_;
}

int LobbyProcess::terminate() {
    ::kill(pid_t(p_.processId()), SIGTERM);
    if (!p_.waitForFinished(10000))
        return -1;
    // Collects the lines written during shutdown.
    log();
    return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
}

RedisServer::RedisServer(quint16 port, const QStringList& wrapper)
    : port_(port ? port : FreePort()) {
    p_.setWorkingDirectory(dir_.path());
    // --save "" and --appendonly no turn off persistence, and the temporary directory receives any
    // files. With --daemonize no the server stays a child that can be killed.
    const QStringList all = wrapper + QStringList{"redis-server", "--port", QString::number(port_),
                                                  "--bind", "127.0.0.1", "--save", "", "--appendonly",
                                                  "no", "--dir", dir_.path(), "--daemonize", "no"};
    p_.start(all.first(), all.mid(1));
    EXPECT_TRUE(p_.waitForStarted(10000)) << "redis-server is needed (tools/setup.sh installs it)";
    QByteArray said;
    const bool up = WaitFor(
        [&] {
            said += p_.readAllStandardOutput();
            return said.contains("Ready to accept connections");
        },
        10000);
    EXPECT_TRUE(up) << "redis-server did not answer on port " << port_;
}

RedisServer::~RedisServer() {
    stop();
}

void RedisServer::stop() {
    if (p_.state() != QProcess::NotRunning) {
        p_.kill();
        p_.waitForFinished(5000);
    }
}

LineProcess::LineProcess(const QString& program, const QStringList& args, const QStringList& wrapper) {
    const QStringList all = wrapper + QStringList{program} + args;
    // Connected before start so that no early output is missed. The getters also call take(), for
    // when no event loop is running.
    QObject::connect(&p_, &QProcess::readyReadStandardOutput, [this] { take(); });
    QObject::connect(&p_, &QProcess::readyReadStandardError, [this] { take(); });
    p_.start(all.first(), all.mid(1));
    EXPECT_TRUE(p_.waitForStarted(10000));
}

LineProcess::~LineProcess() {
    if (p_.state() != QProcess::NotRunning) {
        p_.kill();
        p_.waitForFinished(5000);
    }
}

void LineProcess::take() {
    // Splits the bytes into complete UTF-8 lines, keeping an unfinished line in `tail`.
    auto lines = [](QByteArray& tail, const QByteArray& bytes, QStringList& into) {
        tail += bytes;
        qsizetype at;
        while ((at = tail.indexOf('\n')) >= 0) {
            into << QString::fromUtf8(tail.left(at));
            tail.remove(0, at + 1);
        }
    };
    lines(outTail_, p_.readAllStandardOutput(), out_);
    lines(errTail_, p_.readAllStandardError(), err_);
}

QStringList LineProcess::out() {
    take();
    return out_;
}

QStringList LineProcess::err() {
    take();
    return err_;
}

void LineProcess::send(const QString& line) {
    p_.write(line.toUtf8() + '\n');
}

bool LineProcess::waitOut(const QString& line, int ms) {
    // Matches a whole line exactly, not a substring.
    return WaitFor([&] { return out().contains(line); }, ms);
}

bool LineProcess::waitErr(const QString& line, int ms) {
    return WaitFor([&] { return err().contains(line); }, ms);
}

int LineProcess::finish() {
    // Closing stdin tells the child its input has ended.
    p_.closeWriteChannel();
    if (!WaitFor([&] { return p_.state() == QProcess::NotRunning; }, 15000))
        return -1;
    // Reads output that arrived between the last event and the exit.
    take();
    return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
}

NetNamespace::NetNamespace() {
    // The shell brings up loopback in the new namespace and prints "ready". It then becomes sleep,
    // which keeps the namespace alive for up to an hour.
    holder_.start(QStringLiteral("unshare"),
                  {"--net", "--", "sh", "-c", "ip link set lo up && echo ready && exec sleep 3600"});
    QByteArray said;
    ok_ = holder_.waitForStarted(5000) && WaitFor(
                                              [&] {
                                                  said += holder_.readAllStandardOutput();
                                                  return said.contains("ready") ||
                                                         holder_.state() == QProcess::NotRunning;
                                              },
                                              5000) &&
          said.contains("ready");
}

NetNamespace::~NetNamespace() {
    if (holder_.state() != QProcess::NotRunning) {
        holder_.kill();
        holder_.waitForFinished(5000);
    }
}

QStringList NetNamespace::wrapper() const {
    // Enters the network namespace of the holder process through its /proc entry.
    return {QStringLiteral("nsenter"), QStringLiteral("--net=/proc/%1/ns/net").arg(holder_.processId()),
            QStringLiteral("--")};
}

} // namespace lumi::test
