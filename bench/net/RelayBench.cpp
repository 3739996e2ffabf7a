// Relay throughput and latency of the server: one opponent sends `set`
// requests, 50 viewers receive them mirrored. The same load runs through a
// minimal relay written here (framing only) as the baseline, side by side.
//
//   bench_net_relay [requests] [viewers]
#include "carddata/CardList.h"
#include "carddata/StatusList.h"
#include "client/core/ClientCore.h"
#include "client/engine/ChangeStatus.h"
#include "client/engine/CmacNarabekae.h"
#include "client/net/Protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

using namespace lumi;

namespace {

// Stands in for the user, the log and the dialogs so the server runs unattended. Message boxes
// take Yes when it is offered, chat and debug output are dropped, the battle-setting dialog is
// filled from the three fields below, the other dialogs are closed unchanged, and file choosers
// return no file.
struct QuietPorts : UserPort, LogPort, ClientDialogs {
    // The offer the server makes: opponent, rule and deck of its dialog.
    QString opponent, rule, deck;
    // Yes is chosen whenever the box offers it, so a box that asks for confirmation goes ahead;
    // any other box gets OK.
    BoxResult messageBox(const MessageBoxRequest& box) override {
        return buttonsOf(box.buttons).contains(BoxResult::Yes) ? BoxResult::Yes : BoxResult::OK;
    }
    void ChatPut(const QString&) override {}
    void DebugPut(const QString&) override {}
    // Selects the opponent by name, clicks the rule whose Id equals `rule`, picks the deck file
    // and sets janken 3, then confirms. If cmdOK_Click returns false, the dialog is cancelled
    // instead.
    void showBattleSetting(frmBattleSetting& d) override {
        d.cboBattlerList.ListIndex = int(d.cboBattlerList.Items.indexOf(opponent));
        for (int i = 0; i < d.RuleChoices.size(); ++i)
            if (d.RuleChoices[i].Id == rule)
                d.cboRule_Click(i);
        d.DeckChosen(deck);
        d.SelectJanken(3); // the server moves first: no janken to wait for
        if (!d.cmdOK_Click())
            d.cmdCancel_Click();
    }
    void showChangeStatus(frmChangeStatus& d) override { d.cmdCancel_Click(); }
    void showCmacNarabekae(frmCmacNarabekae& d) override { d.CloseByFrame(); }
    // Returning no file from both choosers declines every save or open request.
    std::optional<QString> chooseSaveFile(const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> chooseOpenFile(const QString&, const QString&) override {
        return std::nullopt;
    }
};

// The baseline: cut on SOH and pass each request to every other connection.
class MinimalRelay : public QObject {
public:
    // Listens on loopback with port 0, so the system picks a free port. Each connection appends
    // one socket and one receive buffer, and peers are never removed.
    MinimalRelay() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                peers_.push_back(s);
                buffers_.emplace_back();
                const size_t i = peers_.size() - 1;
                // The index is captured rather than a reference because both vectors grow as peers
                // join; `b` is looked up again on every call.
                connect(s, &QTcpSocket::readyRead, this, [this, i] {
                    QByteArray& b = buffers_[i];
                    b += peers_[i]->readAll();
                    qsizetype at;
                    while ((at = b.indexOf('\x01')) >= 0) {
                        // The request keeps its SOH terminator, so the receivers can cut the
                        // stream the same way.
                        const QByteArray request = b.left(at + 1);
                        b.remove(0, at + 1);
                        for (size_t j = 0; j < peers_.size(); ++j)
                            if (j != i)
                                peers_[j]->write(request);
                    }
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
    std::vector<QTcpSocket*> peers_;
    std::vector<QByteArray> buffers_;
};

// `seconds` is the measured wall time, `perSecond` counts requests seen by every viewer, p50 and
// p99 are in milliseconds, and `complete` is set only when every request arrived before the
// deadline.
struct Result {
    double seconds = 0;
    double perSecond = 0;
    double p50 = 0, p99 = 0;
    bool complete = false;
};

// Connects the opponent and the viewers to `port`, sends `count` requests
// with at most `window` not yet seen by every viewer, and measures.
Result run(quint16 port, int count, int viewers, bool registerMembers,
           const std::function<void(QTcpSocket&)>& prepare = {}) {
    // At most 32 requests are in flight: a new one is sent only while sent − completed < 32.
    const int window = 32;
    // Each socket waits up to 5 s for its connection. With `registerMembers` it also sends a
    // Connect record carrying `name`; the baseline relay is run without these records.
    auto makeSocket = [&](const QString& name) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        s->waitForConnected(5000);
        if (registerMembers)
            s->write(
                wire::encodeForWrite(wire::joinFields({wire::kw::Connect, "54", "131", name})));
        return s;
    };
    auto opponent = makeSocket(QStringLiteral("opponent"));
    std::vector<std::unique_ptr<QTcpSocket>> watchers;
    for (int v = 0; v < viewers; ++v)
        watchers.push_back(makeSocket(QStringLiteral("viewer%1").arg(v)));
    // Let the joins and member lists settle, then forget what they sent.
    auto settle = [] {
        // Pumps events for 500 ms, at most 50 ms per call, so the joins and their replies can
        // arrive.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    settle();
    // `prepare` runs only after the joins have settled, followed by a second settle, so whatever
    // it triggers is also drained before the clock starts.
    if (prepare) {
        prepare(*opponent);
        settle();
    }
    // Throws away everything received so far, so the counters below see only traffic from the
    // measured phase.
    opponent->readAll();
    for (auto& w : watchers)
        w->readAll();

    // These vectors are indexed by sequence number: the write time, the number of viewers that
    // have seen the request, and the time the last viewer saw it.
    std::vector<qint64> sentAt(size_t(count), 0);
    std::vector<int> seenBy(size_t(count), 0);
    std::vector<qint64> doneAt(size_t(count), 0);
    // Each viewer keeps the bytes after its last SOH, which is a partial record, and carries them
    // into the next readyRead.
    std::vector<QByteArray> tails(static_cast<size_t>(viewers));
    int completed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int v = 0; v < viewers; ++v) {
        QTcpSocket* w = watchers[size_t(v)].get();
        QObject::connect(w, &QTcpSocket::readyRead, w, [&, w, v] {
            QByteArray& t = tails[size_t(v)];
            t += w->readAll();
            qsizetype at;
            while ((at = t.indexOf('\x01')) >= 0) {
                const QByteArray r = t.left(at);
                t.remove(0, at + 1);
                // set NUL area NUL "B<seq>" NUL ...
                const QList<QByteArray> f = r.split('\0');
                // Skips records that are not `set` or whose third field does not start with B,
                // such as member lists. For example, set␀3␀B17␀… counts towards sequence 17.
                if (f.size() < 3 || f[0] != "set" || !f[2].startsWith('B'))
                    continue;
                const int seq = f[2].mid(1).toInt();
                if (seq < 0 || seq >= count)
                    continue;
                // A request completes when its count reaches `viewers`, and its time is the
                // arrival at the last viewer.
                if (++seenBy[size_t(seq)] == viewers) {
                    doneAt[size_t(seq)] = clock.nsecsElapsed();
                    ++completed;
                }
            }
        });
    }
    int sent = 0;
    // The deadline is 120 s, expressed in nanoseconds like nsecsElapsed.
    const qint64 deadline = 120'000'000'000LL;
    // Each pass refills the window and then handles events for up to 5 ms. The loop ends when all
    // requests are complete or the deadline passes.
    while (completed < count && clock.nsecsElapsed() < deadline) {
        while (sent < count && sent - completed < window) {
            const QString r = wire::joinFields(
                {wire::kw::Set, "3", QStringLiteral("B%1").arg(sent), "4", "2", "1", "000"});
            sentAt[size_t(sent)] = clock.nsecsElapsed();
            opponent->write(wire::encodeForWrite(r));
            ++sent;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Result res;
    res.complete = completed == count;
    res.seconds = double(clock.nsecsElapsed()) / 1e9;
    res.perSecond = completed / res.seconds;
    std::vector<double> lat;
    // A doneAt of zero marks a request that never reached every viewer, so it is left out of the
    // latencies.
    for (int i = 0; i < count; ++i)
        if (doneAt[size_t(i)] > 0)
            lat.push_back(double(doneAt[size_t(i)] - sentAt[size_t(i)]) / 1e6);
    std::sort(lat.begin(), lat.end());
    if (!lat.empty()) {
        res.p50 = lat[lat.size() / 2];
        // With 10,000 latencies, p50 is element 5,000 and p99 is element 9,900.
        res.p99 = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
    }
    return res;
}

void print(const char* name, const Result& r) {
    std::printf("%-16s %10.0f req/s to every viewer   p50 %7.3f ms   p99 %7.3f ms%s\n", name,
                r.perSecond, r.p50, r.p99, r.complete ? "" : "   (incomplete)");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Both counts are at least 1; a non-numeric argument makes atoi return 0, which is then raised
    // to 1.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int viewers = argc > 2 ? std::max(1, atoi(argv[2])) : 50;

    // The baseline runs first and sends no Connect records.
    MinimalRelay baseline;
    const Result base = run(baseline.port(), count, viewers, false);

    // The server takes `set` only from the opponent of a running battle, so
    // the load runs in a battle offered and accepted as on the wire.
    const InstallPaths paths = InstallPaths::fromAppPath(QStringLiteral(LUMI_SAMPLE_DIR "/"));
    QuietPorts ports;
    MersenneRandom random;
    SystemClock clock;
    // Cards and statuses are loaded from the sample install directory, with any reports sent to
    // `ports`.
    CardDatabase cards;
    StatusDatabase statuses;
    cards.LoadMasterlist(paths.CardsPath, ReportTarget{ports});
    cards.LoadCardlist(paths.CardsPath, ReportTarget{ports});
    statuses.LoadStatusList(paths.StatePath, ReportTarget{ports});
    // These three values are what showBattleSetting selects when the server offers the battle.
    ports.opponent = QStringLiteral("opponent");
    ports.rule = QStringLiteral("OFFICIAL_SR");
    ports.deck = paths.DeckPath + QStringLiteral("kirinami_sr.ini");
    ClientSettings settings;
    settings.AutoBackup = 0;
    // The same QuietPorts object serves as user, log and dialogs.
    ClientCore server({ports, ports, ports, random, clock, nullptr}, paths, settings, cards,
                      statuses);
    // The server's port is read back later through ServerPort().
    server.Listen(0, QStringLiteral("server"));
    const Result relay =
        run(server.ServerPort(), count, viewers, true, [&](QTcpSocket& opponent) {
            // Runs after the opponent has joined, so the name "opponent" can be among the battler
            // list entries the dialog searches.
            server.OfferBattle();
            QFile deck(ports.deck);
            deck.open(QIODevice::ReadOnly);
            // The length of 11 is given explicitly: "okbattle" (8) + NUL (1) + "2" (1) + SOH (1).
            // Without it, the literal would be cut at the embedded NUL.
            opponent.write(QByteArray("okbattle\0" "2\x01", 11));
            // The deck file is sent after a NUL separator and closed by SOH. QByteArray(1, '\0')
            // is used because a "\0" literal would convert to an empty array.
            opponent.write("deck" + QByteArray(1, '\0') + deck.readAll() + '\x01');
        });
    // This only reports the problem; the numbers are still printed.
    if (!server.State().BattleRunning || server.OpponentSlot() < 0)
        std::printf("the battle did not start\n");

    std::printf("%d set requests, 1 opponent, %d viewers, loopback\n", count, viewers);
    print("minimal relay", base);
    print("lumiplay server", relay);
    // The ratio is printed as 0 when the baseline delivered nothing, which avoids a division by
    // zero.
    std::printf("throughput ratio %.2f (target >= 0.50), p99 %.3f ms (target < 20 ms)\n",
                base.perSecond > 0 ? relay.perSecond / base.perSecond : 0.0, relay.p99);
    // The exit status is 0 only when both runs finished before the deadline.
    return relay.complete && base.complete ? 0 : 1;
}
