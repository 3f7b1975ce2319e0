/*
 * Creates network managers and download requests with common rules for cookies, redirects,
 * timeouts and TLS. Extra CA certificates sit in one list for the whole process, guarded by a
 * mutex, and configuration() adds them to Qt's defaults.
 */
#include "net/NetworkTrust.h"

#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>

namespace skyvane {

namespace {
QMutex& trustMutex() {
    static QMutex mutex;
    return mutex;
}
QList<QSslCertificate>& extraCertificates() {
    static QList<QSslCertificate> certificates;
    return certificates;
}
// Neither stores nor returns cookies, so no reply can leave state behind for a later request.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

QNetworkAccessManager* NetworkTrust::makeSession(QObject* parent, int transferTimeoutMs) {
    auto* session = new QNetworkAccessManager(parent);
    session->setCookieJar(new NoCookieJar(session));
    session->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    session->setTransferTimeout(transferTimeoutMs);
    // Replies are not deleted on their own; whoever starts a request must delete its reply.
    session->setAutoDeleteReplies(false);
    return session;
}

QNetworkRequest NetworkTrust::downloadRequest(const QUrl& url, int transferTimeoutMs) {
    QNetworkRequest request(url);
    request.setSslConfiguration(configuration());
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Set on the request, this overrides the manager's same-origin policy: each redirect waits
    // until the caller emits redirectAllowed() on the reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

void NetworkTrust::addCaCertificates(const QList<QSslCertificate>& certificates) {
    QMutexLocker lock(&trustMutex());
    extraCertificates().append(certificates);
}

// An unset variable counts as success, since nothing was asked for. False means a path was given
// but no PEM certificate could be read from it.
bool NetworkTrust::loadExtraCaFromEnvironment() {
    const QString path = qEnvironmentVariable("SKYVANE_EXTRA_CA_FILE");
    if (path.isEmpty())
        return true;
    const auto certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    addCaCertificates(certificates);
    return true;
}

// The result is a copy, so certificates added later do not reach requests already built; add them
// before the first request. The lock covers reading the shared list.
QSslConfiguration NetworkTrust::configuration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QMutexLocker lock(&trustMutex());
    if (!extraCertificates().isEmpty())
        configuration.addCaCertificates(extraCertificates());
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

} // namespace skyvane
