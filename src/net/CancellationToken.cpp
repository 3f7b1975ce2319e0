/*
 * Lets a source and its tokens share one cancelled flag and a list of weakly held callbacks.
 * Cancelling sets the flag, then runs the callbacks whose handles are still alive.
 */
#include "net/CancellationToken.h"

#include "net/Errors.h"

namespace skyvane {

void CancellationToken::throwIfCancelled() const {
    if (isCancelled())
        throw CancelledError();
}

std::shared_ptr<void> CancellationToken::onCancel(std::function<void()> callback) const {
    if (!state_)
        return nullptr;
    if (state_->cancelled) {
        callback();
        return nullptr;
    }
    auto holder = std::make_shared<std::function<void()>>(std::move(callback));
    state_->callbacks.push_back(holder);
    return holder;
}

CancellationSource::CancellationSource() : state_(std::make_shared<CancellationToken::State>()) {}

CancellationSource::~CancellationSource() {
    cancel();
}

void CancellationSource::cancel() {
    if (state_->cancelled)
        return;
    // Set before the callbacks run, so one that calls cancel() again returns at once.
    state_->cancelled = true;
    auto callbacks = std::move(state_->callbacks);
    for (auto& weak : callbacks) {
        // The locked pointer keeps the callback alive while it runs, even if it drops its own
        // handle.
        if (auto callback = weak.lock())
            (*callback)();
    }
}

CancellationToken CancellationSource::renew() {
    cancel();
    state_ = std::make_shared<CancellationToken::State>();
    return token();
}

} // namespace skyvane
