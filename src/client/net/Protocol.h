#pragma once
// The battle wire: requests are text fields joined by NUL and ended by SOH,
// carried in code page 932. Both roles build and cut requests only through
// this header; the keywords and numbers come from the protocol library.

#include "client/protocol/Protocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumi::wire {

// A connection whose one unfinished request grows past this is not speaking
// our protocol; the longest request of a whole battle stays far below it.
// Complete requests never count, however many arrive at once.
inline constexpr qsizetype MaxPendingBytes = 1024 * 1024;
// Bytes read from a socket in one go; the receive loop drains them before
// it reads more, so a peer that sends faster than we handle waits in TCP.
inline constexpr qsizetype ReadChunkBytes = 256 * 1024;
// Unsent bytes a connection may hold before its peer counts as gone: a
// member that stops reading must not make this program's memory grow.
inline constexpr qint64 MaxQueuedBytes = 8 * 1024 * 1024;

// Fields joined with NUL (no terminator).
QString joinFields(const QStringList& fields);
// Several complete requests for one write: joined with SOH; the write adds
// the final SOH.
QString joinBatch(const QStringList& requests);

// The bytes of one write: the text in code page 932 followed by one SOH.
QByteArray encodeForWrite(const QString& text);

// One received request (without its SOH) cut into fields. The bytes are
// split on NUL before decoding, so a field never loses a trail byte.
QStringList splitRequest(const QByteArray& request);
// The request as one text for debug lines (NUL kept).
QString decodeRequest(const QByteArray& request);

// The mirrored form of a `set` request as the server relays it: areas 0-4
// and 5-9 trade places, and for a named value (area 10) the side does.
// nullopt when the request has no area field (or no side for area 10).
std::optional<QString> RemakeSetRequest(const QString& request);
int mirrorArea(int area);

// Cuts a byte stream into requests. It holds what has arrived but is not yet
// handled, and refuses to let the unfinished request at its end pass
// MaxPendingBytes.
class RequestFramer {
public:
    // False when the unfinished request would pass the cap; the buffer is
    // then left as it was and the connection should be dropped.
    bool append(const QByteArray& bytes);
    // The next whole request without its SOH (possibly empty for two SOH in
    // a row); nullopt when no SOH is pending.
    std::optional<QByteArray> next();
    bool empty() const { return buffer_.size() == start_; }
    void clear();
    qsizetype pendingBytes() const { return buffer_.size() - start_; }
    // The bytes after the last terminator: the request still being received.
    qsizetype unfinishedBytes() const { return buffer_.size() - tail_; }

private:
    QByteArray buffer_;
    qsizetype start_ = 0;
    // Just after the last SOH in buffer_ (start_ <= tail_ <= size).
    qsizetype tail_ = 0;
};

// A 16-bit signed number as the wire writes it.
QString number(int n);
// The decimal text read as a number, as the receiving side does: leading and
// trailing spaces are ignored; nullopt when it is no number.
std::optional<int> toNumber(const QString& text);

// A TCP port as typed by the user: 1 to 65535.
std::optional<quint16> parsePort(const QString& text);

} // namespace lumi::wire
