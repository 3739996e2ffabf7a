/*
 * Derives minimum and starting sizes for lists, combo boxes and windows from the font and style
 * metrics of the widget itself, so a larger font gives larger sizes.
 */
#include "deckbuilder/FitToText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace lumi {

int WidthForTexts(const QAbstractItemView& view, const QStringList& texts, bool withIcon) {
    const QFontMetrics fm(view.font());
    int widest = 0;
    for (const QString& t : texts)
        widest = qMax(widest, fm.horizontalAdvance(t));
    const QStyle* style = view.style();
    // The item's own margins, the frame on both sides and the scroll bar.
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 2) +
                        fm.averageCharWidth();
    const int icon = withIcon ? view.iconSize().width() + 4 : 0;
    const int scrollBar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    // With a focus margin of 1, an average character width of 7, a 16-pixel icon, a frame of 1 and
    // a 17-pixel scroll bar, a widest text of 200 gives 200 + 13 + 20 + 2 + 17 = 252.
    return widest + margins + icon + 2 * view.frameWidth() + scrollBar;
}

void FitWidthToTexts(QAbstractItemView& view, const QStringList& texts) {
    view.setMinimumWidth(WidthForTexts(view, texts));
}

void FitHeightToRows(QAbstractItemView& view, int rows) {
    // The font height plus 2 is a floor when the first row measures smaller.
    const int row = qMax(view.fontMetrics().height() + 2, view.sizeHintForRow(0));
    view.setMinimumHeight(rows * row + 2 * view.frameWidth() + 4);
}

void FitComboToEntries(QComboBox& box) {
    box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The minimum comes from the entries present now, so call this after filling the box.
    box.setMinimumWidth(box.sizeHint().width());
}

void ResizeToStart(QWidget& window, const QSize& at96dpi) {
    const qreal points = window.font().pointSizeF();
    // At 12 points the scale is 12 / 9, so 496 x 232 becomes 661 x 309; fonts at or below 9 points
    // keep the designed size.
    const qreal scale = points > 9 ? points / 9 : 1;
    window.resize((QSizeF(at96dpi) * scale).toSize().expandedTo(window.minimumSizeHint()));
}

} // namespace lumi
