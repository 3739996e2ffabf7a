#pragma once
// The head of one HTTP/1.x request, read from the bytes a connection has
// sent so far. Only what the lobby needs is kept: method, path, query,
// version and whether the connection stays open.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace lumi::lobby {

struct HttpRequest {
    QByteArray method;
    QByteArray requestLine; // as sent, for the access log
    QByteArray path;        // percent-decoded once
    QByteArray query;       // as sent (the lobby decodes its fields itself)
    bool http11 = true;
    bool keepAlive = true;
    bool hasBody = false; // a Content-Length above 0 or any Transfer-Encoding
};

struct HeadResult {
    enum Kind {
        Incomplete, // wait for more bytes
        Complete,   // `request` holds the head; `consumed` bytes belong to it
        TooLarge,   // no end of head within the limit
        Bad,        // not a request we understand
        BadVersion, // not HTTP/1.0 or HTTP/1.1
    } kind = Incomplete;
    HttpRequest request;
    qsizetype consumed = 0;
};

// Looks for one whole head at the start of `bytes`. A head (request line
// and headers with the blank line after them) longer than `limit` bytes is
// TooLarge.
HeadResult ParseHead(QByteArrayView bytes, qsizetype limit);

} // namespace lumi::lobby
