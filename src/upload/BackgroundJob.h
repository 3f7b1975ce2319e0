#pragma once

// Work of the upload that must not block the main thread: a job runs on a thread pool and its
// value, or the exception it threw, comes back to the awaiting coroutine on the main thread.

#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace skyvane {

namespace detail {
template <class T> struct BackgroundJobOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};
} // namespace detail

// Runs `job` on `pool` (queued by `priority`, higher first) and returns its value or rethrows its
// exception. The job runs to its end even when the awaiting coroutine goes away.
template <class T, class Job> QCoro::Task<T> runBackgroundJob(QThreadPool* pool, int priority, Job job) {
    QFuture<detail::BackgroundJobOutcome<T>> future = QtConcurrent::task([job = std::move(job)]() mutable {
                                                          detail::BackgroundJobOutcome<T> outcome;
                                                          try {
                                                              outcome.value.emplace(job());
                                                          } catch (...) {
                                                              outcome.error = std::current_exception();
                                                          }
                                                          return outcome;
                                                      })
                                                          .onThreadPool(*pool)
                                                          .withPriority(priority)
                                                          .spawn();
    detail::BackgroundJobOutcome<T> outcome = co_await std::move(future);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace skyvane
