// The client session's lobby commands, copy command, command links and
// program launch, with real sockets, a running lumilobby and real processes.
#include "client/net/CoreHarness.h"
#include "client/web/WebServices.h"
#include "support/LobbyHarness.h"

#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include "common/Cp932.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

ClientSettings lobbySettings(quint16 port) {
    ClientSettings s;
    s.LobbyURL = QStringLiteral("http://127.0.0.1:%1/lmnlobby.php").arg(port);
    s.GetIPURL = QStringLiteral("http://127.0.0.1:%1/ipaddr.php").arg(port);
    return s;
}

} // namespace

TEST(LobbyCommands, ServerRegistersWithTheBoxAndStopsOnDisconnect) {
    LobbyProcess lobby({});
    Session host(lobbySettings(lobby.port()));
    // Listening with the lobby flag registers the server, with "a&b" as its comment.
    ASSERT_TRUE(host.core->Listen(0, QStringLiteral("Host"), true,
                                       QStringLiteral("a&b")));
    // While serving, the wait menu is on and the list menu is off.
    EXPECT_TRUE(host.core->Menus().LobbyWait);
    EXPECT_FALSE(host.core->Menus().LobbyList);
    // Registration is asynchronous, so the test waits for the success mark in the second status
    // field.
    ASSERT_TRUE(waitFor([&] { return host.ports.status2.contains(QStringLiteral("60○")); }, 5000));
    EXPECT_EQ(host.ports.status2.mid(0, 2), (QStringList{"<-->", "60○"}));
    EXPECT_TRUE(host.core->Menus().LobbyRegist);
    // The row after the first '\r' is this server's: address, name and comment joined by "<>",
    // with the & in the comment kept as it is.
    EXPECT_EQ(Get(lobby.port(), "/lmnlobby.php?mode=client").body.split('\r').value(1),
              "127.0.0.1<>Host<>a&b");

    // The comment command answers its box and registers at once.
    host.ports.status2.clear();
    host.core->LobbyCommentCommand(); // the scripted ports cancel the input box
    // The cancelled box leaves the comment empty, and the new registration runs before
    // LobbyCommentCommand returns, because the statuses are checked without waiting.
    EXPECT_EQ(host.core->Lobby().Comment, QString());
    EXPECT_EQ(host.ports.status2.mid(0, 2), (QStringList{"<-->", "60○"}));
    // The row now ends with an empty comment.
    EXPECT_EQ(Get(lobby.port(), "/lmnlobby.php?mode=client").body.split('\r').value(1),
              "127.0.0.1<>Host<>");

    host.core->Disconnect();
    // Disconnecting ends waiting, shows OFF and swaps the menus back.
    EXPECT_EQ(host.ports.status2.last(), QStringLiteral("OFF"));
    EXPECT_FALSE(host.core->Lobby().Waiting());
    EXPECT_FALSE(host.core->Menus().LobbyRegist);
    EXPECT_TRUE(host.core->Menus().LobbyList);
}

TEST(LobbyCommands, FailuresShowTheCrossWithTheReasonAsToolTip) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = closed.serverPort();
    // A closed port refuses connections, which gives the send failure.
    closed.close();
    ClientSettings emptyURL;
    emptyURL.LobbyURL.clear();
    for (const auto& [settings, reason] :
         {std::pair{emptyURL, QStringLiteral("ロビーサーバーURLが設定されていません。")},
          std::pair{lobbySettings(closedPort), QStringLiteral("データの送信に失敗しました。")}}) {
        Session host(settings);
        ASSERT_TRUE(host.core->Listen(0, QStringLiteral("Host"), true));
        // Each failure still shows the countdown start of 60, marked with the cross.
        ASSERT_TRUE(waitFor([&] { return host.ports.status2.contains(QStringLiteral("60×")); }, 5000));
        // Every state change clears the tool tip first.
        EXPECT_EQ(host.ports.tooltips2.mid(0, 3), (QStringList{QString(), QString(), reason}));
        // The list command (offered again once idle) shows its failure in a
        // box; it sends whatever address it has, so an empty one fails to send.
        host.core->Disconnect();
        // Clearing the boxes first leaves only the list command's own failure to compare.
        host.ports.boxes.clear();
        host.core->LobbyListCommand();
        EXPECT_EQ(host.ports.boxes, QStringList{QStringLiteral("データの送信に失敗しました。")});
    }
}

