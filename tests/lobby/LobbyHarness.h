#pragma once
// Real HTTP on loopback for the lobby tests: a small client that can speak
// from any address of 127.0.0.0/8 (so many "callers" exist on one machine),
// the lumilobby program as a child process, and a redis-server of the
// test's own on a free port.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace lumi::test {

struct HttpReply {
    int status = 0; // 0: no answer
    QByteArray head;
    QByteArray body;
};

// Sends `request` bytes as they are and reads one answer (by its
// Content-Length), running the event loop meanwhile.
HttpReply Exchange(quint16 port, const QByteArray& request, const QString& from = QStringLiteral("127.0.0.1"),
                   int timeoutMs = 5000);
// A GET of `target` (sent as given, not encoded) that closes the connection.
HttpReply Get(quint16 port, const QByteArray& target, const QString& from = QStringLiteral("127.0.0.1"));

bool WaitFor(const std::function<bool()>& condition, int ms = 5000);
quint16 FreePort();

class LobbyProcess {
public:
    explicit LobbyProcess(const QStringList& args);
    ~LobbyProcess();
    quint16 port() const { return port_; }
    // Access-log lines and notes so far.
    QStringList log();
    // SIGTERM, then the exit code (-1 when it did not end by itself).
    int terminate();

private:
    QProcess p_;
    QByteArray tail_;
    QStringList lines_;
    quint16 port_ = 0;
};

class RedisServer {
public:
    // Starts redis-server on `port` (a free one when 0) and waits for it.
    explicit RedisServer(quint16 port = 0);
    ~RedisServer();
    quint16 port() const { return port_; }
    QString url() const { return QStringLiteral("redis://127.0.0.1:%1").arg(port_); }
    bool running() const { return p_.state() == QProcess::Running; }
    void stop();

private:
    QTemporaryDir dir_;
    QProcess p_;
    quint16 port_ = 0;
};

} // namespace lumi::test
