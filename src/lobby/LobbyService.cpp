/*
 * Accepts TCP connections, reads HTTP request heads from each, and answers them from a LobbyStore.
 * accept admits a socket only under the total and per-address connection caps, then wraps it in a
 * Connection. The Connection's process loop parses heads with ParseHead, asks allowRequest for a
 * token, gets a status and body from answer, and writes one response per request in arrival order.
 * connections_ and perAddress_ are shared bookkeeping that forget undoes when a socket goes away
 * or close runs. listAnswer reuses the built client list for as long as the store reports the same
 * generation.
 */
#include "lobby/LobbyService.h"

#include "common/Cp932.h"
#include "lobby/LobbyQuery.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace lumi::lobby {

namespace {

// A connection whose answers wait unread beyond this is not read further
// until they have gone (or its idle time ends it).
constexpr qint64 MaxUnsentBytes = 64 * 1024;
// Caps Qt's own read buffer, so data a paused connection has not read stays with the operating
// system and TCP flow control slows the sender.
constexpr qint64 SocketReadBuffer = 16 * 1024;

// Covers the statuses this file sends; any other status gets "Error".
const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

// An IPv4-mapped IPv6 peer is reduced to its plain dotted IPv4 form, so one client has one key for
// the connection caps, the rate limit, the log and /ipaddr.php, whatever family the listener uses.
QByteArray callerText(const QHostAddress& peer) {
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString().toLatin1();
    return peer.toString().toLatin1();
}

// The request line as the log shows it: bytes outside printable ASCII, the
// quote and the backslash as \xHH, so a request cannot forge log lines.
QByteArray escaped(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // For example, a CR byte is written as \x0d and a double quote as \x22, so the quoted
        // field in the log line cannot end early.
        if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// The reason is encoded to code page 932 so the body matches the Shift_JIS charset that respond
// declares.
QByteArray ErrorAnswer(const QString& reason) {
    return QByteArray("Error: ") + cp932::encode(reason);
}

// One client connection: reads request heads, answers them in order, and
// ends itself when idle, when asked to, or when the client misbehaves.
class LobbyService::Connection : public QObject {
public:
    // The Connection is a child of the service and the socket is a child of the Connection, so the
    // deleteLater in forget also deletes the socket.
    Connection(LobbyService& service, QTcpSocket* socket, QByteArray caller)
        : QObject(&service), service_(service), socket_(socket), caller_(std::move(caller)) {
        socket_->setParent(this);
        socket_->setReadBufferSize(SocketReadBuffer);
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        idle_.setSingleShot(true);
        idle_.setInterval(service_.config_.idleMs);
        QObject::connect(&idle_, &QTimer::timeout, this, [this] { socket_->abort(); });
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { process(); });
        // Writes that drain re-enter process, which resumes a connection that stopped at
        // MaxUnsentBytes.
        QObject::connect(socket_, &QTcpSocket::bytesWritten, this, [this] { process(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, this, [this] { service_.forget(this); });
        // Only an error that left the socket unconnected removes it; an error on a socket that is
        // still connected leaves the connection in place.
        QObject::connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_->state() == QAbstractSocket::UnconnectedState)
                service_.forget(this);
        });
        // The timer runs from accept, so a client that never completes a head is aborted after
        // idleMs.
        idle_.start();
    }

    // Ends the connection without telling the service (it is closing).
    void close() {
        // The signals are cut first so the abort cannot call forget; LobbyService::close forgets
        // each connection itself afterwards.
        QObject::disconnect(socket_, nullptr, this, nullptr);
        idle_.stop();
        socket_->abort();
    }

private:
    // The status line always says HTTP/1.1, and Content-Length always gives the exact body size,
    // so a keep-alive client can find where the next answer starts.
    void respond(int status, const QByteArray& body, bool keepAlive,
                 const QByteArray& requestLine) {
        QByteArray head;
        head.reserve(160);
        head += "HTTP/1.1 ";
        head += QByteArray::number(status);
        head += ' ';
        head += reasonPhrase(status);
        head += "\r\nContent-Type: text/plain; charset=Shift_JIS\r\nContent-Length: ";
        head += QByteArray::number(body.size());
        head += "\r\nCache-Control: no-store\r\n";
        if (status == 405)
            head += "Allow: GET\r\n";
        head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        // One write: a head sent apart from its body waits for the peer's
        // delayed acknowledgement.
        socket_->write(head + body);
        // The logged size is the body alone, without the head.
        service_.logLine(caller_, requestLine, status, body.size());
        // closing_ ends the process loop at once, while disconnectFromHost closes only after the
        // queued answer has been written.
        if (!keepAlive) {
            closing_ = true;
            socket_->disconnectFromHost();
        }
    }

