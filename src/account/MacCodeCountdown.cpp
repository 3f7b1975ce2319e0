#include "account/MacCodeCountdown.h"

#include "net/Localization.h"

namespace skyvane {

MacCodeCountdown::MacCodeCountdown(QObject* parent)
    : QObject(parent), clock_([] { return QDateTime::currentDateTimeUtc(); }) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &MacCodeCountdown::tick);
}

void MacCodeCountdown::setClock(Clock clock) {
    clock_ = std::move(clock);
    tick();
}

void MacCodeCountdown::restart() {
    nextSend_ = clock_().addSecs(kWaitSeconds);
    tick();
}

qint64 MacCodeCountdown::remaining() const {
    if (!nextSend_)
        return 0;
    const qint64 ms = clock_().msecsTo(*nextSend_);
    // Rounded up, so the label never shows 0 while the button is still held back.
    return ms > 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}

QString MacCodeCountdown::label() const {
    const qint64 seconds = remaining();
    if (seconds < 1)
        return localizedText(QStringLiteral("发送验证码"));
    return localizedFormat(QStringLiteral("重新发送(%ds)"), seconds);
}

void MacCodeCountdown::tick() {
    schedule();
    Q_EMIT changed();
}

// Wakes up just after the displayed number changes next, rather than every 1000 ms from an
// arbitrary start, so the button frees itself exactly when the wait ends.
void MacCodeCountdown::schedule() {
    const qint64 ms = nextSend_ ? clock_().msecsTo(*nextSend_) : 0;
    if (ms <= 0) {
        timer_.stop();
        return;
    }
    timer_.start(int((ms - 1) % 1000) + 1);
}

} // namespace skyvane
