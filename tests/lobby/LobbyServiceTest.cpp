// lumilobby over real HTTP on loopback: the program itself for its command
// line, answers, log and signals; the service in this process where a test
// needs a shorter idle time; a redis-server of the test's own for the
// shared store.
#include "common/Cp932.h"
#include "support/LobbyHarness.h"
#include "lobby/LobbyService.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::lobby;
using namespace lumi::test;

namespace {

// Same helper as in the parse test: code page 932 bytes from UTF-8 text.
QByteArray sjis(const char* utf8) {
    return cp932::encode(QString::fromUtf8(utf8));
}

// The first line of every list reply. Registrations follow it, each after a CR.
const QByteArray Title = sjis("OK: ルミナリアOnline ロビー");

// A service in this process with a memory store.
struct InProcess {
    // Declared before service, because the service is built from a reference to it. Members are
    // constructed in declaration order.
    MemoryStore store;
    QStringList log;
    LobbyService service;
    // Port 0 lets the system pick a free port. port() then reports the one chosen.
    explicit InProcess(LobbyConfig config = {})
        : service(store, config, [this](const QByteArray& l) { log << QString::fromUtf8(l); }) {
        QString error;
        EXPECT_TRUE(service.listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    }
    quint16 port() const { return service.port(); }
};

} // namespace

// The program is started with no arguments, so the defaults apply. Each call to body() is a fresh
// connection from the given loopback address, so the registrations below come from separate
// callers.
TEST(LumiLobby, RegistersListsRefreshesAndAnswersTheAddress) {
    LobbyProcess lobby({});
    const quint16 port = lobby.port();
    auto body = [port](const QByteArray& target, const char* from = "127.0.0.1") {
        return Get(port, target, QString::fromLatin1(from)).body;
    };
    EXPECT_EQ(body("/lmnlobby.php?mode=client"), Title);
    EXPECT_EQ(body("/lmnlobby.php?mode=server&name=" + sjis("あきら") + "&comment=a&b", "127.0.0.2"),
              "OK");
    // The name arrives percent-encoded and is listed below as the decoded code page 932 name.
    EXPECT_EQ(body("/lmnlobby.php?mode=server&name=%83%5E%83%8D%83E&comment=", "127.0.0.3"), "OK");
    // The refresh keeps the first place and takes the new comment.
    EXPECT_EQ(body("/lmnlobby.php?mode=server&name=" + sjis("あきら") + "&comment=" + sjis("誰でも"),
                   "127.0.0.2"),
              "OK");
    // Rows are address, name and comment joined by "<>", each after a CR, in the order first
    // registered. The second row's comment is empty, so it ends in "<>".
    EXPECT_EQ(body("/lmnlobby.php?mode=client"),
              Title + "\r127.0.0.2<>" + sjis("あきら") + "<>" + sjis("誰でも") + "\r127.0.0.3<>" +
                  sjis("タロウ") + "<>");
    EXPECT_EQ(body("/lmnlobby.php?mode=longregist&name=L&comment=x&ddns=home.example", "127.0.0.4"),
              "OK");
    // A long-term row is listed under its DDNS host instead of the caller's address.
    EXPECT_TRUE(body("/lmnlobby.php?mode=client").endsWith("\rhome.example<>L<>x"));
    // Unregistering by DDNS host works from an address other than the one that registered it.
    EXPECT_EQ(body("/lmnlobby.php?mode=longunregist&ddns=home.example", "127.0.0.9"), "OK");
    EXPECT_FALSE(body("/lmnlobby.php?mode=client").contains("home.example"));
    // /ipaddr.php answers with the caller's own address, here the bound source 127.0.0.7.
    EXPECT_EQ(body("/ipaddr.php", "127.0.0.7"), "127.0.0.7");

    const HttpReply bad = Get(port, "/lmnlobby.php?mode=server&name=&comment=x");
    EXPECT_EQ(bad.body, "Error: " + sjis("名前が指定されていません。"));
    // Errors are text with a Shift_JIS charset, like the other answers.
    EXPECT_TRUE(bad.head.contains("Content-Type: text/plain; charset=Shift_JIS\r\n"));
    EXPECT_EQ(Get(port, "/index.html").status, 404);
    EXPECT_EQ(Exchange(port, "POST /lmnlobby.php?mode=client HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                  .status,
              405);

    const QStringList log = lobby.log();
    // Twelve GETs were sent above: ten through body() and two through Get(). The POST is not
    // counted by this filter.
    EXPECT_EQ(log.filter(QStringLiteral("\"GET ")).size(), 12);
    EXPECT_TRUE(log.filter(QStringLiteral("127.0.0.7 - - [")).value(0).endsWith(
        QStringLiteral("] \"GET /ipaddr.php HTTP/1.1\" 200 9")));
    // Bytes outside printable ASCII cannot reach the log as they are.
    EXPECT_TRUE(log.filter(QStringLiteral("name=\\x82\\xa0\\x82\\xab\\x82\\xe7&comment=a&b")).size() == 1);
    EXPECT_EQ(lobby.terminate(), 0);
    // After SIGTERM the last line is the stop note, and the exit code checked above is 0.
    EXPECT_EQ(lobby.log().last(), QStringLiteral("lumilobby: stopped"));
}

TEST(LumiLobby, RegistrationsExpireAfterTheirTimeToLive) {
    // A one-second time to live. --title replaces the text after "OK: " in the first line of the
    // list.
    LobbyProcess lobby({"--ttl", "1", "--title", "テスト"});
    EXPECT_EQ(Get(lobby.port(), "/lmnlobby.php?mode=server&name=a&comment=").body, "OK");
    EXPECT_EQ(Get(lobby.port(), "/lmnlobby.php?mode=client").body,
              sjis("OK: テスト") + "\r127.0.0.1<>a<>");
    EXPECT_TRUE(WaitFor(
        [&] {
            // At 20 requests a second per address, requests must be at least 50 ms apart. 60 ms
            // between polls stays under the limit, so the poll itself is never refused.
            QThread::msleep(60); // polled slower than the request limit
            return Get(lobby.port(), "/lmnlobby.php?mode=client").body == sjis("OK: テスト");
        },
        3000));
}

TEST(LumiLobby, CommandLineMistakesExitWithUsage) {
    // Each set of arguments is invalid in its own way: a port above 65535, a zero ttl, a Redis URL
    // with another scheme, an unresolvable bind address, and an unknown option. Every one must
    // exit with code 2 and print the usage.
    for (const QStringList& args : {QStringList{"--port", "70000"}, {"--ttl", "0"},
                                    {"--redis", "http://x"}, {"--bind", "nowhere"}, {"--what"}}) {
        QProcess p;
        p.start(QStringLiteral(LUMI_BIN_DIR "/lumilobby"), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains("usage: lumilobby"));
    }
}

TEST(LobbyLimits, RefuseWhatPassesThemAndKeepServingOthers) {
    LobbyConfig config;
    // The idle time is cut to 400 ms so the stalled connections below close quickly. Only the
    // in-process service takes this setting here.
    config.idleMs = 400;
    InProcess lobby(config);
    const quint16 port = lobby.port();

    // A head over 8 KiB.
    const HttpReply big = Exchange(port, "GET /ipaddr.php?" + QByteArray(8200, 'x') + " HTTP/1.1\r\n\r\n");
    // 8200 query bytes alone pass the 8192-byte head limit, so the answer is 431 with an error
    // body.
    EXPECT_EQ(big.status, 431);
    EXPECT_EQ(big.body, "Error: " + sjis("リクエストが長すぎます。"));

    // Eight registrations per address.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Get(port, "/lmnlobby.php?mode=server&name=n" + QByteArray::number(i), "127.0.3.1").body,
                  "OK");
    EXPECT_EQ(Get(port, "/lmnlobby.php?mode=server&name=n8", "127.0.3.1").body,
              "Error: " + sjis("このアドレスからの登録が多すぎます。"));
    EXPECT_EQ(Get(port, "/lmnlobby.php?mode=server&name=n8", "127.0.3.2").body, "OK");

    // Twenty requests a second per address, on one keep-alive connection.
    QByteArray burst;
    // Twenty-one requests are pipelined in one write on one connection, one more than the 20 a
    // second allowed per address.
    for (int i = 0; i < 21; ++i)
        burst += "GET /ipaddr.php HTTP/1.1\r\n\r\n";
    QByteArray got;
    QTcpSocket s;
    s.bind(QHostAddress("127.0.3.3"), 0);
    s.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write(burst);
    WaitFor([&] {
        got += s.readAll();
        return got.count("HTTP/1.1 ") == 21;
    });
    EXPECT_EQ(got.count("HTTP/1.1 200 OK"), 20);
    EXPECT_EQ(got.count("HTTP/1.1 429 Too Many Requests"), 1);
    // The refused request is the last one, so the stream ends with the 429 body.
    EXPECT_TRUE(got.endsWith("Error: " +
                             sjis("アクセスが多すぎます。しばらく待ってから再度お試しください。")));

    // Connections that stall (a head never finished, an answer never read,
    // nothing at all) are closed after the idle time; meanwhile others are served.
    QTcpSocket partial, silent;
    partial.connectToHost(QHostAddress::LocalHost, port);
    silent.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitFor([&] {
        return partial.state() == QAbstractSocket::ConnectedState &&
               silent.state() == QAbstractSocket::ConnectedState;
    }));
    // partial sends a head that never ends. silent sends nothing at all.
    partial.write("GET /lmnlobby.php?mode=cl");
    QElapsedTimer answered;
    answered.start();
    EXPECT_EQ(Get(port, "/ipaddr.php", "127.0.3.4").body, "127.0.3.4");
    // 300 ms is below the 400 ms idle time. Another caller is answered while both stalled
    // connections are still open.
    EXPECT_LT(answered.elapsed(), 300);
    EXPECT_TRUE(WaitFor([&] {
        return partial.state() == QAbstractSocket::UnconnectedState &&
               silent.state() == QAbstractSocket::UnconnectedState;
    }, 3000));
    // The server side must drop its count too, not only the client sockets closing.
    EXPECT_TRUE(WaitFor([&] { return lobby.service.connectionCount() == 0; }));
}

