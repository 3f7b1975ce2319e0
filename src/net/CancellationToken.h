#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace skyvane {

// Cooperative cancellation for coroutines: the owner keeps a CancellationSource and cancels it
// (also from its destructor); the coroutine holds a token and calls throwIfCancelled() after every
// co_await, so work whose owner is gone never touches it again. Main thread only.
class CancellationToken {
public:
    CancellationToken() = default; // never cancelled

    bool isCancelled() const { return state_ && state_->cancelled; }
    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;
    // Runs `callback` when the token is cancelled (at once if it already is). The returned handle
    // unregisters it when destroyed.
    [[nodiscard]] std::shared_ptr<void> onCancel(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    struct State {
        bool cancelled = false;
        std::vector<std::weak_ptr<std::function<void()>>> callbacks;
    };
    explicit CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class CancellationSource {
public:
    CancellationSource();
    ~CancellationSource(); // cancels
    CancellationSource(const CancellationSource&) = delete;
    CancellationSource& operator=(const CancellationSource&) = delete;

    CancellationToken token() const { return CancellationToken(state_); }
    void cancel();
    // Cancels the current token and starts a fresh one: for "a newer load supersedes the older".
    CancellationToken renew();

private:
    std::shared_ptr<CancellationToken::State> state_;
};

} // namespace skyvane
