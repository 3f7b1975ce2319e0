/*
 * Keeps secrets in a hash and imitates a slow store: read, write and remove pass their work to
 * schedule(), which runs it from a timer and keeps the counters.
 */
#include "net/MemoryCredentialBackend.h"

#include <QTimer>

#include <algorithm>

namespace skyvane {

MemoryCredentialBackend::MemoryCredentialBackend() = default;
MemoryCredentialBackend::~MemoryCredentialBackend() = default;

void MemoryCredentialBackend::read(const QString& account, ReadDone done) {
    ++readCount_;
    schedule(Operation::Read, [this, account, done = std::move(done)] { done(storedData(account)); });
}

void MemoryCredentialBackend::write(const QString& account, const QByteArray& data, Done done) {
    schedule(Operation::Write, [this, account, data, done = std::move(done)] {
        // Looked up when the delay has passed, so setFailWrites() also affects writes already
        // under way.
        if (failWrites_) {
            done(false);
            return;
        }
        items_.insert(account, data);
        done(true);
    });
}

void MemoryCredentialBackend::remove(const QString& account, Done done) {
    schedule(Operation::Remove, [this, account, done = std::move(done)] {
        items_.remove(account);
        done(true);
    });
}

void MemoryCredentialBackend::setDelay(std::chrono::milliseconds delay) {
    std::fill(std::begin(delays_), std::end(delays_), delay);
}

void MemoryCredentialBackend::setDelay(Operation operation, std::chrono::milliseconds delay) {
    // The enumerators index delays_: Read is 0, Write 1 and Remove 2.
    delays_[static_cast<int>(operation)] = delay;
}

std::optional<QByteArray> MemoryCredentialBackend::storedData(const QString& account) const {
    const auto it = items_.constFind(account);
    if (it == items_.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryCredentialBackend::setStoredData(const QString& account, std::optional<QByteArray> data) {
    if (data)
        items_.insert(account, *data);
    else
        items_.remove(account);
}

// With delays of 50 ms and then 10 ms, two writes to one account apply in reverse order, so the
// first one's data remains; peakInFlight_ reaches 2.
void MemoryCredentialBackend::schedule(Operation operation, std::function<void()> apply) {
    peakInFlight_ = std::max(peakInFlight_, ++inFlight_);
    QTimer::singleShot(delays_[static_cast<int>(operation)], &context_, [this, apply = std::move(apply)] {
        // Counted down before apply(), so an operation started from the callback does not overlap
        // with this one.
        --inFlight_;
        ++reportCount_;
        apply();
    });
}

} // namespace skyvane
