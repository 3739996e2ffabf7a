// Framing, mirroring and the socket layer of both roles on real loopback TCP.
#include "client/net/Wire.h"

#include "CoreHarness.h"

#include "client/net/Protocol.h"
#include "client/net/Sstp.h"
#include "common/Cp932.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumi;

namespace {

// Drops chat lines and keeps debug lines so that tests can check what was logged.
struct NullLog : LogPort {
    QStringList debug;
    void ChatPut(const QString&) override {}
    void DebugPut(const QString& line) override { debug << line; }
};

QByteArray sjis(const QString& s) {
    return cp932::encode(s);
}

} // namespace

// Requests end at each 0x01 byte. NUL bytes inside a request pass through, two 0x01 bytes in a row
// give an empty request, and an unfinished tail stays pending.
TEST(RequestFramer, CutsStreamsIntoRequests) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QList<QByteArray> requests;
        QByteArray left;
    };
    const QList<Case> cases = {
        {"two in one read",
         {QByteArray("connected\x01"
                     "endbattle\x01")},
         {"connected", "endbattle"},
         {}},
        {"split over reads",
         {"ch", QByteArray("at\0hel", 6), QByteArray("lo\x01")},
         {QByteArray("chat\0hello", 10)},
         {}},
        {"double SOH gives an empty request",
         {QByteArray("a\x01\x01"
                     "b\x01")},
         {"a", "", "b"},
         {}},
        {"unfinished tail stays",
         {QByteArray("a\x01"
                     "bc")},
         {"a"},
         "bc"},
    };
    for (const Case& c : cases) {
        wire::RequestFramer f;
        QList<QByteArray> got;
        // Requests are drained after every read, the way a socket handler would take them.
        for (const QByteArray& r : c.reads) {
            ASSERT_TRUE(f.append(r)) << c.name;
            while (auto req = f.next())
                got << *req;
        }
        EXPECT_EQ(got, c.requests) << c.name;
        // Once all requests are drained, only the unfinished tail remains pending.
        EXPECT_EQ(f.pendingBytes(), c.left.size()) << c.name;
    }
}

TEST(RequestFramer, RefusesToHoldMoreThanTheCap) {
    wire::RequestFramer f;
    // One byte short of the cap is accepted. Two more bytes would pass it, so append refuses them.
    EXPECT_TRUE(f.append(QByteArray(wire::MaxPendingBytes - 1, 'x')));
    EXPECT_FALSE(f.append(QByteArray(2, 'x')));
    // A terminator that arrives in time is still fine.
    EXPECT_TRUE(f.append(QByteArray(1, '\x01')));
    EXPECT_TRUE(f.next().has_value());
    EXPECT_TRUE(f.empty());
}

TEST(RequestFramer, CountsOnlyTheUnfinishedRequest) {
    // Far more than the cap of complete requests in one read, then a tail.
    wire::RequestFramer f;
    QByteArray burst;
    // 300 requests of 8001 bytes each are accepted in a single append, because complete requests
    // do not count against the cap.
    for (int i = 0; i < 300; ++i)
        burst += QByteArray(8000, 'x') + '\x01';
    burst += QByteArray(100, 'y');
    ASSERT_TRUE(f.append(burst));
    int complete = 0;
    while (f.next())
        ++complete;
    EXPECT_EQ(complete, 300);
    EXPECT_EQ(f.unfinishedBytes(), 100);
    // The tail alone may grow to the cap, not past it.
    EXPECT_TRUE(f.append(QByteArray(wire::MaxPendingBytes - 100, 'y')));
    EXPECT_FALSE(f.append(QByteArray(1, 'y')));
    // Complete requests still waiting in the buffer do not count either.
    wire::RequestFramer g;
    // g still holds an undrained complete request of MaxPendingBytes − 10 bytes. A further
    // MaxPendingBytes unfinished bytes are accepted, so the buffer holds nearly twice the cap.
    ASSERT_TRUE(g.append(QByteArray(wire::MaxPendingBytes - 10, 'a') + '\x01'));
    EXPECT_TRUE(g.append(QByteArray(wire::MaxPendingBytes, 'b')));
    EXPECT_EQ(g.next()->size(), wire::MaxPendingBytes - 10);
    EXPECT_FALSE(g.next().has_value());
    EXPECT_EQ(g.unfinishedBytes(), wire::MaxPendingBytes);
}

