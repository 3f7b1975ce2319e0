#pragma once

// The message boxes a window shows now: what a member sees stacked over a page.

#include <QList>
#include <QMessageBox>
#include <QWidget>

namespace skyvane::test {

inline QList<QMessageBox*> shownMessageBoxes(const QWidget& window) {
    QList<QMessageBox*> shown;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible())
            shown.append(box);
    }
    return shown;
}

} // namespace skyvane::test
