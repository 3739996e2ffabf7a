#pragma once
// Script runs with the window host installed, on the offscreen platform.
// A script that ends in 待機 waits for what a test does to its windows:
// `whileWaiting` runs once the wait has begun, and the run then stops.

#include "script/core/ScriptTestSupport.h"
#include "script/host/KTDWindow.h"
#include "script/host/KtdWindowHost.h"

#include <QTimer>
#include <functional>

namespace lumi::test {

struct WindowRun {
    RecordingUser user;
    MemorySystem system;
    KTD ktd{user, &system};
    KtdWindowHost& host = installWindowHost(ktd);

    QString run(const QStringList& lines, std::function<void()> whileWaiting = {}) {
        if (whileWaiting)
            actOnceWaiting(std::move(whileWaiting));
        ktd.Run(lines.join(QStringLiteral("\r\n")), system.number, QString(), 0);
        return user.output;
    }
    // Runs `act` once the script waits in 待機 (loops before it let window
    // messages through too), then stops the run.
    void actOnceWaiting(std::function<void()> act) {
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [this, poll, act] {
            if (!host.waiting())
                return;
            poll->stop();
            poll->deleteLater();
            act();
            ktd.DoStop();
        });
        poll->start();
    }
    // The widget of a script object, by its registry name.
    template <class W = QWidget> W* widget(const QString& name) {
        KtdObjectPtr o = host.find(name);
        return o ? qobject_cast<W*>(o->widget.data()) : nullptr;
    }
};

} // namespace lumi::test
