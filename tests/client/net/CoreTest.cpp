// Client sessions of both roles on loopback: joining, refusals, chat, kicking,
// unknown requests, events, and the load of many members at once.
#include "CoreHarness.h"
#include "common/Cp932.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

// Encodes text as CP932 so notice scripts can be compared with the raw bytes a listener receives.
QByteArray sj(const QString& s) {
    return cp932::encode(s);
}

// Builds one request as it appears on the wire: the fields are joined with NUL, the whole string
// is encoded as CP932, and a 0x01 byte ends it. For example {"chat", "hi"} becomes "chat\0hi\x01".
// Joining before encoding keeps each separator a single zero byte.
QByteArray request(const QStringList& fields) {
    return cp932::encode(fields.join(QChar(0))) + '\x01';
}

// Opens a bare socket to the server's listening port, with no Session behind it, so a test can
// write exact bytes and read exactly what the server answers. It uses EXPECT_TRUE rather than
// ASSERT_TRUE because gtest's ASSERT macros may only be used in functions that return void.
std::unique_ptr<QTcpSocket> rawConnect(Session& server) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, server.core->ServerPort());
    EXPECT_TRUE(waitFor([&] { return s->state() == QAbstractSocket::ConnectedState; }));
    return s;
}

} // namespace

// The server must answer a join with this exact byte sequence, in this order: the member list, the
// join chat line, the OnJoin event, and then the bare connected and endbattle requests.
TEST(ServerRole, JoinSequenceByteForByte) {
    Session s;
    s.serve(QStringLiteral("あきら"));
    auto raw = rawConnect(s);
    // The connect fields are the keyword, two version fields and the name to join under.
    raw->write(request({"connect", "54", "131", QStringLiteral("ゆう")}));
    // The version in the chat line is "0." followed by the first version field, so "54" gives
    // "(Ver.0.54)".
    const QByteArray expected =
        request({"member", QStringLiteral("あきら"), QStringLiteral("ゆう")}) +
        request({"chat", QStringLiteral("ゆう さんが接続されました。(Ver.0.54)")}) +
        request({"event", "OnJoin", QStringLiteral("ゆう")}) +
        QByteArray("connected\x01"
                   "endbattle\x01");
    QByteArray got;
    // Replies can arrive over several reads, so they are collected until at least the expected
    // length has come in. The equality check afterwards also catches any extra bytes that arrived
    // in the same reads.
    ASSERT_TRUE(waitFor([&] {
        got += raw->readAll();
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);
    // The server's own name comes first, then members in the order they joined.
    EXPECT_EQ(s.core->Members(), (QStringList{QStringLiteral("あきら"), QStringLiteral("ゆう")}));
    // The server's own chat shows the same join line it sent to the new member.
    EXPECT_EQ(s.ports.chat.last(), QStringLiteral("ゆう さんが接続されました。(Ver.0.54)"));
}

// A plain QTcpServer plays the server here, so the test controls every byte the client receives.
TEST(ClientRole, JoinSequenceAsTheClientSeesIt) {
    QTcpServer listener;
    // Port 0 lets the system pick a free port; serverPort() then reports the one it chose.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    Session c;
    ASSERT_TRUE(c.core->StartClient(QStringLiteral("127.0.0.1"),
                                    QString::number(listener.serverPort()),
                                    QStringLiteral("ゆう")));
    ASSERT_TRUE(waitFor([&] { return listener.hasPendingConnections(); }));
    QTcpSocket* peer = listener.nextPendingConnection();
    QByteArray got;
    // The client's first bytes must be exactly this connect request and nothing more.
    const QByteArray connect = request({"connect", "54", "131", QStringLiteral("ゆう")});
    ASSERT_TRUE(waitFor([&] {
        got += peer->readAll();
        return got.size() >= connect.size();
    }));
    EXPECT_EQ(got, connect);
    peer->write(request({"member", QStringLiteral("あきら"), QStringLiteral("ゆう")}) +
                request({"chat", QStringLiteral("ゆう さんが接続されました。(Ver.0.54)")}) +
                request({"event", "OnJoin", QStringLiteral("ゆう")}));
    peer->write("connected\x01"
                "endbattle\x01");
    // The test expects exactly three lines, in this order: the client's own connection notice, the
    // relayed join line and an acceptance notice. The member and event requests add no chat lines
    // of their own.
    ASSERT_TRUE(waitFor([&] { return c.ports.chat.size() == 3; }));
    EXPECT_EQ(c.ports.chat, (QStringList{QStringLiteral("接続を確立しました。"),
                                         QStringLiteral("ゆう さんが接続されました。(Ver.0.54)"),
                                         QStringLiteral("サーバーの受け入れが完了しました。")}));
    // The member request replaces the client's list with the names it carries.
    EXPECT_EQ(c.core->Members(), (QStringList{QStringLiteral("あきら"), QStringLiteral("ゆう")}));
    // endbattle without a battle shows nothing.
    EXPECT_FALSE(c.ports.chat.contains(QStringLiteral("バトル終了")));
    // The peer closing takes the close path.
    peer->disconnectFromHost();
    // Waits for the disconnect line as the last chat line, then checks that the client no longer
    // counts itself as connected.
    ASSERT_TRUE(waitFor([&] { return c.ports.chat.last() == QStringLiteral("切断されました。"); }));
    EXPECT_FALSE(c.core->IsConnection());
}

TEST(ServerRole, RefusesOtherVersionsAndTakenNames) {
    Session s;
    s.serve(QStringLiteral("あきら"));
    // Each case gives the connect fields, the log line the server must write, and the bytes the
    // refused client reads before the close.
    struct Case {
        QStringList connect;
        QString log;
        QByteArray reply; // what the refused client receives before the close
        bool accepted;
    };
    // A connect with only three fields is refused as another version, and so is one whose last
    // version field differs from "131". A different first version field alone is accepted and only
    // shows up in the join line. A taken name, here the server's own, gets a chat reply before the
    // close, while version refusals get no bytes at all.
    const QList<Case> cases = {
        {{"connect", "53", QStringLiteral("古い")},
         QStringLiteral(
             "古い さんからの接続要求がありましたが、バージョンが異なるため拒否しました。"),
         {},
         false},
        {{"connect", "53", "130", QStringLiteral("違う")},
         QStringLiteral(
             "違う さんからの接続要求がありましたが、バージョンが異なるため拒否しました。"),
         {},
         false},
        {{"connect", "53", "131", QStringLiteral("新しい")},
         QStringLiteral("新しい さんが接続されました。(Ver.0.53)"),
         {},
         true},
        {{"connect", "54", "131", QStringLiteral("あきら")},
         QStringLiteral(
             "あきら さんからの接続要求がありましたが、同じ名前の人が居るため拒否しました。"),
         request({"chat", QStringLiteral("サーバー上でその名前はすでに使われています。")}),
         false},
    };
    // Accepted sockets are kept alive until the end so that their members stay in the list for the
    // final check.
    std::vector<std::unique_ptr<QTcpSocket>> members;
    for (const Case& c : cases) {
        auto raw = rawConnect(s);
        raw->write(request(c.connect));
        // The server's log line shows that this request was handled; the streamed text names the
        // failing case.
        ASSERT_TRUE(waitFor([&] { return s.ports.chat.contains(c.log); })) << c.log.toStdString();
        if (c.accepted) {
            EXPECT_TRUE(s.core->Members().contains(c.connect.last()));
            members.push_back(std::move(raw));
            continue;
        }
        QByteArray got;
        // A refused client is disconnected by the server, so the test reads until the socket
        // reaches UnconnectedState.
        ASSERT_TRUE(waitFor([&] {
            got += raw->readAll();
            return raw->state() == QAbstractSocket::UnconnectedState;
        })) << c.log.toStdString();
        // One more read picks up bytes that came in together with the close.
        got += raw->readAll();
        EXPECT_EQ(got, c.reply) << c.log.toStdString();
    }
    // Only the one accepted case has joined next to the server.
    EXPECT_EQ(s.core->Members(), (QStringList{QStringLiteral("あきら"), QStringLiteral("新しい")}));
}

TEST(ServerRole, RelaysChatAndKeepsMemberListsWhenKicking) {
    // s is the server; a and b join it through the harness.
    Session s, a, b;
    s.serve(QStringLiteral("S"));
    a.join(s, QStringLiteral("A"));
    b.join(s, QStringLiteral("B"));
    // The server prefixes chat with the sender's name and " > ", and every member, the sender
    // included, sees the result.
    a.core->ChatEnter(QStringLiteral("こんにちは"));
    const QString line = QStringLiteral("A > こんにちは");
    ASSERT_TRUE(waitFor([&] {
        return s.ports.chat.contains(line) && a.ports.chat.contains(line) &&
               b.ports.chat.contains(line);
    }));
    // A chat line whose request has a third field shows its second only.
    s.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("chat<>三つ目<>turnstandby"));
    ASSERT_TRUE(waitFor([&] { return b.ports.chat.contains(QStringLiteral("三つ目")); }));

    // The server's own entry cannot be kicked; "no" keeps the member.
    s.core->Kick(QStringLiteral("S"));
    // The scripted answer makes the confirmation box return No, so this kick does nothing.
    s.ports.script = {{QStringLiteral("B さんを追い出します。"), BoxResult::No}};
    s.core->Kick(QStringLiteral("B"));
    // All three entries remain: S, A and B.
    EXPECT_EQ(s.core->Members().size(), 3);
    // With no scripted answer left, this second kick goes ahead.
    s.core->Kick(QStringLiteral("B"));
    // A's list shrinks to S and A, and B sees the disconnect line.
    ASSERT_TRUE(waitFor([&] {
        return a.core->Members() == QStringList{"S", "A"} &&
               b.ports.chat.contains(QStringLiteral("切断されました。"));
    }));
    // A gets both the kick announcement and the disconnect line. The second has no space between
    // the name and さん.
    EXPECT_TRUE(a.ports.chat.contains(QStringLiteral("B さんを追い出しました。")));
    EXPECT_TRUE(a.ports.chat.contains(QStringLiteral("Bさんが切断されました。")));
    EXPECT_EQ(s.core->Members(), (QStringList{"S", "A"}));

    // The freed name may join again.
    Session b2;
    // The kicked name is free again, and every member's list shows it once it rejoins.
    b2.join(s, QStringLiteral("B"));
    EXPECT_EQ(a.core->Members(), (QStringList{"S", "A", "B"}));
}

TEST(ServerRole, WarnsAboutUnknownKeywordsAndGoesOn) {
    Session s, a;
    s.serve(QStringLiteral("S"));
    a.join(s, QStringLiteral("A"));
    // "Chat" in another letter case is no keyword; the request after it still runs.
    a.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("Chat<>x"));
    a.core->SendChat(QStringLiteral("after"), true);
    ASSERT_TRUE(waitFor([&] { return s.ports.chat.contains(QStringLiteral("after")); }));
    EXPECT_TRUE(s.ports.boxes.contains(QStringLiteral("不明なデータが送信されてきました。")));
    // The debug line shows the unknown request's fields joined with NUL after the 不明リクエスト: prefix.
    EXPECT_TRUE(s.ports.debug.contains(QStringLiteral("不明リクエスト:Chat") + QChar(0) +
                                       QStringLiteral("x")));
    // Too few fields: reported with its place, and the session goes on. This
    // connection has had its box already, so the report goes to the debug window.
    a.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("chat"));
    a.core->SendChat(QStringLiteral("still"), true);
    ASSERT_TRUE(waitFor([&] { return s.ports.chat.contains(QStringLiteral("still")); }));
    EXPECT_TRUE(s.ports.debug.contains(
        QStringLiteral("error 9 (インデックスが有効範囲にありません。) at "
                       "frmMain.wskServer_DataArrival:0: no box for request 2 from this connection")));
    // A fresh connection's first fault shows the error box with its place.
    Session b;
    b.join(s, QStringLiteral("B"));
    // B's connection has had no report yet, so its first fault opens a box. The place in that box
    // ends in ":1", where A's report ended in ":0".
    b.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("chat"));
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(s.ports.boxes.begin(), s.ports.boxes.end(), [](const QString& box) {
            return box.contains(QStringLiteral("・発生箇所：frmMain.wskServer_DataArrival:1"));
        });
    }));
    // A client's battle offer is refused with nobattle, which the client does not know.
    a.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("battle<>A<>0<>r<>0"));
    ASSERT_TRUE(
        waitFor([&] { return a.ports.debug.contains(QStringLiteral("不明リクエスト:nobattle")); }));
}

