#include "net/TokenlessDownload.h"

#include "net/APIClient.h"
#include "net/DownloadLimits.h"
#include "net/NetworkTrust.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace skyvane {

QCoro::Task<TokenlessDownload> downloadWithoutToken(QNetworkAccessManager* session, QUrl url, int timeoutMs,
                                                    qint64 cap, CancellationToken cancel) {
    QNetworkRequest request(upgradeProductURLToHTTPS(url));
    request.setTransferTimeout(timeoutMs);
    request.setSslConfiguration(NetworkTrust::configuration());
    QNetworkReply* raw = session->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    capDownload(raw, cap);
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
    TokenlessDownload outcome;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        outcome.status = status.toInt();
    outcome.error = raw->error();
    outcome.errorText = raw->errorString();
    outcome.exceededCap = downloadExceededCap(raw);
    if (!outcome.exceededCap && outcome.error == QNetworkReply::NoError)
        outcome.bytes = raw->readAll();
    co_return outcome;
}

} // namespace skyvane
