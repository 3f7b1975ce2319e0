#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace skyvane {

// The client identifier: the Secret Service item's service name and the stem of the queue's name.
inline constexpr const char* kClientIdentifier = "example.skyvane.desktop";
inline constexpr const char* kAuthTokenAccount = "auth_token";

// One secret store (the desktop's Secret Service, or memory in tests). Each operation reports on
// the main thread when it is done; a backend on its own gives no ordering guarantee.
class CredentialBackend {
public:
    virtual ~CredentialBackend() = default;
    using ReadDone = std::function<void(std::optional<QByteArray>)>;
    using Done = std::function<void(bool ok)>;
    // Gives no value for a missing item and for every failure (locked keyring, no service, ...).
    virtual void read(const QString& account, ReadDone done) = 0;
    // Adds the item or replaces its data in place.
    virtual void write(const QString& account, const QByteArray& data, Done done) = 0;
    virtual void remove(const QString& account, Done done) = 0;
};

// The Secret Service through qtkeychain, items under the service kClientIdentifier.
// The library's plaintext fallback is never enabled: without a running Secret Service reads give
// no token and writes fail.
std::shared_ptr<CredentialBackend> makeSecretServiceBackend();

// The keychain accessor with its serial credentials queue: every read, write and delete runs one at
// a time, in the order it was submitted, whatever order the backend would finish them in.
class KeychainStore : public QObject {
    Q_OBJECT
public:
    explicit KeychainStore(std::shared_ptr<CredentialBackend> backend, QObject* parent = nullptr);
    ~KeychainStore() override;

    // Data that is not valid UTF-8 gives no value.
    QCoro::Task<std::optional<QString>> read(QString account);
    // Submitted at once; the task ends when the write has been applied. False when it failed.
    // The empty text is stored as an item with empty data; only remove() deletes the item.
    QCoro::Task<bool> write(QString account, QString value);
    // Removing an item that does not exist is not a failure.
    QCoro::Task<bool> remove(QString account);

private:
    // One queued backend call. `run` starts it and calls `finished` once the backend has reported;
    // `abandon` ends the waiting task with its failure value when the store goes away before `run`.
    struct Operation {
        std::function<void(std::function<void()> finished)> run;
        std::function<void()> abandon;
    };
    void submit(Operation operation);
    void startNext();

    std::shared_ptr<CredentialBackend> backend_;
    std::deque<Operation> pending_;
    bool running_ = false;
};

} // namespace skyvane