TEST(WireFields, SocketErrorsAreDescribedInTheWordsUsersKnow) {
    // socketErrorCode turns each Qt socket error into a number, and every number must have a
    // description without Latin letters, meaning the Japanese wording.
    for (const auto e :
         {QAbstractSocket::ConnectionRefusedError, QAbstractSocket::RemoteHostClosedError,
          QAbstractSocket::HostNotFoundError, QAbstractSocket::SocketAccessError,
          QAbstractSocket::SocketResourceError, QAbstractSocket::SocketTimeoutError,
          QAbstractSocket::NetworkError, QAbstractSocket::AddressInUseError,
          QAbstractSocket::SocketAddressNotAvailableError,
          QAbstractSocket::UnsupportedSocketOperationError, QAbstractSocket::UnknownSocketError}) {
        const int code = socketErrorCode(e);
        const QString text = socketErrorDescription(code);
        EXPECT_FALSE(text.isEmpty()) << code;
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << code;
    }
    // Winsock numbers map to the usual Japanese descriptions: 10048 for address in use, 10057 for
    // not connected.
    EXPECT_EQ(socketErrorDescription(10048), QStringLiteral("アドレスは既に使用中です。"));
    EXPECT_EQ(socketErrorDescription(10057), QStringLiteral("ソケットは接続されていません。"));
}

TEST(WireFields, SplitsBytesBeforeDecoding) {
    // "ソ" is 0x83 0x5C: its trail byte is a backslash, never a separator,
    // and splitting the bytes first keeps every field whole.
    const QByteArray bytes =
        QByteArray("chat") + '\0' + sjis(QStringLiteral("ソース表")) + '\0' + QByteArray("x");
    EXPECT_EQ(wire::splitRequest(bytes), (QStringList{"chat", QStringLiteral("ソース表"), "x"}));
    // Empty fields are kept, the trailing ones too: "set\0\0" splits into three fields.
    EXPECT_EQ(wire::splitRequest(QByteArray("set\0\0", 5)), (QStringList{"set", "", ""}));
    // encodeForWrite encodes as CP932 and appends the 0x01 terminator.
    EXPECT_EQ(wire::encodeForWrite(QStringLiteral("chat\0表").replace(u'0', QChar(0))),
              QByteArray("chat\0", 5) + sjis(QStringLiteral("表")) + '\x01');
}

