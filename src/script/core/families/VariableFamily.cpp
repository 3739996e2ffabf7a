// Variables, arrays and dictionaries: 計算, 足せ, 引け, 交換, 並び替え,
// 辞書保存, the pattern commands, the array functions and the setting 辞書.
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"
#include "script/core/families/FamilyText.h"

#include <QRegularExpression>
#include <algorithm>

namespace lumi {

using namespace ktdtext;

namespace {

using Args = const KtdArguments&;

QString commas(QString t) {
    // Both the ideographic and the full-width comma become ',', so every splitter below needs only
    // one separator.
    t.replace(u'、', u',');
    t.replace(u'，', u',');
    return t;
}

QStringList arrayItems(const QString& text) {
    // Rows and cells are flattened in order: "1,2\r\n3" gives ["1", "2", "3"].
    QStringList out;
    for (const QString& row : commas(text).split(CrLf))
        out << row.split(QLatin1Char(','));
    return out;
}

class VariableFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        rows.command(24, calculate);
        rows.command(25, [](KtdContext& k) { addSubtract(k, 1); });
        rows.command(26, [](KtdContext& k) { addSubtract(k, -1); });
        rows.command(30, [this](KtdContext& k) { storeInDictionary(k); });
        rows.command(36, sort);
        rows.command(39, [](KtdContext& k) { patternSearch(k, false); });
        rows.command(41, [](KtdContext& k) { patternSearch(k, true); });
        rows.command(44, swap);
        rows.function(41, arrayCount);
        rows.function(46, [](KtdContext&, Args a) { return arraySearch(a, false); });
        rows.function(47, [](KtdContext&, Args a) { return arraySearch(a, true); });
        rows.function(49, arrayRemove);
        // The setting 辞書 names the current dictionary as written.
        rows.setting(
            14, [this](KtdContext&, const QString& value) { dictionary_ = trimSpaces(value); });
    }
    void reset(KtdContext&) override { dictionary_.clear(); }

private:
    QString dictionary_;

    // 計算: a variable name is first replaced by its value.
    static void calculate(KtdContext& k) {
        const QString o = k.objectArg();
        // When the object names a variable, its value is calculated; otherwise the object text
        // itself is calculated.
        k.setLastResult(k.calculate(k.variable(o).value_or(o)));
    }

    // 足せ / 引け: the amount is the leading number of the object as written
    // (a 16-bit number; 1 when there is no object).
    static void addSubtract(KtdContext& k, int sign) {
        const QString name = trimSpaces(k.targetArg());
        if (name.isEmpty()) {
            k.showError(35, 48);
            return;
        }
        double amount = 1;
        if (!trimSpaces(k.objectArg()).isEmpty()) {
            qint32 n = 0;
            // An amount that cannot be read, or that lies outside -32768..32767, leaves the
            // variable unchanged and shows no error.
            if (!roundToInt32(leadingAsciiNumber(k.objectArg()), n) || n < -32768 || n > 32767)
                return;
            amount = n;
        }
        // A name with parentheses names an element and is evaluated. A plain name is read
        // directly, and a missing variable reads as empty text.
        const QString current = name.contains(u'（') || name.contains(u'(')
                                    ? k.evaluate(name)
                                    : k.variable(name).value_or(QString());
        k.assign(name, numberText(toNumber(current) + sign * amount));
    }

    static void swap(KtdContext& k) {
        const QString a = k.particle(QStringLiteral("と"));
        const QString b = k.objectArg();
        // Both values are taken before either assignment, so the second assignment does not see
        // the first.
        const QString va = k.evaluate(a);
        const QString vb = k.evaluate(b);
        k.assign(a, vb);
        k.assign(b, va);
    }

