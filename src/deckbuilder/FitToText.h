#pragma once
// Sizes that let a list show its entries whole: the windows of the card
// programs grow with their font and never cut a card name off.

#include <QStringList>

class QAbstractItemView;
class QComboBox;
class QSize;
class QWidget;

namespace lumi {

// The width `view` needs to show the longest of `texts` whole beside a
// vertical scroll bar (and an icon of the view's icon size when `withIcon`).
int WidthForTexts(const QAbstractItemView& view, const QStringList& texts, bool withIcon = false);

// Keeps `view` at least that wide.
void FitWidthToTexts(QAbstractItemView& view, const QStringList& texts);

// Keeps `view` at least high enough for `rows` entries.
void FitHeightToRows(QAbstractItemView& view, int rows);

// Keeps `box` wide enough for its longest entry.
void FitComboToEntries(QComboBox& box);

// Gives a window its starting size: `at96dpi` (the size it was designed at,
// for a 9-point font) grown in proportion to a larger font, and never less
// than what its contents need.
void ResizeToStart(QWidget& window, const QSize& at96dpi);

} // namespace lumi
