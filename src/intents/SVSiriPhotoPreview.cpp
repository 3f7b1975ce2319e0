#include "intents/SVSiriPhotoPreview.h"

#include "net/APIClient.h"
#include "net/BoundedImageDecode.h"
#include "net/Clock.h"
#include "net/DownloadLimits.h"
#include "net/NetworkTrust.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace skyvane {

namespace {

// Ends the transfer when the whole download takes longer than it may.
QCoro::Task<void> abortPreviewAfterDeadline(QPointer<QNetworkReply> reply, CancellationToken cancel) {
    try {
        auto waiting = Clock::shared().wait(kSiriPreviewDownloadTimeoutMs, cancel);
        co_await std::move(waiting);
    } catch (...) {
        co_return;
    }
    if (reply && !reply->isFinished())
        reply->abort();
}

QString previewMimeType(const QNetworkReply& reply) {
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    return type.section(u';', 0, 0).trimmed().toLower();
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

QCoro::Task<std::optional<SVSiriPreviewFile>> downloadPreview(std::optional<QString> path) {
    if (!path || path->isEmpty())
        co_return std::nullopt;
    const QUrl url = apiURL(*path);
    if (!previewAddressAllowed(url))
        co_return std::nullopt;

    // A session for this one download, gone when it ends: no cookies, no cache, nothing shared.
    std::unique_ptr<QNetworkAccessManager> session(
        NetworkTrust::makeSession(nullptr, kSiriPreviewRequestTimeoutMs));
    // No application header and no token; a redirect must pass the same rule as the first address.
    const QNetworkRequest request = NetworkTrust::downloadRequest(url, kSiriPreviewRequestTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(session->get(request));
    QNetworkReply* raw = reply.get();
    bool redirectRefused = false;
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, &redirectRefused](const QUrl& target) {
        if (previewAddressAllowed(target)) {
            Q_EMIT raw->redirectAllowed();
        } else {
            redirectRefused = true;
            raw->abort();
        }
    });
    capDownload(raw, kSiriPreviewMaxBytes);
    CancellationSource deadline;
    auto watchdog = abortPreviewAfterDeadline(QPointer<QNetworkReply>(raw), deadline.token());
    if (!raw->isFinished()) {
        auto watched = qCoro(raw);
        auto finishing = watched.waitForFinished();
        co_await std::move(finishing);
    }
    deadline.cancel();
    QObject::disconnect(raw, nullptr, nullptr, nullptr);
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (redirectRefused || downloadExceededCap(raw) || raw->error() != QNetworkReply::NoError ||
        status.toInt() != 200 || !previewMimeType(*raw).startsWith(QStringLiteral("image/")))
        co_return std::nullopt;
    const QByteArray bytes = raw->readAll();
    reply.reset();
    session.reset();

    // The decode waits for its turn in the client's queue, ahead of the pages' pictures, holding no
    // thread; only the encoding takes one of the pool.
    auto decoding = queueServerPicture(bytes, kSiriPreviewMaxPixels, true);
    const DecodedPicture decoded = co_await std::move(decoding);
    auto encoding = QtConcurrent::run(&encodePreviewJPEG, decoded.image);
    const std::optional<QByteArray> jpeg = co_await std::move(encoding);
    if (!jpeg)
        co_return std::nullopt;
    SVSiriPreviewFile file;
    file.data = *jpeg;
    co_return file;
}

} // namespace skyvane
