#pragma once
// Dates as scripts write them, and the format patterns of 書式.
//
// A date text is "2003/05/10" or "2003-05-10" (also with 年月日), with an
// optional time "13:05" or "13:05:09"; a time alone is a time of
// 1899/12/30, the day the serial numbers count from.
//
// 書式 (value, pattern) understands the patterns scripts were written with:
//   named   General Number, Currency, Fixed, Standard, Percent, Scientific,
//           Yes/No, True/False, On/Off, General Date, Long Date, Medium
//           Date, Short Date, Long Time, Medium Time, Short Time
//   numbers 0 # . , % E+ E- e+ e-, sections for positive;negative;zero,
//           "," between digit placeholders groups thousands, "," right
//           before the decimal point divides by 1000
//   dates   c d dd ddd dddd ddddd dddddd aaa aaaa w ww m mm mmm mmmm oooo q
//           y yy yyyy h hh n nn s ss ttttt AM/PM am/pm A/P a/p AMPM g gg ggg
//           e ee / : (m right after h or right before s is the minute)
//   text    @ & < > !
// Everywhere "\x" is the character x and "…" quoted text is literal.
// The names are those of a Japanese desktop: Short Date yyyy/mm/dd, Long
// Date yyyy年m月d日, AMPM 午前/午後, aaa 日, aaaa 日曜日, the currency sign
// "\" without decimals; ddd, dddd, mmm and mmmm give the English names.

#include <QDateTime>
#include <QString>
#include <optional>

namespace lumi::ktdformat {

struct Moment {
    QDateTime when;
    bool hasDate = false;
    bool hasTime = false;
};

// Reads a date text; nullopt when it is none.
std::optional<Moment> parseMoment(const QString& text);

// The day serial numbers count from, and conversions (days and fractions).
QDateTime fromSerial(double serial);
double toSerial(const QDateTime& when);

// How a moment is written back: "2003/05/10", "13:05:09" or both.
QString dateText(const QDate& d);
QString timeText(const QTime& t);
QString momentText(const QDateTime& when);

// A value rounded to `decimals` places, halves away from zero, decided on
// its 15 significant digits (so 1.005 rounds to 1.01). Negative `decimals`
// round to tens, hundreds …
double roundHalfAway(double v, int decimals);

// 書式: the value formatted with the pattern.
QString format(const QString& value, const QString& pattern);

} // namespace lumi::ktdformat
