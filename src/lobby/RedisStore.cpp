/*
 * Keeps registrations in Redis under prefix_. Each entry is a string key "e:" + member, a sorted
 * set "order" ranks the members by an INCR counter, and a set "a:" + address holds each address's
 * waiting members. Every operation is one Lua script sent with EVAL, so its checks and writes run
 * together on the server. Waiting entries expire through their key's TTL, while the sets keep
 * stale members until a script sees the key is gone and removes them. A failed connection is
 * dropped, and until RetryMs has passed every call answers Unavailable or nullopt.
 */
#include "lobby/RedisStore.h"

#include <QUrl>
#include <hiredis/hiredis.h>
#include <csignal>
#include <sys/time.h>

namespace lumi::lobby {

namespace {

// KEYS: order set, counter. ARGV: prefix, member, comment, ttl ms, address,
// per-address limit, entry limit.
const char* const RegisterWaiting = R"(
local prefix, member = ARGV[1], ARGV[2]
local key = prefix .. 'e:' .. member
local akey = prefix .. 'a:' .. ARGV[5]
local ttl = tonumber(ARGV[4])
local function keepSet()
  if redis.call('PTTL', akey) < ttl then redis.call('PEXPIRE', akey, ttl) end
end
if redis.call('EXISTS', key) == 1 then
  redis.call('SET', key, ARGV[3], 'PX', ttl)
  keepSet()
  return 'OK'
end
local live = 0
for _, m in ipairs(redis.call('SMEMBERS', akey)) do
  if redis.call('EXISTS', prefix .. 'e:' .. m) == 1 then live = live + 1
  else redis.call('SREM', akey, m) end
end
if live >= tonumber(ARGV[6]) then return 'ADDRESS' end
if redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[7]) then
  for _, m in ipairs(redis.call('ZRANGE', KEYS[1], 0, -1)) do
    if redis.call('EXISTS', prefix .. 'e:' .. m) == 0 then redis.call('ZREM', KEYS[1], m) end
  end
  if redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[7]) then return 'FULL' end
end
redis.call('SET', key, ARGV[3], 'PX', ttl)
redis.call('SADD', akey, member)
keepSet()
redis.call('ZADD', KEYS[1], redis.call('INCR', KEYS[2]), member)
return 'OK'
)";

// KEYS: order set, counter. ARGV: prefix, member, value, entry limit.
const char* const RegisterLongTerm = R"(
local key = ARGV[1] .. 'e:' .. ARGV[2]
if redis.call('EXISTS', key) == 0 then
  if redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[4]) then
    for _, m in ipairs(redis.call('ZRANGE', KEYS[1], 0, -1)) do
      if redis.call('EXISTS', ARGV[1] .. 'e:' .. m) == 0 then redis.call('ZREM', KEYS[1], m) end
    end
    if redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[4]) then return 'FULL' end
  end
  redis.call('ZADD', KEYS[1], redis.call('INCR', KEYS[2]), ARGV[2])
end
redis.call('SET', key, ARGV[3])
return 'OK'
)";

// KEYS: order set. ARGV: prefix, member.
const char* const UnregisterLongTerm = R"(
redis.call('DEL', ARGV[1] .. 'e:' .. ARGV[2])
redis.call('ZREM', KEYS[1], ARGV[2])
return 'OK'
)";

// KEYS: order set. ARGV: prefix. Answers member, value, member, value, ...
// and forgets members whose key has expired.
const char* const ListEntries = R"(
local out = {}
for _, m in ipairs(redis.call('ZRANGE', KEYS[1], 0, -1)) do
  local v = redis.call('GET', ARGV[1] .. 'e:' .. m)
  if v then out[#out + 1] = m; out[#out + 1] = v
  else redis.call('ZREM', KEYS[1], m) end
end
return out
)";

