/*
 * Turns a side's master record and a monster record into the field lists of a `set` request and
 * back, and screens received requests for values this program never sends. Writers put the keyword
 * at index 0 and the area at 1. The parsers read from index 2 on through FieldCursor, which stops
 * at the first missing or non-numeric field and records a failure naming its place.
 * SetRequestRefusal reports only out-of-range values and leaves missing or malformed fields for
 * the parsers.
 */
#include "client/engine/SetRequest.h"

#include "carddata/CardInfo.h"

#include <QRegularExpression>

namespace lumi {

namespace {

// The master parser takes only "1" as true, while the monster parser takes any non-zero number.
QString flagText(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// A receiver takes any value whose number is not zero as true: the leading
// decimal number of the text, as the original's Val() read it.
bool nonZeroNumber(const QString& text) {
    // Skips one sign, then scans digits and at most one point, and answers true at the first
    // non-zero digit. Examples: "-1" and "0.5" are true; "0.0", "0x1", "abc" and "" are false.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        if (c != u'0')
            return true;
    }
    return false;
}

// Reads the fields of a set request one by one, so that a request cut short
// leaves the fields before the missing one set.
class FieldCursor {
public:
    // Holds a reference to the fields, so it must not outlive the request.
    FieldCursor(const Request& fields, const QString& place) : fields_(fields), place_(place) {}

