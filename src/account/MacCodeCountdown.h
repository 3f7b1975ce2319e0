#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace skyvane {

// The wait between two e-mail code requests: after a code was sent no new one may be asked for
// 60 seconds. The clock is injectable so the wait can be checked without waiting; the timer only
// decides when to look at the clock again.
class MacCodeCountdown : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr qint64 kWaitSeconds = 60;

    explicit MacCodeCountdown(QObject* parent = nullptr);

    void setClock(Clock clock);

    // A code was just sent: the next one may be asked for kWaitSeconds from now.
    void restart();
    // Whole seconds until the next code may be asked for, rounded up; 0 or less once it may.
    qint64 remaining() const;
    bool waiting() const { return remaining() > 0; }
    // "发送验证码", or "重新发送(%ds)" with the remaining seconds while waiting.
    QString label() const;

    // Looks at the clock again and announces the state; the timer calls it once a second while
    // waiting, tests call it after moving their clock.
    void tick();
    bool timerActive() const { return timer_.isActive(); }

Q_SIGNALS:
    void changed();

private:
    void schedule();

    Clock clock_;
    std::optional<QDateTime> nextSend_;
    QTimer timer_;
};

} // namespace skyvane
