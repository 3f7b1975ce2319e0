#include "community/VoiceDownload.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "net/NetworkTrust.h"
#include "net/TokenlessDownload.h"

#include <QNetworkAccessManager>

namespace skyvane {

namespace {

constexpr int kVoiceDownloadTimeoutMs = 30'000;

QNetworkAccessManager* voiceDownloadSession() {
    // Lives as long as the process, as the request routine's own session does. Owned by the
    // application, it went with the application's teardown, when its thread closed the TLS
    // connections after Qt's TLS backend could no longer be found, and Qt warned of a connect to
    // nothing.
    static QNetworkAccessManager* const session = NetworkTrust::makeSession(nullptr, kVoiceDownloadTimeoutMs);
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