TEST(ClientRole, RefusedConnectionShowsItsBoxAndChatIsDroppedWhileClosed) {
    // Listening on port 0 and then closing yields a port that nobody is listening on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    Session c;
    // The return value is not checked here; the refusal shows up later as a box.
    c.core->StartClient(QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("C"));
    ASSERT_TRUE(waitFor([&] { return !c.ports.boxes.isEmpty(); }));
    EXPECT_EQ(
        c.ports.boxes.first(),
        QStringLiteral("接続できませんでした。\r\n"
                       "接続先がサーバーを起動していないか、ネットワークに接続されていません。"));
    // While the client is not connected, chat is dropped and not even echoed locally.
    c.core->ChatEnter(QStringLiteral("nobody hears this"));
    EXPECT_TRUE(c.ports.chat.isEmpty());
    // Ports above the 16-bit signed range are ports all the same.
    EXPECT_TRUE(c.core->StartClient(QStringLiteral("127.0.0.1"), QStringLiteral("40000"),
                                    QStringLiteral("C")));
    EXPECT_FALSE(c.core->StartClient(QStringLiteral("127.0.0.1"), QStringLiteral("65536"),
                                     QStringLiteral("C")));
}

TEST(Events, EveryMemberLearnsOfAJoinAndSendsItsNotice) {
    // Each listener stands in for the notice receiver of one session: serverSide for S and
    // clientSide for A.
    QTcpServer serverSide, clientSide;
    ASSERT_TRUE(serverSide.listen(QHostAddress::AnyIPv4, 0));
    ASSERT_TRUE(clientSide.listen(QHostAddress::AnyIPv4, 0));
    ClientSettings on;
    // Level 2 makes a session open notice connections to SSTPPort.
    on.SSTPLevel = 2;
    on.SSTPPort = serverSide.serverPort();
    Session s(on);
    s.serve(QStringLiteral("S"));
    on.SSTPPort = clientSide.serverPort();
    // on is changed after s was built. The test relies on s keeping serverSide's port, because
    // each listener must later receive its own session's notice.
    Session a(on);
    a.join(s, QStringLiteral("A"));
    // Drop the notices of A's own join.
    ASSERT_TRUE(waitFor(
        [&] { return serverSide.hasPendingConnections() && clientSide.hasPendingConnections(); }));
    // Discards every notice connection caused by A's own join, so that the connections accepted
    // next belong to B's join.
    while (serverSide.hasPendingConnections())
        delete serverSide.nextPendingConnection();
    while (clientSide.hasPendingConnections())
        delete clientSide.nextPendingConnection();

    // B runs at level 1: it still receives events but opens no notice connection.
    ClientSettings level1;
    level1.SSTPLevel = 1;
    Session b(level1);
    b.join(s, QStringLiteral("B"));
    // S and A each send a notice for B's join. A message is complete once the blank line
    // "\r\n\r\n" has arrived.
    for (QTcpServer* l : {&serverSide, &clientSide}) {
        ASSERT_TRUE(waitFor([&] { return l->hasPendingConnections(); }));
        QTcpSocket* peer = l->nextPendingConnection();
        QByteArray got;
        ASSERT_TRUE(waitFor([&] {
            got += peer->readAll();
            return got.endsWith("\r\n\r\n");
        }));
        EXPECT_TRUE(got.contains("Event: OnLMNJoin\r\nReference0: B\r\n"));
        // The script is compared as CP932 bytes, the encoding the notice is sent in.
        EXPECT_TRUE(got.contains(sj(QStringLiteral("Script: \\h\\s0Bさんが入室しました。"))));
    }
    // B itself receives the OnJoin event as an ordinary request.
    EXPECT_TRUE(b.ports.debug.contains(QStringLiteral("Receive C> event") + QChar(0) +
                                       QStringLiteral("OnJoin") + QChar(0) + QStringLiteral("B")));
    // Level 1: no notice connection at all.
    EXPECT_FALSE(b.ports.debug.contains(QStringLiteral("SSTP Connect")));

    // A client's event goes to the server, which raises it for everyone.
    b.core->NotifyEvent(QStringLiteral("OnTurnStart"), QStringLiteral("1"));
    const QString relayed = QStringLiteral("Receive C> event") + QChar(0) +
                            QStringLiteral("OnTurnStart") + QChar(0) + QStringLiteral("1");
    ASSERT_TRUE(waitFor(
        [&] { return a.ports.debug.contains(relayed) && b.ports.debug.contains(relayed); }));
}

