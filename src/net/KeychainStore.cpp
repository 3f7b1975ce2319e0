#include "net/KeychainStore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <utility>

namespace skyvane {

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "skyvane.keychain")

// The meeting point of a queued operation and the task waiting for its result. The task may
// resume before or after the backend reports; whichever comes second continues.
template <typename T> class Completion {
public:
    void complete(T value) {
        if (value_)
            return; // a backend that reports twice changes nothing
        value_ = std::move(value);
        if (auto waiter = std::exchange(waiter_, {}))
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<Completion> state;
        bool await_ready() const noexcept { return state->value_.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter_ = waiter; }
        T await_resume() { return std::move(*state->value_); }
    };

private:
    std::optional<T> value_;
    std::coroutine_handle<> waiter_;
};

template <typename T> typename Completion<T>::Awaiter resultOf(std::shared_ptr<Completion<T>> completion) {
    return {std::move(completion)};
}

// Strict decoding: an invalid or truncated sequence is an error, and a leading byte-order mark is
// kept as a character so the text read back is exactly the text written.
std::optional<QString> decodeUtf8(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString service() {
    return QString::fromLatin1(kClientIdentifier);
}

// Every job reports once and deletes itself. The plaintext fallback stays off: without a Secret
// Service the job fails instead of writing the token to a settings file.
template <typename Job> Job* makeJob(const QString& account) {
    auto* job = new Job(service());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

bool succeeded(const QKeychain::Job& job, const char* operation) {
    if (job.error() == QKeychain::NoError)
        return true;
    if (job.error() != QKeychain::EntryNotFound)
        qCDebug(lcKeychain) << operation << "failed:" << job.errorString();
    return false;
}

class SecretServiceBackend final : public CredentialBackend {
public:
    void read(const QString& account, ReadDone done) override {
        auto* job = makeJob<QKeychain::ReadPasswordJob>(account);
        QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)](QKeychain::Job*) {
            if (succeeded(*job, "read"))
                done(job->binaryData());
            else
                done(std::nullopt);
        });
        job->start();
    }

    void write(const QString& account, const QByteArray& data, Done done) override {
        auto* job = makeJob<QKeychain::WritePasswordJob>(account);
        job->setBinaryData(data);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [job, done = std::move(done)](QKeychain::Job*) { done(succeeded(*job, "write")); });
        job->start();
    }

    void remove(const QString& account, Done done) override {
        auto* job = makeJob<QKeychain::DeletePasswordJob>(account);
        QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)](QKeychain::Job*) {
            // Deleting what is not there leaves the store as asked.
            done(job->error() == QKeychain::EntryNotFound || succeeded(*job, "delete"));
        });
        job->start();
    }
};

} // namespace

std::shared_ptr<CredentialBackend> makeSecretServiceBackend() {
    return std::make_shared<SecretServiceBackend>();
}

KeychainStore::KeychainStore(std::shared_ptr<CredentialBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
    setObjectName(QString::fromLatin1(kClientIdentifier) + QStringLiteral(".credentials"));
}

KeychainStore::~KeychainStore() {
    // Tasks still waiting for an operation that will never run end with their failure value, later,
    // so none of their code runs inside this destructor.
    auto* app = QCoreApplication::instance();
    for (Operation& operation : pending_) {
        if (app)
            QMetaObject::invokeMethod(app, std::move(operation.abandon), Qt::QueuedConnection);
    }
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString account) {
    auto result = std::make_shared<Completion<std::optional<QByteArray>>>();
    submit({[backend = backend_, account, result](std::function<void()> finished) {
                backend->read(account, [result, finished](std::optional<QByteArray> data) {
                    finished();
                    result->complete(std::move(data));
                });
            },
            [result] { result->complete(std::nullopt); }});
    auto reading = resultOf(result);
    const std::optional<QByteArray> data = co_await reading;
    if (!data)
        co_return std::nullopt;
    co_return decodeUtf8(*data);
}

QCoro::Task<bool> KeychainStore::write(QString account, QString value) {
    auto result = std::make_shared<Completion<bool>>();
    submit({[backend = backend_, account, data = value.toUtf8(), result](std::function<void()> finished) {
                backend->write(account, data, [result, finished](bool ok) {
                    finished();
                    result->complete(ok);
                });
            },
            [result] { result->complete(false); }});
    auto applying = resultOf(result);
    const bool ok = co_await applying;
    co_return ok;
}

QCoro::Task<bool> KeychainStore::remove(QString account) {
    auto result = std::make_shared<Completion<bool>>();
    submit({[backend = backend_, account, result](std::function<void()> finished) {
                backend->remove(account, [result, finished](bool ok) {
                    finished();
                    result->complete(ok);
                });
            },
            [result] { result->complete(false); }});
    auto applying = resultOf(result);
    const bool ok = co_await applying;
    co_return ok;
}

void KeychainStore::submit(Operation operation) {
    pending_.push_back(std::move(operation));
    if (!running_)
        startNext();
}

void KeychainStore::startNext() {
    if (running_ || pending_.empty())
        return;
    running_ = true;
    Operation operation = std::move(pending_.front());
    pending_.pop_front();
    // The next operation starts from the event loop, never from inside the backend's report, so a
    // backend that reports at once cannot nest one operation inside another.
    auto reported = std::make_shared<bool>(false);
    operation.run([self = QPointer<KeychainStore>(this), reported] {
        if (std::exchange(*reported, true) || !self)
            return;
        self->running_ = false;
        QMetaObject::invokeMethod(self.data(), &KeychainStore::startNext, Qt::QueuedConnection);
    });
}

} // namespace skyvane
