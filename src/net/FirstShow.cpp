/*
 * Holds work back until a window of the process is exposed, then posts it to the event loop in the
 * order it was given. Until then an application-wide event filter collects the work; the first
 * expose sets `shown`, and later calls post their work directly. The state is unguarded, so
 * everything here belongs to the main thread.
 */
#include "net/FirstShow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace skyvane {

namespace {

bool shown = false;

class FirstShowWait : public QObject {
public:
    using QObject::QObject;
    std::vector<std::function<void()>> waiting;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        // Qt also sends an expose event when a window stops being visible, so the event alone
        // proves nothing.
        if (!window || !window->isExposed())
            return false;
        shown = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // Posted: the expose is handled, and the window painted, before any of it runs.
        for (std::function<void()>& work : waiting)
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
        waiting.clear();
        // Until the deletion runs, pendingWait() still finds this object, but `shown` already
        // steers new work past it.
        deleteLater();
        return false;
    }
};

QPointer<FirstShowWait>& pendingWait() {
    static QPointer<FirstShowWait> wait;
    return wait;
}

// A window exposed before anyone asked went by unwatched: look at what is on screen now.
bool windowExposedAlready() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWindow* window) { return window->isExposed(); });
}

} // namespace

void afterFirstShow(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no event loop to post to, so the work is dropped.
    if (!application)
        return;
    // Scanned only while no filter is installed; after that the filter itself sees the expose.
    if (!shown && !pendingWait())
        shown = windowExposedAlready();
    if (shown) {
        QTimer::singleShot(0, application, std::move(work));
        return;
    }
    QPointer<FirstShowWait>& wait = pendingWait();
    if (!wait) {
        wait = new FirstShowWait(application);
        application->installEventFilter(wait);
    }
    wait->waiting.push_back(std::move(work));
}

bool firstWindowShown() {
    return shown;
}

} // namespace skyvane
