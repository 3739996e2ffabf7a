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

// A child process whose stdout and stderr are read as lines. `wrapper`
// goes in front of the program (to run it in another network namespace).
class LineProcess {
public:
    LineProcess(const QString& program, const QStringList& args, const QStringList& wrapper = {});
    ~LineProcess();
    QStringList out();
    QStringList err();
    void send(const QString& line);
    bool waitOut(const QString& line, int ms = 15000);
    bool waitErr(const QString& line, int ms = 15000);
    // Closes stdin and waits; the exit code, -1 when it did not end.
    int finish();
    QProcess& process() { return p_; }

private:
    void take();
    QProcess p_;
    QByteArray outTail_, errTail_;
    QStringList out_, err_;
};

// A network namespace of the test's own with its loopback up, where fixed
// ports (the battle port 4865) are free whatever else runs on the machine.
class NetNamespace {
public:
    NetNamespace();
    ~NetNamespace();
    bool ok() const { return ok_; }
    // The prefix that runs a program inside.
    QStringList wrapper() const;

private:
    QProcess holder_;
    bool ok_ = false;
};

class LobbyProcess {
public:
    explicit LobbyProcess(const QStringList& args, const QStringList& wrapper = {});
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
    explicit RedisServer(quint16 port = 0, const QStringList& wrapper = {});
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
