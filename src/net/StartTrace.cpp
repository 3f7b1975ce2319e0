/*
 * Writes start-up timings to stderr when the environment switch is 1. The marks and the first-show
 * message share one timer, which starts at its first use, so the earliest mark sets the zero point
 * for what follows. The first-show message comes from an event filter on the application object,
 * which must therefore exist before the filter is installed.
 */
#include "net/StartTrace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QWindow>

#include <cstdio>

namespace skyvane::StartTrace {

namespace {

struct StartTraceClock {
    QElapsedTimer timer;
    qint64 lastNs = 0;
    StartTraceClock() { timer.start(); }
};

StartTraceClock& startTraceClock() {
    static StartTraceClock clock;
    return clock;
}

class FirstShowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            // An Expose event also arrives when a window stops being visible, so the window's own
            // state decides.
            if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed()) {
                const qint64 ms = startTraceClock().timer.elapsed();
                std::fprintf(stderr, "skyvane-start: %lld ms shown, %d libraries\n", qlonglong(ms),
                             mappedLibraryCount());
                std::fflush(stderr);
                deleteLater();
                // Removed at once, since deleteLater() leaves the object alive until the event
                // loop runs and a second window could print again.
                QCoreApplication::instance()->removeEventFilter(this);
            }
        }
        return false;
    }
};

} // namespace

bool enabled() {
    static const bool on = qEnvironmentVariableIntValue("SKYVANE_START_TRACE") == 1;
    return on;
}

void mark(const char* what) {
    if (!enabled())
        return;
    StartTraceClock& clock = startTraceClock();
    // With lastNs at 12,000,000 and now at 15,500,000 this prints "15.5 ms" and "(+3.5 ms)".
    const qint64 now = clock.timer.nsecsElapsed();
    std::fprintf(stderr, "skyvane-start: %.1f ms %s (+%.1f ms)\n", double(now) / 1e6, what,
                 double(now - clock.lastNs) / 1e6);
    clock.lastNs = now;
}

void watchFirstShow() {
    if (!enabled() || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(new FirstShowWatch(QCoreApplication::instance()));
}

int mappedLibraryCount() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The path starts at the first slash of a line. A library is mapped in several segments,
        // one line each, and the set folds their equal paths into one entry.
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.indexOf(".so", slash) >= 0)
            files.insert(line.mid(slash));
    }
    return int(files.size());
}

} // namespace skyvane::StartTrace
