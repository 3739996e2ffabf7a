/*
 * Turns the colour texts of scripts into QColor values and back. read first tries colour words
 * from table 206, also with a trailing 色 or いろ removed. It then evaluates the text and tries the
 * result as a word too. What remains goes to fromValue, which sorts hexadecimal, '#' decimal,
 * system and palette numbers. text writes a colour as "&h" followed by RRGGBB.
 */
#include "script/host/KtdColours.h"

#include "script/core/KtdContext.h"
#include "script/core/KtdTables.h"
#include "script/core/KtdText.h"

#include <QApplication>
#include <QPalette>

namespace lumi::ktdcolour {

using namespace ktdtext;

QColor palette(int index) {
    static const QRgb colours[16] = {
        qRgb(0, 0, 0),       qRgb(0, 0, 128),     qRgb(0, 128, 0),     qRgb(0, 128, 128),
        qRgb(128, 0, 0),     qRgb(128, 0, 128),   qRgb(128, 128, 0),   qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(0, 0, 255),     qRgb(0, 255, 0),     qRgb(0, 255, 255),
        qRgb(255, 0, 0),     qRgb(255, 0, 255),   qRgb(255, 255, 0),   qRgb(255, 255, 255)};
    // Indices outside 0–15 give black.
    return index >= 0 && index < 16 ? QColor(colours[index]) : QColor(Qt::black);
}

QColor fromRaw(quint32 raw) {
    // The lowest byte is red: 0x0000FF is pure red, and 0xFF0000 is blue.
    return QColor(int(raw & 0xFF), int((raw >> 8) & 0xFF), int((raw >> 16) & 0xFF));
}

namespace {

QColor systemColour(int n) {
    // Without an application object (a console test) the default palette
    // still answers.
    const QPalette p = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
    // Only 16–22 reach this function from fromValue; 22 takes the default branch.
    switch (n) {
    case 16:
        return p.color(QPalette::Button);
    case 17:
        return p.color(QPalette::WindowText);
    case 18:
        return p.color(QPalette::Dark);
    case 19:
        return p.color(QPalette::ToolTipBase);
    case 20:
        return p.color(QPalette::Active, QPalette::Highlight);
    case 21:
        return p.color(QPalette::Inactive, QPalette::Mid);
    default:
        return p.color(QPalette::Highlight);
    }
}

bool hexValue(QStringView digits, quint32& value) {
    // At most eight digits keeps the value within 32 bits.
    if (digits.isEmpty() || digits.size() > 8)
        return false;
    bool ok = false;
    value = digits.toString().toUInt(&ok, 16);
    return ok;
}

} // namespace

QColor fromValue(const QString& written) {
    const QString v = toNarrow(trimSpaces(written));
    if (v.startsWith(QLatin1String("&h"), Qt::CaseInsensitive)) {
        quint32 value = 0;
        if (!hexValue(QStringView(v).mid(2), value))
            return Qt::black;
        // Ten characters means "&h" with eight digits, which is the raw order. "&h000000FF" is
        // red, while "&hFF" is read as RRGGBB and gives blue.
        if (v.size() == 10)
            return fromRaw(value);
        return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    }
    if (v.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const qlonglong raw = v.mid(1).toLongLong(&ok);
        // Decimal digits out of the 32-bit range, or anything that is not a number, give black.
        return ok && raw >= 0 && raw <= 0xFFFFFFFFLL ? fromRaw(quint32(raw)) : QColor(Qt::black);
    }
    if (!isNumeric(v))
        return Qt::black;
    const double n = toNumber(v);
    // Fractions are rejected, so 3.5 gives black, not palette entry 3.
    if (n != double(qint64(n)))
        return Qt::black;
    if (n >= 16 && n <= 22)
        return systemColour(int(n));
    // Values such as -1 or 23 fall through to palette, which answers black.
    return palette(int(n));
}

QColor read(KtdContext& k, const QString& written) {
    const QString word = trimSpaces(written);
    const KtdTable& words = ktdTable(206);
    auto named = [&](const QString& w) -> QString {
        // An empty candidate, such as the one left when the word has no 色 suffix, skips the table
        // lookup.
        const int row = w.isEmpty() ? -1 : words.lookup(w);
        return row >= 0 ? words.values.value(row) : QString();
    };
    for (const QString& candidate :
         {word, word.endsWith(QStringLiteral("色")) ? word.chopped(1) : QString(),
          word.endsWith(QStringLiteral("いろ")) ? word.chopped(2) : QString()}) {
        const QString value = named(candidate);
        if (!value.isEmpty())
            return fromValue(value);
    }
    // The evaluated result is looked up as a colour word once more, so a variable holding 赤 works
    // as well.
    const QString value = k.evaluate(word);
    const QString byName = named(trimSpaces(value));
    return fromValue(byName.isEmpty() ? value : byName);
}

QString text(const QColor& colour) {
    // toUpper also turns the prefix into "&H", and replace restores "&h". Red gives "&hFF0000".
    return QStringLiteral("&h%1")
        .arg(colour.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'))
        .toUpper()
        .replace(0, 2, QStringLiteral("&h"));
}

} // namespace lumi::ktdcolour
