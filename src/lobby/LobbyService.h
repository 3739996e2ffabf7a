#pragma once
// The lobby's HTTP front: "/lmnlobby.php" (the lobby script's queries) and
// "/ipaddr.php" (the caller's address), HTTP/1.1 GET with keep-alive, on
// one event loop. Every connection is bounded: its request head, its
// answers waiting to be read, its idle time; every address is bounded in
// connections and requests per second, so one client never holds others.

#include "lobby/HttpRequest.h"
#include "lobby/LobbyStore.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace lumi::lobby {

inline const QString DefaultTitle = QStringLiteral("ルミナリアOnline ロビー");

struct LobbyConfig {
    QString title = DefaultTitle;
    std::chrono::seconds ttl{180};
    qsizetype maxHeadBytes = 8 * 1024; // request line and headers
    int requestsPerSecond = 20;        // per address; 0 lifts the limit
    int idleMs = 10000;                // a connection must send its next request within this
    int maxConnections = 1000;
    int maxConnectionsPerAddress = 64;
};

struct Answer {
    int status = 200;
    QByteArray body; // code page 932 text
};

class LobbyService : public QObject {
    Q_OBJECT
public:
    // `log` receives one access-log line per request (without line end).
    LobbyService(LobbyStore& store, LobbyConfig config,
                 std::function<void(const QByteArray&)> log, QObject* parent = nullptr);
    ~LobbyService() override;

    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;
    QHostAddress address() const;
    // Stops accepting and closes every connection.
    void close();
    int connectionCount() const { return int(connections_.size()); }

    // The answer to one request head from `caller` (no rate limit here).
    Answer answer(const HttpRequest& request, const QByteArray& caller);

private:
    class Connection;
    void accept();
    void forget(Connection* c);
    bool allowRequest(const QByteArray& caller);
    Answer lobby(const QByteArray& query, const QByteArray& caller);
    QByteArray listAnswer();
    void logLine(const QByteArray& caller, const QByteArray& requestLine, int status,
                 qsizetype bytes);

    LobbyStore& store_;
    LobbyConfig config_;
    QByteArray title_; // code page 932
    std::function<void(const QByteArray&)> log_;
    std::unique_ptr<QTcpServer> server_;
    QHash<Connection*, QByteArray> connections_;
    QHash<QByteArray, int> perAddress_;
    struct Bucket {
        double tokens = 0;
        qint64 at = 0;
    };
    QHash<QByteArray, Bucket> buckets_;
    std::optional<quint64> cachedGeneration_;
    QByteArray cachedList_;
};

// The reason texts of the "Error: " answers.
QByteArray ErrorAnswer(const QString& reason);

} // namespace lumi::lobby
