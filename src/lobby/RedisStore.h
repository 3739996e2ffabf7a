#pragma once
// Registrations in Redis, so that several lobby processes behind one
// address answer with one list. A waiting registration is a key with a time
// to live; a sorted set keeps the order of registration. Each operation is
// one Lua script, so two processes never see half an update.
//
// Redis is reached synchronously with short time-outs. While it cannot be
// reached every operation answers Unavailable at once, and a new connection
// is tried at most once a second, so the lobby recovers by itself when
// Redis is back.

#include "lobby/LobbyStore.h"

#include <QString>

struct redisContext;
struct redisReply;

namespace lumi::lobby {

struct RedisAddress {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 6379;
    int database = 0;
    QByteArray password;
};

// "redis://[:PASSWORD@]HOST[:PORT][/DB]"; nullopt when it is not such a URL.
std::optional<RedisAddress> ParseRedisURL(const QString& url);

class RedisStore final : public LobbyStore {
public:
    explicit RedisStore(RedisAddress address, StoreLimits limits = {},
                        QByteArray prefix = QByteArrayLiteral("lumilobby:"));
    ~RedisStore() override;
    RedisStore(const RedisStore&) = delete;
    RedisStore& operator=(const RedisStore&) = delete;

    StoreResult registerWaiting(const Registration& r, std::chrono::milliseconds ttl) override;
    StoreResult registerLongTerm(const Registration& r) override;
    StoreResult unregisterLongTerm(const QByteArray& address) override;
    std::optional<QList<Registration>> list() override;

    // True once a connection stands (tries one when none does).
    bool reachable();
    // Why the last operation failed, for the log.
    QString lastError() const { return lastError_; }

private:
    using Reply = std::unique_ptr<redisReply, void (*)(void*)>;
    // Runs one command; null when Redis could not be reached or answered
    // with an error.
    Reply run(const QList<QByteArray>& args);
    Reply script(const char* body, const QList<QByteArray>& keys, const QList<QByteArray>& args);
    bool connect();
    void drop(const QString& why);
    StoreResult verdict(const Reply& reply);

    RedisAddress address_;
    StoreLimits limits_;
    QByteArray prefix_;
    redisContext* context_ = nullptr;
    qint64 retryAt_ = 0;
    QString lastError_;
};

} // namespace lumi::lobby
