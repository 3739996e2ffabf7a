#pragma once
// The engine's data tables (MAIN 101–210): commands, functions, settings,
// messages and the constant tables, embedded as resources. Families read
// the constant tables (colours, cursors, dialog flags) through them.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumi {

// One data table of the engine: rows word=value in table order.
struct KtdTable {
    QStringList words;
    QStringList values;
    QList<int> numbers;                    // each value as a number, -1 when none
    QHash<QString, int> exact;             // word -> first row
    int lookup(const QString& word) const; // exact; -1 when missing
    int number(const QString& word) const; // the row's value as a number, or -1
};

// The table of that number; an empty table for a number that has none.
const KtdTable& ktdTable(int number);

} // namespace lumi