TEST(SstpCommand, EnablesOnlyWhileNotConnected) {
    Session c;
    int saved = 0;
    // The hook counts saves and checks that the saved settings already carry level 1.
    c.core->saveSettings = [&](const ClientSettings& s) {
        ++saved;
        EXPECT_EQ(s.SSTPLevel, 1);
    };
    // While not connected, the command is handled locally: the level becomes 1, the settings are
    // saved once and two chat lines explain the change.
    c.core->ChatEnter(QStringLiteral("/sstpEnable"));
    EXPECT_EQ(c.core->Settings().SSTPLevel, 1);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(c.ports.chat, (QStringList{QStringLiteral("隠し機能「SSTP」を有効にしました。"),
                                         QStringLiteral("設定画面から使用設定ができます。")}));

    Session s, a;
    s.serve(QStringLiteral("S"));
    a.join(s, QStringLiteral("A"));
    // While connected, the same text is sent as ordinary chat, as the server's line shows, and the
    // level stays at 0.
    a.core->ChatEnter(QStringLiteral("/sstpEnable"));
    ASSERT_TRUE(waitFor([&] { return s.ports.chat.contains(QStringLiteral("A > /sstpEnable")); }));
    EXPECT_EQ(a.core->Settings().SSTPLevel, 0);
}

