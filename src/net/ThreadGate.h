#pragma once

#include <QMetaObject>

#include <mutex>
#include <utility>

namespace skyvane {

// The address of an object that lives on a thread of its own, for threads that may outlive it (the
// decode queue's, the window's after the application quit): the object closes the gate as it goes
// (first thing in its destructor), under the gate's lock, so that work is either posted to it while
// it lives, and dropped with it should it go before the work runs, or finds it gone. Share it by
// std::shared_ptr.
template <class Target> class ThreadGate {
public:
    explicit ThreadGate(Target* target) : target_(target) {}

    // Runs work(target) on the target's thread; false, and nothing runs, when it has gone.
    template <class Work> bool post(Work work) {
        const std::lock_guard lock(mutex_);
        if (!target_)
            return false;
        QMetaObject::invokeMethod(target_,
                                  [target = target_, work = std::move(work)]() mutable { work(*target); });
        return true;
    }
    void close() {
        const std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    Target* target_;
};

} // namespace skyvane
