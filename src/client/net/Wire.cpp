/*
 * Runs the TCP side of a battle. WireServer accepts peers into numbered slots and WireClient holds
 * one connection to a server; both cut incoming bytes with a RequestFramer and pass each request's
 * fields to a dispatch callback. The client and every slot carry a generation counter, bumped on
 * each close, which receive loops and deferred lambdas check before acting, so work for an old
 * connection never touches a new one. A receiving flag makes nested readyRead calls only append
 * bytes, leaving the outer loop to handle them in order. Handler exceptions and socket failures go
 * to the ErrorReporter with a place text and a Winsock number.
 */
#include "client/net/Wire.h"

#include <QTimer>

namespace lumi {

// The HandlerError thrown here is caught in feed and reported with the place of the receiving
// connection.
const QString& fieldAt(const QStringList& fields, int i) {
    if (i < 0 || i >= fields.size())
        throw HandlerError{9, QStringLiteral("インデックスが有効範囲にありません。")};
    return fields[i];
}

namespace {

struct SocketErrorEntry {
    QAbstractSocket::SocketError error;
    int code;
};

// Qt's socket errors as the Winsock numbers users and logs know.
constexpr SocketErrorEntry SocketErrors[] = {
    {QAbstractSocket::ConnectionRefusedError, 10061},
    {QAbstractSocket::RemoteHostClosedError, 10054},
    {QAbstractSocket::HostNotFoundError, 11001},
    {QAbstractSocket::SocketAccessError, 10013},
    {QAbstractSocket::SocketResourceError, 10055},
    {QAbstractSocket::SocketTimeoutError, 10060},
    {QAbstractSocket::NetworkError, 10050},
    {QAbstractSocket::AddressInUseError, 10048},
    {QAbstractSocket::SocketAddressNotAvailableError, 10049},
    {QAbstractSocket::UnsupportedSocketOperationError, 10045},
};

} // namespace

// Any error not in the table is reported as 10053.
int socketErrorCode(QAbstractSocket::SocketError error) {
    for (const SocketErrorEntry& e : SocketErrors)
        if (e.error == error)
            return e.code;
    return 10053;
}

// 10035 and 10057 are not in the table; 10057 is passed in directly by the send functions.
QString socketErrorDescription(int code) {
    switch (code) {
    case 10013:
        return QStringLiteral("アクセスが拒否されました。");
    case 10035:
        return QStringLiteral("操作はブロッキングされます。");
    case 10045:
        return QStringLiteral("この操作はサポートされていません。");
    case 10048:
        return QStringLiteral("アドレスは既に使用中です。");
    case 10049:
        return QStringLiteral("このマシンからは使用できないアドレスです。");
    case 10050:
        return QStringLiteral("ネットワークがダウンしています。");
    case 10053:
        return QStringLiteral("接続はタイムアウトかその他の理由で中止されました。");
    case 10054:
        return QStringLiteral("接続は相手側によりリセットされました。");
    case 10055:
        return QStringLiteral("使用できるバッファ領域がありません。");
    case 10057:
        return QStringLiteral("ソケットは接続されていません。");
    case 10060:
        return QStringLiteral("接続の試行はタイムアウトしました。");
    case 10061:
        return QStringLiteral("接続は強制的に拒否されました。");
    case 11001:
        return QStringLiteral("ホストが見つかりません。");
    default:
        return QStringLiteral("不明なエラーです。");
    }
}

namespace {

// Addresses as users know them: an IPv4 peer on a dual-stack listener is
// shown in its IPv4 form.
QString addressText(const QHostAddress& a) {
    // A v4-mapped IPv6 address converts, so it is shown in dotted IPv4 form; other addresses keep
    // their own text.
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : a.toString();
}

// A null socket counts as closed; connecting and closing states count as open.
bool isOpenState(const QTcpSocket* s) {
    return s && s->state() != QAbstractSocket::UnconnectedState;
}

// A socket we are done with: its pending writes still go out (a refusal
// sends its reason before closing), then it is deleted.
void retire(QTcpSocket* socket) {
    if (!socket)
        return;
    // Our handlers are cut first, so none of them runs for this socket again.
    socket->disconnect();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // Hooked before disconnectFromHost because, with nothing left to write, it may close and emit
    // at once.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

} // namespace

// ---------------------------------------------------------------- server

WireServer::WireServer(LogPort& log, ErrorReporter report, QObject* parent)
    : QObject(parent), log_(log), report_(std::move(report)) {
    // Slot 0 exists from the start; onNewConnection adds slots when every one is busy.
    slots_.resize(1);
    connect(&listener_, &QTcpServer::newConnection, this, &WireServer::onNewConnection);
}

// abort drops any unsent data. Handlers are cut first so no lambda of ours runs during teardown.
WireServer::~WireServer() {
    for (Slot& s : slots_)
        if (s.socket) {
            s.socket->disconnect();
            s.socket->abort();
            delete s.socket.data();
        }
}

bool WireServer::listen(quint16 port, QString* error) {
    // Closing first lets a second listen move to another port.
    listener_.close();
    if (listener_.listen(QHostAddress::Any, port))
        return true;
    if (error)
        *error = socketErrorDescription(socketErrorCode(listener_.serverError()));
    return false;
}

QHostAddress WireServer::localAddress() const {
    return listener_.serverAddress();
}

void WireServer::closeAll() {
    listener_.close();
    for (int i = 0; i <= topSlot(); ++i)
        closeSlot(i);
}

bool WireServer::isSlotOpen(int slot) const {
    return slot >= 0 && slot <= topSlot() && isOpenState(slots_[slot].socket);
}

QString WireServer::remoteAddress(int slot) const {
    if (!isSlotOpen(slot))
        return {};
    return addressText(slots_[slot].socket->peerAddress());
}

// The slot is emptied before retire, so any signal from the old socket finds a different socket in
// the slot and is ignored. The generation bump stops running loops and deferred lambdas.
void WireServer::closeSlot(int slot) {
    if (slot < 0 || slot > topSlot())
        return;
    Slot& s = slots_[slot];
    QTcpSocket* socket = s.socket;
    s.socket = nullptr;
    s.framer.clear();
    // A loop still running on the old connection notices the new generation
    // and stops; the next connection in this slot starts its own.
    s.receiving = false;
    s.leaving = false;
    ++s.generation;
    retire(socket);
}

// abort discards unsent data, unlike the graceful close in retire.
void WireServer::dropSlot(int slot, const QString& why) {
    log_.DebugPut(why);
    Slot& s = slots_[size_t(slot)];
    if (QTcpSocket* socket = s.socket) {
        // What it has not taken is thrown away with it.
        socket->disconnect();
        socket->abort();
    }
    closeSlot(slot);
    // Set after closeSlot, which clears it. This keeps onNewConnection from reusing the slot until
    // the deferred peerClosed has run.
    s.leaving = true;
    const quint64 gen = s.generation;
    // Deferred so the signal fires outside the feed or writeTo that called this. A later closeSlot
    // bumps the generation, and the signal is then skipped.
    QTimer::singleShot(0, this, [this, slot, gen] {
        if (slot > topSlot() || slots_[size_t(slot)].generation != gen)
            return;
        slots_[size_t(slot)].leaving = false;
        Q_EMIT peerClosed(slot);
    });
}

void WireServer::onNewConnection() {
    while (QTcpSocket* socket = listener_.nextPendingConnection()) {
        log_.DebugPut(QStringLiteral("Connection Request from ") +
                      addressText(socket->peerAddress()));
        int slot = -1;
        // The lowest slot that is neither open nor waiting for its deferred close.
        for (int i = 0; i <= topSlot(); ++i)
            if (!isOpenState(slots_[i].socket) && !slots_[i].leaving) {
                slot = i;
                break;
            }
        if (slot < 0) {
            // Slot numbers are 16-bit on the wire and in the debug lines.
            if (topSlot() >= 32767) {
                log_.DebugPut(QStringLiteral("Connection refused: no free slot"));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            slots_.emplace_back();
            slot = topSlot();
        }
        // Clears anything left in the slot and bumps the generation before it is captured below.
        closeSlot(slot);
        Slot& s = slots_[slot];
        s.socket = socket;
        // Reparented so the server's destruction also ends the socket.
        socket->setParent(this);
        // What a busy receive loop has not taken waits in TCP, not here.
        socket->setReadBufferSize(wire::ReadChunkBytes);
        const quint64 gen = s.generation;
        // Each lambda captures the socket, so signals from a socket that has since left the slot
        // are told apart.
        connect(socket, &QTcpSocket::readyRead, this,
                [this, slot, socket] { onReadyRead(slot, socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, slot, socket] { onDisconnected(slot, socket); });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, slot, socket, gen](QAbstractSocket::SocketError e) {
                    // The peer closing is reported by `disconnected`.
                    if (e == QAbstractSocket::RemoteHostClosedError)
                        return;
                    if (slot <= topSlot() && slots_[slot].socket == socket &&
                        slots_[slot].generation == gen)
                        Q_EMIT slotError(slot, socketErrorCode(e), socketErrorDescription(socketErrorCode(e)));
                });
        // Announced before any data is handled, so handlers know the slot before its first
        // request.
        Q_EMIT slotAccepted(slot);
        // Bytes may have arrived before readyRead was connected, and no further signal would come
        // for them.
        if (socket->bytesAvailable() > 0)
            onReadyRead(slot, socket);
    }
}

// The second check is needed because handlers run by onReadyRead may close or reuse the slot.
void WireServer::onDisconnected(int slot, QTcpSocket* socket) {
    if (slot > topSlot() || slots_[slot].socket != socket)
        return;
    // Whatever arrived with the close is still handled first.
    if (socket->bytesAvailable() > 0)
        onReadyRead(slot, socket);
    if (slot > topSlot() || slots_[slot].socket != socket)
        return;
    Q_EMIT peerClosed(slot);
}

void WireServer::onReadyRead(int slot, QTcpSocket* socket) {
    // A loop already running on this slot (we are nested inside one of its
    // handlers) reads on once its requests are handled.
    while (slot <= topSlot() && slots_[slot].socket == socket && !slots_[slot].receiving) {
        // At most one chunk per pass; the loop ends when the socket has nothing more.
        const QByteArray bytes = socket->read(wire::ReadChunkBytes);
        if (bytes.isEmpty())
            return;
        feed(slot, bytes);
    }
}

void WireServer::feed(int slot, const QByteArray& bytes) {
    if (slot < 0 || slot > topSlot())
        return;
    {
        Slot& s = slots_[slot];
        if (!s.framer.append(bytes)) {
            dropSlot(slot, QStringLiteral("Receive ") + QString::number(slot) +
                               QStringLiteral("> request unfinished after %1 bytes; connection "
                                              "dropped")
                                   .arg(s.framer.unfinishedBytes() + bytes.size()));
            return;
        }
        // A loop already running on this slot (we are nested inside one of
        // its handlers) drains what was just appended.
        if (s.receiving)
            return;
        s.receiving = true;
    }
    // Captured so the loop can tell when a handler has closed or reused the slot.
    const quint64 gen = slots_[slot].generation;
    for (;;) {
        if (slot > topSlot() || slots_[slot].generation != gen)
            return; // the slot was closed or reused while a handler ran
        std::optional<QByteArray> request = slots_[slot].framer.next();
        if (!request)
            break;
        const QStringList fields = wire::splitRequest(*request);
        log_.DebugPut(QStringLiteral("Receive ") + QString::number(slot) + QStringLiteral("> ") +
                      wire::joinFields(fields));
        // Two SOH in a row give an empty request, which is logged but not dispatched.
        if (request->isEmpty())
            continue;
        // Caught per request, so one failing handler does not stop the requests queued after it.
        // Any other std::exception is reported as number 5.
        try {
            if (dispatch_)
                dispatch_(slot, fields);
        } catch (const HandlerError& e) {
            report_(e.number, e.description,
                    QStringLiteral("frmMain.wskServer_DataArrival:") + QString::number(slot));
        } catch (const std::exception& e) {
            report_(5, QString::fromLocal8Bit(e.what()),
                    QStringLiteral("frmMain.wskServer_DataArrival:") + QString::number(slot));
        }
    }
    // Cleared only for the same generation; otherwise closeSlot has already reset it for a newer
    // connection.
    if (slot <= topSlot() && slots_[slot].generation == gen)
        slots_[slot].receiving = false;
}

bool WireServer::writeTo(int slot, const QByteArray& bytes, const QString& place) {
    // The slot must hold a socket; every caller here checks isSlotOpen first.
    QTcpSocket* socket = slots_[slot].socket;
    // Counts what is already queued plus this write. Past the cap the slot is dropped, and its
    // peerClosed follows on a later turn of the event loop.
    if (socket->bytesToWrite() + bytes.size() > wire::MaxQueuedBytes) {
        dropSlot(slot, QStringLiteral("Send ") + QString::number(slot) +
                           QStringLiteral("> %1 bytes unsent, peer not reading; connection dropped")
                               .arg(socket->bytesToWrite() + bytes.size()));
        return false;
    }
    if (socket->write(bytes) < 0) {
        report_(socketErrorCode(socket->error()),
                socketErrorDescription(socketErrorCode(socket->error())), place);
        return false;
    }
    return true;
}

void WireServer::ServerSend(const QString& text) {
    log_.DebugPut(QStringLiteral("Send ALL>") + text);
    // Encoded once and written to every open slot.
    const QByteArray bytes = wire::encodeForWrite(text);
    for (int i = 0; i <= topSlot(); ++i)
        if (isSlotOpen(i))
            writeTo(i, bytes, QStringLiteral("frmMain.ServerSend"));
}

void WireServer::ExceptionSend(const QString& text, int slot) {
    log_.DebugPut(QStringLiteral("Send !") + QString::number(slot) + QStringLiteral(">") + text);
    const QByteArray bytes = wire::encodeForWrite(text);
    // A slot number that matches no slot, such as -1, sends to every open slot.
    for (int i = 0; i <= topSlot(); ++i)
        if (i != slot && isSlotOpen(i))
            writeTo(i, bytes, QStringLiteral("frmMain.ExceptionSend"));
}

void WireServer::PinpointSend(const QString& text, int slot) {
    log_.DebugPut(QStringLiteral("Send ") + QString::number(slot) + QStringLiteral(">") + text);
    // A closed slot is reported as 10057 and nothing is written.
    if (!isSlotOpen(slot)) {
        report_(10057, socketErrorDescription(10057),
                QStringLiteral("frmMain.PinpointSend"));
        return;
    }
    writeTo(slot, wire::encodeForWrite(text), QStringLiteral("frmMain.PinpointSend"));
}

// ---------------------------------------------------------------- client

WireClient::WireClient(LogPort& log, ErrorReporter report, QObject* parent)
    : QObject(parent), log_(log), report_(std::move(report)) {}

// abort drops unsent data; handlers are cut first so none runs during teardown.
WireClient::~WireClient() {
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
        delete socket_.data();
    }
}

void WireClient::attach() {
    QTcpSocket* socket = socket_;
    // Every lambda compares its captured socket with socket_, so late signals from a socket that
    // connectTo or close has replaced are ignored.
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket == socket_)
            Q_EMIT connected();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == socket_)
            onReadyRead();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket != socket_)
            return;
        // Bytes that arrived with the close are handled before peerClosed, and the second check
        // covers a handler that closed the connection.
        if (socket->bytesAvailable() > 0)
            onReadyRead();
        if (socket == socket_)
            Q_EMIT peerClosed();
    });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError e) {
                if (socket != socket_ || e == QAbstractSocket::RemoteHostClosedError)
                    return;
                // Makes IsConnection false even while the socket has not yet reached the
                // unconnected state.
                inError_ = true;
                Q_EMIT socketError(socketErrorCode(e), socketErrorDescription(socketErrorCode(e)));
            });
}

