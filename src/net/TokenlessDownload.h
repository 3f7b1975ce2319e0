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
// bytes. Throws CancelledError when `cancel` ends it. Main thread only; on a session of another
// thread (tokenlessSessionOnThread) the transfer runs and its body is read there.
QCoro::Task<TokenlessDownload> downloadWithoutToken(QNetworkAccessManager* session, QUrl url, int timeoutMs,
                                                    qint64 cap, CancellationToken cancel);

// A NetworkTrust session on a thread of its own (DownloadThread.h), named `threadName`, for downloads
// whose bytes the window's thread must not read (a picture's). The session is kept, never deleted:
// its callers hold it, and a session of the application's would go with its teardown.
QNetworkAccessManager* tokenlessSessionOnThread(const QString& threadName, int timeoutMs);

} // namespace skyvane
