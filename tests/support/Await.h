#pragma once

#include "net/Errors.h"

#include <QCoreApplication>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace skyvane::test {

// Runs a task to its end on the event loop and hands back its value or its exception.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    template <class E> std::optional<E> errorAs() const {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

template <class T> Outcome<T> await(QCoro::Task<T>&& task, int timeoutMs = 15000) {
    Outcome<T> outcome;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            outcome.value.emplace(co_await std::move(task));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        done = true;
    };
    auto started = runner();
    (void)QTest::qWaitFor([&] { return done; }, timeoutMs);
    if (!done)
        qFatal("task did not finish in time");
    return outcome;
}

inline std::exception_ptr awaitVoid(QCoro::Task<void>&& task, int timeoutMs = 15000) {
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto started = runner();
    (void)QTest::qWaitFor([&] { return done; }, timeoutMs);
    if (!done)
        qFatal("task did not finish in time");
    return error;
}

// Only the exception a task ended with (none when it succeeded).
template <class T> std::exception_ptr awaitError(QCoro::Task<T>&& task) {
    return await(std::move(task)).error;
}

// The text a user would see for an exception, or an empty text for none.
inline QString errorText(const std::exception_ptr& error) {
    return error ? describeError(error) : QString();
}

} // namespace skyvane::test