TEST(Load, TwoHundredMembersJoinAndChatAtOnce) {
    Session s;
    s.serve(QStringLiteral("S"));
    constexpr int N = 200;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    std::vector<QByteArray> got(N);
    for (int i = 0; i < N; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* p = peers.back().get();
        // Each socket sends its connect from its connected handler, so all 200 joins overlap in
        // one event loop.
        QObject::connect(p, &QTcpSocket::connected, p, [p, i] {
            p->write(request({"connect", "54", "131", QStringLiteral("m%1").arg(i)}));
        });
        // Everything each peer receives is appended to its own buffer for the checks at the end.
        QObject::connect(p, &QTcpSocket::readyRead, p,
                         [p, &got, i] { got[size_t(i)] += p->readAll(); });
        p->connectToHost(QHostAddress::LocalHost, s.core->ServerPort());
    }
    // N + 1 counts the server's own entry. The 30 s limit allows for 200 joins on one event loop.
    ASSERT_TRUE(waitFor([&] { return s.core->Members().size() == N + 1; }, 30000));
    for (int i = 0; i < N; ++i)
        peers[size_t(i)]->write(request({"chat", QStringLiteral("m%1 > hi").arg(i)}));
    // The server relays each chat line to every member, its sender included. So every buffer must
    // end up holding N lines that end in " > hi".
    ASSERT_TRUE(waitFor(
        [&] {
            for (int i = 0; i < N; ++i)
                if (got[size_t(i)].count(" > hi\x01") < N)
                    return false;
            return true;
        },
        30000));
    // lastList is the request for the final list of N + 1 names.
    const QByteArray lastList = request(QStringList{"member"} + s.core->Members());
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j)
            ASSERT_TRUE(
                got[size_t(i)].contains(request({"chat", QStringLiteral("m%1 > hi").arg(j)})))
                << i << " " << j;
        // The newest member list each one received is the full one.
        EXPECT_EQ(got[size_t(i)].lastIndexOf(QByteArray("member\0", 7)),
                  got[size_t(i)].lastIndexOf(lastList))
            << i;
    }
    // The two start lines, then one join line and one chat line per member.
    EXPECT_EQ(s.ports.chat.count(), 2 + 2 * N);
}

