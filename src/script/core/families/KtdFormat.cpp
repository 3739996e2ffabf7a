// Date texts and the format patterns of 書式.
#include "script/core/families/KtdFormat.h"

#include "script/core/KtdText.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace lumi::ktdformat {

using namespace ktdtext;

namespace {

// Day zero of the serial day numbers, and also the date given to a moment that has only a time.
const QDate kSerialZero(1899, 12, 30);

int number(const QString& s) {
    return s.toInt();
}

} // namespace

// The whole text must match. It may have a year, month and day split by /, - or 年月日, then a time
// split by :, 時, 分 and 秒, with 午前, 午後, AM or PM before or after it. At least one of the two parts
// is needed.
std::optional<Moment> parseMoment(const QString& input) {
    // Full-width digits and separators are read like ASCII ones.
    const QString text = toNarrow(trimSpaces(input));
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:(\d{1,4})\s*[/\-年]\s*(\d{1,2})\s*[/\-月]\s*(\d{1,2})\s*日?)?\s*)"
        R"((?:(午前|午後|AM|PM)?\s*(\d{1,2})\s*[:時]\s*(\d{1,2})\s*(?:[:分]\s*(\d{1,2})\s*秒?)?)"
        R"(\s*(午前|午後|AM|PM)?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    // An empty text matches the all-optional expression, so it is refused here.
    if (text.isEmpty() || !m.hasMatch())
        return std::nullopt;
    Moment r;
    // Group 1 holds the year and group 5 the hour, so each part counts as present when its group
    // is non-empty.
    r.hasDate = m.capturedLength(1) > 0;
    r.hasTime = m.capturedLength(5) > 0;
    if (!r.hasDate && !r.hasTime)
        return std::nullopt;
    QDate date = kSerialZero;
    if (r.hasDate) {
        int year = number(m.captured(1));
        // Two-digit years as the desktop reads them: 00–29 this century.
        if (m.capturedLength(1) <= 2)
            year += year < 30 ? 2000 : 1900;
        // QDate rejects impossible values such as month 13 or day 31 in a 30-day month, and then
        // the whole text is refused.
        date = QDate(year, number(m.captured(2)), number(m.captured(3)));
        if (!date.isValid())
            return std::nullopt;
    }
    QTime time(0, 0);
    if (r.hasTime) {
        int hour = number(m.captured(5));
        // The half-day marker may stand before the time (group 4) or after it (group 8).
        const QString half = (m.captured(4) + m.captured(8)).toUpper();
        if (!half.isEmpty()) {
            if (hour < 1 || hour > 12)
                return std::nullopt;
            const bool pm = half == QStringLiteral("PM") || half == QStringLiteral("午後");
            // With a marker the hour must be 1–12: 12 AM gives 0, 12 PM stays 12 and 3 PM gives
            // 15.
            hour = hour % 12 + (pm ? 12 : 0);
        }
        // Seconds are optional and count as 0 when absent; a minute or second of 60 makes the time
        // invalid.
        time = QTime(hour, number(m.captured(6)), m.capturedLength(7) ? number(m.captured(7)) : 0);
        if (!time.isValid())
            return std::nullopt;
    }
    r.when = QDateTime(date, time);
    return r;
}

// The whole part counts days from kSerialZero and the fraction is the time of day, so 2.75 is two
// days on at 18:00. For negative serials the day is truncated toward zero, so -1.25 is one day
// before day zero at 06:00.
QDateTime fromSerial(double serial) {
    const double days = std::floor(serial);
    // Negative serials keep their time part positive, counted from their day.
    const double fraction = std::fabs(serial - (serial < 0 ? std::ceil(serial) : days));
    const QDate d = kSerialZero.addDays(qint64(serial < 0 ? std::ceil(serial) : days));
    const qint64 ms = std::llround(fraction * 86400000.0);
    // Rounding to milliseconds can reach a full day when the fraction is just under 1, so the time
    // is capped at 23:59:59.999 to keep the same day.
    return QDateTime(d, QTime(0, 0)).addMSecs(qMin<qint64>(ms, 86399999));
}

