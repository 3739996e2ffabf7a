/*
 * Parses the head of an HTTP/1.0 or 1.1 request held in a byte buffer. ParseHead finds the blank
 * line ending the head within limit, splits the request line into method, target and version,
 * reduces the target to a percent-decoded path and a raw query, and reads header fields only for
 * connection options and whether a body follows. The result says whether the head is complete,
 * needs more bytes, is too large or is malformed, and how many bytes it took. The helpers work on
 * views into the caller's buffer.
 */
#include "lobby/HttpRequest.h"

#include "lobby/LobbyQuery.h"

namespace lumi::lobby {

namespace {

// Spaces and tabs are removed from both ends, a CR only from the end.
QByteArrayView trimmed(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.chop(1);
    return v;
}

bool equalsNoCase(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits on commas and compares each trimmed piece without regard to case, so "Keep-Alive, Close"
// contains "close". The loop runs while from is at most the size, so the piece after the last
// comma is checked too.
bool hasToken(QByteArrayView list, QByteArrayView token) {
    for (qsizetype from = 0; from <= list.size();) {
        qsizetype comma = list.indexOf(',', from);
        if (comma < 0)
            comma = list.size();
        if (equalsNoCase(trimmed(list.sliced(from, comma - from)), token))
            return true;
        from = comma + 1;
    }
    return false;
}

} // namespace

HeadResult ParseHead(QByteArrayView all, qsizetype limit) {
    HeadResult r;
    // Empty lines before a request are ignored (some clients send an extra
    // line break after the previous one).
    qsizetype skip = 0;
    // Skipping stops at limit as well, so a buffer of blank lines alone cannot run past it.
    while (skip < all.size() && skip < limit && (all[skip] == '\r' || all[skip] == '\n'))
        ++skip;
    const QByteArrayView bytes = all.sliced(skip);
    limit -= skip;
    // Old clients end lines with LF alone; both forms end the head.
    qsizetype end = -1, bodyAt = -1;
    // The head ends at a LF followed by LF or by CR LF. For "GET / HTTP/1.1\r\n\r\n" the LF at 15
    // is followed by CR LF, giving end 15 and bodyAt 18.
    for (qsizetype i = 0; i < bytes.size() && i < limit; ++i) {
        if (bytes[i] != '\n')
            continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            end = i;
            bodyAt = i + 2;
            break;
        }
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            end = i;
            bodyAt = i + 3;
            break;
        }
    }
    // With no end found, TooLarge means limit bytes were already searched; fewer bytes means more
    // may still arrive.
    if (end < 0 || bodyAt > limit) {
        r.kind = bytes.size() >= limit ? HeadResult::TooLarge : HeadResult::Incomplete;
        return r;
    }
    // Consumed counts the skipped blank lines as well as the head.
    r.consumed = skip + bodyAt;
    const QByteArrayView head = bytes.first(end);

    qsizetype lineEnd = head.indexOf('\n');
    if (lineEnd < 0)
        lineEnd = head.size();
    QByteArrayView line = head.first(lineEnd);
    if (line.endsWith('\r'))
        line.chop(1);
    r.request.requestLine = line.toByteArray();
    // Method and version are the first and last words; the target between
    // them may hold spaces, since old clients send comments unencoded.
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    // Needs a non-empty method and a non-empty target between two separate spaces: "GET HTTP/1.1"
    // has only one space and is Bad.
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1) {
        r.kind = HeadResult::Bad;
        return r;
    }
    r.request.method = line.first(firstSpace).toByteArray();
    const QByteArrayView version = line.sliced(lastSpace + 1);
    QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    if (version == "HTTP/1.1") {
        r.request.http11 = true;
    } else if (version == "HTTP/1.0") {
        r.request.http11 = false;
    } else {
        // A version starting with "HTTP/" that is neither 1.0 nor 1.1 is told apart from a line
        // that is not HTTP at all.
        r.kind = version.startsWith("HTTP/") ? HeadResult::BadVersion : HeadResult::Bad;
        return r;
    }
    // The absolute form names scheme and host before the path.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArrayView("/") : target.sliced(slash);
    }
    if (!target.startsWith('/')) {
        r.kind = HeadResult::Bad;
        return r;
    }
    const qsizetype question = target.indexOf('?');
    // Only the path is percent-decoded; the query is stored exactly as sent.
    r.request.path = PercentDecode(question < 0 ? target : target.first(question));
    if (question >= 0)
        r.request.query = target.sliced(question + 1).toByteArray();

    bool closeAsked = false, keepAliveAsked = false;
    for (qsizetype from = lineEnd + 1; from < head.size();) {
        qsizetype next = head.indexOf('\n', from);
        if (next < 0)
            next = head.size();
        QByteArrayView field = head.sliced(from, next - from);
        from = next + 1;
        if (field.endsWith('\r'))
            field.chop(1);
        const qsizetype colon = field.indexOf(':');
        // Folded continuation lines and lines without a name are refused.
        if (colon <= 0 || field.front() == ' ' || field.front() == '\t') {
            r.kind = HeadResult::Bad;
            return r;
        }
        const QByteArrayView name = field.first(colon);
        const QByteArrayView value = trimmed(field.sliced(colon + 1));
        if (equalsNoCase(name, "Connection")) {
            closeAsked = closeAsked || hasToken(value, "close");
            keepAliveAsked = keepAliveAsked || hasToken(value, "keep-alive");
        } else if (equalsNoCase(name, "Content-Length")) {
            bool ok = false;
            const qlonglong length = value.toByteArray().toLongLong(&ok);
            if (!ok || length < 0) {
                r.kind = HeadResult::Bad;
                return r;
            }
            r.request.hasBody = r.request.hasBody || length > 0;
        } else if (equalsNoCase(name, "Transfer-Encoding")) {
            // Any Transfer-Encoding value marks a body, whatever its length fields say.
            r.request.hasBody = true;
        }
    }
    // HTTP/1.1 keeps the connection unless close was asked; HTTP/1.0 keeps it only with keep-alive
    // and no close, so both tokens together close it.
    r.request.keepAlive = r.request.http11 ? !closeAsked : keepAliveAsked && !closeAsked;
    r.kind = HeadResult::Complete;
    return r;
}

} // namespace lumi::lobby