TEST(LobbyCommands, ListChoosesAWaitingServerAndHandsItToTheClientDialog) {
    LobbyProcess lobby({});
    Get(lobby.port(), "/lmnlobby.php?mode=server&name=" + cp932::encode(u"あきら") + "&comment=x",
        QStringLiteral("127.0.0.9"));
    Session guest(lobbySettings(lobby.port()));
    QSignalSpy dialog(guest.core.get(), &ClientCore::clientDialogRequested);
    frmLobby shown;
    // Plays the user at the lobby dialog: it keeps a copy of what was shown, then picks row 0 and
    // confirms.
    guest.ports.onLobby = [&](frmLobby& d) {
        shown = d;
        d.Selected = 0;
        d.Cancel = false;
    };
    guest.core->LobbyListCommand();
    EXPECT_EQ(shown.lblTitle, QStringLiteral("ルミナリアOnline ロビー"));
    // The time label is expected to be exactly 17 characters long.
    EXPECT_EQ(shown.lblTime.size(), 17);
    ASSERT_EQ(shown.Rows.size(), 1);
    EXPECT_EQ(shown.Rows[0].Name, QStringLiteral("あきら"));
    EXPECT_EQ(dialog.count(), 1);
    // Choosing a row opens the client dialog once, aimed at that row's address.
    EXPECT_EQ(guest.core->ConnectTarget, QStringLiteral("127.0.0.9"));
}

TEST(CopyCommand, CopiesTheAnnouncedAddressAndVersion) {
    LobbyProcess lobby({});
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // This is the address the program itself recognises, and the expected value when web lookup is
    // off or fails.
    const QString local = LocalAddress();
    ClientSettings web = lobbySettings(lobby.port());
    web.GetIPfromWeb = true;
    ClientSettings failing = lobbySettings(closedPort);
    failing.GetIPfromWeb = true;
    const QString fallback =
        QStringLiteral("WebからのIP収得に失敗したので、LMNで認識しているアドレスをコピーしました。");
    // With default settings the local address is copied, web lookup copies what ipaddr.php
    // answered, and a failing lookup copies the local address and says so in chat.
    const struct {
        ClientSettings settings;
        QString clipboard;
        QStringList chat;
    } cases[] = {
        {ClientSettings{}, QStringLiteral("IP:") + local + QStringLiteral("\r\nVer.0.54"), {}},
        {web, QStringLiteral("IP:127.0.0.1\r\nVer.0.54"), {}},
        {failing, QStringLiteral("IP:") + local + QStringLiteral("\r\nVer.0.54"), {fallback}},
    };
    for (const auto& c : cases) {
        Session s(c.settings);
        s.core->CopyIPVersion();
        EXPECT_EQ(s.ports.clipboard, c.clipboard);
        EXPECT_EQ(s.ports.chat, c.chat);
    }
    // After a failed web lookup, the announced address is the failure marker rather than the local
    // address.
    EXPECT_EQ(ServerAnnouncedAddress(failing, *std::make_unique<QtWebReader>(), local),
              QStringLiteral("<収得失敗>"));
    // Without web lookup, the block has only the heading and the local address; with lookup and an
    // empty web result, a failure line ends it, while the wizard lines leave the web value blank.
    EXPECT_EQ(VersionAddressBlock(local, false, QString()),
              (QStringList{"**IPアドレス情報**", "LMN 認識アドレス：" + local}));
    EXPECT_EQ(VersionAddressBlock(local, true, QString()).last(), QStringLiteral("Web 収得アドレス：収得失敗"));
    EXPECT_EQ(WizardAddressLines(local, QString()).last(), QStringLiteral("Web 収得アドレス："));
}