// The inverse of fromSerial: before day zero the time is subtracted, so one day before at 06:00
// gives -1.25 again.
double toSerial(const QDateTime& when) {
    const double days = double(kSerialZero.daysTo(when.date()));
    const double fraction = QTime(0, 0).msecsTo(when.time()) / 86400000.0;
    return days < 0 ? days - fraction : days + fraction;
}

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

QString timeText(const QTime& t) {
    // Hours are not padded but minutes and seconds are, as in 9:05:00.
    return t.toString(QStringLiteral("H:mm:ss"));
}

QString momentText(const QDateTime& when) {
    return dateText(when.date()) + QLatin1Char(' ') + timeText(when.time());
}

// ------------------------------------------------------------------ format

namespace {

const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char16_t* const kDayJapanese[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};

struct Era {
    QDate start;
    const char* letter;
    const char16_t* initial;
    const char16_t* name;
};
// The newest era comes first, so eraOf returns the first era that starts on or before the date;
// earlier dates get nullptr.
const Era kEras[] = {
    {QDate(2019, 5, 1), "R", u"令", u"令和"},  {QDate(1989, 1, 8), "H", u"平", u"平成"},
    {QDate(1926, 12, 25), "S", u"昭", u"昭和"}, {QDate(1912, 7, 30), "T", u"大", u"大正"},
    {QDate(1868, 9, 8), "M", u"明", u"明治"},
};

const Era* eraOf(const QDate& d) {
    for (const Era& e : kEras)
        if (d >= e.start)
            return &e;
    return nullptr;
}

// Splits a pattern at ";" outside quotes and escapes.
QStringList sections(const QString& pattern) {
    // Escapes keep both characters and quotes stay in place, so each section can still be
    // tokenised: 0;"a;b" gives 0 and "a;b". An empty pattern still yields one empty section.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size() && !quoted) {
            cur += c;
            cur += pattern[++i];
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// Whether the pattern holds one of `chars` outside quotes and escapes.
bool holds(const QString& pattern, const QString& chars) {
    // Matching ignores case, so "D" counts for "d", while "d"0 holds "0" but not "d".
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && !quoted) {
            ++i;
            continue;
        }
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && chars.contains(c, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// --- numbers

// A non-negative value as decimal digits rounded half away from zero to
// `decimals` places, read from its 15 significant digits so that binary
// noise (0.1 + 0.2) never decides a rounding.
QString roundedDigits(double v, int decimals) {
    // Scientific form with 14 decimals gives 15 significant digits. With the point removed they
    // form one digit string, and its first exp + 1 digits are the integer part.
    QString s = QString::number(v, 'e', 14); // d.dddddddddddddde±x
    const qsizetype e = s.indexOf(u'e');
    const int exp = s.mid(e + 1).toInt();
    QString digits = s.left(e).remove(u'.');
    // Integer digits count exp + 1.
    int intCount = exp + 1;
    // Values below 1 get leading zeros: 0.0125 has exp -2, so one zero goes in front of 125 and
    // there are no integer digits.
    if (intCount <= 0) {
        digits = QString(-intCount, u'0') + digits;
        intCount = 0;
    }
    // Zeros are added so that the digit after the kept ones exists, as for 1e20 with its 21
    // integer digits.
    while (digits.size() < intCount + decimals + 1)
        digits += u'0';
    const qsizetype keep = intCount + decimals;
    QString kept = digits.left(keep);
    // The carry runs left through nines, and when it passes the first digit a 1 is prepended. For
    // 9.96 to one place, the kept digits are 99 and the next digit is 6, so they become 100 with
    // two integer digits, giving 10.0.
    if (digits[keep] >= u'5') {
        qsizetype i = kept.size() - 1;
        for (; i >= 0; --i) {
            if (kept[i] == u'9') {
                kept[i] = u'0';
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            kept.prepend(u'1');
            ++intCount;
        }
    }
    QString intPart = kept.left(intCount);
    // Leading zeros are removed except the last: 0.125 to two places gives 0.13.
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString frac = kept.mid(intCount);
    return decimals > 0 ? intPart + u'.' + frac : intPart;
}

// Puts a comma before each group of three digits counted from the right: 1234567 gives 1,234,567.
QString grouped(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

// Adjacent literal characters are merged into one Literal token. An Exponent token carries its
// sign and the count of 0 or # places that follow it.
struct Token {
    enum Kind { Literal, Zero, Hash, Point, Comma, Percent, Exponent } kind = Literal;
    QString text; // a literal; the sign of an exponent ("+" or "-")
    int expDigits = 0;
};

// A backslash makes the next character literal, and quoted text is literal with its quotes
// dropped; an unclosed quote runs to the end. E or e counts as an exponent only when + or -
// follows it.
QList<Token> numberTokens(const QString& p) {
    QList<Token> out;
    auto literal = [&](const QString& t) {
        if (!out.isEmpty() && out.last().kind == Token::Literal)
            out.last().text += t;
        else
            out << Token{Token::Literal, t, 0};
    };
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'\\') {
            if (i + 1 < p.size())
                literal(QString(p[++i]));
        } else if (c == u'"') {
            const qsizetype end = p.indexOf(u'"', i + 1);
            literal(p.mid(i + 1, (end < 0 ? p.size() : end) - i - 1));
            i = end < 0 ? p.size() : end;
        } else if (c == u'0') {
            out << Token{Token::Zero, {}, 0};
        } else if (c == u'#') {
            out << Token{Token::Hash, {}, 0};
        } else if (c == u'.') {
            out << Token{Token::Point, {}, 0};
        } else if (c == u',') {
            out << Token{Token::Comma, {}, 0};
        } else if (c == u'%') {
            out << Token{Token::Percent, {}, 0};
        } else if ((c == u'E' || c == u'e') && i + 1 < p.size() &&
                   (p[i + 1] == u'+' || p[i + 1] == u'-')) {
            Token t{Token::Exponent, QString(p[i + 1]), 0};
            i += 2;
            while (i < p.size() && (p[i] == u'0' || p[i] == u'#')) {
                ++t.expDigits;
                ++i;
            }
            // Steps back so that the loop's increment lands on the first character after the
            // exponent digits.
            --i;
            out << t;
        } else {
            literal(QString(c));
        }
    }
    return out;
}

// The first pass finds the first point, the first exponent, and the first and last digit places
// before the exponent. The second pass counts integer places and their 0s, decimal places, percent
// signs, and the commas that group or scale. The value is then rounded and its digits are laid
// into the pattern.
QString formatNumberSection(double v, const QString& pattern) {
    const QList<Token> tokens = numberTokens(pattern);
    qsizetype point = -1, firstDigit = -1, lastDigit = -1, exponent = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token::Kind k = tokens[i].kind;
        if (k == Token::Point && point < 0)
            point = i;
        if (k == Token::Exponent && exponent < 0)
            exponent = i;
        if ((k == Token::Zero || k == Token::Hash) && exponent < 0) {
            if (firstDigit < 0)
                firstDigit = i;
            lastDigit = i;
        }
    }
    // Without a point the integer part runs to the end, so that commas
    // after the last digit place still scale.
    const qsizetype intEnd = point >= 0 ? point : (exponent >= 0 ? exponent : tokens.size());
    int intZeros = 0, intPlaces = 0, decimals = 0, percents = 0, scale = 0;
    bool grouping = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Percent)
            ++percents;
        // Percent signs anywhere scale the value, but places after the exponent are not counted.
        if (exponent >= 0 && i > exponent)
            continue;
        if ((t.kind == Token::Zero || t.kind == Token::Hash)) {
            if (i < intEnd) {
                ++intPlaces;
                intZeros += t.kind == Token::Zero;
            } else if (point >= 0 && i > point) {
                ++decimals;
            }
        }
        if (t.kind == Token::Comma && i < intEnd) {
            // Commas with only commas up to the point (or the end of the
            // digits) scale; a comma between digit places groups.
            bool digitAfter = false;
            for (qsizetype j = i + 1; j < intEnd; ++j)
                if (tokens[j].kind == Token::Zero || tokens[j].kind == Token::Hash)
                    digitAfter = true;
            // "#,##0" groups, since its comma has digit places on both sides. "0,," has two commas
            // after the last place and divides by a million. A comma before the first place does
            // neither.
            if (digitAfter && i > firstDigit && firstDigit >= 0)
                grouping = true;
            else if (!digitAfter && firstDigit >= 0 && i > firstDigit)
                ++scale;
        }
    }
    // The sign is dropped here and left to formatNumber; 1234567 with "0.0,," gives 1.234567 and
    // then 1.2.
    double x = std::fabs(v) * std::pow(100.0, percents) / std::pow(1000.0, scale);