    // The loop answers every whole head already in buffer_ (pipelined requests) and stops on
    // closing, disconnection, an incomplete head or too much unsent output.
    void process() {
        while (!closing_ && socket_->state() == QAbstractSocket::ConnectedState) {
            // Past 64 KiB of unsent answers nothing more is read; the next bytesWritten signal
            // calls process again.
            if (socket_->bytesToWrite() > MaxUnsentBytes)
                return;
            const qsizetype limit = service_.config_.maxHeadBytes;
            // buffer_ never grows past limit + 1 bytes. With a limit of 8192 and 8000 bytes held,
            // at most 193 more are read, which is enough for ParseHead to report TooLarge rather
            // than wait.
            if (buffer_.size() <= limit)
                buffer_ += socket_->read(limit + 1 - buffer_.size());
            const HeadResult head = ParseHead(buffer_, limit);
            switch (head.kind) {
            case HeadResult::Incomplete:
                return;
            case HeadResult::TooLarge:
                respond(431, ErrorAnswer(QStringLiteral("リクエストが長すぎます。")), false,
                        buffer_.first(qMin<qsizetype>(200, buffer_.size())));
                return;
            case HeadResult::Bad:
                // Bad and BadVersion answer with keepAlive false, so the connection ends and no
                // later bytes are read as a request.
                respond(400, "Bad Request", false, head.request.requestLine);
                return;
            case HeadResult::BadVersion:
                respond(505, "HTTP Version Not Supported", false, head.request.requestLine);
                return;
            case HeadResult::Complete:
                break;
            }
            // Removing only the consumed head leaves any pipelined request after it for the next
            // pass.
            buffer_.remove(0, head.consumed);
            const HttpRequest& request = head.request;
            // A request body is never expected; rather than read one, the
            // connection ends after the answer.
            const bool keepAlive = request.keepAlive && !request.hasBody;
            // The idle timer restarts on each complete head, so idleMs counts from the last whole
            // request, and a client that sends its bytes slowly does not gain time by it.
            idle_.start();
            if (!service_.allowRequest(caller_)) {
                respond(429,
                        ErrorAnswer(QStringLiteral(
                            "アクセスが多すぎます。しばらく待ってから再度お試しください。")),
                        keepAlive, request.requestLine);
                // A rate-limited request still gets its 429 answer and, if keep-alive holds, the
                // connection goes on to the next head.
                continue;
            }
            const Answer a = service_.answer(request, caller_);
            respond(a.status, a.body, keepAlive, request.requestLine);
        }
    }

    LobbyService& service_;
    QTcpSocket* socket_;
    QByteArray caller_;
    QByteArray buffer_;
    QTimer idle_;
    bool closing_ = false;
};

// title_ is built from config_.title, which works because config_ is declared before title_ in the
// class and is therefore constructed first.
LobbyService::LobbyService(LobbyStore& store, LobbyConfig config,
                           std::function<void(const QByteArray&)> log, QObject* parent)
    : QObject(parent), store_(store), config_(std::move(config)), title_(cp932::encode(config_.title)),
      log_(std::move(log)), server_(std::make_unique<QTcpServer>()) {
    server_->setListenBacklogSize(1024);
    connect(server_.get(), &QTcpServer::newConnection, this, &LobbyService::accept);
}

LobbyService::~LobbyService() {
    // Closing here ends every connection through Connection::close, whose signals are already cut,
    // so none can call back into a service being destroyed.
    close();
}

bool LobbyService::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (server_->listen(address, port))
        return true;
    if (error)
        *error = server_->errorString();
    return false;
}

quint16 LobbyService::port() const {
    return server_->serverPort();
}

QHostAddress LobbyService::address() const {
    return server_->serverAddress();
}

// The keys are copied first because forget erases entries from connections_. All connections are
// aborted before any of them is forgotten.
void LobbyService::close() {
    server_->close();
    const QList<Connection*> open = connections_.keys();
    for (Connection* c : open)
        c->close();
    for (Connection* c : open)
        forget(c);
}

// Takes every pending socket. Over maxConnections, or with maxConnectionsPerAddress already open
// from the same caller (say the 65th with the default 64), the socket is aborted with no answer.
void LobbyService::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        QByteArray caller = callerText(socket->peerAddress());
        if (connections_.size() >= config_.maxConnections ||
            perAddress_.value(caller) >= config_.maxConnectionsPerAddress) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++perAddress_[caller];
        auto* c = new Connection(*this, socket, caller);
        // The stored caller is the key forget needs to lower the count in perAddress_.
        connections_.insert(c, caller);
    }
}

// A second call for the same connection, for example after both errorOccurred and disconnected,
// finds no entry and does nothing. deleteLater is used because forget runs inside a signal from
// that connection's own socket.
void LobbyService::forget(Connection* c) {
    const auto it = connections_.find(c);
    if (it == connections_.end())
        return;
    // An address whose count falls to zero is erased, so perAddress_ holds only addresses with
    // open connections.
    if (auto count = perAddress_.find(*it); count != perAddress_.end() && --*count <= 0)
        perAddress_.erase(count);
    connections_.erase(it);
    c->deleteLater();
}