void WireClient::connectTo(const QString& host, quint16 port) {
    // Retires any previous socket and bumps the generation before the new one starts.
    close();
    socket_ = new QTcpSocket(this);
    socket_->setReadBufferSize(wire::ReadChunkBytes);
    inError_ = false;
    attach();
    socket_->connectToHost(host, port);
    // The system would wait minutes for a peer that never answers.
    QTcpSocket* socket = socket_;
    // The timer belongs to the socket, so it never fires after the socket is deleted. It acts only
    // while the socket is still connecting.
    QTimer::singleShot(connectTimeoutMs_, socket, [this, socket] {
        if (socket != socket_ || socket->state() == QAbstractSocket::ConnectedState ||
            socket->state() == QAbstractSocket::UnconnectedState)
            return;
        // Our handlers are cut first so the abort does not also emit an error or peerClosed.
        socket->disconnect(this);
        socket->abort();
        inError_ = true;
        Q_EMIT socketError(10060, socketErrorDescription(10060));
    });
}

void WireClient::close() {
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    framer_.clear();
    receiving_ = false;
    inError_ = false;
    ++generation_;
    retire(socket);
}

// True while connecting and false after an error; isConnected is true only once connected, and
// ClientSend uses that one.
bool WireClient::IsConnection() const {
    return socket_ && !inError_ && socket_->state() != QAbstractSocket::UnconnectedState;
}