    QString intDigits, fracDigits, expText;
    if (exponent >= 0) {
        const int places = qMax(1, intPlaces);
        // The exponent leaves as many integer digits as the pattern has integer places. For 12345,
        // "0.00E+00" gives e 4, mantissa 1.23 and 1.23E+04, while "00.0E+0" gives e 3 and 12.3E+3.
        int e = x == 0 ? 0 : int(std::floor(std::log10(x))) - (places - 1);
        double mant = x == 0 ? 0 : x / std::pow(10.0, e);
        QString r = roundedDigits(mant, decimals);
        if (r.section(u'.', 0, 0).size() > places) { // 9.99 → 10.0
            ++e;
            r = roundedDigits(x / std::pow(10.0, e), decimals);
        }
        intDigits = r.section(u'.', 0, 0);
        fracDigits = r.section(u'.', 1);
        const Token& t = tokens[exponent];
        QString digits = QString::number(std::abs(e));
        while (digits.size() < t.expDigits)
            digits.prepend(u'0');
        // A "+" pattern shows the exponent's sign either way; a "-" pattern shows it only for
        // negative exponents.
        expText = QString(tokens[exponent].text == QStringLiteral("+") || e < 0
                              ? (e < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                              : QString()) +
                  digits;
    } else {
        const QString r = roundedDigits(x, decimals);
        intDigits = r.section(u'.', 0, 0);
        fracDigits = r.section(u'.', 1);
    }
    // A zero integer part disappears when there are no 0 places: 0.5 with "#.00" gives .50.
    if (intDigits == QStringLiteral("0") && intZeros == 0)
        intDigits.clear();
    // Pads to the count of 0 places: 5 with "000" gives 005.
    while (intDigits.size() < intZeros)
        intDigits.prepend(u'0');
    // Trailing zeros stand only where the pattern has 0 places.
    {
        QList<bool> zeroPlace;
        if (point >= 0)
            for (qsizetype i = point + 1; i < tokens.size() && (exponent < 0 || i < exponent); ++i)
                if (tokens[i].kind == Token::Zero || tokens[i].kind == Token::Hash)
                    zeroPlace << (tokens[i].kind == Token::Zero);
        // zeroPlace lists the decimal places in order, and a missing entry counts as a 0 place.
        // With "0.0#", 1.5 rounds to 1.50, and the trailing 0 under # is dropped, giving 1.5.
        while (!fracDigits.isEmpty() && fracDigits.endsWith(u'0') &&
               !zeroPlace.value(fracDigits.size() - 1, true))
            fracDigits.chop(1);
    }

    QString out;
    // Literals before the first digit place and after the last one are kept. Literals between
    // digit places, and percent signs, are left out here.
    if (grouping) {
        // The grouped digits take the place of the whole integer part.
        bool placed = false;
        for (qsizetype i = 0; i < intEnd; ++i) {
            const Token& t = tokens[i];
            if (t.kind == Token::Literal && (!placed || i > lastDigit))
                out += t.text;
            else if ((t.kind == Token::Zero || t.kind == Token::Hash) && !placed) {
                out += grouped(intDigits);
                placed = true;
            }
        }
    } else {
        // Digits fill the integer places from the right; the first place
        // takes every digit left over.
        QStringList fill(tokens.size());
        qsizetype d = intDigits.size();
        // With "0-00", 12345 puts 5 and 4 in the last two places and 123 in the first place,
        // giving 123-45.
        for (qsizetype i = intEnd - 1; i >= 0; --i) {
            const Token::Kind k = tokens[i].kind;
            if (k != Token::Zero && k != Token::Hash)
                continue;
            if (i == firstDigit) {
                fill[i] = intDigits.left(d);
                d = 0;
            } else if (d > 0) {
                fill[i] = intDigits.mid(--d, 1);
            }
        }
        for (qsizetype i = 0; i < intEnd; ++i) {
            const Token& t = tokens[i];
            if (t.kind == Token::Literal)
                out += t.text;
            else if (t.kind == Token::Zero || t.kind == Token::Hash)
                out += fill[i];
            else if (t.kind == Token::Percent)
                out += u'%';
        }
    }
    // f indexes the decimal places, and a place whose digit was trimmed prints nothing. Only the
    // first point is printed, and commas after it vanish.
    qsizetype f = 0;
    for (qsizetype i = intEnd; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::Point:
            if (i == point)
                out += u'.';
            break;
        case Token::Zero:
        case Token::Hash:
            if (f < fracDigits.size())
                out += fracDigits[f];
            ++f;
            break;
        case Token::Percent:
            out += u'%';
            break;
        case Token::Exponent:
            out += QStringLiteral("E") + expText;
            break;
        case Token::Comma:
            break;
        }
    }
    // Grouping mode skipped the percent signs of the integer part, so they come after everything
    // else; "#,##0%" still ends in %.
    if (grouping)
        for (qsizetype i = 0; i < intEnd; ++i)
            if (tokens[i].kind == Token::Percent)
                out += u'%';
    return out;
}