TEST(CommandLinks, ActOnLmnTargetsAndCancelTheirNavigation) {
    Session server, client;
    server.serve(QStringLiteral("S"));
    // The client joins the running server so that talk links reach it.
    client.join(server, QStringLiteral("Ann"));
    QSignalSpy serverDialog(client.core.get(), &ClientCore::serverDialogRequested);
    // Scheme and command match regardless of case; talk text is sent undecoded under the speaker's
    // name and message text goes out bare; an unknown lmn command is cancelled silently, and other
    // schemes are left to navigate.
    const struct {
        QString target;
        bool cancelled;
        QString chatAtServer; // empty: nothing said
    } cases[] = {
        {QStringLiteral("lmn://macro/talk/Hello"), true, QStringLiteral("Ann > Hello")},
        {QStringLiteral("LMN://Macro/Talk/Hi%20There"), true, QStringLiteral("Ann > Hi%20There")},
        {QStringLiteral("lmn://MACRO/message/raw line"), true, QStringLiteral("raw line")},
        {QStringLiteral("lmn://something/else"), true, QString()},
        {QStringLiteral("http://example.invalid/page.html"), false, QString()},
        {QStringLiteral("file:///card.html"), false, QString()},
    };
    for (const auto& c : cases) {
        server.ports.chat.clear();
        EXPECT_EQ(client.core->BeforeNavigate(c.target), c.cancelled) << c.target.toStdString();
        // Only the cases that say something wait, since chat reaches the server asynchronously.
        if (!c.chatAtServer.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return server.ports.chat.contains(c.chatAtServer); }))
                << c.target.toStdString();
        }
    }
    // The server command is offered only while idle: a connected client opens nothing.
    EXPECT_TRUE(client.core->BeforeNavigate(QStringLiteral("lmn://connect/server")));
    EXPECT_EQ(serverDialog.count(), 0);

    Session idle;
    QSignalSpy idleServer(idle.core.get(), &ClientCore::serverDialogRequested);
    QSignalSpy idleClient(idle.core.get(), &ClientCore::clientDialogRequested);
    // Each spelling opens the server dialog once, three times in all.
    for (const char* t : {"lmn://connect/server", "LMN://Connect/Server", "lmn://CONNECT/SERVER"})
        EXPECT_TRUE(idle.core->BeforeNavigate(QString::fromLatin1(t)));
    EXPECT_TRUE(idle.core->BeforeNavigate(QStringLiteral("lmn://connect/client")));
    EXPECT_EQ(idleServer.count(), 3);
    EXPECT_EQ(idleClient.count(), 1);
    // Talking while not connected says nothing and still cancels.
    EXPECT_TRUE(idle.core->BeforeNavigate(QStringLiteral("lmn://macro/talk/Hello")));
    EXPECT_TRUE(idle.ports.chat.isEmpty());
}

TEST(ProgramLaunch, StartsTheCardProgramsFromTheInstallationOrWarns) {
    // The temporary folder is the application path and starts out empty, so both programs are
    // missing and each one gives a box.
    QTemporaryDir root;
    const QString appPath = root.path() + u'/';
    const QString marker = root.path() + QStringLiteral("/started");
    ClientSettings settings;
    ScriptedPorts user;
    MersenneRandom random(1);
    SystemClock clock;
    ClientCore core({user, user, user, random, clock}, InstallPaths::fromAppPath(appPath), settings,
                    SampleCards(), SampleStatuses());

    core.StartDeckBuilder();
    core.StartRuleEditor();
    EXPECT_EQ(user.boxes,
              (QStringList{QStringLiteral("lumideck が見つかりません。\r\nこのファイルはこのプログラムと同じディレクトリに設置する必要があります。"),
                           QStringLiteral("lumirule が見つかりません。\r\nこのファイルはこのプログラムと同じディレクトリに設置する必要があります。")}));

    // A stand-in deck builder records how it was started.
    QFile program(appPath + QStringLiteral("lumideck"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The script writes to a .tmp file and renames it, so the marker appears only when complete
    // and the read below cannot see half a line.
    program.write("#!/bin/sh\necho \"$PWD $*\" > '" + marker.toUtf8() + ".tmp' && mv '" +
                  marker.toUtf8() + ".tmp' '" + marker.toUtf8() + "'\n");
    program.close();
    // Without the owner execute bit, the file would not run.
    program.setPermissions(program.permissions() | QFile::ExeOwner);
    user.boxes.clear();
    core.StartDeckBuilder();
    EXPECT_TRUE(user.boxes.isEmpty());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }, 5000));
    QFile seen(marker);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    // The working directory is the folder without the trailing slash, and the arguments are --root
    // followed by the application path.
    EXPECT_EQ(seen.readAll().trimmed(),
              (root.path() + QStringLiteral(" --root ") + appPath).toUtf8());
}

