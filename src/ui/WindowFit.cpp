/*
 * Shrinks and moves a window so that its content and frame lie inside the usable area of its
 * screen. The arithmetic sits in a function that knows only rectangles; fitWindowToScreen reads
 * the widget's values, passes them through it and applies what changed.
 */
#include "ui/WindowFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace skyvane {

QRect fittedWindowGeometry(const QRect& wanted, const QRect& available, const QSize& minimum,
                           const QSize& frameSize) {
    if (!available.isValid() || wanted.isEmpty())
        return wanted;
    // A default QSize is -1 × -1, so an unknown frame counts as zero here.
    const QSize frame = frameSize.expandedTo(QSize(0, 0));
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
    // The minimum is applied last and therefore wins: 1200 wanted with room for 800 and a minimum
    // of 1000 gives 1000.
    const QSize size = wanted.size().boundedTo(room).expandedTo(minimum.expandedTo(QSize(0, 0)));
    QRect fitted(wanted.topLeft(), size);
    // Only a window that still does not fit is moved: one the user placed partly off screen on a
    // screen large enough keeps its place.
    const QRect outer = fitted.adjusted(0, 0, frame.width(), frame.height());
    if (!available.contains(outer)) {
        // On an area from 0 to 1919, a window 800 wide may start at 1120 at most (1919 - 800 + 1).
        // The inner max keeps the bounds in order for a window wider than the area, which then
        // starts at the left edge.
        const int x = std::clamp(outer.left(), available.left(),
                                 std::max(available.left(), available.right() - outer.width() + 1));
        const int y = std::clamp(outer.top(), available.top(),
                                 std::max(available.top(), available.bottom() - outer.height() + 1));
        fitted.moveTopLeft(QPoint(x, y));
    }
    return fitted;
}

void fitWindowToScreen(QWidget* window) {
    if (!window)
        return;
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QRect fitted =
        fittedWindowGeometry(QRect(window->pos(), window->size()), available, window->minimumSize(), frame);
    if (fitted.size() != window->size())
        window->resize(fitted.size());
    // move() itself sets WA_Moved, so calling it on an unplaced window would fix a position.
    if (window->testAttribute(Qt::WA_Moved) && fitted.topLeft() != window->pos())
        window->move(fitted.topLeft());
}

} // namespace skyvane
