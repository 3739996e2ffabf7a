// Strings: the functions 3–49 of the function table that work on text.
#include "common/Cp932.h"
#include "common/Version.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"
#include "script/core/families/FamilyText.h"
#include "script/core/families/KtdFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace lumi {

using namespace ktdtext;

namespace {

constexpr qsizetype kMaxResult = 16 * 1024 * 1024; // characters a repetition may produce

using Args = const KtdArguments&;

// 左, 右, 後ろから左 (text, n); a negative n is error 5.
QString leftRight(KtdContext& k, Args a, int which) {
    // which 5 keeps the first n characters, 6 keeps the last n, and 8 drops the last n. For
    // ("abcdef", 2) they give "ab", "ef" and "abcd". When n is at least the length, 5 and 6 give
    // the whole text and 8 gives empty text.
    const QStringList v = a.values(2);
    const qint32 n = intOf(v[1]);
    if (n < 0) {
        k.showError(5, 48, v[1]);
        return {};
    }
    if (which == 5)
        return v[0].left(n);
    if (which == 6)
        return v[0].right(n);
    return v[0].left(qMax<qsizetype>(0, v[0].size() - n));
}

// 真ん中 (text, start[, length]); an invalid start or length is error 31.
QString middle(KtdContext& k, Args a) {
    const QStringList v = a.values(3);
    // The length counts as given only when a third argument is written; without one the rest of
    // the text is taken.
    const bool hasLength = a.raw().size() >= 3;
    const qint32 start = intOf(v[1]);
    if (start < 1 || (hasLength && intOf(v[2]) < 0)) {
        k.showError(31, 48);
        return {};
    }
    // start is 1-based. ("abcdef", 2, 3) gives "bcd", and a start past the end gives empty text.
    return hasLength ? v[0].mid(start - 1, intOf(v[2])) : v[0].mid(start - 1);
}

// 取り出せ (n, text, opening mark, closing mark): inside the n-th pair.
QString enclosed(Args a) {
    const QStringList v = a.values(4);
    const qint32 n = intOf(v[0]);
    const QString& t = v[1];
    if (v[2].isEmpty() || v[3].isEmpty() || n < 1)
        return {};
    qsizetype pos = 0;
    for (qint32 i = 1;; ++i) {
        // The closing mark is searched only after the opening mark. The next search resumes after
        // the closing mark, so nested pairs are not followed. Example: (2, "[a][b]", "[", "]")
        // finds "[a]" first, then "[b]", and gives "b".
        const qsizetype o = t.indexOf(v[2], pos);
        if (o < 0)
            return {};
        const qsizetype c = t.indexOf(v[3], o + v[2].size());
        if (c < 0)
            return {};
        if (i == n)
            return t.mid(o + v[2].size(), c - o - v[2].size());
        pos = c + v[3].size();
    }
}

// アスキー: the code of the first character in code page 932.
QString codeOf(Args a) {
    const QByteArray b = cp932::encode(a.values(1)[0].left(1));
    if (b.isEmpty())
        return QStringLiteral("0");
    if (b.size() == 1)
        return QString::number(quint8(b[0]));
    // For a two-byte code the bytes are joined as high<<8|low and read as signed 16 bits. So bytes
    // 0x82 0xA0 give 0x82A0 = 33440, which becomes 33440 - 65536 = -32096.
    return QString::number(qint16(quint16((quint8(b[0]) << 8) | quint8(b[1]))));
}

// キャラクタ: the character of a code page 932 code.
QString characterOf(Args a) {
    // Only the low 16 bits are kept, so a negative code from アスキー comes back as its two bytes. A
    // value of 0xFF or less makes a single byte.
    const quint16 u = quint16(intOf(a.values(1)[0]));
    QByteArray b;
    if (u > 0xFF)
        b.append(char(u >> 8));
    b.append(char(u & 0xFF));
    return cp932::decode(b);
}

// 繰り返せ (text, n) and スペース (n).
QString repeated(KtdContext& k, Args a, bool spaces) {
    const QStringList v = a.values(2);
    const QString unit = spaces ? QStringLiteral(" ") : v[0];
    const qint32 n = intOf(spaces ? v[0] : v[1]);
    if (n <= 0 || unit.isEmpty())
        return {};
    // The product is taken in 64 bits so that it cannot overflow before the check. Four characters
    // repeated 5,000,000 times make 20,000,000, which is above 16,777,216 and so gives error 4.
    if (qint64(n) * unit.size() > kMaxResult) {
        k.showError(4, 48);
        return {};
    }
    return unit.repeated(n);
}

QString lineCount(Args a) {
    const QString t = a.values(1)[0];
    if (t.isEmpty())
        return QStringLiteral("0");
    // Only CrLf counts as a line break, and a final CrLf does not start a new line. "a\r\nb" gives
    // 2 and "a\r\n" gives 1.
    qsizetype lines = t.count(CrLf) + 1;
    if (t.endsWith(CrLf))
        --lines;
    return QString::number(lines);
}

// 探せ (text, find, start) and 後ろから探せ.
QString find(Args a, bool backwards) {
    const QStringList v = a.values(3);
    if (!backwards) {
        // The forward start is 1-based; an empty start or one below 1 means 1. The result is
        // 1-based, with 0 when nothing is found.
        qint32 start = v[2].isEmpty() ? 1 : intOf(v[2]);
        if (start < 1)
            start = 1;
        const qsizetype p = v[0].indexOf(v[1], start - 1);
        return QString::number(p < 0 ? 0 : p + 1);
    }
    // Going backwards, the start is the last 1-based position where a match may begin, and an
    // empty start means the end of the text. ("abcabc", "bc", "") gives 5, while start 3 gives 2.
    const qsizetype from = v[2].isEmpty() ? -1 : qsizetype(intOf(v[2])) - 1;
    if (!v[2].isEmpty() && from < 0)
        return QStringLiteral("0");
    const qsizetype p = v[0].lastIndexOf(v[1], from);
    return QString::number(p < 0 ? 0 : p + 1);
}

// パターン置き換え: the first match of a case-insensitive pattern.
QString patternReplace(KtdContext& k, Args a) {
    const QStringList v = a.values(3);
    const QRegularExpression re(v[1], QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid()) {
        k.showError(38, 48, QStringLiteral("5017"));
        return v[0];
    }
    // Only the first match is replaced. The replacement is inserted as written, without expanding
    // captured groups.
    const QRegularExpressionMatch m = re.match(v[0]);
    if (!m.hasMatch())
        return v[0];
    QString t = v[0];
    t.replace(m.capturedStart(), m.capturedLength(), v[2]);
    return t;
}

QString dictionaryValue(Args a) {
    const QStringList v = a.values(2);
    const QString head = v[1] + QLatin1Char('=');
    const QStringView text(v[0]);
    const qsizetype start = findLineStarting(text, head);
    if (start < 0)
        return {};
    // The value runs from just after "key=" up to the next CrLf or to the end. A missing key gives
    // empty text.
    const qsizetype end = text.indexOf(CrLf, start);
    return text.mid(start + head.size(), (end < 0 ? text.size() : end) - start - head.size())
        .toString();
}

class TextFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        rows.function(3, [](KtdContext&, Args) { return CrLf; });
        rows.function(4, [](KtdContext&, Args) { return QStringLiteral("\t"); });
        for (int n : {5, 6, 8})
            rows.function(n, [n](KtdContext& k, Args a) { return leftRight(k, a, n); });
        rows.function(7, [](KtdContext& k, Args a) { return middle(k, a); });
        rows.function(9, [](KtdContext&, Args a) {
            const QStringList v = a.values(3);
            QString t = v[0];
            // Every occurrence is replaced; an empty search text leaves the text unchanged.
            if (!v[1].isEmpty())
                t.replace(v[1], v[2]);
            return t;
        });
        rows.function(10, [](KtdContext&, Args a) { return enclosed(a); });
        rows.function(11, [](KtdContext& k, Args a) {
            const QStringList v = a.values(2);
            return k.element(v[0], {v[1]});
        });
        rows.function(12, [](KtdContext&, Args a) {
            const QStringList v = a.values(2);
            const qint32 n = intOf(v[1]);
            // Lines are split at CrLf and counted from 1; a number out of range gives empty text.
            const QStringList lines = v[0].split(CrLf);
            return n >= 1 && n <= lines.size() ? lines[n - 1] : QString();
        });
        rows.function(13, [](KtdContext&, Args a) { return trimSpaces(a.values(1)[0]); });
        rows.function(14, [](KtdContext&, Args a) { return trimLeft(a.values(1)[0]); });
        rows.function(15, [](KtdContext&, Args a) { return trimRight(a.values(1)[0]); });
        rows.function(16, [](KtdContext&, Args a) { return codeOf(a); });
        rows.function(17, [](KtdContext&, Args a) { return characterOf(a); });
        rows.function(18, [](KtdContext&, Args a) { return a.values(1)[0].toUpper(); });
        rows.function(19, [](KtdContext&, Args a) { return a.values(1)[0].toLower(); });
        rows.function(20, [](KtdContext&, Args a) { return toWide(a.values(1)[0]); });
        rows.function(21, [](KtdContext&, Args a) { return toNarrow(a.values(1)[0]); });
        rows.function(22, [](KtdContext&, Args a) { return toHiragana(a.values(1)[0]); });
        rows.function(23, [](KtdContext&, Args a) { return toKatakana(a.values(1)[0]); });
        // ふりがな needs a reading service; there is none on this platform.
        rows.function(24, [](KtdContext& k, Args a) {
            k.showError(27, 48, a.values(1)[0]);
            return QString();
        });
        rows.function(25, [](KtdContext& k, Args a) { return repeated(k, a, false); });
        rows.function(26, [](KtdContext& k, Args a) { return repeated(k, a, true); });
        rows.function(27, [](KtdContext&, Args a) {
            const QStringList v = a.values(2);
            // QString::count also counts overlapping occurrences, so "aaa" searched for "aa" gives
            // 2.
            return v[1].isEmpty() ? QStringLiteral("0") : QString::number(v[0].count(v[1]));
        });
        rows.function(28, [](KtdContext&, Args a) { return lineCount(a); });
        rows.function(29,
                      [](KtdContext&, Args a) { return QString::number(a.values(1)[0].size()); });
        rows.function(30, [](KtdContext&, Args a) { return find(a, false); });
        rows.function(31, [](KtdContext&, Args a) { return find(a, true); });
        rows.function(32, [](KtdContext&, Args a) {
            const QStringList v = a.values(2);
            return ktdformat::format(v[0], v[1]);
        });
        rows.function(33, [](KtdContext&, Args a) { return dictionaryValue(a); });
        rows.function(34, [](KtdContext& k, Args) { return k.lastResult(); });
        rows.function(35, [](KtdContext& k, Args a) { return patternReplace(k, a); });
        rows.function(36, [](KtdContext&, Args) {
            return QStringLiteral("0.52.") + QString::number(VersionRevision);
        });
        rows.function(37, [](KtdContext&, Args) {
            const QFileInfo program(QCoreApplication::applicationFilePath());
            return program.lastModified().toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
        });
        // This gives twice the UTF-16 length of the text.
        rows.function(
            38, [](KtdContext&, Args a) { return QString::number(a.values(1)[0].size() * 2); });
        // パーセント and 通貨形式: the desktop's percent form (two decimals)
        // and its currency form (yen, grouped, no decimals).
        rows.function(39, [](KtdContext&, Args a) {
            return ktdformat::format(numberText(toNumber(a.values(1)[0])),
                                     QStringLiteral("#,##0.00%"));
        });
        rows.function(40, [](KtdContext&, Args a) {
            return ktdformat::format(numberText(toNumber(a.values(1)[0])),
                                     QStringLiteral("Currency"));
        });
        // No key is down where there is no keyboard focus to ask.
        rows.function(42, [](KtdContext&, Args) { return QStringLiteral("0"); });
        rows.function(43, [](KtdContext&, Args a) {
            const QStringList v = a.values(2);
            QString t = v[0];
            if (!v[1].isEmpty())
                t.replace(v[1], QStringLiteral(","));
            return t;
        });
        rows.function(44, [](KtdContext& k, Args a) {
            const QStringList raw = a.raw();
            // Only the chosen branch is evaluated; the other raw argument is never evaluated.
            const bool r = k.condition(raw.value(0));
            return k.evaluate(raw.value(r ? 1 : 2));
        });
        // Dropped file names reach scripts through the drop event.
        rows.function(45, [](KtdContext&, Args) { return QStringLiteral("\t"); });
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeTextFamily() {
    return std::make_unique<TextFamily>();
}

} // namespace lumi
