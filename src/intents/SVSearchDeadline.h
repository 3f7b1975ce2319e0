#pragma once

// A bounded wait for an optional helper: the operation, a timer and the caller's cancellation race,
// the first to finish decides and the others are cancelled. A late answer is therefore never used,
// and an operation that is cancelled sees it through its token.

#include "net/CancellationToken.h"
#include "net/Clock.h"
#include "net/Errors.h"

#include <QMetaObject>
#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace skyvane {

namespace detail {
// Resumes the caller of SVSearchDeadline::run once the race has its winner.
class SVSearchRaceSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};
} // namespace detail

class SVSearchDeadline {
public:
    template <class T> using Operation = std::function<QCoro::Task<T>(CancellationToken)>;

    // The operation's value when it finishes within `durationMs` (on the shared clock), none when
    // the time runs out first. Throws the operation's error when that comes first, and
    // CancelledError as soon as `cancel` is cancelled (also when it already is). Main thread only.
    template <class T>
    static QCoro::Task<std::optional<T>> run(qint64 durationMs, Operation<T> operation,
                                             CancellationToken cancel);

private:
    template <class T> struct Race {
        bool waiting = true; // nobody has finished yet
        std::optional<T> value;
        std::exception_ptr error;
        CancellationSource worker;
        CancellationSource timer;
        detail::SVSearchRaceSignal signal;

        // Only the first call counts; the losers are cancelled.
        void finish(std::optional<T> result, std::exception_ptr failure) {
            if (!waiting)
                return;
            waiting = false;
            value = std::move(result);
            error = std::move(failure);
            worker.cancel();
            timer.cancel();
            Q_EMIT signal.finished();
        }
    };

    template <class T> static QCoro::Task<void> work(std::shared_ptr<Race<T>> race, Operation<T> operation) {
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            auto running = operation(race->worker.token());
            result = co_await std::move(running);
        } catch (...) {
            failure = std::current_exception();
        }
        race->finish(failure ? std::nullopt : std::move(result), failure);
    }

    template <class T> static QCoro::Task<void> time(std::shared_ptr<Race<T>> race, qint64 durationMs) {
        try {
            auto sleeping = Clock::shared().wait(durationMs, race->timer.token());
            co_await std::move(sleeping);
        } catch (const CancelledError&) {
            co_return; // somebody else finished first
        }
        race->finish(std::nullopt, nullptr);
    }
};

template <class T>
QCoro::Task<std::optional<T>> SVSearchDeadline::run(qint64 durationMs, Operation<T> operation,
                                                    CancellationToken cancel) {
    auto race = std::make_shared<Race<T>>();
    const std::weak_ptr<Race<T>> weakRace = race;
    // Finishes from the event loop, not from inside whoever is cancelling the caller.
    const auto handler = cancel.onCancel([weakRace] {
        if (const auto alive = weakRace.lock()) {
            QMetaObject::invokeMethod(
                &alive->signal,
                [weakRace] {
                    if (const auto still = weakRace.lock())
                        still->finish(std::nullopt, std::make_exception_ptr(CancelledError()));
                },
                Qt::QueuedConnection);
        }
    });
    cancel.throwIfCancelled();
    auto working = work<T>(race, std::move(operation));
    auto timing = time<T>(race, durationMs);
    if (race->waiting)
        co_await qCoro(&race->signal, &detail::SVSearchRaceSignal::finished);
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(race->value);
}

} // namespace skyvane
