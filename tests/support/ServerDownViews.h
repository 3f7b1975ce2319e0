#pragma once

// What a page shows of a failed load, as the server-down tests count it: the inline error lines
// on screen, and every message box that comes up; and a pause for a screenshot of it.

#include "ui/MacErrorView.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTest>
#include <QWidget>

namespace skyvane::test {

// With SKYVANE_SHOT set to `name`, the test stops here for SKYVANE_SHOT_HOLD_MS so a screenshot
// of the real window can be taken under Xvfb.
inline void holdForShot(const char* name) {
    if (qEnvironmentVariable("SKYVANE_SHOT") == QLatin1String(name))
        QTest::qWait(qEnvironmentVariableIntValue("SKYVANE_SHOT_HOLD_MS"));
}

// The inline error lines of `page` that are on screen.
inline QList<MacErrorView*> visibleErrorViews(const QWidget& page) {
    QList<MacErrorView*> shown;
    for (MacErrorView* view : page.findChildren<MacErrorView*>()) {
        if (view->isVisible())
            shown.append(view);
    }
    return shown;
}

// The message boxes on screen, in any window.
inline QList<QMessageBox*> visibleMessageBoxes() {
    QList<QMessageBox*> shown;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            shown.append(box);
    }
    return shown;
}

// Counts every message box that comes on screen while it lives; a box already up that only
// changes its text does not count again.
class MessageBoxCounter : public QObject {
public:
    MessageBoxCounter() { qApp->installEventFilter(this); }
    int shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            ++shown_;
        return false;
    }

private:
    int shown_ = 0;
};

} // namespace skyvane::test
