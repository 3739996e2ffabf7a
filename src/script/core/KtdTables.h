#pragma once
// The engine's data tables (MAIN 101–210): commands, functions, settings,
// messages and the constant tables, embedded as resources. Families read
// the constant tables (colours, cursors, dialog flags) through them.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace lumi {

// The engine's tables and caches hash short texts several times for every
// sentence. qHash of a QString took about half of a run's time in profiles
// of procedure-heavy scripts; a plain multiply-and-xor over the UTF-16
// units costs a small part of that and spreads these keys well enough.
struct StringHash {
    size_t operator()(const QString& s) const noexcept {
        const QChar* p = s.constData();
        const qsizetype n = s.size();
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(n);
        qsizetype i = 0;
        // Four UTF-16 units at a time: the keys are whole lines as often as
        // names, and one multiply per unit was a visible part of each look-up.
        for (; i + 4 <= n; i += 4) {
            std::uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        for (; i < n; ++i)
            h = (h ^ p[i].unicode()) * 0x100000001B3ull;
        return size_t(h ^ (h >> 29));
    }
};

// One data table of the engine: rows word=value in table order.
struct KtdTable {
    QStringList words;
    QStringList values;
    QList<int> numbers;                                 // each value as a number, -1 when none
    std::unordered_map<QString, int, StringHash> exact; // word -> first row
    int lookup(const QString& word) const;              // exact; -1 when missing
    int number(const QString& word) const;              // the row's value as a number, or -1
};

// The table of that number; an empty table for a number that has none.
const KtdTable& ktdTable(int number);

} // namespace lumi
