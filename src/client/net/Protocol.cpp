/*
 * Builds and cuts the text requests of the battle wire and frames a TCP byte stream into them.
 * Outgoing text is joined with NUL and SOH and encoded in one step. Incoming bytes go through
 * RequestFramer, which yields one request per SOH, and splitRequest decodes each field on its own.
 * RemakeSetRequest mirrors area numbers for relaying, and toNumber and parsePort ignore
 * surrounding spaces.
 */
#include "client/net/Protocol.h"

#include "common/Cp932.h"

namespace lumi::wire {

QString joinFields(const QStringList& fields) {
    return fields.join(QChar(FieldSeparator));
}

QString joinBatch(const QStringList& requests) {
    return requests.join(QChar(Terminator));
}

// Only one SOH is appended, which is why joinBatch leaves the last one off.
QByteArray encodeForWrite(const QString& text) {
    QByteArray bytes = cp932::encode(text);
    bytes.append(Terminator);
    return bytes;
}

// Example: bytes "set", NUL, " 3", NUL give three fields "set", " 3" and an empty last one; bytes
// with no NUL give one field.
QStringList splitRequest(const QByteArray& request) {
    QStringList fields;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = request.indexOf(FieldSeparator, from);
        if (at < 0) {
            fields.append(cp932::decode(QByteArrayView(request).sliced(from)));
            break;
        }
        fields.append(cp932::decode(QByteArrayView(request).sliced(from, at - from)));
        from = at + 1;
    }
    return fields;
}

QString decodeRequest(const QByteArray& request) {
    return joinFields(splitRequest(request));
}

// Example: 3 becomes 8 and 7 becomes 2; 10 and any other number stay as they are.
int mirrorArea(int area) {
    if (area >= 0 && area <= 4)
        return area + 5;
    if (area >= 5 && area <= 9)
        return area - 5;
    return area;
}

// For area 10 only the side field changes ("0" to "5"). The number is rewritten through number(),
// so a field " 3" goes out as "8" without its spaces.
std::optional<QString> RemakeSetRequest(const QString& request) {
    QStringList fields = request.split(QChar(FieldSeparator));
    if (fields.size() < 2)
        return std::nullopt;
    const std::optional<int> area = toNumber(fields[1]);
    if (!area)
        return std::nullopt;
    if (*area == 10) {
        if (fields.size() < 3)
            return std::nullopt;
        const std::optional<int> side = toNumber(fields[2]);
        if (!side)
            return std::nullopt;
        fields[2] = number(mirrorArea(*side));
    } else {
        fields[1] = number(mirrorArea(*area));
    }
    return joinFields(fields);
}

// The unfinished length is measured before anything changes. With an SOH in `bytes`, only what
// follows the last one counts. Without one, the existing tail grows by all of `bytes`. Example: a
// 900 KiB tail plus 200 KiB with no SOH is 1100 KiB, over the 1024 KiB cap, so it is refused.
bool RequestFramer::append(const QByteArray& bytes) {
    const qsizetype last = bytes.lastIndexOf(Terminator);
    const qsizetype unfinished =
        last >= 0 ? bytes.size() - last - 1 : unfinishedBytes() + bytes.size();
    if (unfinished > MaxPendingBytes)
        return false;
    // A fully consumed buffer is dropped first so that start_ and tail_ begin again at 0.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = tail_ = 0;
    }
    // tail_ is computed from the size before the append, so it points just past the new last SOH.
    if (last >= 0)
        tail_ = buffer_.size() + last + 1;
    buffer_.append(bytes);
    return true;
}

std::optional<QByteArray> RequestFramer::next() {
    const qsizetype at = buffer_.indexOf(Terminator, start_);
    if (at < 0) {
        // Keep only the unfinished tail so the buffer does not creep.
        if (start_ > 0) {
            buffer_.remove(0, start_);
            tail_ -= start_;
            start_ = 0;
        }
        return std::nullopt;
    }
    // The request is copied out, and start_ moves past its SOH.
    QByteArray request = buffer_.mid(start_, at - start_);
    start_ = at + 1;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = tail_ = 0;
    }
    return request;
}

void RequestFramer::clear() {
    buffer_.clear();
    start_ = tail_ = 0;
}

QString number(int n) {
    return QString::number(n);
}

std::optional<int> toNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// Rejects 0 and anything above 65535, as well as non-numbers.
std::optional<quint16> parsePort(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 65535)
        return std::nullopt;
    return static_cast<quint16>(n);
}

} // namespace lumi::wire
