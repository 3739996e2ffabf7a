#pragma once
// Where the lobby keeps its registrations: in this process's memory, or in
// Redis so that several lobby processes share one list. Every text is code
// page 932 bytes as the list answer carries it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <optional>

namespace lumi::lobby {

struct Registration {
    QByteArray address; // the caller's address, or the DDNS name of a long-term entry
    QByteArray name;
    QByteArray comment;

    bool operator==(const Registration&) const = default;
};

struct StoreLimits {
    int perAddress = 8;     // waiting registrations of one address
    int entries = 10000;    // all registrations together
};

enum class StoreResult { Ok, AddressFull, LobbyFull, Unavailable };

class LobbyStore {
public:
    virtual ~LobbyStore() = default;
    // Registers a waiting server, or refreshes it (same address and name):
    // a refresh keeps its place in the list and restarts its time to live.
    virtual StoreResult registerWaiting(const Registration& r, std::chrono::milliseconds ttl) = 0;
    // A long-term entry: one per address, kept until unregistered.
    virtual StoreResult registerLongTerm(const Registration& r) = 0;
    virtual StoreResult unregisterLongTerm(const QByteArray& address) = 0;
    // Every live registration, oldest first; nullopt when the store cannot
    // be reached.
    virtual std::optional<QList<Registration>> list() = 0;
    // A number that changes whenever list() would answer differently, so an
    // answer built once can be sent again; nullopt for a store that others
    // change too.
    virtual std::optional<quint64> generation() { return std::nullopt; }
};

// Milliseconds on a steady clock; tests give their own.
using MonotonicClock = std::function<qint64()>;
qint64 SteadyNowMs();

class MemoryStore final : public LobbyStore {
public:
    explicit MemoryStore(StoreLimits limits = {}, MonotonicClock clock = SteadyNowMs);

    StoreResult registerWaiting(const Registration& r, std::chrono::milliseconds ttl) override;
    StoreResult registerLongTerm(const Registration& r) override;
    StoreResult unregisterLongTerm(const QByteArray& address) override;
    std::optional<QList<Registration>> list() override;
    std::optional<quint64> generation() override;

private:
    struct Entry {
        Registration reg;
        bool longTerm = false;
        qint64 expiresAt = 0; // unused for long-term entries
    };
    static QByteArray keyOf(const QByteArray& address, const QByteArray& name, bool longTerm);
    void purge();
    void erase(std::map<quint64, Entry>::iterator it);

    StoreLimits limits_;
    MonotonicClock clock_;
    std::map<quint64, Entry> entries_; // by registration order
    QHash<QByteArray, quint64> index_; // key -> order
    QHash<QByteArray, int> waitingPerAddress_;
    quint64 nextOrder_ = 1;
    quint64 generation_ = 0;
    qint64 nextExpiry_ = std::numeric_limits<qint64>::max();
};

} // namespace lumi::lobby