// A token bucket per caller that holds at most rate tokens and refills at rate per second. With
// rate 20, a bucket at 0.3 tokens is refilled 35 ms later to 0.3 + 35 × 20 / 1000 = 1.0, so that
// request passes and the bucket drops to 0.
bool LobbyService::allowRequest(const QByteArray& caller) {
    if (config_.requestsPerSecond <= 0)
        return true;
    const qint64 now = SteadyNowMs();
    const double rate = config_.requestsPerSecond;
    // Addresses seen more than a second ago have a full bucket again.
    if (buckets_.size() > 4096) {
        for (auto it = buckets_.begin(); it != buckets_.end();)
            it = now - it->at > 1000 ? buckets_.erase(it) : std::next(it);
    }
    auto it = buckets_.find(caller);
    if (it == buckets_.end())
        it = buckets_.insert(caller, Bucket{rate, now});
    it->tokens = std::min(rate, it->tokens + double(now - it->at) * rate / 1000.0);
    it->at = now;
    // A refused request still moves `at` forward, but it takes no token.
    if (it->tokens < 1.0)
        return false;
    it->tokens -= 1.0;
    return true;
}

// The method is checked before the path, so any method other than GET gets 405 on every path. The
// path match is exact on the decoded path.
Answer LobbyService::answer(const HttpRequest& request, const QByteArray& caller) {
    if (request.method != "GET")
        return {405, "Method Not Allowed"};
    if (request.path == "/lmnlobby.php")
        return lobby(request.query, caller);
    if (request.path == "/ipaddr.php")
        return {200, caller};
    return {404, "Not Found"};
}

// Query errors and store refusals are answered with status 200 and an "Error: " body. Only an
// unreachable store gives 503.
Answer LobbyService::lobby(const QByteArray& queryText, const QByteArray& caller) {
    const ParsedQuery parsed = ParseLobbyQuery(queryText);
    if (!parsed.query)
        return {200, ErrorAnswer(parsed.error)};
    const LobbyQuery& q = *parsed.query;
    // The DDNS name, when given, replaces the caller only for the long-term modes; a waiting
    // server is always registered under the caller's own address.
    const QByteArray& address = q.ddns.isEmpty() ? caller : q.ddns;
    StoreResult result = StoreResult::Ok;
    switch (q.mode) {
    case LobbyMode::Client: {
        // A reachable store always gives a body that starts with "OK: ", so an empty body can only
        // mean list() failed.
        const QByteArray body = listAnswer();
        if (body.isEmpty())
            result = StoreResult::Unavailable;
        else
            return {200, body};
        break;
    }
    case LobbyMode::Server:
        result = store_.registerWaiting({caller, q.name, q.comment}, config_.ttl);
        break;
    case LobbyMode::LongRegist:
        result = store_.registerLongTerm({address, q.name, q.comment});
        break;
    case LobbyMode::LongUnregist:
        result = store_.unregisterLongTerm(address);
        break;
    }
    switch (result) {
    case StoreResult::Ok:
        return {200, "OK"};
    case StoreResult::AddressFull:
        return {200, ErrorAnswer(QStringLiteral("このアドレスからの登録が多すぎます。"))};
    case StoreResult::LobbyFull:
        return {200, ErrorAnswer(QStringLiteral(
                         "ロビーが満員です。しばらくしてから再度登録してください。"))};
    case StoreResult::Unavailable:
        break;
    }
    // Unavailable, whether from the store or from the list, falls through to here.
    return {503, ErrorAnswer(QStringLiteral(
                     "ロビーのデータを読み書きできません。しばらくしてから再度お試しください。"))};
}

// The cache is used only when the store reports a generation equal to the cached one. A nullopt
// generation rebuilds the list every time, even if nullopt is what is cached.
QByteArray LobbyService::listAnswer() {
    const std::optional<quint64> generation = store_.generation();
    if (generation && cachedGeneration_ == generation)
        return cachedList_;
    const std::optional<QList<Registration>> rows = store_.list();
    if (!rows)
        return {};
    // One registration gives "OK: T\rA<>N<>C", where T is the title and A, N and C are the
    // address, name and comment. This is why listable rejects control characters and "<>".
    QByteArray body = "OK: " + title_;
    for (const Registration& r : *rows) {
        body += '\r';
        body += r.address;
        body += "<>";
        body += r.name;
        body += "<>";
        body += r.comment;
    }
    cachedGeneration_ = generation;
    cachedList_ = body;
    return body;
}

// Writes one line per answered request in common log form: caller, UTC time, escaped request line,
// status and body size. Nothing is written when no log function was given.
void LobbyService::logLine(const QByteArray& caller, const QByteArray& requestLine, int status,
                           qsizetype bytes) {
    if (!log_)
        return;
    const QByteArray when =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd/MMM/yyyy:HH:mm:ss")).toLatin1();
    log_(caller + " - - [" + when + " +0000] \"" + escaped(requestLine) + "\" " +
         QByteArray::number(status) + ' ' + QByteArray::number(bytes));
}

} // namespace lumi::lobby
