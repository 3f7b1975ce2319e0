#pragma once

#include "net/Errors.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace skyvane::test {

// How long await() lets a task run before the test fails: only a hang takes that long.
inline constexpr int kAwaitMs = kHangMs;
// For work whose length depends on the machine (decoding a huge picture, tens of megabytes over
// TLS): a loaded machine takes many times what an idle one does, so this bound is there for a hang
// alone. It stays below CTest's 300 s for a whole test program, so that the failure names the
// test that hung.
inline constexpr int kMachineWorkMs = 240'000;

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

namespace awaiting {

// What a task of T gives back, with none for void.
template <class T> using AwaitValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// A run's result, shared with its coroutine: a task that outlives the wait runs on and must not
// write into a stack that is gone.
template <class T> struct AwaitRun {
    Outcome<AwaitValue<T>> outcome;
    bool done = false;
};

template <class T> QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::shared_ptr<AwaitRun<T>> run) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            run->outcome.value.emplace();
        } else {
            run->outcome.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        run->outcome.error = std::current_exception();
    }
    run->done = true;
}

// A task that has not ended within `timeoutMs` fails the running test, not the whole program: its
// outcome then holds no value and an error.
template <class T> Outcome<AwaitValue<T>> awaitRun(QCoro::Task<T>&& task, int timeoutMs) {
    auto run = std::make_shared<AwaitRun<T>>();
    // Let go of at once: a task that has not finished runs on and frees itself at its end.
    (void)runToEnd<T>(std::move(task), run);
    if (QTest::qWaitFor([&] { return run->done; }, timeoutMs))
        return std::move(run->outcome);
    QTest::qFail(qPrintable(QStringLiteral("the task did not finish within %1 ms").arg(timeoutMs)), __FILE__,
                 __LINE__);
    Outcome<AwaitValue<T>> unfinished;
    unfinished.error = std::make_exception_ptr(std::runtime_error("the task did not finish in time"));
    return unfinished;
}

} // namespace awaiting

template <class T> Outcome<T> await(QCoro::Task<T>&& task, int timeoutMs = kAwaitMs) {
    return awaiting::awaitRun(std::move(task), timeoutMs);
}

inline std::exception_ptr awaitVoid(QCoro::Task<void>&& task, int timeoutMs = kAwaitMs) {
    return awaiting::awaitRun(std::move(task), timeoutMs).error;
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