TEST(WireFields, RemakeSetRequestMirrorsAreasAndSides) {
    const QChar nul(0);
    auto r = [&](QStringList f) { return f.join(nul); };
    struct Case {
        QString in, out;
    };
    // For area numbers below 10, every case shown fits adding 5 modulo 10: 3→8, 7→2, 0→5, 9→4. For
    // area 10 the third field swaps 5 and 0, whatever the key.
    const QList<Case> cases = {
        {r({"set", "3", "C1", "4", "2", "1", "000"}), r({"set", "8", "C1", "4", "2", "1", "000"})},
        {r({"set", "7", "", "0", "0", "0", ""}), r({"set", "2", "", "0", "0", "0", ""})},
        {r({"set", "0", "A", "M", "1", "5", "0", "", "", ""}),
         r({"set", "5", "A", "M", "1", "5", "0", "", "", ""})},
        {r({"set", "9", "x"}), r({"set", "4", "x"})},
        {r({"set", "10", "5", "DeckDefaultData.DeckName", "d"}),
         r({"set", "10", "0", "DeckDefaultData.DeckName", "d"})},
        {r({"set", "10", "0", "k", "v"}), r({"set", "10", "5", "k", "v"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wire::RemakeSetRequest(c.in), c.out) << c.in.toStdString();
    // Requests with too few fields give no result instead of a rewritten request.
    EXPECT_FALSE(wire::RemakeSetRequest(QStringLiteral("set")).has_value());
    EXPECT_FALSE(wire::RemakeSetRequest(r({"set", "10"})).has_value());
}

TEST(WireFields, PortsAcceptTheWholeTcpRange) {
    // The valid range is 1 to 65535. Zero, values above the range, negative numbers, text and
    // empty input give no port.
    const QList<std::pair<QString, std::optional<quint16>>> cases = {
        {"1", 1},  {"4865", 4865}, {"32767", 32767}, {"32768", 32768}, {"65535", 65535},
        {"0", {}}, {"65536", {}},  {"-1", {}},       {"abc", {}},      {"", {}},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(wire::parsePort(text), port) << text.toStdString();
}

namespace {

// A server fixture: the wire's server role with a recording dispatcher.
struct ServerFixture {
    NullLog log;
    // Each report records the error number, its description and the place it came from.
    QList<std::tuple<int, QString, QString>> reports;
    QList<std::pair<int, QStringList>> received;
    // The callback collects reports the server raises when a dispatched request fails.
    WireServer server{log, [this](int n, const QString& d, const QString& place) {
                          reports << std::tuple{n, d, place};
                      }};
    ServerFixture() {
        // The dispatcher records each request before it reads any field. For "needs2" it reads
        // field 2, which is missing, so that request is recorded and also raises a report.
        server.setDispatcher([this](int slot, const QStringList& f) {
            received << std::pair{slot, f};
            if (f[0] == QLatin1String("needs2"))
                (void)fieldAt(f, 2);
        });
        EXPECT_TRUE(server.listen(0));
    }
    // Waits both for the TCP connection and for slotAccepted, so the slot has been assigned before
    // the test goes on. The count check covers a signal that fired before wait was called.
    std::unique_ptr<QTcpSocket> connectRaw() {
        auto s = std::make_unique<QTcpSocket>();
        QSignalSpy accepted(&server, &WireServer::slotAccepted);
        s->connectToHost(QHostAddress::LocalHost, server.port());
        EXPECT_TRUE(s->waitForConnected(3000));
        EXPECT_TRUE(accepted.count() > 0 || accepted.wait(3000));
        return s;
    }
};

} // namespace

TEST(WireServer, HandlesRequestsInOrderAndSurvivesShortRequests) {
    ServerFixture fx;
    auto peer = fx.connectRaw();
    // The short request comes first. Both must be dispatched, in order, and the fault must not
    // stop the second.
    peer->write(QByteArray("needs2\0only", 11) + '\x01' + QByteArray("chat\0ok\x01", 8));
    peer->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.received.size() == 2; }, 3000));
    EXPECT_EQ(fx.received[1].second, (QStringList{"chat", "ok"}));
    ASSERT_EQ(fx.reports.size(), 1);
    // The reported place ends in the slot number of the connection, here slot 0.
    EXPECT_EQ(std::get<2>(fx.reports[0]), QStringLiteral("frmMain.wskServer_DataArrival:0"));
    EXPECT_TRUE(
        fx.log.debug.contains(QStringLiteral("Receive 0> chat") + QChar(0) + QStringLiteral("ok")));
}

TEST(WireServer, ReusesTheLowestFreeSlot) {
    ServerFixture fx;
    auto a = fx.connectRaw();
    auto b = fx.connectRaw();
    auto c = fx.connectRaw();
    // Three connections fill slots 0 to 2, and topSlot reports the highest slot in use.
    EXPECT_EQ(fx.server.topSlot(), 2);
    fx.server.closeSlot(1);
    QSignalSpy accepted(&fx.server, &WireServer::slotAccepted);
    auto d = std::make_unique<QTcpSocket>();
    d->connectToHost(QHostAddress::LocalHost, fx.server.port());
    // After slot 1 is closed, the next connection gets slot 1 and the one after it gets slot 3.
    ASSERT_TRUE(accepted.wait(3000));
    EXPECT_EQ(accepted.takeFirst().at(0).toInt(), 1);
    auto e = std::make_unique<QTcpSocket>();
    e->connectToHost(QHostAddress::LocalHost, fx.server.port());
    ASSERT_TRUE(accepted.wait(3000));
    EXPECT_EQ(accepted.takeFirst().at(0).toInt(), 3);
    EXPECT_EQ(fx.server.topSlot(), 3);
}

TEST(WireServer, DropsAConnectionThatNeverTerminatesAndServesTheOthers) {
    ServerFixture fx;
    auto flood = fx.connectRaw();
    auto good = fx.connectRaw();
    QSignalSpy closed(&fx.server, &WireServer::peerClosed);
    // Up to 20 chunks of 64 KiB, 1280 KiB in all, with no terminator. The loop stops as soon as
    // the server has closed the socket.
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 20 && flood->state() == QAbstractSocket::ConnectedState; ++i) {
        flood->write(chunk);
        flood->waitForBytesWritten(1000);
        QTest::qWait(1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() > 0; }, 5000));
    // Only the flooding connection in slot 0 is closed. The other in slot 1 goes on being served.
    EXPECT_EQ(closed.first().at(0).toInt(), 0);
    EXPECT_FALSE(fx.server.isSlotOpen(0));
    good->write(QByteArray("chat\0still\x01", 11));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fx.received.isEmpty(); }, 3000));
    EXPECT_EQ(fx.received.last(), (std::pair{1, QStringList{"chat", "still"}}));
}

