/*
 * Lays items out in columns of equal width whose number follows from the space given.
 * columnCount() and columnWidth() turn a width into a grid, and arrange() walks the non-empty
 * items row by row. Measuring through heightForWidth() and placing through setGeometry() share
 * that walk, so the height reported for a width matches the rows placed at it.
 */
#include "ui/MacAdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace skyvane {

// A minimum of at least 1 keeps the divisor in columnCount() above zero for spacings of 0 or more.
MacAdaptiveGridLayout::MacAdaptiveGridLayout(int minimumColumnWidth, int maximumColumnWidth,
                                             int columnSpacing, int rowSpacing, QWidget* parent)
    : QLayout(parent), minimum_(std::max(1, minimumColumnWidth)), maximum_(maximumColumnWidth),
      columnSpacing_(columnSpacing), rowSpacing_(rowSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

MacAdaptiveGridLayout::~MacAdaptiveGridLayout() {
    // takeAt() gives up ownership, so the items must be deleted here. Deleting a widget's item
    // leaves the widget itself to its parent.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int MacAdaptiveGridLayout::columnCount(int width) const {
    // Every column but the last is followed by a gap, so one extra gap is added to the width to
    // make the division even. Width 500, minimum 150 and spacing 10 give 510 / 160, which is 3
    // columns.
    return std::max(1, (width + columnSpacing_) / (minimum_ + columnSpacing_));
}

int MacAdaptiveGridLayout::columnWidth(int width) const {
    const int columns = columnCount(width);
    // Shares out what the gaps leave: for 3 columns in 500 with gaps of 10, (500 - 20) / 3 is 160.
    const int fitted = std::max(1, (width - (columns - 1) * columnSpacing_) / columns);
    return maximum_ > 0 ? std::min(fitted, maximum_) : fitted;
}

void MacAdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int MacAdaptiveGridLayout::count() const {
    return int(items_.size());
}

QLayoutItem* MacAdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* MacAdaptiveGridLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations MacAdaptiveGridLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool MacAdaptiveGridLayout::hasHeightForWidth() const {
    return true;
}

int MacAdaptiveGridLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize MacAdaptiveGridLayout::sizeHint() const {
    // Asks for the width of two columns at the maximum, or at the minimum when there is no
    // maximum. The height is then measured at that width, where more than two columns may fit.
    const int width = maximum_ > 0 ? maximum_ * 2 + columnSpacing_ : minimum_ * 2 + columnSpacing_;
    return QSize(width, heightForWidth(width));
}

// The height follows the width (heightForWidth); a minimum height taken at the narrowest width
// would hold every item in one column and leave the page that much taller at any width.
QSize MacAdaptiveGridLayout::minimumSize() const {
    return QSize(minimum_, 0);
}

void MacAdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int MacAdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    QList<QLayoutItem*> shown;
    // Items of hidden widgets count as empty and take no cell, so the ones after them move up.
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            shown.append(item);
    }
    if (shown.isEmpty())
        return 0;
    const int columns = columnCount(rect.width());
    const int cell = columnWidth(rect.width());
    // With 3 columns capped at 155 and gaps of 10, a row uses 485 of 500 and starts 7 pixels in. A
    // short last row keeps the same left edge, so its items stay under their columns.
    const int used = columns * cell + (columns - 1) * columnSpacing_;
    const int left = rect.x() + std::max(0, (rect.width() - used) / 2);
    int y = rect.y();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        int rowHeight = 0;
        const qsizetype end = std::min<qsizetype>(start + columns, shown.size());
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem* item = shown[i];
            // The height must be asked for at the real cell width, since wrapped text grows taller
            // in a narrower cell.
            rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(cell)
                                                                      : item->sizeHint().height());
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i)
                shown[i]->setGeometry(
                    QRect(left + int(i - start) * (cell + columnSpacing_), y, cell, rowHeight));
        }
        y += rowHeight + rowSpacing_;
    }
    // The loop adds a gap after each row, so the last one is taken off: rows of 40 and 60 with a
    // gap of 8 give 108.
    return y - rowSpacing_ - rect.y();
}

} // namespace skyvane