TEST(ServerRole, AnnouncesTheAddressTheWebReports) {
    // A page server on loopback answering like the address page; a closed
    // port stands for a lookup that fails.
    QTcpServer page;
    ASSERT_TRUE(page.listen(QHostAddress::LocalHost, 0));
    QByteArray seenRequest;
    // A minimal HTTP server: it waits for the end of the request header, sends a plain-text body
    // and closes.
    QObject::connect(&page, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = page.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&seenRequest, s] {
            seenRequest += s->readAll();
            if (!seenRequest.contains("\r\n\r\n"))
                return;
            // The body holds 18 characters. The expected announcement keeps the first 15 of them,
            // "198.51.100.1234".
            s->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n198.51.100.1234567\r\n");
            s->disconnectFromHost();
        });
    });
    // Listening and then closing leaves a port where the lookup fails.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    const struct {
        QString url;
        QString line;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/ipaddr.php").arg(page.serverPort()),
         QStringLiteral("あなたのIPアドレスは[198.51.100.1234]です。")},
        {QStringLiteral("http://127.0.0.1:%1/ipaddr.php").arg(closedPort),
         QStringLiteral("あなたのIPアドレスは[<収得失敗>]です。")},
    };
    for (const auto& c : cases) {
        ClientSettings settings;
        settings.GetIPfromWeb = true;
        settings.GetIPURL = c.url;
        // The line is checked right after serve with no wait, so the test expects the lookup to
        // have finished once serve returns.
        Session s(settings);
        s.serve(QStringLiteral("あきら"));
        EXPECT_TRUE(s.ports.chat.contains(c.line)) << c.url.toStdString();
    }
    // The page request must use GET on the URL's path and send this User-Agent header.
    EXPECT_TRUE(seenRequest.startsWith("GET /ipaddr.php ")) << seenRequest.constData();
    EXPECT_TRUE(seenRequest.contains("User-Agent: LuminariaOnline/0.54\r\n"))
        << seenRequest.constData();
}

