#pragma once
// What both ends of the battle wire agree on: the request type, the program
// version and protocol numbers, the ports, the separators and every keyword.
// The engine builds requests and the network layer sends them; both take the
// words from here so that a keyword is written once.

#include "common/Version.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lumi {

// A request is a list of text fields, keyword first; the network layer joins
// the fields with NUL, ends the request with SOH and encodes it.
using Request = QStringList;
using RequestBatch = QList<Request>;

} // namespace lumi

namespace lumi::wire {

inline constexpr int ProgramVersion = VersionMajor * 100 + VersionMinor; // 54
inline constexpr int ProtocolNumber = 131;
inline constexpr quint16 DefaultPort = 4865;
inline constexpr quint16 DefaultSSTPPort = 9801;

inline constexpr char FieldSeparator = '\0';
inline constexpr char Terminator = '\x01';

namespace kw {
inline const QString Connect = QStringLiteral("connect");
inline const QString Connected = QStringLiteral("connected");
inline const QString Member = QStringLiteral("member");
inline const QString Chat = QStringLiteral("chat");
inline const QString Battle = QStringLiteral("battle");
inline const QString OkBattle = QStringLiteral("okbattle");
inline const QString NoBattle = QStringLiteral("nobattle");
inline const QString Deck = QStringLiteral("deck");
inline const QString Set = QStringLiteral("set");
inline const QString TurnNum = QStringLiteral("turnnum");
inline const QString StartBattle = QStringLiteral("startbattle");
inline const QString ViewBattle = QStringLiteral("viewbattle");
inline const QString EndTurn = QStringLiteral("endturn");
inline const QString TurnStandby = QStringLiteral("turnstandby");
inline const QString EndBattle = QStringLiteral("endbattle");
inline const QString VwHand = QStringLiteral("vwhand");
inline const QString Event = QStringLiteral("event");
} // namespace kw

} // namespace lumi::wire