// After a failure, connect makes no new attempt for a second, so requests do not each wait out
// Timeout on a dead server.
constexpr qint64 RetryMs = 1000;
// Used both for connecting and for each command. A command that times out returns no reply, which
// drops the connection.
const timeval Timeout{1, 0};

} // namespace

std::optional<RedisAddress> ParseRedisURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("redis") || url.host().isEmpty())
        return std::nullopt;
    RedisAddress a;
    a.host = url.host();
    const int port = url.port(6379);
    if (port < 1 || port > 65535)
        return std::nullopt;
    a.port = quint16(port);
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/")) {
        bool ok = false;
        a.database = path.mid(1).toInt(&ok);
        if (!ok || a.database < 0)
            return std::nullopt;
    }
    a.password = url.password(QUrl::FullyDecoded).toUtf8();
    return a;
}

// Ignoring SIGPIPE applies to the whole process, not only to this store's socket.
RedisStore::RedisStore(RedisAddress address, StoreLimits limits, QByteArray prefix)
    : address_(std::move(address)), limits_(limits), prefix_(std::move(prefix)) {
    // hiredis writes with plain write(): a Redis that went away must give an
    // error there, not end the process.
    ::signal(SIGPIPE, SIG_IGN);
}

RedisStore::~RedisStore() {
    if (context_)
        redisFree(context_);
}

void RedisStore::drop(const QString& why) {
    lastError_ = why;
    if (context_)
        redisFree(context_);
    context_ = nullptr;
    retryAt_ = SteadyNowMs() + RetryMs;
}

// An existing context is returned without a check; a broken one shows up in run, which drops it.
// AUTH is sent before SELECT on each new connection.
bool RedisStore::connect() {
    if (context_)
        return true;
    if (SteadyNowMs() < retryAt_)
        return false;
    context_ = redisConnectWithTimeout(address_.host.toUtf8().constData(), address_.port, Timeout);
    if (!context_ || context_->err) {
        drop(context_ ? QString::fromLocal8Bit(context_->errstr)
                      : QStringLiteral("cannot allocate a Redis context"));
        return false;
    }
    redisSetTimeout(context_, Timeout);
    auto setup = [this](const QList<QByteArray>& args) { return run(args) != nullptr; };
    if ((!address_.password.isEmpty() && !setup({"AUTH", address_.password})) ||
        (address_.database != 0 && !setup({"SELECT", QByteArray::number(address_.database)}))) {
        // lastError_ holds the error reply, or the error that run recorded when it dropped the
        // connection. Dropping again restarts the retry delay.
        drop(lastError_);
        return false;
    }
    return true;
}

bool RedisStore::reachable() {
    return connect();
}

// Arguments are passed with explicit lengths, so names and comments holding any bytes arrive
// unchanged. An error reply keeps the connection, records the message and returns null.
RedisStore::Reply RedisStore::run(const QList<QByteArray>& args) {
    Reply none(nullptr, freeReplyObject);
    if (!context_)
        return none;
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const QByteArray& a : args) {
        argv.push_back(a.constData());
        lengths.push_back(size_t(a.size()));
    }
    auto* raw = static_cast<redisReply*>(
        redisCommandArgv(context_, int(argv.size()), argv.data(), lengths.data()));
    // hiredis gives no reply only when the context can no longer be used, so it is freed and
    // replaced by a later connect.
    if (!raw) {
        // The connection is broken or timed out: start afresh later.
        drop(QString::fromLocal8Bit(context_->errstr));
        return none;
    }
    Reply reply(raw, freeReplyObject);
    if (reply->type == REDIS_REPLY_ERROR) {
        lastError_ = QString::fromUtf8(reply->str, qsizetype(reply->len));
        return none;
    }
    return reply;
}

RedisStore::Reply RedisStore::script(const char* body, const QList<QByteArray>& keys,
                                     const QList<QByteArray>& args) {
    if (!connect())
        return Reply(nullptr, freeReplyObject);
    // EVAL takes the script text, the number of keys, then the keys, then the arguments.
    QList<QByteArray> all{"EVAL", body, QByteArray::number(keys.size())};
    all += keys;
    all += args;
    return run(all);
}

