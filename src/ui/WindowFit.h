#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace skyvane {

// The geometry a window opens with on a screen whose usable area (panels left out) is `available`:
// `wanted` where it fits; else its size shrunk to the area, never below `minimum`, and its place
// moved inside the area. The size is the content's; the place is the outer corner of the window,
// whose frame (title bar, borders: what `frame` adds to the size, when known) must fit too.
QRect fittedWindowGeometry(const QRect& wanted, const QRect& available, const QSize& minimum = QSize(),
                           const QSize& frame = QSize());

// Fits a window that is about to open, or that was just given a stored geometry, to the available
// area of its screen. A window the window manager is still to place keeps its place unset.
void fitWindowToScreen(QWidget* window);

} // namespace skyvane
