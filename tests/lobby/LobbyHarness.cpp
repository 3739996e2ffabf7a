/*
 * Runs the real processes and sockets that the lobby tests need. WaitFor polls a condition while
 * pumping Qt events, and the other helpers wait through it. Exchange sends one raw HTTP request
 * from a chosen local address and reads until the Content-Length body is in; Get wraps it for a
 * GET. LobbyProcess starts lumilobby on port 0 and reads its port from the stderr lines that log()
 * gathers; RedisServer starts a throwaway redis-server and waits until it answers PING.
 */
#include "lobby/LobbyHarness.h"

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

// The condition is checked before the deadline, so one already true succeeds even with ms 0;
// between checks, pending events run for up to 10 ms.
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
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

HttpReply Exchange(quint16 port, const QByteArray& request, const QString& from, int timeoutMs) {
    HttpReply reply;
    QTcpSocket socket;
    // Binding first makes the server see the request coming from that address.
    socket.bind(QHostAddress(from), 0);
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    qsizetype bodyAt = -1, length = -1;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    // The head ends at the first blank line; mid(15) skips the 15 characters of content-length:,
    // and the reply is complete once that many body bytes are in, never if the header is missing.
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
    const bool done = WaitFor(
        [&] { return complete() || socket.state() == QAbstractSocket::UnconnectedState; },
        timeoutMs);
    got += socket.readAll();
    if (done && complete()) {
        // Characters 9 to 11 of HTTP/1.1 404 Not Found give 404; status and body stay unset unless
        // the whole body arrived.
        reply.status = reply.head.mid(9, 3).toInt();
        reply.body = got.mid(bodyAt, length);
    }
    return reply;
}

HttpReply Get(quint16 port, const QByteArray& target, const QString& from) {
    return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: lobby\r\nConnection: close\r\n\r\n",
                    from);
}

LobbyProcess::LobbyProcess(const QStringList& args) {
    p_.setProcessChannelMode(QProcess::SeparateChannels);
    p_.start(QStringLiteral(LUMI_BIN_DIR "/lumilobby"), QStringList{"--port", "0"} + args);
    EXPECT_TRUE(p_.waitForStarted(10000));
    WaitFor(
        [&] {
            for (const QString& l : log())
                if (l.startsWith(QStringLiteral("lumilobby: listening on ")))
                    port_ = quint16(l.mid(24).section(u' ', 0, 0).section(u':', -1).toUInt());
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

// A partial last line stays buffered for the next call; every complete line read so far is
// returned.
QStringList LobbyProcess::log() {
    tail_ += p_.readAllStandardError();
    qsizetype at;
    while ((at = tail_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(tail_.left(at));
        tail_.remove(0, at + 1);
    }
    return lines_;
}

// Returns -1 if the lobby has not exited 10 s after SIGTERM or did not exit normally, else its
// exit code.
int LobbyProcess::terminate() {
    ::kill(pid_t(p_.processId()), SIGTERM);
    if (!p_.waitForFinished(10000))
        return -1;
    log();
    return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
}

// A port of 0 takes one from FreePort; snapshots and the append-only file are off and the folder
// is temporary, so no data outlives the test.
RedisServer::RedisServer(quint16 port) : port_(port ? port : FreePort()) {
    p_.setWorkingDirectory(dir_.path());
    p_.start(QStringLiteral("redis-server"),
             {"--port", QString::number(port_), "--bind", "127.0.0.1", "--save", "",
              "--appendonly", "no", "--dir", dir_.path(), "--daemonize", "no"});
    EXPECT_TRUE(p_.waitForStarted(10000)) << "redis-server is needed (tools/setup.sh installs it)";
    const bool up = WaitFor(
        [&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (!s.waitForConnected(200))
                return false;
            s.write("PING\r\n");
            return s.waitForReadyRead(500) && s.readAll().startsWith("+PONG");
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

} // namespace lumi::test
