#pragma once
// The `set` request forms shared by the engine and the network layer.

#include "client/engine/BattleData.h"
#include "client/protocol/Protocol.h"

#include <QString>
#include <QStringList>

namespace lumi {

// The only key of the named-value form (area 10) in use.
inline const QString DeckNameKey = QStringLiteral("DeckDefaultData.DeckName");

// Outcome of parsing a `set` request. On failure `place` names where the
// report goes and the record keeps the fields set before the missing one.
struct SetParseResult {
    bool ok = true;
    int errorNumber = 0; // 9: a field is missing, 13: a number field is not a number
    QString description;
    QString place;
    explicit operator bool() const { return ok; }
};

// Master form (areas 0 and 5): "set", area, player, master card, first flag,
// master HP, stones, hand, trash, deck (lists joined with "/").
Request MasterType2setString(const SideData& side, int area);
// Reads fields 2.. of a master-form request into `side` (field 1 is the area).
SetParseResult setString2MasterType(const Request& fields, SideData& side);

// Monster form (areas 1..4, 6..9): "set", area, CardID, HP, Level, IsOpen, Status.
Request MonsterType2setString(const MonsterData& monster, int area);
SetParseResult setString2MonsterType(const Request& fields, MonsterData& monster);

// The most cards one list of a side can hold: every card of the largest
// deck (Pro, 30 slots). Cards only ever move between a side's lists.
inline constexpr int MaxCardsInList = 30;

// Why a received `set` request carries values this program could never have
// produced (an area outside 0-10, a level outside 0-4, a number that does
// not fit 16 bits, a list longer than a deck, a monster field of more than
// two cards, a named value for a side other than 0 or 5); empty when it
// could. Missing fields and fields that are no number at all are left to
// the parsers, which report them.
QString SetRequestRefusal(const Request& fields);

// Named value (area 10): "set", "10", side ("0" writer's own, "5" other), key, value.
Request NamedValue2setString(int side, const QString& key, const QString& value);

// The request that sends one area (0..9) of the local table, as ResendField builds it.
Request ResendFieldRequest(const BattleData& data, int area);

// A list field of the master form: "/"-joined, and back (an empty field is the empty list).
QString JoinCardList(const CardList& list);
CardList SplitCardList(const QString& field);

} // namespace lumi
