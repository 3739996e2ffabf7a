#pragma once
// The lobby script's query: "mode=server&name=N&comment=C", "mode=client",
// "mode=longregist&name=N&comment=C[&ddns=D]" and "mode=longunregist[&ddns=D]".
// Clients write names and comments into the query as they are, so a comment
// may hold "&" and even "=": the comment runs from "&comment=" to the end
// (to "&ddns=" in the long-term mode). Names and comments are code page 932
// bytes; a client that percent-encodes them is decoded once.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace lumi::lobby {

enum class LobbyMode { Server, Client, LongRegist, LongUnregist };

inline constexpr qsizetype MaxNameBytes = 64;
inline constexpr qsizetype MaxCommentBytes = 256;
inline constexpr qsizetype MaxDdnsBytes = 255;

struct LobbyQuery {
    LobbyMode mode = LobbyMode::Client;
    QByteArray name;    // code page 932, decoded once
    QByteArray comment; // code page 932, decoded once
    QByteArray ddns;    // empty when not given
};

struct ParsedQuery {
    // Set when the query is good.
    std::optional<LobbyQuery> query;
    // Otherwise the reason, as the answer after "Error: " gives it.
    QString error;
};

// Reads a query (the text after "?", not decoded).
ParsedQuery ParseLobbyQuery(QByteArrayView query);

// "%XX" becomes the byte XX, once; anything else (a "%" without two hex
// digits included) stays as it is. "+" is no space here.
QByteArray PercentDecode(QByteArrayView bytes);

} // namespace lumi::lobby
