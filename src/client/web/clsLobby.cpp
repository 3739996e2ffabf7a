/*
 * Keeps this server registered at the lobby while waiting is on, and reads the lobby's waiting
 * list. A one-second timer drives tick, which counts countdown_ down and calls ExecWaitRegist when
 * the count runs out. Each registration resets the count to 60 and reports through
 * ChangeWaitState. judge turns every lobby answer into success or a LastError text.
 */
#include "client/web/clsLobby.h"

namespace lumi {

QString LobbyStateText(int LastState, int rest) {
    switch (LastState) {
    case 0: return QString::number(rest) + QStringLiteral("○");
    case 1: return QStringLiteral("OFF");
    case 2: return QStringLiteral("<-->");
    // Treats -1 and any other unknown state as failed.
    default: return QString::number(rest) + QStringLiteral("×");
    }
}

clsLobby::clsLobby(WebReader& reader, QObject* parent) : QObject(parent), reader_(reader) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &clsLobby::tick);
}

void clsLobby::setWaiting(bool on) {
    waiting_ = on;
    if (on) {
        // Zero makes the first tick, one second later, register at once.
        countdown_ = 0;
        timer_.start(1000);
    } else {
        timer_.stop();
        Q_EMIT ChangeWaitState(1, 0);
    }
}

void clsLobby::tick() {
    // The test uses the value from before the decrement: after a registration sets 60, ticks
    // report 59 down to 1, and the sixtieth tick registers again.
    const qint16 value = countdown_;
    countdown_ = qint16(countdown_ - 1);
    if (waiting_ && value <= 1)
        ExecWaitRegist();
    else if (waiting_)
        Q_EMIT ChangeWaitState(registered_ ? 0 : -1, countdown_);
    else
        Q_EMIT ChangeWaitState(1, 0);
}

bool clsLobby::judge(const QString& raw) {
    const QString answer = raw.trimmed();
    if (answer.isEmpty()) {
        lastError_ = QStringLiteral("データの送信に失敗しました。");
        return false;
    }
    if (answer.startsWith(QLatin1String("Error"))) {
        // Drops seven characters, so "Error: full" leaves "full".
        lastError_ = answer.mid(7);
        return false;
    }
    if (answer.startsWith(QLatin1String("OK"))) {
        lastError_.clear();
        return true;
    }
    lastError_ = QStringLiteral("不明なデータが帰ってきました。");
    return false;
}

bool clsLobby::ExecWaitRegist() {
    // Ticks must not pile up while the request waits.
    timer_.stop();
    // Sent before the read, which runs the event loop, so the panel can show "<-->" while the
    // request waits.
    Q_EMIT ChangeWaitState(2, 0);
    registered_ = false;
    countdown_ = 60;
    if (LobbyURL.isEmpty())
        lastError_ = QStringLiteral("ロビーサーバーURLが設定されていません。");
    else if (Name.isEmpty())
        lastError_ = QStringLiteral("名前が設定されていません。");
    else
        registered_ = judge(reader_.ReadURL(LobbyURL + QStringLiteral("?mode=server&name=") + Name +
                                            QStringLiteral("&comment=") + Comment));
    Q_EMIT ChangeWaitState(registered_ ? 0 : -1, 60);
    if (waiting_)
        timer_.start(1000);
    return registered_;
}

bool clsLobby::GetWaitingList(QList<LobbyRow>& rows, QString& title) {
    rows.clear();
    const QString answer = reader_.ReadURL(LobbyURL + QStringLiteral("?mode=client")).trimmed();
    if (!judge(answer))
        return false;
    QStringList lines = answer.split(u'\r');
    // split always gives at least one element, so lines[0] exists; its first four characters are
    // dropped, so "OK<>Room" gives "Room".
    title = lines[0].mid(4);
    if (lines.size() == 1) {
        lastError_ = QStringLiteral("誰もいません。");
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // A lobby that ends its lines with CR LF leaves the LF in front.
        QString line = lines[i];
        if (line.startsWith(u'\n'))
            line.remove(0, 1);
        const QStringList parts = line.split(QStringLiteral("<>"));
        // value() gives an empty string for a missing field, so a line without "<>" still makes a
        // row, with only Address set.
        rows.append({parts.value(0), parts.value(1), parts.value(2)});
    }
    return true;
}

bool clsLobby::RegistLongtime() {
    QString query = QStringLiteral("?mode=longregist&name=") + Name + QStringLiteral("&comment=") +
                    Comment;
    // Without DDNS the parameter is left out.
    if (!DDNS.isEmpty())
        query += QStringLiteral("&ddns=") + DDNS;
    return judge(reader_.ReadURL(LobbyURL + query));
}

bool clsLobby::UnegistLongtime() {
    QString query = QStringLiteral("?mode=longunregist");
    if (!DDNS.isEmpty())
        query += QStringLiteral("&ddns=") + DDNS;
    return judge(reader_.ReadURL(LobbyURL + query));
}

} // namespace lumi