// Installed, the installation is the user's folder and the programs are
// elsewhere: the deck builder is started from the programs' folder and told
// the installation.
TEST(ProgramLaunch, AnInstalledClientStartsTheCardProgramsFromTheProgramFolder) {
    QTemporaryDir programs, user;
    InstallPaths paths = InstallPaths::fromAppPath(user.path());
    // Here the programs live apart from the user folder.
    paths.ProgramPath = programs.path() + u'/';
    const QString marker = programs.path() + QStringLiteral("/started");
    QFile program(paths.ProgramPath + QStringLiteral("lumideck"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\necho \"$*\" > '" + marker.toUtf8() + ".tmp' && mv '" +
                  marker.toUtf8() + ".tmp' '" + marker.toUtf8() + "'\n");
    program.close();
    program.setPermissions(program.permissions() | QFile::ExeOwner);
    ClientSettings settings;
    ScriptedPorts ports;
    MersenneRandom random(1);
    SystemClock clock;
    ClientCore core({ports, ports, ports, random, clock}, paths, settings, SampleCards(),
                    SampleStatuses());
    core.StartDeckBuilder();
    EXPECT_TRUE(ports.boxes.isEmpty());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }, 5000));
    QFile seen(marker);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    // Only the arguments are recorded: --root followed by the installation, which is the user
    // folder.
    EXPECT_EQ(seen.readAll().trimmed(), ("--root " + paths.AppPath).toUtf8());
}

TEST(ProgramLaunch, ShellXSplitsAtTheFirstFoundFileAndWaits) {
    QTemporaryDir dir;
    // A space in the script path tests that splitting does not simply stop at the first space.
    const QString script = dir.path() + QStringLiteral("/with space");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nsleep 0.3\necho \"$@\" > \"$0.out\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);

    // sh is found as a program, so the rest are its arguments; the whole script path is a file, so
    // the split comes after it; when nothing is found, the whole line is the program and there are
    // no arguments.
    EXPECT_EQ(cExecute::SplitCommandLine(QStringLiteral("sh -c true")),
              std::make_pair(QStringLiteral("sh"), QStringLiteral("-c true")));
    EXPECT_EQ(cExecute::SplitCommandLine(script + QStringLiteral(" a b")),
              std::make_pair(script, QStringLiteral("a b")));
    EXPECT_EQ(cExecute::SplitCommandLine(QStringLiteral("no-such-program x")),
              std::make_pair(QStringLiteral("no-such-program x"), QString()));

    cExecute shell;
    bool ticked = false;
    // Due at 100 ms, inside the script's 0.3 s sleep, so it fires only if ShellX keeps events
    // running while it waits.
    QTimer::singleShot(100, [&] { ticked = true; });
    EXPECT_TRUE(shell.ShellX(script + QStringLiteral(" one two"), 1, 0, true));
    // The wait kept the event loop running and ended with the program.
    EXPECT_TRUE(ticked);
    QFile out(script + QStringLiteral(".out"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "one two\n");
    // A program that does not exist makes ShellX return false.
    EXPECT_FALSE(shell.ShellX(QStringLiteral("/no/such/program"), 1, 0, false));
}