// Maps the script's answer: "OK", "ADDRESS" and "FULL" become results, and a missing reply or any
// other answer is Unavailable.
StoreResult RedisStore::verdict(const Reply& reply) {
    if (!reply || (reply->type != REDIS_REPLY_STATUS && reply->type != REDIS_REPLY_STRING))
        return StoreResult::Unavailable;
    const QByteArray text(reply->str, qsizetype(reply->len));
    if (text == "OK")
        return StoreResult::Ok;
    if (text == "ADDRESS")
        return StoreResult::AddressFull;
    if (text == "FULL")
        return StoreResult::LobbyFull;
    return StoreResult::Unavailable;
}

// The member "W\naddress\nname" has the same shape as MemoryStore's key. In the script, a member
// that still exists only gets its comment and TTL rewritten, keeping its score. A new member is
// checked first against the live members of its address set (dead ones are removed there), then
// against the entry limit, and the order set is pruned only when it looks full. The address set's
// TTL is raised to at least ttl so it outlives its entries.
StoreResult RedisStore::registerWaiting(const Registration& r, std::chrono::milliseconds ttl) {
    const QByteArray member = QByteArray("W\n") + r.address + '\n' + r.name;
    return verdict(script(RegisterWaiting, {prefix_ + "order", prefix_ + "counter"},
                          {prefix_, member, r.comment, QByteArray::number(qint64(ttl.count())),
                           r.address, QByteArray::number(limits_.perAddress),
                           QByteArray::number(limits_.entries)}));
}

// The value is "name\ncomment" with no TTL. A member that already exists keeps its score, so it
// keeps its place in the list.
StoreResult RedisStore::registerLongTerm(const Registration& r) {
    return verdict(script(RegisterLongTerm, {prefix_ + "order", prefix_ + "counter"},
                          {prefix_, QByteArray("L\n") + r.address, r.name + '\n' + r.comment,
                           QByteArray::number(limits_.entries)}));
}

// Removing an address that has no entry still answers Ok.
StoreResult RedisStore::unregisterLongTerm(const QByteArray& address) {
    return verdict(
        script(UnregisterLongTerm, {prefix_ + "order"}, {prefix_, QByteArray("L\n") + address}));
}

// The script answers member/value pairs in order and removes members whose key has expired.
// "W\nA\nN" with value C gives {A, N, C}. Members of any other shape are skipped.
std::optional<QList<Registration>> RedisStore::list() {
    const Reply reply = script(ListEntries, {prefix_ + "order"}, {prefix_});
    if (!reply || reply->type != REDIS_REPLY_ARRAY)
        return std::nullopt;
    QList<Registration> out;
    // The i + 1 bound ignores an unpaired last element.
    for (size_t i = 0; i + 1 < reply->elements; i += 2) {
        const redisReply* m = reply->element[i];
        const redisReply* v = reply->element[i + 1];
        if (m->type != REDIS_REPLY_STRING || v->type != REDIS_REPLY_STRING)
            continue;
        const QByteArray member(m->str, qsizetype(m->len));
        const QByteArray value(v->str, qsizetype(v->len));
        const QList<QByteArray> parts = member.split('\n');
        Registration reg;
        if (parts.size() == 3 && parts[0] == "W") {
            reg = {parts[1], parts[2], value};
        } else if (parts.size() == 2 && parts[0] == "L") {
            // The value is cut at its first newline, so a name never contains one and the comment
            // takes the rest. With no newline, left(-1) gives the whole value as the name and the
            // comment is empty.
            const qsizetype cut = value.indexOf('\n');
            reg = {parts[1], value.left(cut), cut < 0 ? QByteArray() : value.mid(cut + 1)};
        } else {
            continue;
        }
        out.append(reg);
    }
    return out;
}

} // namespace lumi::lobby
