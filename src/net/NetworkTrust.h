#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;
class QObject;

namespace skyvane {

// Which servers the client trusts: the system's certificate authorities, plus any authority handed
// in explicitly (the local test server's, or the development setting SKYVANE_EXTRA_CA_FILE).
// Certificate checks are never switched off.
class NetworkTrust {
public:
    static void addCaCertificates(const QList<QSslCertificate>& certificates);
    // Reads PEM certificates from the file named by SKYVANE_EXTRA_CA_FILE, when it is set.
    // Returns false when the setting names a file that holds no certificate.
    static bool loadExtraCaFromEnvironment();
    static QSslConfiguration configuration();
    // An HTTP session of the client: no cookies (the bearer token is the only credential),
    // same-origin redirects only, the given transfer timeout, replies deleted by their owner.
    static QNetworkAccessManager* makeSession(QObject* parent, int transferTimeoutMs);
    // A GET of a download on a session of its own: these authorities, the transfer timeout, never
    // from or into a cache, no cookies, and each redirect left to the caller to allow
    // (QNetworkReply::redirected, then redirectAllowed).
    static QNetworkRequest downloadRequest(const QUrl& url, int transferTimeoutMs);
};

} // namespace skyvane
