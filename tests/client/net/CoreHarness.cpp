/*
 * Sets up a shared sample installation and drives client cores against it in tests. The
 * installation is copied into a temporary folder the first time it is needed, and its card and
 * status databases are loaded once and reused. `ScriptedPorts` records everything a core shows and
 * answers its boxes and dialogs without a user. `Session` joins one set of ports, a seeded random
 * source and a clock into one `ClientCore`. `UnansweringPort` gives a port whose connections never
 * complete, and `Mirrored`/`SameTable` compare two players' battle tables.
 */
#include "CoreHarness.h"

#include <QDirIterator>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace lumi::test {

namespace {

// Copies the tree recursively. Folders are created with mkpath and files are copied one by one,
// using each entry's path relative to `from`.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(to + u'/' + rel);
        else
            QFile::copy(path, to + u'/' + rel);
    }
}

// Answers every box with OK so the database loads below never stop to wait for a user.
struct NoUser : UserPort {
    BoxResult messageBox(const MessageBoxRequest&) override { return BoxResult::OK; }
};

} // namespace

// The temporary folder is a function static, so the copy lasts until the process exits. The
// returned root ends with '/' and is passed to `InstallPaths::fromAppPath`.
const QString& SampleRoot() {
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString r = dir.path() + QStringLiteral("/root");
        copyTree(QStringLiteral(LUMI_SAMPLE_DIR), r);
        QFile::remove(r + QStringLiteral("/CMakeLists.txt"));
        return r + u'/';
    }();
    return root;
}

// Loads the master list before the card list from the copied installation, then stores the result
// in a static for every later caller.
const CardDatabase& SampleCards() {
    static const CardDatabase db = [] {
        CardDatabase d;
        NoUser user;
        const InstallPaths p = InstallPaths::fromAppPath(SampleRoot());
        d.LoadMasterlist(p.CardsPath, ReportTarget{user});
        d.LoadCardlist(p.CardsPath, ReportTarget{user});
        return d;
    }();
    return db;
}

const StatusDatabase& SampleStatuses() {
    static const StatusDatabase db = [] {
        StatusDatabase d;
        NoUser user;
        d.LoadStatusList(InstallPaths::fromAppPath(SampleRoot()).StatePath, ReportTarget{user});
        return d;
    }();
    return db;
}

// Each box text is logged first. Then the first script entry whose prefix matches is used and
// removed. For example, with script [("Save", No)], a box "Save changes?" gets No, and an
// identical second box falls through to the later rules. Next comes `fallback`, but only if the
// box offers that button. Last comes the button at `defaultButton`, or OK when that index is out
// of range.
BoxResult ScriptedPorts::messageBox(const MessageBoxRequest& box) {
    boxes << box.text;
    for (int i = 0; i < script.size(); ++i)
        if (box.text.startsWith(script[i].first)) {
            const BoxResult r = script[i].second;
            script.removeAt(i);
            return r;
        }
    const QList<BoxResult> buttons = buttonsOf(box.buttons);
    if (fallback && buttons.contains(*fallback))
        return *fallback;
    return buttons.value(box.defaultButton, BoxResult::OK);
}

// With no handler set, the dialog is cancelled so the core is never left waiting for it.
void ScriptedPorts::showBattleSetting(frmBattleSetting& d) {
    if (onBattleSetting)
        onBattleSetting(d);
    else
        d.cmdCancel_Click();
}

void ScriptedPorts::showChangeStatus(frmChangeStatus& d) {
    if (onChangeStatus)
        onChangeStatus(d);
    else
        d.cmdCancel_Click();
}

void ScriptedPorts::showCmacNarabekae(frmCmacNarabekae& d) {
    if (onCmac)
        onCmac(d);
    else
        d.CloseByFrame();
}

// One `ScriptedPorts` object serves as the user, log and dialog ports alike, so all output of this
// core lands in one place.
Session::Session(ClientSettings settings) {
    core =
        std::make_unique<ClientCore>(ClientCore::Ports{ports, ports, ports, random, clock, nullptr},
                                     InstallPaths::fromAppPath(SampleRoot()), std::move(settings),
                                     SampleCards(), SampleStatuses());
}

void Session::serve(const QString& name) {
    ASSERT_TRUE(core->Listen(0, name));
}

// The member count is read before connecting, so the wait needs the server's list to grow, both
// lists to match, and the acceptance chat line to arrive.
void Session::join(Session& server, const QString& name) {
    const int before = int(server.core->Members().size());
    ASSERT_TRUE(core->StartClient(QStringLiteral("127.0.0.1"),
                                  QString::number(server.core->ServerPort()), name));
    ASSERT_TRUE(waitFor([&] {
        return ports.chat.contains(QStringLiteral("サーバーの受け入れが完了しました。")) &&
               int(server.core->Members().size()) > before &&
               core->Members() == server.core->Members();
    }));
}

UnansweringPort::UnansweringPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ADD_FAILURE() << "no listener";
        return;
    }
    port_ = ntohs(addr.sin_port);
    // Connections nobody accepts fill the queue.
    for (int i = 0; i < 3; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(s);
    }
    // Lets the event loop run so the filler connections can be queued before a test uses the port.
    QTest::qWait(200);
}

UnansweringPort::~UnansweringPort() {
    for (int s : fillers_)
        ::close(s);
    if (listener_ >= 0)
        ::close(listener_);
}

// Returns false if the condition still fails after `ms` milliseconds.
bool waitFor(const std::function<bool()>& condition, int ms) {
    return QTest::qWaitFor(condition, ms);
}

namespace {
bool sideAlike(const SideData& a, const SideData& b) {
    // What a `set` carries: the master fields (without its statuses) and the monsters.
    return a.PlayerName == b.PlayerName && a.DeckDefaultData.Master == b.DeckDefaultData.Master &&
           a.DeckDefaultData.DeckName == b.DeckDefaultData.DeckName && a.IsFirst == b.IsFirst &&
           a.MasterHP == b.MasterHP && a.Stone == b.Stone && a.Hand == b.Hand &&
           a.Trash == b.Trash && a.Deck == b.Deck && a.Monsters == b.Monsters;
}
} // namespace

// Each side of `a` is compared with the opposite side of `b`, since each player sees the other as
// the enemy.
bool Mirrored(const BattleData& a, const BattleData& b) {
    return sideAlike(a.Own, b.Enemy) && sideAlike(a.Enemy, b.Own) && a.TurnNumber == b.TurnNumber;
}

bool SameTable(const BattleData& a, const BattleData& b) {
    return sideAlike(a.Own, b.Own) && sideAlike(a.Enemy, b.Enemy) && a.TurnNumber == b.TurnNumber;
}

} // namespace lumi::test
