// Two lumiplay console programs find each other through a running lumilobby:
// one serves on the battle port with --lobby, the other lists the lobby and
// connects to row 0 on port 4865; then the same through two lumilobby
// processes sharing one Redis. Everything runs in a network namespace of
// the test's own, so the fixed battle port is free.
#include "carddata/INIAccess.h"
#include "client/net/CoreHarness.h"
#include "support/LobbyHarness.h"

#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

void pointLobbyAt(quint16 port) {
    INIAccess ini;
    ini.FileName = SampleRoot() + QStringLiteral("Lumiplay.ini");
    ASSERT_TRUE(ini.SetINIData(QStringLiteral("LobbyURL"),
                               QStringLiteral("http://127.0.0.1:%1/lmnlobby.php").arg(port),
                               QStringLiteral("Connection")));
}

QStringList console(const QStringList& args) {
    return QStringList{"--console", "--root", SampleRoot()} + args;
}

const QString Lumiplay = QStringLiteral(LUMI_BIN_DIR "/lumiplay");

// The host registers through `hostLobby`, the guest lists through
// `guestLobby` and connects to what it found.
void findEachOther(const NetNamespace& ns, quint16 hostLobby, quint16 guestLobby) {
    pointLobbyAt(hostLobby);
    LineProcess host(Lumiplay,
                     console({"--name", "Host", "--serve", "4865", "--lobby", "--comment",
                              "誰でもどうぞ & よろしく"}),
                     ns.wrapper());
    ASSERT_TRUE(host.waitErr(QStringLiteral("status2: 60○"))) << host.err().join(u'\n').toStdString();
    EXPECT_EQ(host.err().filter(QStringLiteral("status2: ")),
              (QStringList{"status2: <-->", "status2: 60○"}));

    pointLobbyAt(guestLobby);
    LineProcess guest(Lumiplay, console({"--name", "Guest"}), ns.wrapper());
    guest.send(QStringLiteral("/lobbylist"));
    ASSERT_TRUE(guest.waitErr(QStringLiteral("lobby: 0 127.0.0.1<>Host<>誰でもどうぞ & よろしく")))
        << guest.err().join(u'\n').toStdString();
    const QStringList listed = guest.err();
    EXPECT_EQ(listed.value(0), QStringLiteral("lobby-title: ルミナリアOnline ロビー"));
    EXPECT_TRUE(listed.value(1).startsWith(QStringLiteral("lobby-time: ")));
    guest.send(QStringLiteral("/lobbyconnect 0"));
    ASSERT_TRUE(guest.waitOut(QStringLiteral("サーバーの受け入れが完了しました。")))
        << guest.err().join(u'\n').toStdString();
    EXPECT_TRUE(host.waitOut(QStringLiteral("Guest さんが接続されました。(Ver.0.54)")));
    guest.send(QStringLiteral("hello"));
    EXPECT_TRUE(host.waitOut(QStringLiteral("Guest > hello")));
    EXPECT_EQ(guest.finish(), 0);
    EXPECT_EQ(host.finish(), 0);
}

} // namespace

TEST(LobbyConsole, TwoProgramsFindEachOtherThroughTheLobby) {
    NetNamespace ns;
    if (!ns.ok())
        GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
    LobbyProcess lobby({}, ns.wrapper());
    findEachOther(ns, lobby.port(), lobby.port());
}

TEST(LobbyConsole, TwoProgramsFindEachOtherThroughTwoLobbiesOnOneRedis) {
    NetNamespace ns;
    if (!ns.ok())
        GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
    RedisServer redis(6379, ns.wrapper());
    LobbyProcess first({"--redis", redis.url()}, ns.wrapper());
    LobbyProcess second({"--redis", redis.url()}, ns.wrapper());
    findEachOther(ns, first.port(), second.port());
}
