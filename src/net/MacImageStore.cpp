#include "net/MacImageStore.h"

#include "net/APIClient.h"
#include "net/BoundedImageDecode.h"
#include "net/DownloadLimits.h"
#include "net/NetworkTrust.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <coroutine>
#include <functional>
#include <utility>
#include <vector>

namespace skyvane {

namespace {

constexpr int kImageSessionTimeoutMs = 30'000;
constexpr int kImageRequestTimeoutMs = 60'000;

bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// ---- the memory cache ------------------------------------------------------------------------

ImageMemoryCache::ImageMemoryCache(qint64 totalCostLimit, int countLimit)
    : totalCostLimit_(totalCostLimit), countLimit_(countLimit) {}

QImage ImageMemoryCache::object(const QString& key) {
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return {};
    uses_.splice(uses_.begin(), uses_, it->use);
    return it->image;
}

void ImageMemoryCache::insert(const QString& key, const QImage& image, qint64 cost) {
    if (const auto it = entries_.find(key); it != entries_.end())
        remove(it);
    if (cost > totalCostLimit_ || countLimit_ < 1)
        return; // would only push everything else out and then itself
    uses_.push_front(key);
    entries_.insert(key, Entry{image, cost, uses_.begin()});
    totalCost_ += cost;
    while (!uses_.empty() && (totalCost_ > totalCostLimit_ || entries_.size() > countLimit_))
        remove(entries_.find(uses_.back()));
}

void ImageMemoryCache::clear() {
    entries_.clear();
    uses_.clear();
    totalCost_ = 0;
}

void ImageMemoryCache::remove(QHash<QString, Entry>::iterator entry) {
    totalCost_ -= entry->cost;
    uses_.erase(entry->use);
    entries_.erase(entry);
}

// ---- downloads ---------------------------------------------------------------------------------

// One running download and everyone waiting for it. Main thread only.
struct MacImageStore::Download {
    QString key;
    bool done = false;
    bool cancelled = false; // stopped by clear(): gives no image, whatever arrives later
    QImage result;
    QPointer<QNetworkReply> reply;
    std::vector<std::function<void()>> waiters;
};

// Waits for a download to finish, or for the waiter's own cancellation, whichever comes first.
class MacImageStore::DownloadWait {
public:
    DownloadWait(std::shared_ptr<Download> download, CancellationToken cancel)
        : download_(std::move(download)), cancel_(std::move(cancel)) {}

    bool await_ready() const { return download_->done || cancel_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        auto resumed = std::make_shared<bool>(false);
        std::function<void()> resume = [waiter, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            waiter.resume();
        };
        download_->waiters.push_back(resume);
        // Resumed from the event loop: whoever cancels may be in the middle of its destructor.
        cancelHook_ =
            cancel_.onCancel([resume] { QTimer::singleShot(0, QCoreApplication::instance(), resume); });
    }
    void await_resume() const {}

private:
    std::shared_ptr<Download> download_;
    CancellationToken cancel_;
    std::shared_ptr<void> cancelHook_;
};

MacImageStore& MacImageStore::shared() {
    Q_ASSERT(onMainThread());
    static MacImageStore* instance = new MacImageStore();
    return *instance;
}

MacImageStore::MacImageStore()
    : network_(NetworkTrust::makeSession(this, kImageSessionTimeoutMs)),
      cache_(kTotalCostLimit, kCountLimit) {}

QString MacImageStore::cacheKey(const QUrl& url, const std::optional<QString>& token, int limit) {
    const QString tokenPart =
        token ? QString::fromLatin1(
                    QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex())
              : QStringLiteral("public");
    return url.toString(QUrl::FullyEncoded) + u'|' + QString::number(limit) + u'|' + tokenPart;
}

qint64 MacImageStore::cost(const QImage& image) {
    return qint64(image.width()) * qint64(image.height()) * 4;
}

bool MacImageStore::isFetchableAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

QCoro::Task<QImage> MacImageStore::image(QUrl url, std::optional<QString> token, int limit,
                                         CancellationToken cancel) {
    Q_ASSERT(onMainThread());
    // A server-given file:, qrc: or data: address never reaches the network stack: a file
    // address naming a FIFO would block the main thread in open().
    if (!isFetchableAddress(url))
        co_return QImage();
    const QString key = cacheKey(url, token, limit);
    for (;;) {
        if (QImage cached = cache_.object(key); !cached.isNull())
            co_return cached;

        std::shared_ptr<Download> download = pending_.value(key);
        if (!download) {
            download = std::make_shared<Download>();
            download->key = key;
            pending_.insert(key, download);
            // Runs on by itself; finish() hands its result to every waiter.
            auto running = run(download, url, token, limit);
            Q_UNUSED(running);
        }

        DownloadWait waiting(download, cancel);
        co_await waiting;
        cancel.throwIfCancelled();

        // A download without a token that clear() stopped carries nothing of a member: views that
        // reloaded for the signed-out state just before the clear still get their image.
        if (download->cancelled && !token)
            continue;
        // A copy: QCoro 0.8 moves from an lvalue given to co_return, and the other waiters share it.
        QImage result = download->result;
        co_return result;
    }
}

QCoro::Task<void> MacImageStore::run(std::shared_ptr<Download> download, QUrl url,
                                     std::optional<QString> token, int limit) {
    QNetworkRequest request(upgradeProductURLToHTTPS(url));
    request.setTransferTimeout(kImageRequestTimeoutMs);
    request.setSslConfiguration(NetworkTrust::configuration());
    // The token goes to the API's own origin only; no other header of the API is sent.
    if (token && isAPIOrigin(request.url()))
        request.setRawHeader("Authorization", ("Bearer " + *token).toUtf8());

    QNetworkReply* raw = network_->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    capDownload(raw, byteCap_);
    download->reply = raw;
    if (!raw->isFinished()) {
        // Named, not temporaries: g++ 12 destroys temporaries of a co_await expression twice.
        auto watched = qCoro(raw);
        auto finishing = watched.waitForFinished();
        co_await std::move(finishing);
    }
    if (download->done)
        co_return;

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (downloadExceededCap(raw) || raw->error() != QNetworkReply::NoError || !status.isValid() ||
        status.toInt() < 200 || status.toInt() > 299) {
        finish(download, QImage());
        co_return;
    }
    const QByteArray bytes = raw->readAll();
    reply.reset();

    // The client's decode queue runs it: no thread waits for its turn.
    QFuture<WorkerDecode> decoding = queueServerPicture(bytes, limit);
    const WorkerDecode decoded = co_await decoding;
    finish(download, decoded.image);
}

void MacImageStore::finish(const std::shared_ptr<Download>& download, QImage image) {
    if (download->done)
        return;
    download->done = true;
    if (!download->cancelled)
        download->result = std::move(image);
    if (const auto it = pending_.find(download->key); it != pending_.end() && it.value() == download)
        pending_.erase(it);
    // Failures are not kept: the next request for the key downloads again.
    if (!download->result.isNull())
        cache_.insert(download->key, download->result, cost(download->result));
    const auto waiters = std::move(download->waiters);
    for (const auto& resume : waiters)
        resume();
}

void MacImageStore::clear() {
    Q_ASSERT(onMainThread());
    cache_.clear();
    const auto downloads = std::exchange(pending_, {});
    for (const auto& download : downloads) {
        download->cancelled = true;
        if (download->reply)
            download->reply->abort();
        finish(download, QImage());
    }
}

} // namespace skyvane
