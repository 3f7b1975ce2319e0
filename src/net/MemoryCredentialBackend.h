#pragma once

#include "net/KeychainStore.h"

#include <QHash>
#include <QObject>

#include <chrono>

namespace skyvane {

// A secret store in memory, for tests only: the client never falls back to it. Every operation
// reports from the event loop after its delay and takes effect only when it reports, so a slow
// operation started first finishes after a fast one started later, as a real store may.
class MemoryCredentialBackend final : public CredentialBackend {
public:
    enum class Operation { Read, Write, Remove };

    MemoryCredentialBackend();
    ~MemoryCredentialBackend() override;

    void read(const QString& account, ReadDone done) override;
    void write(const QString& account, const QByteArray& data, Done done) override;
    void remove(const QString& account, Done done) override;

    // The delay of every operation, or of one kind of operation.
    void setDelay(std::chrono::milliseconds delay);
    void setDelay(Operation operation, std::chrono::milliseconds delay);
    // Writes then report failure and leave the stored data as it was.
    void setFailWrites(bool fail) { failWrites_ = fail; }

    // The stored bytes, read and set directly (bypassing delays and counters).
    std::optional<QByteArray> storedData(const QString& account) const;
    void setStoredData(const QString& account, std::optional<QByteArray> data);

    // How many reads were started.
    int readCount() const { return readCount_; }
    // The most operations that were in flight at the same moment.
    int peakInFlight() const { return peakInFlight_; }
    // How many operations have reported (taken effect).
    int reportCount() const { return reportCount_; }

private:
    void schedule(Operation operation, std::function<void()> apply);

    QObject context_; // pending reports die with the backend
    QHash<QString, QByteArray> items_;
    std::chrono::milliseconds delays_[3] = {};
    bool failWrites_ = false;
    int readCount_ = 0;
    int inFlight_ = 0;
    int peakInFlight_ = 0;
    int reportCount_ = 0;
};

} // namespace skyvane
