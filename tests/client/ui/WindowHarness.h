#pragma once
// A battle client window over a copy of the sample installation, as the
// program wires it, with boxes answered from a script.

#include "FieldStates.h"
#include "client/startup/ClientStartup.h"
#include "client/ui/frmMain.h"
#include "deckbuilder/Support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

namespace lumi::test {

inline quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Runs the event loop until `done` holds or `ms` pass.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Acts on the next modal window of type T as soon as it shows (the caller
// then opens it with a blocking exec()). Fails the test if none comes.
template <class T>
void onModal(std::function<void(T*)> act, int ms = 10000) {
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, ms] {
        if (T* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            act(w);
        } else if (waited->elapsed() > ms) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            ADD_FAILURE() << "no " << T::staticMetaObject.className() << " was shown";
        }
    });
    timer->start(10);
}

// Answers "/ip" with an address, on loopback.
class AddressPage {
public:
    explicit AddressPage(QByteArray body) : body_(std::move(body)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) +
                         "\r\nConnection: close\r\n\r\n" + body_);
                s->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/ip").arg(server_.serverPort()); }

private:
    QByteArray body_;
    QTcpServer server_;
};

class NoView : public StartupView {};

class Window {
public:
    // `configure` may change the loaded settings and the session's ports
    // (a launcher, a web reader) before the session is made.
    explicit Window(const QString& root,
                    const std::function<void(ClientStartup&, ClientCore::Ports&)>& configure = {})
        : startup(root) {
        NoView view;
        EXPECT_TRUE(startup.Load(view, ReportTarget{user}, QString()));
        window = std::make_unique<frmMain>(startup, user);
        ClientCore::Ports ports{*window, *window, *window, random, clock, nullptr};
        if (configure)
            configure(startup, ports);
        core = startup.MakeCore(ports);
        window->attach(*core);
        // Popups are looked at, not run.
        window->popupShower = [this](QMenu* menu, QPoint) { shownPopup = menu; };
    }
    ~Window() {
        core->ShutDown();
    }

    // A running battle on this window's own table, as after the start, on a
    // server without members (its operations are sent to nobody).
    void battle(const BattleData& data, bool myTurn) {
        if (!core->State().ServerMode) {
            EXPECT_TRUE(core->Listen(0, data.Own.PlayerName));
        }
        core->Data() = data;
        core->State().BattleRunning = true;
        core->State().MyTurn = myTurn;
        core->State().MyName = data.Own.PlayerName;
        window->RedrawField();
    }

    ScriptedUser user;
    MersenneRandom random{7};
    SystemClock clock;
    ClientStartup startup;
    std::unique_ptr<frmMain> window;
    std::unique_ptr<ClientCore> core;
    QMenu* shownPopup = nullptr;
};

// A copy of the sample installation in a temporary folder.
class SampleInstallation {
public:
    SampleInstallation() {
        root = dir.path() + QStringLiteral("/inst");
        copyTree(QStringLiteral(LUMI_SAMPLE_DIR), root);
    }
    QTemporaryDir dir;
    QString root;
};

} // namespace lumi::test
