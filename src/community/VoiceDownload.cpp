#include "community/VoiceDownload.h"

#include "net/APIClient.h"
#include "net/DownloadLimits.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/NetworkTrust.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace skyvane {

namespace {

constexpr int kVoiceDownloadTimeoutMs = 30'000;

QNetworkAccessManager* voiceDownloadSession() {
    static QPointer<QNetworkAccessManager> session;
    if (!session)
        session = NetworkTrust::makeSession(QCoreApplication::instance(), kVoiceDownloadTimeoutMs);
    return session;
}

} // namespace

QCoro::Task<QByteArray> downloadVoiceRecording(QUrl url, CancellationToken cancel) {
    QNetworkRequest request(upgradeProductURLToHTTPS(url));
    request.setTransferTimeout(kVoiceDownloadTimeoutMs);
    request.setSslConfiguration(NetworkTrust::configuration());
    QNetworkReply* raw = voiceDownloadSession()->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    capDownload(raw, kMaxVoiceRecordingBytes);
    QPointer<QNetworkReply> watchedReply(raw);
    const auto onCancel = cancel.onCancel([watchedReply] {
        if (watchedReply)
            watchedReply->abort();
    });
    if (!raw->isFinished()) {
        auto watched = qCoro(raw);
        auto finishing = watched.waitForFinished();
        co_await std::move(finishing);
    }
    cancel.throwIfCancelled();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (downloadExceededCap(raw) || raw->error() != QNetworkReply::NoError || !status.isValid() ||
        status.toInt() < 200 || status.toInt() > 299)
        throw APIError::server(localizedText(QStringLiteral("无法播放语音")));
    co_return raw->readAll();
}

} // namespace skyvane
