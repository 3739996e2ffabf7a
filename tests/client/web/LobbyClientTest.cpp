// clsLobby against a running lumilobby: the waiting cycle with its states,
// the list, and every row of the answer table.
#include "client/web/clsLobby.h"
#include "support/LobbyHarness.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

// Builds a loopback lobby address; the path defaults to the lobby script, and the answer-table
// test swaps in another page so the answer is not a registration reply.
QString lobbyURL(quint16 port, const char* path = "/lmnlobby.php") {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
}

// Keeps every (state, rest) pair from ChangeWaitState in arrival order; it has to be connected
// before the first registration so the opening {2, 0} is caught.
struct Recorder {
    QList<std::pair<int, int>> states;
    explicit Recorder(clsLobby& lobby) {
        QObject::connect(&lobby, &clsLobby::ChangeWaitState,
                         [this](int s, int rest) { states.append({s, rest}); });
    }
};

} // namespace

TEST(LobbyClient, RegistersRefreshesListsAndStops) {
    // The short ttl passed here is what lets the unrefreshed registration vanish within the 8000
    // ms wait at the end of the test.
    LobbyProcess server({"--ttl", "4"});
    QtWebReader web;
    clsLobby host(web);
    host.LobbyURL = lobbyURL(server.port());
    host.Name = QStringLiteral("あきら");
    host.Comment = QStringLiteral("初心者歓迎 & 誰でも");
    Recorder r(host);
    clsLobby guest(web);
    guest.LobbyURL = host.LobbyURL;
    QList<LobbyRow> rows;
    QString title;

    // Before anyone registers, the list read fails but still fills in the title.
    EXPECT_FALSE(guest.GetWaitingList(rows, title));
    EXPECT_EQ(guest.LastError(), QStringLiteral("誰もいません。"));
    EXPECT_EQ(title, QStringLiteral("ルミナリアOnline ロビー"));

    // The first registration runs one second after waiting is on, then the
    // countdown runs from 60.
    host.setWaiting(true);
    // Two states mean the send state {2, 0} and the first result have both arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.states.size() >= 2; }, 5000));
    ASSERT_TRUE(guest.GetWaitingList(rows, title));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(rows[0].Name, QStringLiteral("あきら"));
    EXPECT_EQ(rows[0].Comment, QStringLiteral("初心者歓迎 & 誰でも"));
    // Four states take about two more seconds, since the countdown drops by one on each tick: 60,
    // 59, 58.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.states.size() >= 4; }, 5000));
    EXPECT_EQ(r.states.mid(0, 4),
              (QList<std::pair<int, int>>{{2, 0}, {0, 60}, {0, 59}, {0, 58}}));

    // A refresh keeps one row; waiting off stops the timer.
    host.Comment = QStringLiteral("new");
    // A direct registration while waiting replaces this host's row rather than adding a second
    // one.
    EXPECT_TRUE(host.ExecWaitRegist());
    ASSERT_TRUE(guest.GetWaitingList(rows, title));
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Comment, QStringLiteral("new"));
    host.setWaiting(false);
    // Turning waiting off reports state 1 with rest 0 as the last change.
    EXPECT_EQ(r.states.last(), std::make_pair(1, 0));
    EXPECT_FALSE(host.LobbyTimer().isActive());
    // Not refreshed, the registration is gone after the lobby's ttl.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::qWait(100); // slower than the lobby's request limit
            return !guest.GetWaitingList(rows, title);
        },
        8000));
    EXPECT_EQ(guest.LastError(), QStringLiteral("誰もいません。"));
}

TEST(LobbyClient, JudgesEveryKindOfAnswer) {
    LobbyProcess server({});
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    // Listening on port 0 picks a free port; closing it at once leaves a port that refuses
    // connections, which gives the send-failure case.
    const quint16 closedPort = closed.serverPort();
    closed.close();
    QtWebReader web;

    // Each case is one registration with its URL, name, expected result and error text; 70
    // characters exceed the 64-byte name limit, and ipaddr.php answers something that is not a
    // registration reply.
    const struct {
        QString url, name;
        bool ok;
        QString error;
    } cases[] = {
        {lobbyURL(server.port()), QStringLiteral("n"), true, QString()},
        {QString(), QStringLiteral("n"), false, QStringLiteral("ロビーサーバーURLが設定されていません。")},
        {lobbyURL(server.port()), QString(), false, QStringLiteral("名前が設定されていません。")},
        {lobbyURL(server.port()), QString(70, u'n'), false, QStringLiteral("名前が長すぎます。(64バイトまで)")},
        {lobbyURL(closedPort), QStringLiteral("n"), false, QStringLiteral("データの送信に失敗しました。")},
        {lobbyURL(server.port(), "/ipaddr.php"), QStringLiteral("n"), false,
         QStringLiteral("不明なデータが帰ってきました。")},
    };
    for (const auto& c : cases) {
        // A fresh lobby object for each case, so the states and errors of one case do not carry
        // into the next.
        clsLobby lobby(web);
        Recorder r(lobby);
        lobby.LobbyURL = c.url;
        lobby.Name = c.name;
        EXPECT_EQ(lobby.ExecWaitRegist(), c.ok) << c.url.toStdString();
        EXPECT_EQ(lobby.LastError(), c.error) << c.url.toStdString();
        // A failure shows 60 and the cross; waiting was off, so no timer.
        EXPECT_EQ(r.states, (QList<std::pair<int, int>>{{2, 0}, {c.ok ? 0 : -1, 60}}));
        EXPECT_EQ(LobbyStateText(r.states.last().first, 60),
                  c.ok ? QStringLiteral("60○") : QStringLiteral("60×"));
        EXPECT_FALSE(lobby.LobbyTimer().isActive());
    }

    // The long-term forms, with and without DDNS.
    clsLobby lobby(web);
    lobby.LobbyURL = lobbyURL(server.port());
    lobby.Name = QStringLiteral("L");
    lobby.Comment = QStringLiteral("c&d");
    lobby.DDNS = QStringLiteral("home.example");
    // With DDNS set, the long-term row lists the DDNS name as its address instead of the caller's.
    EXPECT_TRUE(lobby.RegistLongtime());
    QList<LobbyRow> rows;
    QString title;
    ASSERT_TRUE(lobby.GetWaitingList(rows, title));
    EXPECT_EQ(rows.last().Address, QStringLiteral("home.example"));
    EXPECT_EQ(rows.last().Comment, QStringLiteral("c&d"));
    EXPECT_TRUE(lobby.UnegistLongtime());
    ASSERT_TRUE(lobby.GetWaitingList(rows, title));
    // After unregistering, the list still has rows, such as the first loop case's "n", so only the
    // last address is checked.
    EXPECT_NE(rows.last().Address, QStringLiteral("home.example"));
}
