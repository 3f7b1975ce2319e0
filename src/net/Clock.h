#pragma once

#include "net/CancellationToken.h"

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace skyvane {

struct ManualClockWaiters;

namespace detail {
// Resumes a waiting coroutine: emitted when the deadline comes or the token is cancelled; the
// coroutine then looks at which it was.
class ClockWaitSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};
} // namespace detail

// Wall time for what people read (dates, "today"), monotonic time for every interval the client
// measures or waits (throttles, debounces, polling), so a clock set back never stops a timer.
// Tests replace the shared clock with a manual one and move time by hand, so a 30-second poll runs
// in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that only moves forward; its origin means nothing.
    virtual qint64 monotonicMs() const = 0;
    // Ends once `ms` monotonic milliseconds have passed; throws CancelledError as soon as the token
    // is cancelled (also when it already is). A wait of 0 or less still yields to the event loop.
    virtual QCoro::Task<void> wait(qint64 ms, CancellationToken token = {}) = 0;
    // Milliseconds on a clock that also counts the time the machine spent suspended; its origin
    // means nothing. Without suspension it runs with monotonicMs().
    virtual qint64 bootTimeMs() const { return monotonicMs(); }
    // Ends once `ms` milliseconds have passed on bootTimeMs(), suspended time included: a wait
    // that spans a suspension ends soon after the machine wakes, not `ms` after it. Cancels as
    // wait() does.
    QCoro::Task<void> waitCountingSuspend(qint64 ms, CancellationToken token = {});

    static Clock& shared();
    // Replaces the process's clock (nullptr restores the system clock). Main thread only.
    static void setShared(std::shared_ptr<Clock> clock);
};

class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    qint64 bootTimeMs() const override; // CLOCK_BOOTTIME
    QCoro::Task<void> wait(qint64 ms, CancellationToken token = {}) override;
};

// A clock that moves only when told: waits end when advance() passes their deadline.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'790'000'000));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return monotonic_; }
    qint64 bootTimeMs() const override { return monotonic_ + suspended_; }
    QCoro::Task<void> wait(qint64 ms, CancellationToken token = {}) override;

    // Moves both clocks forward and ends the waits whose deadline has come, in deadline order;
    // their coroutines resume when the event loop next runs.
    void advance(qint64 ms);
    // Moves only the wall clock (a user changing the system time); waits are not affected.
    void setWallTime(QDateTime time);
    // The machine sleeps for `ms`: the wall clock and bootTimeMs() move, the monotonic clock
    // does not, and no wait ends until the next advance().
    void suspend(qint64 ms);
    int pendingWaits() const;

private:
    QDateTime wall_;
    qint64 monotonic_ = 0;
    qint64 suspended_ = 0;
    std::shared_ptr<ManualClockWaiters> waiters_;
};

} // namespace skyvane
