#pragma once
// The lobby client: registers this server as waiting at the lobby script
// every minute while waiting is on, and lists the waiting servers. All
// exchanges are single GET requests through the web reader.

#include "client/web/WebReader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace lumi {

struct LobbyRow {
    QString Address;
    QString Name;
    QString Comment;
};

// The main window's status panel 2 for a ChangeWaitState: rest + "○"
// (registered), "OFF", "<-->" (registering), rest + "×" (failed).
QString LobbyStateText(int LastState, int rest);

class clsLobby : public QObject {
    Q_OBJECT
public:
    explicit clsLobby(WebReader& reader, QObject* parent = nullptr);

    QString LobbyURL;
    QString Name;
    QString Comment;
    QString DDNS; // host name for the long-term modes; empty: the caller's address

    bool Waiting() const { return waiting_; }
    void setWaiting(bool on);
    const QString& LastError() const { return lastError_; }
    QTimer& LobbyTimer() { return timer_; }

    // Registers as waiting now; true when the lobby said OK.
    bool ExecWaitRegist();
    // The waiting servers and the lobby's title; false with LastError.
    bool GetWaitingList(QList<LobbyRow>& rows, QString& title);
    bool RegistLongtime();
    bool UnegistLongtime();

Q_SIGNALS:
    // LastState: 0 registered, 1 waiting off, 2 registering now, -1 the last
    // registration failed; rest: seconds until the next registration.
    void ChangeWaitState(int LastState, int rest);

private:
    void tick();
    // Judges an answer by the lobby's answer table; sets LastError.
    bool judge(const QString& answer);

    WebReader& reader_;
    QTimer timer_;
    bool waiting_ = false;
    bool registered_ = false;
    qint16 countdown_ = 0;
    QString lastError_;
};

} // namespace lumi
