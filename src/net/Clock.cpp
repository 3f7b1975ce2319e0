#include "net/Clock.h"

#include "net/Errors.h"

#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

namespace skyvane {

using detail::ClockWaitSignal;

namespace {

std::shared_ptr<Clock>& sharedClockSlot() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace

Clock& Clock::shared() {
    return *sharedClockSlot();
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    sharedClockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

QCoro::Task<void> Clock::waitCountingSuspend(qint64 ms, CancellationToken token) {
    // Timers follow the monotonic clock, which stops while the machine sleeps: wait in short
    // steps and read the clock that counts sleep after each, so a wake-up is noticed within one.
    constexpr qint64 kStepMs = 1000;
    const qint64 deadline = bootTimeMs() + std::max<qint64>(ms, 0);
    for (;;) {
        const qint64 remaining = deadline - bootTimeMs();
        if (remaining <= 0)
            break;
        auto step = wait(std::min(remaining, kStepMs), token);
        co_await std::move(step);
    }
    token.throwIfCancelled();
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const {
    static QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

qint64 SystemClock::bootTimeMs() const {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return monotonicMs();
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

QCoro::Task<void> SystemClock::wait(qint64 ms, CancellationToken token) {
    token.throwIfCancelled();
    ClockWaitSignal signal;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &signal, &ClockWaitSignal::done);
    auto unregister = token.onCancel([&signal] { Q_EMIT signal.done(); });
    timer.start(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    co_await qCoro(&signal, &ClockWaitSignal::done);
    token.throwIfCancelled();
}

struct ManualClockWaiters {
    struct Entry {
        qint64 deadline;
        quint64 order;
        ClockWaitSignal* signal;
    };
    std::vector<Entry> entries;
    quint64 nextOrder = 0;
};

ManualClock::ManualClock(QDateTime start)
    : wall_(std::move(start)), waiters_(std::make_shared<ManualClockWaiters>()) {}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const {
    return wall_;
}

void ManualClock::setWallTime(QDateTime time) {
    wall_ = std::move(time);
}

void ManualClock::suspend(qint64 ms) {
    const qint64 step = std::max<qint64>(ms, 0);
    suspended_ += step;
    wall_ = wall_.addMSecs(step);
}

int ManualClock::pendingWaits() const {
    return static_cast<int>(waiters_->entries.size());
}

QCoro::Task<void> ManualClock::wait(qint64 ms, CancellationToken token) {
    token.throwIfCancelled();
    ClockWaitSignal signal;
    auto waiters = waiters_;
    const quint64 order = waiters->nextOrder++;
    // The entry must go whichever way the wait ends, the coroutine's frame being destroyed
    // mid-wait included, or advance() would signal a dead object.
    struct Forget {
        std::shared_ptr<ManualClockWaiters> waiters;
        quint64 order;
        ~Forget() {
            std::erase_if(waiters->entries, [this](const auto& e) { return e.order == order; });
        }
    } forget{waiters, order};
    waiters->entries.push_back({monotonic_ + std::max<qint64>(ms, 0), order, &signal});
    auto unregister = token.onCancel([&signal] { Q_EMIT signal.done(); });
    if (ms <= 0) // still a suspension, so callers can rely on the event loop running in between
        QTimer::singleShot(0, &signal, &ClockWaitSignal::done);
    co_await qCoro(&signal, &ClockWaitSignal::done);
    token.throwIfCancelled();
}

void ManualClock::advance(qint64 ms) {
    const qint64 step = std::max<qint64>(ms, 0);
    monotonic_ += step;
    wall_ = wall_.addMSecs(step);
    // Woken coroutines resume on the event loop (QCoro queues signal resumption), in deadline
    // order; tests let the loop run after advancing.
    auto& entries = waiters_->entries;
    std::vector<ManualClockWaiters::Entry> due;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->deadline <= monotonic_) {
            due.push_back(*it);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
    });
    for (const auto& entry : due)
        Q_EMIT entry.signal->done();
}

} // namespace skyvane
