/*
 * Lays photo tiles out in equal columns while keeping widgets only for the rows near the visible
 * area. New entries, a resize, a show and scroll bar changes all lead to placeTiles(), which works
 * out the index range in view and moves tiles between the placed map and the spare pile. The
 * height functions use the same column arithmetic, so the height a layout reserves matches where
 * the tiles land.
 */
#include "account/LazyPhotoGrid.h"

#include "ui/MacPhotoTile.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace skyvane {

LazyPhotoGrid::LazyPhotoGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LazyPhotoGrid::setEntries(QList<Entry> entries) {
    entries_ = std::move(entries);
    // Every tile may now show another photo: all go back to the spare pile.
    for (MacPhotoTile* tile : std::as_const(placed_)) {
        tile->hide();
        spare_.append(tile);
    }
    // Emptied before placeTiles() runs, since that keeps a placed tile's photo as it is.
    placed_.clear();
    updateGeometry();
    placeTiles();
}

int LazyPhotoGrid::columnCount(int width) const {
    // n columns need n widths but only n - 1 gaps, so one gap is added before dividing. With a
    // minimum of 160 and spacing 10, width 500 gives 510 / 170 = 3 columns and 499 gives 2.
    return std::max(1, (width + spacing_) / (minimumColumnWidth_ + spacing_));
}

int LazyPhotoGrid::rowHeight(int width) const {
    const int columns = columnCount(width);
    const int columnWidth = std::max(1, (width - (columns - 1) * spacing_) / columns);
    return MacPhotoTile::heightForWidthOfTile(columnWidth);
}

int LazyPhotoGrid::heightForWidth(int width) const {
    if (entries_.isEmpty())
        return 0;
    const int columns = columnCount(width);
    // Rounds up for a part-filled last row: 10 entries in 3 columns give 12 / 3 = 4 rows.
    const int rows = int((entries_.size() + columns - 1) / columns);
    return rows * rowHeight(width) + (rows - 1) * spacing_;
}

QSize LazyPhotoGrid::sizeHint() const {
    const int width = std::max(this->width(), minimumColumnWidth_);
    return {width, heightForWidth(width)};
}

QSize LazyPhotoGrid::minimumSizeHint() const {
    return {minimumColumnWidth_, 0};
}

void LazyPhotoGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

void LazyPhotoGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchScrollArea();
    placeTiles();
}

void LazyPhotoGrid::watchScrollArea() {
    if (scrollArea_)
        return;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            scrollArea_ = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyPhotoGrid::placeTiles);
            // The range changes when the content or viewport height does, which can reveal rows
            // without the scroll value moving.
            connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &LazyPhotoGrid::placeTiles);
            return;
        }
    }
}

void LazyPhotoGrid::placeTiles() {
    const int width = this->width();
    if (entries_.isEmpty() || width <= 0)
        return;
    // What of the grid is on screen: the scroll area's viewport, or the whole grid without one.
    QRect visible = rect();
    if (scrollArea_) {
        QWidget* viewport = scrollArea_->viewport();
        visible = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(rect());
    }
    const int columns = columnCount(width);
    const int columnWidth = std::max(1, (width - (columns - 1) * spacing_) / columns);
    const int tileHeight = MacPhotoTile::heightForWidthOfTile(columnWidth);
    const int pitch = tileHeight + spacing_;
    const int rows = int((entries_.size() + columns - 1) / columns);
    int firstRow = 0;
    // With nothing visible, this makes `last` -1 below, so every placed tile leaves and none is
    // placed.
    int lastRow = -1;
    if (!visible.isEmpty()) {
        // With a pitch of 170, a visible top of 500 lies in row 2, so placing starts at row 1.
        firstRow = std::max(0, visible.top() / pitch - 1);
        lastRow = std::min(rows - 1, visible.bottom() / pitch + 1);
    }
    const int first = firstRow * columns;
    // Capped for a short last row: 10 entries in 3 columns end at index 9, not 11.
    const int last = std::min(int(entries_.size()) - 1, (lastRow + 1) * columns - 1);

    // Tiles that scrolled out go straight to the rows that scrolled in: a tile that only changes
    // its photo and place is not hidden and shown again.
    QList<MacPhotoTile*> leaving;
    for (auto it = placed_.begin(); it != placed_.end();) {
        if (it.key() < first || it.key() > last) {
            leaving.append(it.value());
            it = placed_.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        MacPhotoTile* tile = placed_.value(index);
        const Entry& entry = entries_.at(index);
        if (!tile) {
            if (!leaving.isEmpty() || !spare_.isEmpty()) {
                tile = !leaving.isEmpty() ? leaving.takeLast() : spare_.takeLast();
                tile->setPhoto(entry.id, entry.title, entry.url);
            } else {
                tile = new MacPhotoTile(entry.id, entry.title, entry.url, this);
            }
            placed_.insert(index, tile);
        }
        const int row = index / columns;
        const int column = index % columns;
        // Tiles that stayed are moved too, because a new width changes their column, row and size.
        tile->setGeometry(column * (columnWidth + spacing_), row * pitch, columnWidth, tileHeight);
        if (tile->isHidden())
            tile->show();
    }
    for (MacPhotoTile* tile : std::as_const(leaving)) {
        tile->hide();
        spare_.append(tile);
    }
}

} // namespace skyvane
