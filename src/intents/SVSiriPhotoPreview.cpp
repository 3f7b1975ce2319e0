#include "intents/SVSiriPhotoPreview.h"

#include "net/APIClient.h"
#include "net/AbortReply.h"
#include "net/Clock.h"
#include "net/DownloadLimits.h"
#include "net/DownloadThread.h"
#include "net/NetworkTrust.h"
#include "net/ThreadGate.h"
#include "picture/BoundedImageDecode.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace skyvane {

namespace {

QString previewMimeType(const QNetworkReply& reply) {
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    return type.section(u';', 0, 0).trimmed().toLower();
}

// One preview's download, between the coroutine that waits for it and the previews' thread.
struct PreviewFetch {
    QUrl url;
    QPromise<std::optional<QByteArray>> promise;
    std::atomic<bool> stopped = false;
    bool settled = false;
    // The previews' thread's own.
    QNetworkAccessManager* session = nullptr;
    QNetworkReply* reply = nullptr;
    bool redirectRefused = false;

    PreviewFetch() { promise.start(); }
    // Whoever waits always gets an answer, also when the thread ends first.
    ~PreviewFetch() { settle(std::nullopt); }
    void settle(std::optional<QByteArray> jpeg) {
        if (std::exchange(settled, true))
            return;
        promise.addResult(std::move(jpeg));
        promise.finish();
    }
};

// The previews' downloads, on a thread of their own: the body is read there, handed to the decode
// queue from there and re-encoded there, so that the window's thread never holds the picture's
// bytes, and no thread of the shared pool waits for its decode.
// Reached through their gate only, from the window's thread and the decode queue's, which both
// outlive them (they end as the application quits).
class PreviewDownloads : public QObject {
public:
    using Gate = ThreadGate<PreviewDownloads>;
    ~PreviewDownloads() override { gate_->close(); }

    const std::shared_ptr<Gate>& gate() const { return gate_; }

    // From any thread.
    static void start(const std::shared_ptr<Gate>& gate, const std::shared_ptr<PreviewFetch>& fetch) {
        // Once they have ended (the application quit), none starts.
        if (!gate->post([fetch](PreviewDownloads& downloads) { downloads.begin(fetch); }))
            fetch->settle(std::nullopt);
    }
    static void stop(const std::shared_ptr<Gate>& gate, const std::shared_ptr<PreviewFetch>& fetch) {
        fetch->stopped = true;
        gate->post([fetch](PreviewDownloads&) { abortReply(fetch->reply); });
    }

private:
    void begin(const std::shared_ptr<PreviewFetch>& fetch) {
        if (fetch->stopped) {
            fetch->settle(std::nullopt);
            return;
        }
        // A session for this one download, gone when it ends: no cookies, no cache, nothing shared.
        fetch->session = NetworkTrust::makeSession(this, kSiriPreviewRequestTimeoutMs);
        // No application header and no token; a redirect must pass the same rule as the first address.
        QNetworkReply* reply =
            fetch->session->get(NetworkTrust::downloadRequest(fetch->url, kSiriPreviewRequestTimeoutMs));
        fetch->reply = reply;
        connect(reply, &QNetworkReply::redirected, this, [fetch](const QUrl& target) {
            if (!fetch->reply)
                return;
            if (previewAddressAllowed(target)) {
                Q_EMIT fetch->reply->redirectAllowed();
            } else {
                fetch->redirectRefused = true;
                abortReply(fetch->reply);
            }
        });
        capDownload(reply, kSiriPreviewMaxBytes);
        connect(reply, &QNetworkReply::finished, this, [this, fetch] { downloaded(fetch); });
    }

