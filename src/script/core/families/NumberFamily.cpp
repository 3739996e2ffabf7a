// Numbers: the functions 300–322 of the function table.
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"
#include "script/core/families/FamilyText.h"
#include "script/core/families/KtdFormat.h"

#include <cmath>

namespace lumi {

using namespace ktdtext;

namespace {

using Args = const KtdArguments&;

// Degrees as the old runtime took them (π as 3.14159).
constexpr double kRadiansPerDegree = 0.017453277777777776;


// Reads only the first argument as a number; any further arguments are ignored.
double first(Args a) {
    return toNumber(a.values(1)[0]);
}

// The items of an array value, or of one column of its rows.
QStringList columnItems(const QString& array, qint32 column) {
    // The ideographic comma and the full-width comma count as field separators, and rows are split
    // at CrLf. With column 0 or below, every field of every row is flattened into one list. With
    // column n, the nth field of each row is taken, and a short row gives an empty item. Example:
    // "1,2\r\n3,4" with column 2 gives "2" and "4".
    QString t = array;
    t.replace(u'、', u',');
    t.replace(u'，', u',');
    QStringList out;
    for (const QString& row : t.split(CrLf)) {
        if (column > 0)
            out << row.split(QLatin1Char(',')).value(column - 1);
        else
            out << row.split(QLatin1Char(','));
    }
    return out;
}

// 平均 and 合計 (array, column): the running sum is a 32-bit integer
// rounded at each step.
QString meanOrSum(Args a, bool sum) {
    const QStringList v = a.values(2);
    const QStringList items = columnItems(v[0], intOf(v[1]));
    // Each step rounds the running total plus the item to a 32-bit integer, so fractions are lost
    // item by item. Example: 1.4 and 1.4 give 1, then 2.4 rounds to 2, so the sum is 2 and the
    // mean is 1.
    qint64 total = 0;
    for (const QString& i : items) {
        qint32 x = 0;
        roundToInt32(double(total) + toNumber(i), x);
        total = x;
    }
    if (sum)
        return QString::number(total);
    // The mean divides the already rounded total by the item count, so it may have a fraction even
    // though the total never does.
    return items.isEmpty() ? QStringLiteral("0") : numberText(double(total) / double(items.size()));
}

// Both arguments become unsigned 32-bit values, so that ~ flips all 32 bits. The result is read
// back as signed. 316 is or, 317 is ~x | y, 318 is xor and 319 is not-xor; 320 and any other
// number give and. Example: 319 with 0 and 0 gives 0xFFFFFFFF, written as -1.
QString bitwise(Args a, int n) {
    const QStringList v = a.values(2);
    const quint32 x = quint32(intOf(v[0])), y = quint32(intOf(v[1]));
    quint32 r = 0;
    switch (n) {
    case 316:
        r = x | y;
        break;
    case 317:
        r = ~x | y;
        break;
    case 318:
        r = x ^ y;
        break;
    case 319:
        r = ~(x ^ y);
        break;
    default:
        r = x & y;
        break;
    }
    return QString::number(qint32(r));
}

// サイン, コサイン, アークタンジェント: degrees in, hundredths out (halves
// away from zero), so that サイン（３０） reads 0.5 and サイン（０） 0.
QString hundredths(double v) {
    // Rounds to two decimals only after the trigonometric call, so tiny float residues such as
    // sin(30°) ≈ 0.49999… read as 0.5.
    return numberText(ktdformat::roundHalfAway(v, 2));
}

// 偏差値 (array, column): each item's standard score, 50 + 10 × (x − mean)
// ÷ the population standard deviation, in hundredths; all 50 when the
// items do not spread.
QString standardScores(Args a) {
    const QStringList v = a.values(2);
    const QStringList items = columnItems(v[0], intOf(v[1]));
    // An empty array still splits into one empty item, so that case is caught here and answers
    // empty text rather than a score.
    if (items.isEmpty() || (items.size() == 1 && items[0].isEmpty()))
        return {};
    double sum = 0;
    for (const QString& i : items)
        sum += toNumber(i);
    const double mean = sum / double(items.size());
    double squares = 0;
    for (const QString& i : items)
        squares += (toNumber(i) - mean) * (toNumber(i) - mean);
    // Population deviation divides by the count, not count − 1. Example: items 40 and 60 give mean
    // 50 and spread 10, so the scores are 40 and 60.
    const double spread = std::sqrt(squares / double(items.size()));
    QStringList out;
    for (const QString& i : items) {
        const double score = spread > 0 ? 50 + 10 * (toNumber(i) - mean) / spread : 50;
        out << numberText(ktdformat::roundHalfAway(score, 2));
    }
    return out.join(QLatin1Char(','));
}

class NumberFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        // A leading "&h" or "0x" in either case is dropped before parsing in base 16. Text that
        // does not parse answers 0. Example: "&hFF" gives 255.
        rows.function(300, [](KtdContext&, Args a) {
            bool ok = false;
            QString hex = toNarrow(a.values(1)[0]).trimmed();
            if (hex.startsWith(QLatin1String("&h"), Qt::CaseInsensitive) ||
                hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                hex.remove(0, 2);
            const qlonglong v = hex.toLongLong(&ok, 16);
            return QString::number(ok ? v : 0);
        });
        rows.function(301, [](KtdContext&, Args a) {
            // The cast to unsigned 32 bits writes negatives as two's complement: -1 gives
            // "FFFFFFFF".
            return QString::number(quint32(intOf(a.values(1)[0])), 16).toUpper();
        });
        rows.function(302, [](KtdContext&, Args a) {
            const QStringList v = a.values(2);
            // f is 10 to the power of the digits, with empty digits meaning 0. Truncation then
            // cuts toward zero at that place. Example: 3.789 with 2 gives trunc(378.9) / 100 =
            // 3.78. Negative digits cut at tens and beyond.
            const double f = std::pow(10.0, v[1].isEmpty() ? 0 : toNumber(v[1]));
            return numberText(std::trunc(toNumber(v[0]) * f) / f);
        });
        rows.function(303, [](KtdContext&, Args a) { return numberText(std::floor(first(a))); });
        rows.function(304, [](KtdContext&, Args a) {
            return hundredths(std::sin(first(a) * kRadiansPerDegree));
        });
        rows.function(305, [](KtdContext&, Args a) {
            return hundredths(std::cos(first(a) * kRadiansPerDegree));
        });
        // Unlike 304 and 305, the argument is used as given, with no degree conversion, and the
        // result is not rounded to hundredths.
        rows.function(306, [](KtdContext&, Args a) { return numberText(std::tan(first(a))); });
        // 四捨五入 (x, digits): halves away from zero at that many decimals.
        rows.function(307, [](KtdContext&, Args a) {
            const QStringList v = a.values(2);
            return numberText(ktdformat::roundHalfAway(toNumber(v[0]), intOf(v[1])));
        });
        rows.function(308, [](KtdContext&, Args a) { return numberText(std::fabs(first(a))); });
        // A negative argument reports error 4/48 with the value and answers empty text instead of
        // NaN.
        rows.function(309, [](KtdContext& k, Args a) {
            const double x = first(a);
            if (x < 0) {
                k.showError(4, 48, numberText(x));
                return QString();
            }
            return numberText(std::sqrt(x));
        });
        rows.function(310, [](KtdContext&, Args a) { return numberText(std::exp(first(a))); });
        // A limit of zero or below answers "0" without drawing from the random generator.
        rows.function(311, [](KtdContext& k, Args a) {
            const qint32 n = intOf(a.values(1)[0]);
            return n <= 0 ? QStringLiteral("0") : QString::number(k.random().below(quint32(n) + 1));
        });
        rows.function(312, [](KtdContext& k, Args a) {
            const double x = first(a);
            // The logarithm needs a positive argument, so zero is rejected here along with
            // negatives.
            if (x <= 0) {
                k.showError(4, 48, numberText(x));
                return QString();
            }
            return numberText(std::log(x));
        });
        rows.function(313, [](KtdContext&, Args a) { return standardScores(a); });
        rows.function(314, [](KtdContext&, Args a) { return meanOrSum(a, false); });
        rows.function(315, [](KtdContext&, Args a) { return meanOrSum(a, true); });
        // n is captured by value, so each of the five rows keeps its own operation number.
        for (int n = 316; n <= 320; ++n)
            rows.function(n, [n](KtdContext&, Args a) { return bitwise(a, n); });
        rows.function(321, [](KtdContext&, Args a) {
            // The argument is scaled by the degree factor before atan, and the angle that atan
            // returns is rounded to hundredths as is.
            return hundredths(std::atan(first(a) * kRadiansPerDegree));
        });
        rows.function(322,
                      [](KtdContext&, Args a) { return numberText(first(a) * kRadiansPerDegree); });
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeNumberFamily() {
    return std::make_unique<NumberFamily>();
}

} // namespace lumi
