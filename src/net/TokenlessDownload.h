#pragma once

#include "net/CancellationToken.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace skyvane {

// What a download outside the request routine came to; the caller decides what is a failure.
struct TokenlessDownload {
    std::optional<int> status; // none when no HTTP reply came
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText; // Qt's own wording, for TransportError
    bool exceededCap = false;
    QByteArray bytes;
};

// GETs `url`, upgraded to https for the service's own hosts, on `session` (a NetworkTrust
// session): no sign-in token, no client headers, and the reply aborted once it passes `cap`
// bytes. Throws CancelledError when `cancel` ends it. Main thread only.
QCoro::Task<TokenlessDownload> downloadWithoutToken(QNetworkAccessManager* session, QUrl url, int timeoutMs,
                                                    qint64 cap, CancellationToken cancel);

} // namespace skyvane