TEST(ServerRole, JoinsOnceAndRefusesNamesNoListCanShow) {
    Session s, m;
    s.serve(QStringLiteral("S"));
    m.join(s, QStringLiteral("M"));
    // Every refused name in this test gets this same reply before the close.
    const QByteArray refusal =
        request({"chat", QStringLiteral("サーバー上でその名前はすでに使われています。")});
    struct Case {
        const char* what;
        QString name;
        bool accepted;
    };
    // あ takes two bytes in CP932, so 32 of them make 64 bytes and one more x makes 65. Only 64
    // bytes passes. Empty names, tab, DEL and a very long name are all refused.
    const QList<Case> cases = {
        {"empty", QString(), false},
        {"65 bytes", QString(32, QChar(u'あ')) + u'x', false},
        {"64 bytes", QString(32, QChar(u'あ')), true},
        {"a tab", QStringLiteral("a\tb"), false},
        {"DEL", QStringLiteral("a") + QChar(0x7f), false},
        {"600,000 bytes", QString(600000, u'n'), false},
    };
    std::vector<std::unique_ptr<QTcpSocket>> joined;
    for (const Case& c : cases) {
        auto raw = rawConnect(s);
        raw->write(request({"connect", "54", "131", c.name}));
        if (c.accepted) {
            ASSERT_TRUE(waitFor([&] { return s.core->Members().contains(c.name); })) << c.what;
            // A second connect is ignored: the member keeps its name.
            raw->write(request({"connect", "54", "131", QStringLiteral("rename")}));
            // M's chat is the point after which the effect of the rename attempt is checked.
            m.core->SendChat(QStringLiteral("after rename"), true);
            ASSERT_TRUE(waitFor([&] {
                return s.ports.chat.contains(QStringLiteral("after rename"));
            }));
            EXPECT_TRUE(s.core->Members().contains(c.name));
            EXPECT_FALSE(s.core->Members().contains(QStringLiteral("rename")));
            // Exactly one ignored-connect line, because only one case joins and tries to rename.
            EXPECT_EQ(s.ports.debug.filter(QStringLiteral("connect ignored: already joined as "))
                          .size(),
                      1);
            joined.push_back(std::move(raw));
            continue;
        }
        QByteArray got;
        // A refused socket is closed by the server; reading goes on until it is.
        ASSERT_TRUE(waitFor([&] {
            got += raw->readAll();
            return raw->state() == QAbstractSocket::UnconnectedState;
        })) << c.what;
        got += raw->readAll();
        EXPECT_EQ(got, refusal) << c.what;
    }
    // Nobody else was disconnected along the way.
    EXPECT_EQ(s.core->Members(),
              (QStringList{QStringLiteral("S"), QStringLiteral("M"), QString(32, QChar(u'あ'))}));
    EXPECT_TRUE(m.core->IsConnection());
    EXPECT_FALSE(m.ports.chat.contains(QStringLiteral("切断されました。")));
}