    bool text(qsizetype index, QString& out) {
        if (index >= fields_.size())
            return fail(9, index);
        out = fields_[index];
        return true;
    }
    // On failure `out` is left unchanged and the error number is 13.
    bool number(qsizetype index, qint16& out) {
        if (index >= fields_.size())
            return fail(9, index);
        auto v = ParseInt16(fields_[index]);
        if (!v)
            return fail(13, index);
        out = *v;
        return true;
    }
    // Still ok unless a read has failed.
    SetParseResult result() const { return result_; }

private:
    bool fail(int number, qsizetype) {
        result_.ok = false;
        result_.errorNumber = number;
        result_.place = place_;
        result_.description = number == 9 ? QStringLiteral("インデックスが有効範囲にありません。")
                                          : QStringLiteral("型が一致しません。");
        return false;
    }
    const Request& fields_;
    QString place_;
    SetParseResult result_;
};

} // namespace

// Card ids must not contain "/", or splitting yields extra entries. Example: {"A","B"} joins to
// "A/B".
QString JoinCardList(const CardList& list) {
    return list.join(u'/');
}

CardList SplitCardList(const QString& field) {
    return field.split(u'/');
}

// Indexes 2 to 9 here must match those read by setString2MasterType.
Request MasterType2setString(const SideData& side, int area) {
    return Request{wire::kw::Set,
                   QString::number(area),
                   side.PlayerName,
                   side.DeckDefaultData.Master,
                   flagText(side.IsFirst),
                   QString::number(side.MasterHP),
                   QString::number(side.Stone),
                   JoinCardList(side.Hand),
                   JoinCardList(side.Trash),
                   JoinCardList(side.Deck)};
}

// Each field is stored in `side` as soon as it is read, so a failure at index 6 leaves the player,
// master, first flag and HP already updated.
SetParseResult setString2MasterType(const Request& fields, SideData& side) {
    FieldCursor f(fields, QStringLiteral("BattleOperation.setString2MasterType"));
    QString t;
    if (!f.text(2, side.PlayerName) || !f.text(3, side.DeckDefaultData.Master))
        return f.result();
    if (!f.text(4, t))
        return f.result();
    side.IsFirst = t == QStringLiteral("1");
    if (!f.number(5, side.MasterHP) || !f.number(6, side.Stone))
        return f.result();
    if (!f.text(7, t))
        return f.result();
    side.Hand = SplitCardList(t);
    if (!f.text(8, t))
        return f.result();
    side.Trash = SplitCardList(t);
    if (!f.text(9, t))
        return f.result();
    side.Deck = SplitCardList(t);
    return f.result();
}

Request MonsterType2setString(const MonsterData& monster, int area) {
    return Request{wire::kw::Set,
                   QString::number(area),
                   monster.CardID,
                   QString::number(monster.HP),
                   QString::number(monster.Level),
                   flagText(monster.IsOpen),
                   monster.Status};
}

// The failure place names the serialiser, as the existing comment says, not this parser.
SetParseResult setString2MonsterType(const Request& fields, MonsterData& monster) {
    // The original reported a short monster request under the name of the
    // serialiser; logs and users know that place.
    FieldCursor f(fields, QStringLiteral("BattleOperation.MonsterType2setString"));
    QString t;
    if (!f.text(2, monster.CardID) || !f.number(3, monster.HP) || !f.number(4, monster.Level))
        return f.result();
    if (!f.text(5, t))
        return f.result();
    // Read as a number, so "-1" and "1" both mean open.
    monster.IsOpen = nonZeroNumber(t);
    // Status is last, and a failure here is already recorded in the result.
    f.text(6, monster.Status);
    return f.result();
}

namespace {

// A whole decimal number (what a writer of this program sends) that does
// not fit 16 bits; other texts are left to the parser.
bool numberTooLarge(const QString& text) {
    // Example: "40000" matches the pattern, and if ParseInt16 rejects it the text counts as too
    // large. "abc" never matches, so it is left to the parser.
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+(\\.\\d*)?$"));
    const QString t = text.trimmed();
    return digits.match(t).hasMatch() && !ParseInt16(t);
}

} // namespace

// Checks run in order: the area first, then the fields its form uses. An area that is not a number
// at all gives an empty answer and is left to the parsers.
QString SetRequestRefusal(const Request& fields) {
    if (fields.size() < 2)
        return {};
    const QString areaText = fields[1].trimmed();
    if (numberTooLarge(areaText))
        return QStringLiteral("area %1 outside 0-10").arg(areaText.left(16));
    const std::optional<std::int16_t> area = ParseInt16(areaText);
    if (!area)
        return {};
    auto tooLarge = [&](qsizetype i) { return i < fields.size() && numberTooLarge(fields[i]); };
    auto listTooLong = [&](qsizetype i) {
        // Slashes plus one is the number of entries: 30 slashes give 31 cards, one over the limit.
        return i < fields.size() && fields[i].count(u'/') + 1 > MaxCardsInList;
    };
    if (*area < 0 || *area > 10)
        return QStringLiteral("area %1 outside 0-10").arg(*area);
    if (*area == AreaOwnMaster || *area == AreaEnemyMaster) {
        if (tooLarge(5) || tooLarge(6))
            return QStringLiteral("master HP or stones beyond 16 bits");
        for (qsizetype i : {7, 8, 9})
            if (listTooLong(i))
                return QStringLiteral("a card list longer than %1").arg(MaxCardsInList);
        return {};
    }
    if (*area == AreaNamedValue) {
        // Compared as exact text, so " 0" or "00" is refused even though it reads as zero.
        if (fields.size() > 2 && fields[2] != QLatin1String("0") && fields[2] != QLatin1String("5"))
            return QStringLiteral("named value for side %1").arg(fields[2].left(16));
        return {};
    }
    // Two or more slashes mean at least three cards in one monster area.
    if (fields.size() > 2 && fields[2].count(u'/') > 1)
        return QStringLiteral("more than two cards in one area");
    if (tooLarge(3) || tooLarge(4))
        return QStringLiteral("monster HP or level beyond 16 bits");
    // The level range is checked only when field 4 parses; other texts are left to the parser.
    if (fields.size() > 4) {
        const std::optional<std::int16_t> level = ParseInt16(fields[4]);
        if (level && (*level < 0 || *level > 4))
            return QStringLiteral("level %1 outside 0-4").arg(*level);
    }
    return {};
}

Request NamedValue2setString(int side, const QString& key, const QString& value) {
    return Request{wire::kw::Set, QString::number(AreaNamedValue), QString::number(side), key, value};
}

// Areas 6-9 map to the enemy's monsters 1-4 by subtracting 5. Area 10 and anything outside 0-9
// give an empty Request.
Request ResendFieldRequest(const BattleData& data, int area) {
    if (area == AreaOwnMaster)
        return MasterType2setString(data.Own, area);
    if (area >= 1 && area <= 4)
        return MonsterType2setString(data.Own.Monster(area), area);
    if (area == AreaEnemyMaster)
        return MasterType2setString(data.Enemy, area);
    if (area >= 6 && area <= 9)
        return MonsterType2setString(data.Enemy.Monster(area - 5), area);
    return Request{};
}

} // namespace lumi