    void downloaded(const std::shared_ptr<PreviewFetch>& fetch) {
        QNetworkReply* reply = std::exchange(fetch->reply, nullptr);
        if (!reply)
            return;
        QObject::disconnect(reply, nullptr, this, nullptr);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool passed = !fetch->redirectRefused && !downloadExceededCap(reply) &&
                            reply->error() == QNetworkReply::NoError && status.toInt() == 200 &&
                            previewMimeType(*reply).startsWith(QStringLiteral("image/"));
        const QByteArray bytes = passed ? reply->readAll() : QByteArray();
        // The reply is the session's child; it may still be in the middle of emitting.
        std::exchange(fetch->session, nullptr)->deleteLater();
        if (!passed) {
            fetch->settle(std::nullopt);
            return;
        }
        // The decode waits for its turn in the client's queue, ahead of the pages' pictures, holding
        // no thread; the small encoding runs here. The queue's thread answers, and may do so after
        // these downloads have ended (at quit).
        queueServerPicture(bytes, kSiriPreviewMaxPixels, true)
            .then(QtFuture::Launch::Sync, [gate = gate_, fetch](const DecodedPicture& decoded) {
                if (!gate->post([fetch, image = decoded.image](PreviewDownloads&) {
                        fetch->settle(encodePreviewJPEG(image));
                    }))
                    fetch->settle(std::nullopt);
            });
    }

    const std::shared_ptr<Gate> gate_ = std::make_shared<Gate>(this);
};

const std::shared_ptr<PreviewDownloads::Gate>& previewDownloads() {
    static const std::shared_ptr<PreviewDownloads::Gate> downloads = [] {
        auto* made = new PreviewDownloads;
        // Ended as the application quits, whatever it still downloads (DownloadThread.h).
        new DownloadThread(made, QStringLiteral("skyvane-previews"), DownloadThread::Worker::DeletedAtEnd);
        return made->gate();
    }();
    return downloads;
}

// Ends the transfer when the whole download takes longer than it may.
QCoro::Task<void> stopPreviewAfterDeadline(std::function<void()> stop, CancellationToken cancel) {
    try {
        auto waiting = Clock::shared().wait(kSiriPreviewDownloadTimeoutMs, cancel);
        co_await std::move(waiting);
    } catch (...) {
        co_return;
    }
    stop();
}

} // namespace

bool previewAddressAllowed(const QUrl& url) {
    if (url.scheme() != u"https")
        return false;
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    const QString domain = QString::fromLatin1(kServiceDomain);
    return host == apiBaseURL().host() || host == domain || host.endsWith(u'.' + domain);
}

std::optional<QByteArray> makePreviewJPEG(const QByteArray& bytes) {
    return encodePreviewJPEG(decodeBoundedImage(bytes, kSiriPreviewMaxPixels));
}

std::optional<QByteArray> encodePreviewJPEG(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    QByteArray encoded;
    QBuffer target(&encoded);
    if (!target.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&target, "jpeg");
    writer.setQuality(kSiriPreviewQuality);
    if (!writer.write(image))
        return std::nullopt;
    return encoded;
}

PreviewDownload startPreviewDownload(const QUrl& url) {
    auto fetch = std::make_shared<PreviewFetch>();
    fetch->url = url;
    PreviewDownload download;
    download.jpeg = fetch->promise.future();
    const std::shared_ptr<PreviewDownloads::Gate>& downloads = previewDownloads();
    download.stop = [downloads, fetch] { PreviewDownloads::stop(downloads, fetch); };
    PreviewDownloads::start(downloads, fetch);
    return download;
}

QCoro::Task<std::optional<SVSiriPreviewFile>> downloadPreview(std::optional<QString> path) {
    if (!path || path->isEmpty())
        co_return std::nullopt;
    const QUrl url = apiURL(*path);
    if (!previewAddressAllowed(url))
        co_return std::nullopt;

    PreviewDownload download = startPreviewDownload(url);
    CancellationSource deadline;
    auto watchdog = stopPreviewAfterDeadline(download.stop, deadline.token());
    auto finishing = qCoro(download.jpeg).waitForFinished();
    const std::optional<QByteArray> jpeg = co_await std::move(finishing);
    deadline.cancel();
    if (!jpeg)
        co_return std::nullopt;
    SVSiriPreviewFile file;
    file.data = *jpeg;
    co_return file;
}

} // namespace skyvane
