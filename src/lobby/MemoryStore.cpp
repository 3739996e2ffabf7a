/*
 * Keeps registrations in this process, in a map ordered by an order number that only grows, so
 * iterating it lists the oldest first. index_ maps each key to its order, and waitingPerAddress_
 * counts the waiting entries of each address. registerWaiting, registerLongTerm, list and
 * generation all call purge first, and purge scans only once the earliest recorded expiry has
 * passed. Every change that alters list()'s rows raises generation_.
 */
#include "lobby/LobbyStore.h"

#include <limits>

namespace lumi::lobby {

// A steady clock, so a change to the wall clock moves no expiry.
qint64 SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MemoryStore::MemoryStore(StoreLimits limits, MonotonicClock clock)
    : limits_(limits), clock_(std::move(clock)) {}

// The long-term key leaves out the name, which gives one entry per address. The waiting key
// includes it, so "W\nA\nN1" and "W\nA\nN2" are two entries for address A.
QByteArray MemoryStore::keyOf(const QByteArray& address, const QByteArray& name, bool longTerm) {
    // Names and addresses never hold control characters, so "\n" separates.
    return longTerm ? QByteArray("L\n") + address : QByteArray("W\n") + address + '\n' + name;
}

// Keeps index_ and waitingPerAddress_ in step with entries_. The iterator passed in is invalid
// afterwards.
void MemoryStore::erase(std::map<quint64, Entry>::iterator it) {
    index_.remove(keyOf(it->second.reg.address, it->second.reg.name, it->second.longTerm));
    if (!it->second.longTerm) {
        auto count = waitingPerAddress_.find(it->second.reg.address);
        if (count != waitingPerAddress_.end() && --*count <= 0)
            waitingPerAddress_.erase(count);
    }
    entries_.erase(it);
    ++generation_;
}

void MemoryStore::purge() {
    const qint64 now = clock_();
    // nextExpiry_ can be earlier than the true earliest expiry, because a refresh extends an entry
    // without raising it. A scan then finds nothing to remove and only computes the new earliest
    // expiry.
    if (now < nextExpiry_)
        return;
    qint64 next = std::numeric_limits<qint64>::max();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.longTerm && it->second.expiresAt <= now) {
            // The post-increment moves past the entry before erase invalidates it.
            erase(it++);
            continue;
        }
        if (!it->second.longTerm)
            next = std::min(next, it->second.expiresAt);
        ++it;
    }
    nextExpiry_ = next;
}

StoreResult MemoryStore::registerWaiting(const Registration& r, std::chrono::milliseconds ttl) {
    purge();
    // A refresh keeps its order, so its place in the list stays. Only a changed comment raises the
    // generation, since the expiry time never appears in the list.
    const qint64 expiresAt = clock_() + ttl.count();
    const QByteArray key = keyOf(r.address, r.name, false);
    if (auto found = index_.find(key); found != index_.end()) {
        Entry& e = entries_.at(*found);
        if (e.reg.comment != r.comment) {
            e.reg.comment = r.comment;
            ++generation_;
        }
        e.expiresAt = expiresAt;
        return StoreResult::Ok;
    }
    // The limits apply only to new entries; a refresh succeeds even when they are reached.
    if (waitingPerAddress_.value(r.address) >= limits_.perAddress)
        return StoreResult::AddressFull;
    if (qsizetype(entries_.size()) >= limits_.entries)
        return StoreResult::LobbyFull;
    const quint64 order = nextOrder_++;
    entries_.emplace(order, Entry{r, false, expiresAt});
    index_.insert(key, order);
    ++waitingPerAddress_[r.address];
    nextExpiry_ = std::min(nextExpiry_, expiresAt);
    ++generation_;
    return StoreResult::Ok;
}

StoreResult MemoryStore::registerLongTerm(const Registration& r) {
    purge();
    const QByteArray key = keyOf(r.address, r.name, true);
    if (auto found = index_.find(key); found != index_.end()) {
        Entry& e = entries_.at(*found);
        // Re-registering an address replaces its name and comment but keeps its place in the list.
        e.reg = r;
        ++generation_;
        return StoreResult::Ok;
    }
    if (qsizetype(entries_.size()) >= limits_.entries)
        return StoreResult::LobbyFull;
    const quint64 order = nextOrder_++;
    entries_.emplace(order, Entry{r, true, 0});
    index_.insert(key, order);
    ++generation_;
    return StoreResult::Ok;
}

StoreResult MemoryStore::unregisterLongTerm(const QByteArray& address) {
    // Removing an address that has no entry still answers Ok.
    if (auto found = index_.find(keyOf(address, {}, true)); found != index_.end())
        erase(entries_.find(*found));
    return StoreResult::Ok;
}

std::optional<QList<Registration>> MemoryStore::list() {
    purge();
    QList<Registration> out;
    out.reserve(qsizetype(entries_.size()));
    for (const auto& [order, e] : entries_)
        out.append(e.reg);
    return out;
}

// Purging first means an expiry raises the generation before the caller compares it, so a cached
// list never keeps rows that have expired.
std::optional<quint64> MemoryStore::generation() {
    purge();
    return generation_;
}

} // namespace lumi::lobby