QString formatNumber(double v, const QString& pattern) {
    // A second section, when present and not empty, is used for negatives, and a third for zero.
    // The section always sees the value without its sign, so "0;(0)" shows -5 as (5).
    const QStringList parts = sections(pattern);
    if (v < 0 && parts.size() >= 2 && !parts[1].isEmpty())
        return formatNumberSection(v, parts[1]);
    if (v == 0 && parts.size() >= 3 && !parts[2].isEmpty())
        return formatNumberSection(v, parts[2]);
    const QString body = formatNumberSection(v, parts[0]);
    if (v < 0) {
        // A value that rounds to zero loses its sign.
        bool allZero = true;
        for (QChar c : body)
            if (c.isDigit() && c != u'0')
                allZero = false;
        // -0.004 with "0.00" gives 0.00 without a minus.
        if (!allZero)
            return QStringLiteral("-") + body;
    }
    return body;
}

// --- dates

QString two(int v) {
    // Pads to two digits; larger values keep all their digits.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Letters are read without regard to case, and a run of the same letter chooses the form.
// Twelve-hour hours are used when AM/PM, A/P or AMPM appears anywhere in the pattern, even inside
// quotes.
QString formatDate(const QDateTime& when, const QString& p) {
    const QDate d = when.date();
    const QTime t = when.time();
    const int dow = d.dayOfWeek() % 7; // Sunday 0
    bool twelve = false;
    for (const char* h : {"AM/PM", "A/P", "AMPM"})
        if (p.contains(QLatin1String(h), Qt::CaseInsensitive))
            twelve = true;
    // On the twelve-hour clock, 0 and 12 both give 12, and 13 gives 1.
    const int hour = twelve ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour();
    QString out;
    // Whether the last date token was an hour, for m as the minute.
    bool afterHour = false;
    auto run = [&](qsizetype i, QChar c) {
        qsizetype n = 0;
        while (i + n < p.size() && p[i + n].toLower() == c)
            ++n;
        return n;
    };
    // Looks past non-token characters for the next token; only an s makes the m before it a
    // minute, as in "m:ss".
    auto nextIsSecond = [&](qsizetype from) {
        for (qsizetype j = from; j < p.size(); ++j) {
            const QChar c = p[j].toLower();
            if (c == u's')
                return true;
            if (QStringLiteral("dmyhnwqcgea\"").contains(c))
                return false;
        }
        return false;
    };
    for (qsizetype i = 0; i < p.size();) {
        const QChar c = p[i];
        const QChar lc = c.toLower();
        const QStringView rest = QStringView(p).mid(i);
        if (c == u'\\') {
            if (i + 1 < p.size())
                out += p[i + 1];
            i += 2;
            continue;
        }
        if (c == u'"') {
            const qsizetype end = p.indexOf(u'"', i + 1);
            out += p.mid(i + 1, (end < 0 ? p.size() : end) - i - 1);
            i = end < 0 ? p.size() : end + 1;
            continue;
        }
        if (rest.startsWith(QLatin1String("AM/PM"), Qt::CaseInsensitive)) {
            const bool pm = t.hour() >= 12;
            const QString w = rest.left(5).toString();
            // The marker keeps the case written in the pattern: am/pm gives am or pm.
            out += pm ? w.mid(3, 2) : w.left(2);
            i += 5;
            continue;
        }
        if (rest.startsWith(QLatin1String("A/P"), Qt::CaseInsensitive)) {
            out += t.hour() >= 12 ? rest[2] : rest[0];
            i += 3;
            continue;
        }
        if (rest.startsWith(QLatin1String("AMPM"), Qt::CaseInsensitive)) {
            out += t.hour() >= 12 ? QStringLiteral("午後") : QStringLiteral("午前");
            i += 4;
            continue;
        }
        const qsizetype n = run(i, lc);
        switch (lc.unicode()) {
        case u'c':
            // Gives only the date at midnight, only the time on day zero, and both otherwise.
            out += t == QTime(0, 0) ? dateText(d)
                   : d == kSerialZero ? timeText(t)
                                      : momentText(when);
            i += 1;
            continue;
        case u'd':
            // Six or more d give the 年月日 form and use exactly six, so a seventh starts a new run.
            // Five give yyyy/MM/dd, four and three the English day name, and two a padded day.
            if (n >= 6) {
                out += QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
                i += 6;
            } else if (n == 5) {
                out += dateText(d);
                i += 5;
            } else if (n == 4) {
                out += QLatin1String(kDayLong[dow]);
                i += 4;
            } else if (n == 3) {
                out += QLatin1String(kDayShort[dow]);
                i += 3;
            } else {
                out += n == 2 ? two(d.day()) : QString::number(d.day());
                i += n;
            }
            afterHour = false;
            continue;
        case u'a':
            // aaa gives the weekday character and aaaa adds 曜日; a and aa fall through and are
            // copied.
            if (n >= 3) {
                out += QString::fromUtf16(kDayJapanese[dow]);
                if (n >= 4)
                    out += QStringLiteral("曜日");
                i += qMin<qsizetype>(n, 4);
                continue;
            }
            break;
        case u'o':
            // oooo gives the month with 月; shorter runs are copied.
            if (n >= 4) {
                out += QString::number(d.month()) + QStringLiteral("月");
                i += 4;
                continue;
            }
            break;
        case u'w':
            if (n >= 2) {
                // Weeks start on Sunday, and the week holding January 1 is week 1. When January 1
                // is a Saturday, offset 6 puts January 2 in week 2. A single w gives the weekday,
                // with Sunday as 1.
                const QDate jan1(d.year(), 1, 1);
                const int offset = jan1.dayOfWeek() % 7;
                out += QString::number((d.dayOfYear() - 1 + offset) / 7 + 1);
                i += 2;
            } else {
                out += QString::number(dow + 1);
                i += 1;
            }
            continue;
        case u'm': {
            // At most four m are taken. One or two m mean the minute when they come after an h or
            // before an s, as in "h:m"; otherwise they mean the month, and mmm and mmmm give its
            // English names.
            const qsizetype take = qMin<qsizetype>(n, 4);
            if ((afterHour || nextIsSecond(i + take)) && take <= 2) {
                out += take == 2 ? two(t.minute()) : QString::number(t.minute());
            } else if (take == 4) {
                out += QLatin1String(kMonthLong[d.month() - 1]);
            } else if (take == 3) {
                out += QLatin1String(kMonthShort[d.month() - 1]);
            } else {
                out += take == 2 ? two(d.month()) : QString::number(d.month());
            }
            afterHour = false;
            i += take;
            continue;
        }
        case u'q':
            out += QString::number((d.month() - 1) / 3 + 1);
            i += 1;
            continue;
        case u'y':
            // yyyy gives the full year, yy two digits, and a lone y the day of the year; three y
            // give two digits followed by the day of the year.
            if (n >= 4) {
                out += QString::number(d.year());
                i += 4;
            } else if (n >= 2) {
                out += two(d.year() % 100);
                i += 2;
            } else {
                out += QString::number(d.dayOfYear());
                i += 1;
            }
            continue;
        case u'h':
            out += n >= 2 ? two(hour) : QString::number(hour);
            i += qMin<qsizetype>(n, 2);
            afterHour = true;
            continue;
        case u'n':
            out += n >= 2 ? two(t.minute()) : QString::number(t.minute());
            i += qMin<qsizetype>(n, 2);
            afterHour = false;
            continue;
        case u's':
            out += n >= 2 ? two(t.second()) : QString::number(t.second());
            i += qMin<qsizetype>(n, 2);
            afterHour = false;
            continue;
        case u't':
            // ttttt gives the whole time; shorter runs are copied.
            if (n >= 5) {
                out += timeText(t);
                i += 5;
                continue;
            }
            break;
        case u'g': {
            // g gives the letter, gg the initial and ggg the name. Before the first era nothing is
            // written, but the letters are still consumed.
            const Era* e = eraOf(d);
            if (e)
                out += n >= 3   ? QString::fromUtf16(e->name)
                       : n == 2 ? QString::fromUtf16(e->initial)
                                : QString::fromLatin1(e->letter);
            i += qMin<qsizetype>(n, 3);
            continue;
        }
        case u'e': {
            const Era* e = eraOf(d);
            // Era years count from 1 in the starting year, so a date in 2020 gives 2020 - 2019 + 1
            // = 2. Without an era the plain year is used.
            const int year = e ? d.year() - e->start.year() + 1 : d.year();
            out += n >= 2 ? two(year) : QString::number(year);
            i += qMin<qsizetype>(n, 2);
            continue;
        }
        default:
            break;
        }
        // Any other character, including / and :, is copied.
        out += c;
        ++i;
    }
    return out;
}

// --- text

QString formatText(const QString& value, const QString& pattern) {
    // < lowers and > raises the case (< wins when both appear), and ! fills from the left. These
    // marks are removed and the rest are the places. Without @ or &, the places are put before the
    // value.
    QString p = pattern;
    bool lower = false, upper = false, leftToRight = false;
    QString places;
    for (QChar c : p) {
        if (c == u'<')
            lower = true;
        else if (c == u'>')
            upper = true;
        else if (c == u'!')
            leftToRight = true;
        else
            places += c;
    }
    QString v = lower ? value.toLower() : upper ? value.toUpper() : value;
    int slots = 0;
    for (QChar c : places)
        slots += c == u'@' || c == u'&';
    if (slots == 0)
        return places + v;
    // Characters fill the places from the right (from the left with "!");
    // extra characters go at the open end.
    QString out;
    // @ pads a missing character with a space and & with nothing. "@@@@" shows ab as two spaces
    // then ab, and with ! as ab then two spaces. Extra characters go in front, or after with !.
    if (!leftToRight) {
        qsizetype k = v.size();
        QStringList fill(places.size());
        for (qsizetype i = places.size() - 1; i >= 0; --i) {
            const QChar c = places[i];
            if (c == u'@' || c == u'&')
                fill[i] = k > 0 ? QString(v[--k]) : (c == u'@' ? QStringLiteral(" ") : QString());
            else
                fill[i] = c;
        }
        out = v.left(k) + fill.join(QString());
    } else {
        qsizetype k = 0;
        for (QChar c : places) {
            if (c == u'@' || c == u'&')
                out += k < v.size() ? QString(v[k++]) : (c == u'@' ? QStringLiteral(" ") : QString());
            else
                out += c;
        }
        out += v.mid(k);
    }
    return out;
}

// Names are matched ignoring case, and handled is cleared only when none matches. For the date
// names, a number is read as a serial and other text is parsed as a moment. A value that does not
// fit the name's kind is returned as it is.
QString named(const QString& value, const QString& pattern, bool& handled) {
    handled = true;
    const QString p = pattern.toLower();
    const bool numeric = isNumeric(value);
    const double x = numeric ? numericValue(value) : 0;
    std::optional<Moment> moment = numeric ? std::optional<Moment>(Moment{fromSerial(x), true, true})
                                           : parseMoment(value);
    if (p == QStringLiteral("general number"))
        return numeric ? numberText(x) : value;
    if (p == QStringLiteral("currency"))
        return numeric ? formatNumber(x, QStringLiteral("\\\\#,##0;-\\\\#,##0")) : value;
    if (p == QStringLiteral("fixed"))
        return numeric ? formatNumber(x, QStringLiteral("0.00")) : value;
    if (p == QStringLiteral("standard"))
        return numeric ? formatNumber(x, QStringLiteral("#,##0.00")) : value;
    if (p == QStringLiteral("percent"))
        return numeric ? formatNumber(x, QStringLiteral("0.00%")) : value;
    if (p == QStringLiteral("scientific"))
        return numeric ? formatNumber(x, QStringLiteral("0.00E+00")) : value;
    if (p == QStringLiteral("yes/no"))
        return numeric ? QLatin1String(x != 0 ? "Yes" : "No") : value;
    if (p == QStringLiteral("true/false"))
        return numeric ? QLatin1String(x != 0 ? "True" : "False") : value;
    if (p == QStringLiteral("on/off"))
        return numeric ? QLatin1String(x != 0 ? "On" : "Off") : value;
    static const char* const dates[][2] = {
        {"general date", "c"},      {"long date", "dddddd"}, {"medium date", "yy/mm/dd"},
        {"short date", "ddddd"},    {"long time", "ttttt"},  {"medium time", "AMPM hh:nn"},
        {"short time", "hh:nn"},
    };
    for (const auto& d : dates)
        if (p == QLatin1String(d[0]))
            return moment ? formatDate(moment->when, QLatin1String(d[1])) : value;
    handled = false;
    return {};
}

} // namespace