namespace {

// A keep-alive client from its own loopback address that sends its
// requests one after another and keeps the answers.
class Client : public QObject {
public:
    QList<HttpReply> replies;
    bool failed = false;

    // Binding before connecting makes the server see `from` as the caller's address. Each reply
    // starts the next request, so at most one request is in flight.
    Client(quint16 port, const QString& from, QList<QByteArray> targets)
        : targets_(std::move(targets)) {
        socket_.bind(QHostAddress(from), 0);
        connect(&socket_, &QTcpSocket::connected, this, [this] { next(); });
        connect(&socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        // An error after every reply has arrived, such as the server closing, is not counted as a
        // failure.
        connect(&socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (!done())
                failed = true;
        });
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
    bool done() const { return replies.size() == targets_.size(); }

private:
    void next() {
        if (!done())
            socket_.write("GET " + targets_[replies.size()] + " HTTP/1.1\r\nHost: l\r\n\r\n");
    }
    void read() {
        buffer_ += socket_.readAll();
        for (;;) {
            // A reply is taken only when its whole head and Content-Length body are in the buffer.
            // Otherwise the loop waits for more data.
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype lengthAt = buffer_.indexOf("Content-Length: ");
            const qsizetype length =
                buffer_.mid(lengthAt + 16, buffer_.indexOf('\r', lengthAt) - lengthAt - 16).toLongLong();
            if (buffer_.size() < end + 4 + length)
                return;
            // The status is the three characters after "HTTP/1.1 ", at offsets 9 to 11.
            replies.append({buffer_.mid(9, 3).toInt(), buffer_.left(end), buffer_.mid(end + 4, length)});
            // The consumed reply is removed, so the next search starts at the following reply.
            buffer_.remove(0, end + 4 + length);
            next();
        }
    }
    QTcpSocket socket_;
    QList<QByteArray> targets_;
    QByteArray buffer_;
};

// Runs clients until all are done or the time is up.
bool RunAll(std::vector<std::unique_ptr<Client>>& clients, int ms) {
    // True once every client has finished or failed. The callers check failed afterwards.
    return WaitFor(
        [&] {
            for (const auto& c : clients)
                if (!c->done() && !c->failed)
                    return false;
            return true;
        },
        ms);
}

} // namespace

TEST(LumiLobby, KeepsAnsweringAThousandRegistrationsToTwoHundredClients) {
    LobbyProcess lobby({});
    const quint16 port = lobby.port();
    // 125 addresses with 8 waiting servers each, registered at once.
    std::vector<std::unique_ptr<Client>> registering;
    // 125 addresses with 8 rows each make 1000 rows, exactly the per-address limit. The names run
    // from host0 to host999.
    for (int a = 0; a < 125; ++a) {
        QList<QByteArray> targets;
        for (int n = 0; n < 8; ++n)
            targets << "/lmnlobby.php?mode=server&name=host" + QByteArray::number(a * 8 + n) +
                           "&comment=" + sjis("よろしく");
        registering.push_back(std::make_unique<Client>(
            port, QStringLiteral("127.0.4.%1").arg(a + 1), targets));
    }
    ASSERT_TRUE(RunAll(registering, 60000));
    for (const auto& c : registering) {
        ASSERT_FALSE(c->failed);
        for (const HttpReply& r : c->replies)
            ASSERT_EQ(r.body, "OK");
    }
    // 200 clients list three times each, all connected together.
    std::vector<std::unique_ptr<Client>> listing;
    for (int i = 0; i < 200; ++i)
        listing.push_back(std::make_unique<Client>(
            port, QStringLiteral("127.0.5.%1").arg(i + 1),
            QList<QByteArray>(3, "/lmnlobby.php?mode=client")));
    ASSERT_TRUE(RunAll(listing, 60000));
    for (const auto& c : listing) {
        ASSERT_FALSE(c->failed);
        for (const HttpReply& r : c->replies) {
            ASSERT_EQ(r.status, 200);
            // Each of the 1000 rows starts with one CR, and the title line has none.
            ASSERT_EQ(r.body.count('\r'), 1000);
            ASSERT_TRUE(r.body.endsWith("\r127.0.4.125<>host999<>" + sjis("よろしく")));
        }
    }
    EXPECT_EQ(lobby.terminate(), 0);
}

TEST(LumiLobby, TwoInstancesShareOneRedisAndSurviveItsAbsence) {
    RedisServer redis;
    // Both instances use the same Redis URL, so a row registered through one is listed by the
    // other.
    LobbyProcess a({"--redis", redis.url()});
    LobbyProcess b({"--redis", redis.url(), "--ttl", "1"});
    auto body = [](quint16 port, const QByteArray& target, const char* from = "127.0.0.1") {
        return Get(port, target, QString::fromLatin1(from)).body;
    };
    EXPECT_EQ(body(a.port(), "/lmnlobby.php?mode=server&name=A&comment=a&b", "127.0.6.1"), "OK");
    EXPECT_EQ(body(b.port(), "/lmnlobby.php?mode=server&name=B&comment=", "127.0.6.2"), "OK");
    // Without ddns, the long-term row is listed under the caller's address.
    EXPECT_EQ(body(b.port(), "/lmnlobby.php?mode=longregist&name=L&comment=l", "127.0.6.3"), "OK");
    const QByteArray both = Title + "\r127.0.6.1<>A<>a&b\r127.0.6.2<>B<>\r127.0.6.3<>L<>l";
    EXPECT_EQ(body(a.port(), "/lmnlobby.php?mode=client"), both);
    EXPECT_EQ(body(b.port(), "/lmnlobby.php?mode=client"), both);
    // B's registration lives one second (its instance's ttl), A's 180.
    EXPECT_TRUE(WaitFor(
        [&] {
            QThread::msleep(60); // polled slower than the request limit
            return body(a.port(), "/lmnlobby.php?mode=client") ==
                   Title + "\r127.0.6.1<>A<>a&b\r127.0.6.3<>L<>l";
        },
        4000));
    // The per-address limit counts across instances.
    for (int i = 0; i < 8; ++i)
        body(i % 2 ? a.port() : b.port(),
             "/lmnlobby.php?mode=server&name=m" + QByteArray::number(i), "127.0.6.4");
    EXPECT_EQ(body(a.port(), "/lmnlobby.php?mode=server&name=m8", "127.0.6.4"),
              "Error: " + sjis("このアドレスからの登録が多すぎます。"));

    const quint16 redisPort = redis.port();
    // The port is kept so a new server can take it. The URL both instances were started with then
    // points to it again.
    redis.stop();
    const HttpReply down = Get(a.port(), "/lmnlobby.php?mode=client");
    EXPECT_EQ(down.status, 503);
    EXPECT_TRUE(down.body.startsWith("Error: "));
    // Store operations answer 503 while Redis is gone, but /ipaddr.php needs no store and still
    // answers.
    EXPECT_EQ(Get(b.port(), "/lmnlobby.php?mode=server&name=x", "127.0.6.5").status, 503);
    EXPECT_EQ(body(a.port(), "/ipaddr.php", "127.0.6.6"), "127.0.6.6");

    RedisServer again(redisPort);
    EXPECT_TRUE(WaitFor(
        [&] {
            QThread::msleep(60);
            // Polling repeats until instance a talks to the new server again and accepts a
            // registration.
            return body(a.port(), "/lmnlobby.php?mode=server&name=A&comment=", "127.0.6.1") == "OK";
        },
        5000));
    // Each instance finds the returned Redis on its own next attempt.
    EXPECT_TRUE(WaitFor(
        [&] {
            QThread::msleep(60);
            // b's list must then show only the row that a just registered.
            return body(b.port(), "/lmnlobby.php?mode=client") == Title + "\r127.0.6.1<>A<>";
        },
        5000));
    EXPECT_EQ(a.terminate(), 0);
    EXPECT_EQ(b.terminate(), 0);
}