TEST(WireServer, SendsToAllExceptAndOne) {
    ServerFixture fx;
    auto a = fx.connectRaw();
    auto b = fx.connectRaw();
    // ServerSend goes to every connection, ExceptionSend to all but the given slot, and
    // PinpointSend to that slot only.
    fx.server.ServerSend(QStringLiteral("all"));
    fx.server.ExceptionSend(QStringLiteral("notA"), 0);
    fx.server.PinpointSend(QStringLiteral("onlyA"), 0);
    // a should get "all\x01" and "onlyA\x01", 4 + 6 = 10 bytes; b should get "all\x01" and
    // "notA\x01", 4 + 5 = 9 bytes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a->bytesAvailable() >= 10 && b->bytesAvailable() >= 9; }, 3000));
    // The short wait lets any stray extra bytes arrive, so the exact comparisons would catch them.
    QTest::qWait(20);
    EXPECT_EQ(a->readAll(), QByteArray("all\x01onlyA\x01"));
    EXPECT_EQ(b->readAll(), QByteArray("all\x01notA\x01"));
    EXPECT_TRUE(fx.log.debug.contains("Send ALL>all"));
    EXPECT_TRUE(fx.log.debug.contains("Send !0>notA"));
    EXPECT_TRUE(fx.log.debug.contains("Send 0>onlyA"));
}

TEST(WireClient, ReceivesBatchesAndReportsRefusal) {
    NullLog log;
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QList<QStringList> got;
    WireClient client(log, [](int, const QString&, const QString&) {});
    client.setDispatcher([&](const QStringList& f) { got << f; });
    QSignalSpy connected(&client, &WireClient::connected);
    client.connectTo(QStringLiteral("127.0.0.1"), listener.serverPort());
    ASSERT_TRUE(connected.wait(3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 3000));
    QTcpSocket* peer = listener.nextPendingConnection();
    // The member request is split over two writes, yet it must reach the dispatcher as one request
    // with three fields.
    peer->write("connected\x01");
    peer->write(QByteArray("member\0S\0", 9));
    peer->write("A\x01");
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 2; }, 3000));
    EXPECT_EQ(got[1], (QStringList{"member", "S", "A"}));
    EXPECT_TRUE(log.debug.contains("Receive C> connected"));

    // Nobody listening: the refusal carries the code the error box shows.
    const quint16 freePort = listener.serverPort();
    listener.close();
    QSignalSpy error(&client, &WireClient::socketError);
    client.connectTo(QStringLiteral("127.0.0.1"), freePort);
    ASSERT_TRUE(error.wait(3000));
    // A refused connection reports Winsock code 10061, the code the error box shows.
    EXPECT_EQ(error.first().at(0).toInt(), 10061);
}

