#include "community/VoiceDownload.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "net/NetworkTrust.h"
#include "net/TokenlessDownload.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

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
    auto downloading = downloadWithoutToken(voiceDownloadSession(), std::move(url), kVoiceDownloadTimeoutMs,
                                            kMaxVoiceRecordingBytes, std::move(cancel));
    TokenlessDownload outcome = co_await std::move(downloading);
    if (outcome.exceededCap || outcome.error != QNetworkReply::NoError || !outcome.status ||
        *outcome.status < 200 || *outcome.status > 299)
        throw APIError::server(localizedText(QStringLiteral("无法播放语音")));
    co_return std::move(outcome.bytes);
}

} // namespace skyvane