    // 辞書保存: the target is dictionary の key, or a key of the current
    // dictionary.
    void storeInDictionary(KtdContext& k) {
        const QString target = k.targetArg();
        const QString object = k.objectArg();
        QString dictionary, key;
        const qsizetype no = findFirstOutside(target, u"の");
        // A の at position 0, or no の at all, means the key belongs to the current dictionary from
        // the setting 辞書.
        if (no > 0) {
            dictionary = target.left(no);
            key = target.mid(no + 1);
        } else {
            dictionary = dictionary_;
            key = target;
        }
        if (trimSpaces(dictionary).isEmpty()) {
            k.showError(203, 16, target);
            return;
        }
        // The key and the value are evaluated; the dictionary name is used as written.
        key = k.evaluate(key);
        const QString value = k.evaluate(object);
        QString text = k.variable(dictionary).value_or(QString());
        const QString head = key + QLatin1Char('=');
        const QString line = head + value;
        // The first line of the key is replaced where it stands, or the line
        // is added at the end; the rest of the text is not rebuilt.
        if (const qsizetype start = findLineStarting(text, head); start >= 0) {
            const qsizetype end = text.indexOf(CrLf, start);
            text.replace(start, (end < 0 ? text.size() : end) - start, line);
            k.setVariable(dictionary, text);
            return;
        }
        // The CrLf goes in only between lines. Storing a=1 and then b=2 into an empty dictionary
        // gives "a=1\r\nb=2", and then a=3 gives "a=3\r\nb=2".
        if (!text.isEmpty())
            text += CrLf;
        text += line;
        k.setVariable(dictionary, text);
    }

    static void sort(KtdContext& k) {
        QString name = k.objectArg();
        int column = 0;
        const qsizetype no = name.indexOf(u'の');
        if (no > 0 && name.endsWith(QStringLiteral("列目"))) {
            // The column number comes from the text after the first の, which must end in 列目.
            column = int(toNumber(name.mid(no + 1)));
            name = name.left(no);
        }
        const QString order = k.evaluate(k.targetArg());
        QString text = k.variable(name).value_or(QString());
        QString sep;
        // The separator is chosen in this order: the page separator, then CrLf, then commas.
        if (text.contains(PageSeparator))
            sep = QString(PageSeparator);
        else if (text.contains(CrLf))
            sep = CrLf;
        else {
            text = commas(text);
            sep = QStringLiteral(",");
        }
        QStringList items = text.split(sep);
        // Columns apply only to items split by lines or pages; a comma list is always sorted by
        // whole items.
        const bool byColumn = column > 0 && sep != QStringLiteral(",");
        auto keyOf = [&](const QString& item) -> QString {
            return byColumn ? commas(item).split(QLatin1Char(',')).value(column - 1) : item;
        };
        // Every item must have the column. Otherwise the error is shown and the variable is left
        // unchanged.
        if (byColumn)
            for (const QString& item : items)
                if (commas(item).split(QLatin1Char(',')).size() < column) {
                    k.showError(QString::number(column) + QStringLiteral("列目はありません。"), 48);
                    return;
                }
        if (order == QStringLiteral("ランダム") || order == QStringLiteral("適当")) {
            // This is a Fisher–Yates shuffle: each position from the end swaps with a random
            // position at or before it.
            for (qsizetype i = items.size() - 1; i > 0; --i)
                items.swapItemsAt(i, qsizetype(k.random().below(quint32(i + 1))));
        } else if (order == QStringLiteral("小さい順") || order == QStringLiteral("大きい順")) {
            const bool up = order == QStringLiteral("小さい順");
            // The sort is stable, so items with equal keys keep their order.
            std::stable_sort(items.begin(), items.end(), [&](const QString& a, const QString& b) {
                const double x = toNumber(keyOf(a)), y = toNumber(keyOf(b));
                return up ? x < y : x > y;
            });
        } else if (order == QStringLiteral("逆") || order == QStringLiteral("降順") ||
                   order == QStringLiteral("名前順")) {
            // 名前順 sorts upward; 逆 and 降順 sort downward. Both compare the texts by their code
            // units.
            const bool up = order == QStringLiteral("名前順");
            std::stable_sort(items.begin(), items.end(), [&](const QString& a, const QString& b) {
                const int c = QString::compare(keyOf(a), keyOf(b));
                return up ? c < 0 : c > 0;
            });
        } else if (order == QStringLiteral("漢字順")) {
            // Readings of kanji need a reading service this platform lacks.
            k.showError(27, 48, order);
            return;
        } else
            return;
        // Items are joined again with the separator they were split at, so a comma list comes back
        // with plain commas.
        k.setVariable(name, items.join(sep));
    }