TEST(WireClient, GivesUpOnAPeerThatNeverAnswers) {
    NullLog log;
    test::UnansweringPort silent;
    WireClient client(log, [](int, const QString&, const QString&) {});
    // With a 300 ms connect timeout, a peer that never completes the connection is given up on
    // quickly.
    client.setConnectTimeout(300);
    QSignalSpy error(&client, &WireClient::socketError);
    client.connectTo(QStringLiteral("127.0.0.1"), silent.port());
    // The client counts as connecting while the attempt is pending, and no longer once the timeout
    // fires with code 10060.
    EXPECT_TRUE(client.IsConnection());
    ASSERT_TRUE(error.wait(5000));
    EXPECT_EQ(error.first().at(0).toInt(), 10060);
    EXPECT_EQ(error.first().at(1).toString(), socketErrorDescription(10060));
    EXPECT_FALSE(client.IsConnection());
}

TEST(Sstp, MessageBytesReachALocalListener) {
    NullLog log;
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::AnyIPv4, 0));
    SstpNotifier notifier(log);
    SstpBattleView view{QStringLiteral("あきら"), true, QStringLiteral("あきら"),
                        QStringLiteral("ゆう"),   5,    3};
    // Builds a turn-start notice for this view; the event name gains an LMN after "On", so
    // OnTurnStart becomes OnLMNTurnStart.
    const QString message =
        BuildSSTPMessage(QStringLiteral("OnTurnStart"), QStringLiteral("1"), view);
    notifier.send(message, listener.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 3000));
    QTcpSocket* peer = listener.nextPendingConnection();
    const QByteArray expected = cp932::encode(QStringLiteral(
        "NOTIFY SSTP/1.1\r\nSender: ルミナリアOnline ver.0.54\r\nEvent: OnLMNTurnStart\r\n"
        "Reference0: ゆう\r\nReference1: あきら\r\nReference2: 3\r\nReference3: 5\r\nReference4: "
        "0\r\n"
        "Script: \\h\\s0ゆうさんのターンです。\r\nCharset: Shift_JIS\r\n\r\n"));
    // Waits for the whole message, then compares it byte for byte with the CP932-encoded text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() >= expected.size(); }, 3000));
    EXPECT_EQ(peer->readAll(), expected);
    QSignalSpy finished(&notifier, &SstpNotifier::finished);
    // The SSTP reply lets the notifier finish. The debug lines then show connect, connected and
    // close.
    peer->write("SSTP/1.1 200 OK\r\n\r\n");
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_TRUE(log.debug.contains("SSTP Connect"));
    EXPECT_TRUE(log.debug.contains("SSTP Connected"));
    EXPECT_TRUE(log.debug.contains("SSTP Close"));
}

TEST(Sstp, EventPartsNameTheRightSides) {
    const SstpBattleView server{QStringLiteral("S"), true, QStringLiteral("S"),
                                QStringLiteral("C"), 5,    4};
    const SstpBattleView viewer{QStringLiteral("V"), false, QStringLiteral("C"),
                                QStringLiteral("S"), 4,     5};
    struct Case {
        QString event, reference;
        SstpBattleView view;
        QString expectedLine;
    };
    const QList<Case> cases = {
        {"OnJoin", "ゆう", server, "Reference0: ゆう"},
        {"OnLeave", "ゆう", server, QStringLiteral("Script: \\h\\s0ゆうさんが退室しました。")},
        {"OnBattleStart", "", server, "Reference2: 1"},
        {"OnBattleEnd", "", viewer, "Reference2: 0"},
        // A viewer: reference 0 is the server's turn, its opponent side.
        {"OnTurnStart", "0", viewer, "Reference0: S"},
        {"OnTurnStart", "1", viewer, "Reference0: C"},
        {"OnTurnStart", "0", server, "Reference4: 1"},
    };
    for (const Case& c : cases) {
        // Each message is split at CrLf, and the case's line must appear among the resulting
        // lines.
        const QStringList lines = BuildSSTPMessage(c.event, c.reference, c.view).split(CrLf);
        EXPECT_TRUE(lines.contains(c.expectedLine))
            << c.event.toStdString() << " " << c.reference.toStdString();
    }
    // An event name outside the handled set yields an empty message.
    EXPECT_TRUE(BuildSSTPMessage(QStringLiteral("OnOther"), {}, server).isEmpty());
}