// Negative decimals round to tens, hundreds and so on: -2 gives scale 100, so 1250 becomes 12.5,
// then 13, then 1300. Places are bounded to ±15, and NaN or infinity comes back unchanged.
double roundHalfAway(double v, int decimals) {
    if (!std::isfinite(v))
        return v;
    decimals = qBound(-15, decimals, 15);
    const double scale = std::pow(10.0, -qMin(decimals, 0));
    const QString r = roundedDigits(std::fabs(v) / scale, qMax(decimals, 0));
    const double out = r.toDouble() * scale;
    return v < 0 ? -out : out;
}

// The checks run in order. An empty pattern keeps the value, and a named format comes next. Text
// places without 0 or # choose text formatting. A number is a date serial when the pattern has
// date letters but no digit places, and a number otherwise. Other text is parsed as a moment when
// date letters appear.
QString format(const QString& value, const QString& pattern) {
    if (pattern.isEmpty())
        return value;
    bool handled = false;
    const QString n = named(value, pattern, handled);
    if (handled)
        return n;
    const bool digits = holds(pattern, QStringLiteral("0#"));
    const bool textPlaces = holds(pattern, QStringLiteral("@&<>!"));
    if (textPlaces && !digits)
        return formatText(value, pattern);
    const bool dateTokens = holds(pattern, QStringLiteral("dmyhnswqctgea/:"));
    if (isNumeric(value)) {
        const double x = numericValue(value);
        if (dateTokens && !digits)
            return formatDate(fromSerial(x), pattern);
        return formatNumber(x, pattern);
    }
    if (dateTokens) {
        if (const std::optional<Moment> m = parseMoment(value))
            return formatDate(m->when, pattern);
    }
    return value;
}

} // namespace lumi::ktdformat