    // パターン検索 and パターンサブマッチ: the pattern is the object, the text
    // the から text; the matches go to LastResult joined with ",".
    static void patternSearch(KtdContext& k, bool subMatches) {
        const QString source = k.particle(QStringLiteral("から"));
        const QString pattern = k.evaluate(k.objectArg());
        const QString text = k.evaluate(source);
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!re.isValid()) {
            k.showError(38, 48, QStringLiteral("5017 ") + re.errorString());
            return;
        }
        QStringList out;
        if (subMatches) {
            // Only the first match is used. Each capture group gives one entry, and a group that
            // took no part gives an empty entry.
            const QRegularExpressionMatch m = re.match(text);
            if (m.hasMatch())
                for (int i = 1; i <= re.captureCount(); ++i)
                    out << m.captured(i);
        } else {
            QRegularExpressionMatchIterator it = re.globalMatch(text);
            int guard = 0;
            // guard stops the loop after at most 999,999 matches.
            while (it.hasNext() && ++guard < 1000000)
                out << it.next().captured(0);
        }
        // Matches are joined without escaping, so a match that holds a comma reads back as several
        // items.
        k.setLastResult(out.join(QLatin1Char(',')));
    }

    // 配列数 (array, 行 or 列).
    static QString arrayCount(KtdContext&, Args a) {
        // 行 counts the rows and 列 counts the cells of the first row. Any other text counts all
        // cells: "1,2\r\n3" gives 2, 2 and 3.
        const QStringList v = a.values(2);
        const QStringList rows = commas(v[0]).split(CrLf);
        if (v[1] == QStringLiteral("行"))
            return QString::number(rows.size());
        if (v[1] == QStringLiteral("列"))
            return QString::number(rows.value(0).split(QLatin1Char(',')).size());
        return QString::number(arrayItems(v[0]).size());
    }

    // 配列検索 (positions) and 配列取り出し (items) of the items holding a text.
    static QString arraySearch(Args a, bool items) {
        const QStringList v = a.values(4);
        const bool invert = items && v[3].contains(QStringLiteral("一致しない"));
        const qint32 column = intOf(v[2]);
        QStringList out;
        int index = 0;
        for (const QString& row : commas(v[0]).split(CrLf)) {
            const QStringList cells = row.split(QLatin1Char(','));
            for (qsizetype c = 0; c < cells.size(); ++c) {
                // index counts every cell in row order from 1, including cells of columns that are
                // skipped. Searching "a,b\r\nab,c" for "b" in all columns gives "2,3".
                ++index;
                if (column > 0 && c + 1 != column)
                    continue;
                // Escapes are decoded only for the match; 配列取り出し returns the cell as it was
                // written.
                const bool hit = decodeEscapes(cells[c]).contains(v[1]);
                if (!items && hit)
                    out << QString::number(index);
                else if (items && hit != invert)
                    out << cells[c];
            }
        }
        return out.join(QLatin1Char(','));
    }

    // 配列削除 (array, n行目 or n列目).
    static QString arrayRemove(KtdContext&, Args a) {
        // A number out of range leaves the array as it is. A row with fewer cells than n keeps all
        // its cells.
        const QStringList v = a.values(2);
        QStringList rows = commas(v[0]).split(CrLf);
        const qint32 n = intOf(v[1]);
        if (v[1].endsWith(QStringLiteral("行目"))) {
            if (n >= 1 && n <= rows.size())
                rows.removeAt(n - 1);
        } else if (v[1].endsWith(QStringLiteral("列目"))) {
            for (QString& row : rows) {
                QStringList cells = row.split(QLatin1Char(','));
                if (n >= 1 && n <= cells.size())
                    cells.removeAt(n - 1);
                row = cells.join(QLatin1Char(','));
            }
        }
        return rows.join(CrLf);
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeVariableFamily() {
    return std::make_unique<VariableFamily>();
}

} // namespace lumi
