#include "lobby/LobbyQuery.h"

#include "common/Cp932.h"

namespace lumi::lobby {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The position just after "key=" when the key starts the query or follows
// an "&", searching from `from`; -1 when absent.
qsizetype valueStart(QByteArrayView q, QByteArrayView key, qsizetype from = 0) {
    for (qsizetype at = q.indexOf(key, from); at >= 0; at = q.indexOf(key, at + 1)) {
        if (at == 0 || q[at - 1] == '&')
            return at + key.size();
    }
    return -1;
}

// The first of the markers found at or after `from`, or the end.
qsizetype endAt(QByteArrayView q, qsizetype from, std::initializer_list<QByteArrayView> markers) {
    qsizetype end = q.size();
    for (QByteArrayView m : markers) {
        const qsizetype at = q.indexOf(m, from);
        if (at >= 0 && at < end)
            end = at;
    }
    return end;
}

// Text that the list answer can carry: no control characters (a CR would
// make a row of its own), no "<>" (it would shift the columns), and code
// page 932 throughout (the answer is code page 932).
bool listable(const QByteArray& text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    if (text.contains("<>"))
        return false;
    return !cp932::decode(text).contains(QChar(0xFFFD));
}

ParsedQuery fail(const char* reason) {
    return ParsedQuery{std::nullopt, QString::fromUtf8(reason)};
}

} // namespace

QByteArray PercentDecode(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            const int hi = hexValue(bytes[i + 1]);
            const int lo = hexValue(bytes[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return out;
}

ParsedQuery ParseLobbyQuery(QByteArrayView q) {
    const qsizetype modeAt = valueStart(q, "mode=");
    if (modeAt < 0)
        return fail("モードが指定されていません。");
    const QByteArray modeText = PercentDecode(q.sliced(modeAt, endAt(q, modeAt, {"&"}) - modeAt));
    LobbyQuery out;
    if (modeText == "server")
        out.mode = LobbyMode::Server;
    else if (modeText == "client")
        out.mode = LobbyMode::Client;
    else if (modeText == "longregist")
        out.mode = LobbyMode::LongRegist;
    else if (modeText == "longunregist")
        out.mode = LobbyMode::LongUnregist;
    else if (modeText.isEmpty())
        return fail("モードが指定されていません。");
    else
        return fail("不明なモードです。");

    const bool longTerm = out.mode == LobbyMode::LongRegist;
    if (out.mode == LobbyMode::Server || longTerm) {
        const qsizetype nameAt = valueStart(q, "name=");
        if (nameAt < 0)
            return fail("名前が指定されていません。");
        out.name =
            PercentDecode(q.sliced(nameAt, endAt(q, nameAt, {"&comment=", "&ddns="}) - nameAt));
        qsizetype afterComment = nameAt;
        if (const qsizetype mark = q.indexOf("&comment=", nameAt); mark >= 0) {
            const qsizetype from = mark + 9;
            // A waiting server's comment runs to the end; the long-term form
            // may carry "&ddns=" after it.
            const qsizetype end = longTerm ? endAt(q, from, {"&ddns="}) : q.size();
            out.comment = PercentDecode(q.sliced(from, end - from));
            afterComment = end;
        }
        if (longTerm) {
            if (const qsizetype mark = q.indexOf("&ddns=", afterComment); mark >= 0)
                out.ddns = PercentDecode(q.sliced(mark + 6));
        }
        if (out.name.isEmpty())
            return fail("名前が指定されていません。");
        if (out.name.size() > MaxNameBytes)
            return fail("名前が長すぎます。(64バイトまで)");
        if (out.comment.size() > MaxCommentBytes)
            return fail("コメントが長すぎます。(256バイトまで)");
        if (!listable(out.name) || !listable(out.comment))
            return fail("名前またはコメントに使えない文字が含まれています。");
    } else if (out.mode == LobbyMode::LongUnregist) {
        const qsizetype ddnsAt = valueStart(q, "ddns=");
        if (ddnsAt >= 0)
            out.ddns = PercentDecode(q.sliced(ddnsAt));
    }
    if (out.ddns.size() > MaxDdnsBytes || (!out.ddns.isEmpty() && !listable(out.ddns)))
        return fail("DDNSの指定が正しくありません。");
    return ParsedQuery{out, QString()};
}

} // namespace lumi::lobby