bool WireClient::isConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

QString WireClient::peerAddress() const {
    return socket_ ? addressText(socket_->peerAddress()) : QString();
}

void WireClient::onReadyRead() {
    const QTcpSocket* socket = socket_;
    // Re-checked on each pass because a handler may close or replace the socket.
    while (socket && socket == socket_ && !receiving_) {
        const QByteArray bytes = socket_->read(wire::ReadChunkBytes);
        if (bytes.isEmpty())
            return;
        feed(bytes);
    }
}

void WireClient::drop(const QString& why) {
    log_.DebugPut(why);
    if (QTcpSocket* socket = socket_) {
        socket->disconnect();
        socket->abort();
    }
    close();
    // Captured after close so the deferred peerClosed is skipped if another connectTo or close
    // happens first.
    const quint64 gen = generation_;
    QTimer::singleShot(0, this, [this, gen] {
        if (gen == generation_)
            Q_EMIT peerClosed();
    });
}

void WireClient::feed(const QByteArray& bytes) {
    // The size logged is the tail as it would have been with these bytes included.
    if (!framer_.append(bytes)) {
        drop(QStringLiteral("Receive C> request unfinished after %1 bytes; connection dropped")
                 .arg(framer_.unfinishedBytes() + bytes.size()));
        return;
    }
    if (receiving_)
        return;
    receiving_ = true;
    const quint64 gen = generation_;
    // A handler that closes or reconnects bumps the generation and ends this loop.
    while (gen == generation_) {
        std::optional<QByteArray> request = framer_.next();
        if (!request)
            break;
        const QStringList fields = wire::splitRequest(*request);
        log_.DebugPut(QStringLiteral("Receive C> ") + wire::joinFields(fields));
        if (request->isEmpty())
            continue;
        try {
            if (dispatch_)
                dispatch_(fields);
        } catch (const HandlerError& e) {
            report_(e.number, e.description, QStringLiteral("frmMain.wskClient_DataArrival"));
        } catch (const std::exception& e) {
            report_(5, QString::fromLocal8Bit(e.what()),
                    QStringLiteral("frmMain.wskClient_DataArrival"));
        }
    }
    // Cleared only for the same generation; close has already reset it otherwise.
    if (gen == generation_)
        receiving_ = false;
}

void WireClient::ClientSend(const QString& text) {
    log_.DebugPut(QStringLiteral("Send C>") + text);
    if (!isConnected()) {
        report_(10057, socketErrorDescription(10057),
                QStringLiteral("frmMain.ClientSend"));
        return;
    }
    const QByteArray bytes = wire::encodeForWrite(text);
    // Past the cap the connection is dropped and peerClosed follows later, instead of the bytes
    // being queued.
    if (socket_->bytesToWrite() + bytes.size() > wire::MaxQueuedBytes) {
        drop(QStringLiteral("Send C> %1 bytes unsent, server not reading; connection dropped")
                 .arg(socket_->bytesToWrite() + bytes.size()));
        return;
    }
    if (socket_->write(bytes) < 0)
        report_(socketErrorCode(socket_->error()),
                socketErrorDescription(socketErrorCode(socket_->error())),
                QStringLiteral("frmMain.ClientSend"));
}

} // namespace lumi