TEST(ServerRole, ManyCompleteRequestsInOneReadAreAllDelivered) {
    Session s, m;
    s.serve(QStringLiteral("S"));
    m.join(s, QStringLiteral("M"));
    auto raw = rawConnect(s);
    raw->write(request({"connect", "54", "131", QStringLiteral("R")}));
    ASSERT_TRUE(waitFor([&] { return s.core->Members().contains(QStringLiteral("R")); }));
    // 200 chat lines of 8 KiB: more than the receive cap in one write, yet
    // every one of them complete.
    QByteArray burst;
    for (int i = 0; i < 200; ++i)
        burst += request({"chat", QStringLiteral("%1 ").arg(i, 3, 10, QChar(u'0')) +
                                      QString(8192, u'x')});
    ASSERT_GT(burst.size(), wire::MaxPendingBytes);
    raw->write(burst);
    QByteArray echo;
    // Collects the relayed copies coming back to R while M receives all 200 lines.
    ASSERT_TRUE(waitFor(
        [&] {
            echo += raw->readAll();
            return m.ports.chat.filter(QStringLiteral("xxxx")).size() == 200;
        },
        20000));
    // The three-digit prefix, "000 " to "199 ", shows that the lines arrived in the order they
    // were sent.
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(m.ports.chat.filter(QStringLiteral("xxxx"))[i].startsWith(
            QStringLiteral("%1 ").arg(i, 3, 10, QChar(u'0'))));
    EXPECT_TRUE(s.core->Members().contains(QStringLiteral("R")));
    EXPECT_EQ(raw->state(), QAbstractSocket::ConnectedState);
    // The burst must not count as overflow: R keeps its membership and its socket, and no drop is
    // logged.
    EXPECT_TRUE(s.ports.debug.filter(QStringLiteral("connection dropped")).isEmpty());
}

TEST(Boxes, APeerCannotFloodThePlayerWithBoxes) {
    Session s, c;
    s.serve(QStringLiteral("S"));
    c.join(s, QStringLiteral("C"));
    auto raw = rawConnect(s);
    raw->write(request({"connect", "54", "131", QStringLiteral("R")}));
    ASSERT_TRUE(waitFor([&] { return s.core->Members().contains(QStringLiteral("R")); }));
    QByteArray flood;
    // 200 unknown keywords on one connection give one box, one debug line for each request, and a
    // notice at the 200th that no box is shown.
    for (int i = 0; i < 200; ++i)
        flood += request({QStringLiteral("nonsense%1").arg(i)});
    raw->write(flood);
    raw->write(request({"chat", "end of flood"}));
    ASSERT_TRUE(waitFor([&] { return s.ports.chat.contains(QStringLiteral("end of flood")); }));
    EXPECT_EQ(s.ports.boxes.filter(QStringLiteral("不明なデータが送信されてきました。")).size(), 1);
    EXPECT_EQ(s.ports.debug.filter(QStringLiteral("不明リクエスト:nonsense")).size(), 200);
    EXPECT_TRUE(s.ports.debug.contains(
        QStringLiteral("unknown request 200 from this connection: no box")));
    // Another connection has a box of its own; the client side counts alike.
    c.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("other"));
    for (int i = 0; i < 3; ++i)
        s.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("unheard"));
    // The chat sent after the requests marks the point by which they have all been handled.
    s.core->SendChat(QStringLiteral("done"), true);
    ASSERT_TRUE(waitFor([&] { return c.ports.chat.contains(QStringLiteral("done")); }));
    EXPECT_EQ(s.ports.boxes.filter(QStringLiteral("不明なデータが送信されてきました。")).size(), 2);
    EXPECT_EQ(c.ports.boxes.filter(QStringLiteral("不明なデータが送信されてきました。")).size(), 1);

    // Faulty requests (too few fields, a number that is none) raise error
    // boxes under the same rule: one for a new connection, the rest counted.
    auto faulty = rawConnect(s);
    faulty->write(request({"connect", "54", "131", QStringLiteral("F")}));
    ASSERT_TRUE(waitFor([&] { return s.core->Members().contains(QStringLiteral("F")); }));
    const qsizetype boxesBefore = s.ports.boxes.size();
    QByteArray bad;
    // 100 requests with too few fields give one box for the new connection and 99 counted debug
    // lines. The earlier part of this test wrote no such lines, so the count is exact.
    for (int i = 0; i < 100; ++i)
        bad += request({"chat"});
    faulty->write(bad);
    faulty->write(request({"chat", "after the faults"}));
    ASSERT_TRUE(waitFor([&] { return s.ports.chat.contains(QStringLiteral("after the faults")); }));
    EXPECT_EQ(s.ports.boxes.size(), boxesBefore + 1);
    EXPECT_EQ(s.ports.debug.filter(QStringLiteral("no box for request")).size(), 99);
    // The client side: the server's faulty sets give one box, then debug lines.
    const qsizetype clientBoxes = c.ports.boxes.size();
    // Five set requests carry "abc" in a number field. The client may show at most one box for
    // them, hence the less-or-equal check.
    for (int i = 0; i < 5; ++i)
        s.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("set<>7<>AK001<>abc<>1<>1<>"));
    s.core->SendChat(QStringLiteral("after the sets"), true);
    ASSERT_TRUE(waitFor([&] { return c.ports.chat.contains(QStringLiteral("after the sets")); }));
    EXPECT_LE(c.ports.boxes.size(), clientBoxes + 1);
}

TEST(Boxes, ErrorsAreDescribedByTheirOwnNumber) {
    Session s, c;
    s.serve(QStringLiteral("S"));
    c.join(s, QStringLiteral("C"));
    // A number field that is no number: error 13 with its own description.
    s.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("set<>7<>AK001<>abc<>1<>1<>"));
    ASSERT_TRUE(waitFor([&] { return !c.ports.boxes.isEmpty(); }));
    EXPECT_TRUE(c.ports.boxes.last().contains(QStringLiteral("・エラー番号：13\r\n・エラー内容：型が一致しません。")))
        << c.ports.boxes.last().toStdString();
    // A port already in use: its Winsock number and the Japanese text.
    Session t;
    // Listening on a port the server already uses fails with Winsock error 10048, address already
    // in use, and a box gives its Japanese description.
    EXPECT_FALSE(t.core->Listen(s.core->ServerPort(), QStringLiteral("T")));
    ASSERT_FALSE(t.ports.boxes.isEmpty());
    EXPECT_TRUE(t.ports.boxes.last().contains(
        QStringLiteral("・エラー番号：10048\r\n・エラー内容：アドレスは既に使用中です。")))
        << t.ports.boxes.last().toStdString();
}
