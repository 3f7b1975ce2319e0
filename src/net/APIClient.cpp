/*
 * Builds, sends and checks the requests to the web API and keeps the sign-in token. A request runs
 * through send(), which resolves the address, adds the token for the API's own origin only, waits
 * for the reply and either returns a 2xx body or throws. The token lives in tokens_, which stays
 * empty until setToken() or loadCredentials() creates it; requests sent earlier carry no
 * Authorization header. The state has no locks and relies on everything running on the client's
 * own thread.
 */
#include "net/APIClient.h"

#include "model/JsonRead.h"
#include "net/AbortReply.h"
#include "net/AppEvents.h"
#include "net/DownloadLimits.h"
#include "net/KeychainStore.h"
#include "net/Localization.h"
#include "net/MacActionResponse.h"
#include "net/MacSession.h"
#include "net/NetworkTrust.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cstring>

namespace skyvane {

namespace {

// Given to the session once, at construction. send() also sets transferTimeoutMs_ on each request,
// and that is the value setTransferTimeout() changes.
constexpr int kApiSessionTimeoutMs = 45'000;

// The length is given explicitly; send() strips these three bytes from the start of a body before
// anything parses it.
const QByteArray kByteOrderMark("\xEF\xBB\xBF", 3);

// The paths whose successful POST changes what the gallery shows.
const QStringList& contentChangingPaths() {
    // Compared as whole strings with the path the caller passed, so an entry has no leading slash
    // and no query. An endpoint absent from this list does not trigger galleryContentChanged.
    static const QStringList paths{
        QStringLiteral("api/delete_photo.php"),    QStringLiteral("api/delete_own_photo.php"),
        QStringLiteral("api/handle_photo.php"),    QStringLiteral("api/review.php"),
        QStringLiteral("api/handle_appeal.php"),   QStringLiteral("api/publish_featured.php"),
        QStringLiteral("api/delete_featured.php"), QStringLiteral("api/upload.php"),
        QStringLiteral("api/reupload.php"),
    };
    return paths;
}

// The body of a request that must reach the server at most once. Qt's HTTP stack resends a request
// whose connection closes before any reply byte (a reused keep-alive connection the server had
// dropped, or a server that read the body and died), up to three times; it rewinds the body first,
// and a body that refuses to rewind makes it fail with ContentReSendError instead. An empty body
// still gets one of these: without a body Qt resends freely.
class SendOnceBody : public QIODevice {
public:
    explicit SendOnceBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) {
        open(QIODevice::ReadOnly);
    }
    // As a random-access device with a known size, the body is read by Qt directly. A sequential
    // one would by default be copied into Qt's own buffer, which Qt could rewind without asking
    // this class.
    bool isSequential() const override { return false; }
    qint64 size() const override { return data_.size(); }
    bool seek(qint64 position) override {
        // Only moving forward is allowed: a rewind is a second sending.
        if (position < pos())
            return false;
        return QIODevice::seek(position);
    }
    // Passes while nothing has been read, because position 0 is not before 0; after 10 bytes have
    // been read, seek(0) is refused and Qt cannot resend.
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char* out, qint64 maxSize) override {
        // Limits the read to what is left: with 10 bytes, position 8 and room for 16, it copies 2.
        // At the end the count is 0; it is negative only after a seek beyond the data, which gives
        // -1.
        const qint64 count = std::min(maxSize, qint64(data_.size()) - pos());
        if (count <= 0)
            return count == 0 ? 0 : -1;
        std::memcpy(out, data_.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
};

// A function-local static, null until a backend is chosen; shared() consults it when it creates
// the client.
std::shared_ptr<CredentialBackend>& sharedBackendChoice() {
    static std::shared_ptr<CredentialBackend> backend;
    return backend;
}

// Empty and malformed text both give an invalid QUrl, so callers need only test isValid().
QUrl parseAddress(const QString& text) {
    if (text.isEmpty())
        return {};
    QUrl url(text, QUrl::TolerantMode);
    return url.isValid() ? url : QUrl();
}

// The fallback text for when the server sent no message of its own. Codes without a case split at
// 500: 501 reads as an internal error, 418 as a failed request. A 401 does not get here, since
// send() throws for it earlier.
QString statusDescription(int status) {
    switch (status) {
    case 400:
        return localizedText(QStringLiteral("请求无效"));
    case 403:
        return localizedText(QStringLiteral("没有权限"));
    case 404:
        return localizedText(QStringLiteral("未找到"));
    case 408:
    case 504:
        return localizedText(QStringLiteral("请求超时，请稍后重试"));
    case 413:
        return localizedText(QStringLiteral("内容过大"));
    case 429:
        return localizedText(QStringLiteral("请求过于频繁"));
    case 502:
    case 503:
        return localizedText(QStringLiteral("服务暂时不可用"));
    default:
        return status >= 500 ? localizedText(QStringLiteral("服务器内部错误"))
                             : localizedText(QStringLiteral("请求失败"));
    }
}

} // namespace

// ---- configuration ---------------------------------------------------------------------------

QUrl apiBaseURL() {
    // Read anew on each call. A variable that is set but empty or malformed falls through to the
    // built-in host.
    if (qEnvironmentVariableIsSet("SKYVANE_API_BASE")) {
        const QUrl url = parseAddress(qEnvironmentVariable("SKYVANE_API_BASE"));
        if (url.isValid())
            return url;
    }
    return QUrl(QStringLiteral("https://") + QLatin1String(kServiceHostName));
}

QUrl apiURL(const QString& path) {
    const QString trimmed = path.trimmed();
    QUrl url;
    if (trimmed.startsWith(u"http://") || trimmed.startsWith(u"https://")) {
        url = parseAddress(trimmed);
        if (!url.isValid())
            url = apiBaseURL();
    } else {
        // One slash is dropped from the end of the base and one from the start of the path, so
        // "/api/upload.php" and "api/upload.php" give the same address.
        QString base = apiBaseURL().toString(QUrl::FullyEncoded);
        if (base.endsWith(u'/'))
            base.chop(1);
        QString relative = trimmed;
        if (relative.startsWith(u'/'))
            relative.remove(0, 1);
        url = parseAddress(base + u'/' + relative);
        if (!url.isValid())
            url = apiBaseURL();
    }
    return upgradeProductURLToHTTPS(url);
}

// Changes only the scheme; host, explicit port, path and query stay. Foreign hosts keep http, as
// they may not offer https.
QUrl upgradeProductURLToHTTPS(const QUrl& url) {
    if (!url.isValid() || url.scheme().toLower() != u"http")
        return url;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return url;
    const QString domain = QLatin1String(kServiceDomain);
    // The dot before the domain matters: it admits subdomains but not a foreign host whose name
    // merely ends in the same letters.
    bool upgrade = host == domain || host == QLatin1String(kServiceHostName) || host.endsWith(u'.' + domain);
    if (!upgrade) {
        // Also covers a host set through SKYVANE_API_BASE, so an override written with http is
        // still requested over https.
        const QString baseHost = apiBaseURL().host().toLower();
        if (baseHost.isEmpty())
            return url;
        upgrade = host == baseHost;
    }
    if (!upgrade)
        return url;
    QUrl upgraded = url;
    upgraded.setScheme(QStringLiteral("https"));
    return upgraded.isValid() ? upgraded : url;
}

// Needed when the base is a bare address: the server then still sees the service's name. For other
// hosts Qt derives the Host header from the URL.
std::optional<QString> apiHostHeader() {
    const QString host = apiBaseURL().host();
    if (host.isEmpty())
        return std::nullopt;
    if (host == QLatin1String(kServiceServerAddress) || host == u"127.0.0.1")
        return QString::fromLatin1(kServiceHostName);
    return std::nullopt;
}

QString appVersionString() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.1.0") : version;
}

// A missing port counts as 443, so an address without a port matches the same host with 443
// written out, but not with 8443.
bool isAPIOrigin(const QUrl& url) {
    const QUrl base = apiBaseURL();
    return url.scheme() == u"https" && !url.host().isEmpty() &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && url.port(443) == base.port(443);
}

void appendString(QByteArray& buffer, const QString& text) {
    buffer.append(text.toUtf8());
}

void MacTransferProgress::bodyDataSent(qint64, qint64 totalBytesSent, qint64 totalBytesExpected) const {
    didWriteData(0, totalBytesSent, totalBytesExpected);
}

void MacTransferProgress::didWriteData(qint64, qint64 totalBytesWritten, qint64 totalBytesExpected) const {
    // Qt reports an unknown total as -1 and an empty body as 0; stopping here also avoids a
    // division by zero. 200 of 800 bytes reports 0.25.
    if (totalBytesExpected < 1 || !report_)
        return;
    const double fraction = std::clamp(double(totalBytesWritten) / double(totalBytesExpected), 0.0, 1.0);
    // Queued on the application's thread with its own copy of the callback, because the progress
    // object lives in send() and may be gone when the event runs.
    QTimer::singleShot(0, QCoreApplication::instance(), [report = report_, fraction] { report(fraction); });
}

// ---- the client ------------------------------------------------------------------------------

APIClient& APIClient::shared() {
    // Created on first use and never deleted. The backend is picked in this initializer, so
    // choosing another one later does not affect the existing client.
    static APIClient* instance = [] {
        auto backend = sharedBackendChoice() ? sharedBackendChoice() : makeSecretServiceBackend();
        return new APIClient(std::move(backend));
    }();
    return *instance;
}

// Read when a request is built; transfers already running keep their earlier limit.
void APIClient::setTransferTimeout(int milliseconds) {
    transferTimeoutMs_ = milliseconds;
}

void APIClient::setSharedCredentialBackend(std::shared_ptr<CredentialBackend> backend) {
    sharedBackendChoice() = std::move(backend);
}

APIClient::APIClient(std::shared_ptr<CredentialBackend> backend, QObject* parent)
    : QObject(parent), network_(NetworkTrust::makeSession(this, kApiSessionTimeoutMs)),
      keychain_(std::make_unique<KeychainStore>(std::move(backend))) {}

// Defined here because destroying the unique_ptr needs the complete KeychainStore, which the
// header only declares.
APIClient::~APIClient() = default;

QString APIClient::encodeQueryComponent(const QString& text) {
    // Unreserved characters and the delimiters that cannot split a pair stay as they are.
    static const QByteArray keep = QByteArrayLiteral("-._~!$'()*,;:@/?");
    // "&", "=", "#", "%" and "+" are not in the keep list: "a&b c" becomes "a%26b%20c".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(keep));
}

QByteArray APIClient::encodeForm(const FormFields& fields) {
    QStringList pairs;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        pairs.append(encodeQueryComponent(it.key()) + u'=' + encodeQueryComponent(it.value()));
    // The component encoding escapes "+" already: the server reads a bare "+" as a blank.
    return pairs.join(u'&').toUtf8();
}

// The spec is taken by value so that the coroutine frame owns it while suspended. The order of the
// checks after the wait matters: cancellation, size cap, transport failure, 401, nesting depth,
// other statuses.
QCoro::Task<QByteArray> APIClient::send(RequestSpec spec) {
    Q_ASSERT(QThread::currentThread() == thread());

    QUrl url = apiURL(spec.path);
    if (!url.isValid())
        throw APIError::invalidURL();
    if (!spec.query.isEmpty()) {
        QStringList parts;
        if (url.hasQuery() && !url.query(QUrl::FullyEncoded).isEmpty())
            parts.append(url.query(QUrl::FullyEncoded));
        // An item without a value is sent as its bare name, one with an empty value as "name=".
        // Both follow any query the path already had.
        for (const auto& [name, value] : spec.query) {
            QString pair = encodeQueryComponent(name);
            if (value)
                pair += u'=' + encodeQueryComponent(*value);
            parts.append(pair);
        }
        // The parts are already percent-encoded; strict mode takes them as they are instead of
        // repairing them.
        url.setQuery(parts.join(u'&'), QUrl::StrictMode);
        if (!url.isValid())
            throw APIError::invalidURL();
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs_);
    // Replies are neither taken from a cache nor stored in one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setSslConfiguration(NetworkTrust::configuration());
    if (spec.path == u"api/gallery.php")
        request.setRawHeader("Cache-Control", "no-cache");
    if (spec.contentType)
        request.setRawHeader("Content-Type", spec.contentType->toUtf8());
    request.setRawHeader("X-Skyvane-Client", ("Skyvane-iOS/" + appVersionString()).toUtf8());
    request.setRawHeader("X-Skyvane-Platform", "macOS");
    request.setRawHeader("X-Skyvane-Role-Schema", "2");

    // The token and the service's Host name go to the API's own origin only, never to a
    // server-given foreign address.
    std::optional<QString> sentToken;
    if (isAPIOrigin(url)) {
        if (const auto host = apiHostHeader())
            request.setRawHeader("Host", host->toUtf8());
        // Kept beyond building the header: the 401 branch compares it with the token held by then.
        sentToken = token();
        if (sentToken)
            request.setRawHeader("Authorization", ("Bearer " + *sentToken).toUtf8());
    }

    const QByteArray verb = spec.method.toUtf8();
    QNetworkReply* raw = nullptr;
    if (verb != "GET" && verb != "HEAD") {
        // A POST is never sent twice: a duplicate upload, message or decision is worse than an error.
        auto* once = new SendOnceBody(spec.body.value_or(QByteArray()), nullptr);
        raw = network_->sendCustomRequest(request, verb, once);
        // sendCustomRequest() does not take ownership of the device, which must outlive the
        // transfer. The reply does not exist before the call, so it becomes the parent only now
        // and deletes the body with itself.
        once->setParent(raw);
    } else if (spec.body) {
        raw = network_->sendCustomRequest(request, verb, *spec.body);
    } else {
        raw = network_->sendCustomRequest(request, verb);
    }
    // Releases the reply on every way out, including throws. deleteLater() is needed because the
    // coroutine can resume inside one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    capDownload(raw, kMaxJSONReplyBytes);

    std::optional<MacTransferProgress> progress;
    // Progress is reported for multipart bodies only; for other requests spec.progress is ignored.
    const bool upload = spec.body && spec.contentType && spec.contentType->startsWith(u"multipart/form-data");
    if (upload) {
        progress.emplace(spec.progress);
        connect(raw, &QNetworkReply::uploadProgress, raw,
                [&progress](qint64 sent, qint64 total) { progress->bodyDataSent(0, sent, total); });
    }
    // The QPointer turns null once the reply is deleted, so a late cancellation does not touch a
    // dead object.
    const auto cancelHook =
        spec.cancel.onCancel([reply = QPointer<QNetworkReply>(raw)] { abortReply(reply.data()); });

    // A reply that has already finished will not signal again, so waiting for it could hang.
    if (!raw->isFinished()) {
        // Named, not temporaries: g++ 12 destroys temporaries of a co_await expression twice.
        auto watched = qCoro(raw);
        auto finishing = watched.waitForFinished();
        co_await std::move(finishing);
    }
    // The slot refers to the local progress object, while the reply lives on until its deferred
    // deletion; the link must be cut before this frame ends.
    QObject::disconnect(raw, &QNetworkReply::uploadProgress, nullptr, nullptr);

    // Comes before the error checks, since an aborted reply also carries a network error and would
    // otherwise be reported as a transfer failure.
    spec.cancel.throwIfCancelled();
    if (downloadExceededCap(raw))
        throw APIError::server(localizedText(QStringLiteral("服务器返回的数据过大")));

    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The client's own aborts (a cancellation, the size cap) were handled above.
    const QNetworkReply::NetworkError error = raw->error();
    // Without a status no HTTP answer arrived, for example when the host name did not resolve or
    // the connection was refused.
    if (!statusAttribute.isValid()) {
        if (error != QNetworkReply::NoError)
            throw transferFailure(error, raw->errorString());
        throw APIError::server(localizedText(QStringLiteral("网络请求失败，请稍后重试")));
    }
    // A connection lost in the middle of a reply still carries the status it began with.
    if (error != QNetworkReply::NoError && int(error) < QNetworkReply::ContentAccessDenied)
        throw transferFailure(error, raw->errorString());

    // HTTP failures get this far: a 404 sets ContentNotFoundError, which is not below
    // ContentAccessDenied, so its body can still be read for the server's message.
    QByteArray bytes = raw->readAll();
    if (bytes.startsWith(kByteOrderMark))
        bytes.remove(0, kByteOrderMark.size());

    const int status = statusAttribute.toInt();
    if (status == 401) {
        // A 401 from a login path means rejected credentials, not an ended session, so it must not
        // sign anyone out.
        if (spec.path.startsWith(u"api/mobile/") && !spec.path.endsWith(u"login.php")) {
            // Read again because a new sign-in may have replaced the token during the wait; a late
            // 401 for the old token must not expire the new session.
            const std::optional<QString> current = token();
            if (sentToken && !sentToken->isEmpty() && current && *current == *sentToken)
                MacSession::shared().expire();
        }
        throw APIError::unauthorized();
    }
    // Refused before any reader runs: a reader of nested records must never meet such a document.
    if (jsonNestingExceeds(bytes))
        throw status >= 200 && status <= 299 ? undecodableReplyError(bytes)
                                             : APIError::server(statusDescription(status));
    if (status < 200 || status > 299) {
        // Prefers the server's own message; a body that does not decode or has no message falls
        // back to the text for the status.
        const auto reply = json::decode<MacActionResponse>(bytes);
        if (reply && reply->message)
            throw APIError::server(*reply->message);
        throw APIError::server(statusDescription(status));
    }
    co_return bytes;
}

APIError APIClient::undecodableReplyError(const QByteArray& bytes) {
    // The depth is checked before decoding because send() also calls this for bodies it refused as
    // too deeply nested. A reply claiming success, though it could not be read as the expected
    // record, gets the abnormal-page text; a declared failure gets its own message.
    const auto reply = jsonNestingExceeds(bytes) ? std::nullopt : json::decode<MacActionResponse>(bytes);
    if (!reply || reply->success)
        return APIError::server(localizedText(QStringLiteral("服务器返回异常页面，请稍后重试")));
    return APIError::server(reply->message ? *reply->message : localizedText(QStringLiteral("请求失败")));
}

void APIClient::notifyGalleryContentChanged(const QString& path, const QByteArray& bytes) {
    if (!contentChangingPaths().contains(path))
        return;
    json::Json document;
    try {
        document = json::Json::parse(bytes.begin(), bytes.end());
    } catch (const json::Json::exception&) {
        return;
    }
    if (!document.is_object())
        return;
    // Stays empty when "success" is missing or is null, an array or an object, and then nothing is
    // announced. Booleans are mapped to "1" or "0" so that one comparison serves all forms.
    QString success;
    if (const auto it = document.find("success"); it != document.end()) {
        if (it->is_boolean())
            success = it->get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
        else if (it->is_number() || it->is_string())
            success = json::lenientTextValue(*it).value_or(QString());
    }
    success = success.toLower();
    if (success == u"true" || success == u"1") {
        // Queued, so listeners run from the event loop and not inside the request that caused the
        // change.
        QTimer::singleShot(0, &AppEvents::shared(),
                           [] { Q_EMIT AppEvents::shared().galleryContentChanged(); });
    }
}

// ---- the token -------------------------------------------------------------------------------

std::optional<QString> APIClient::token() {
    // Does not start a load: until the store exists the answer is simply none.
    if (!tokens_)
        return std::nullopt;
    return tokens_->value();
}

void APIClient::setToken(std::optional<QString> token) {
    // Setting a token before any load creates the store with an empty reader. Its existence is
    // also what stops a load in flight from replacing the new token.
    if (!tokens_)
        tokens_.emplace(SVAuthTokenStore::Read{},
                        [this](const std::optional<QString>& t) { persistToken(t); });
    tokens_->setValue(std::move(token));
}

QCoro::Task<void> APIClient::loadCredentials() {
    if (tokens_)
        co_return;
    // A second caller waits for the first one's signal instead of reading the secret store again.
    if (credentialReadInFlight_) {
        auto joining = qCoro(this, &APIClient::credentialReadFinished);
        co_await std::move(joining);
        co_return;
    }
    // Set before the first suspension, as another caller may enter while the read is pending.
    credentialReadInFlight_ = true;
    QString account = QString::fromLatin1(kAuthTokenAccount);
    auto reading = keychain_->read(std::move(account));
    const std::optional<QString> stored = co_await std::move(reading);
    // A sign-in that finished while the stored token was being read wins over it.
    if (!tokens_) {
        tokens_.emplace([stored] { return stored; },
                        [this](const std::optional<QString>& t) { persistToken(t); });
    }
    // Cleared before the signal, so resumed callers find the store in place and no load marked as
    // running. An absent token also creates the store, so it is not looked up again.
    credentialReadInFlight_ = false;
    Q_EMIT credentialReadFinished(QPrivateSignal());
}

void APIClient::persistToken(const std::optional<QString>& token) {
    const QString account = QString::fromLatin1(kAuthTokenAccount);
    if (token) {
        // Runs in the background, so the caller does not wait for the secret store. With this as
        // context, the callback is dropped if the client is destroyed first.
        QCoro::connect(keychain_->write(account, *token), this, [this](bool ok) {
            if (!ok)
                Q_EMIT tokenPersistFailed();
        });
    } else {
        // Started now so it queues behind every earlier write; nobody waits for it.
        auto removal = keychain_->remove(account);
        Q_UNUSED(removal);
    }
}

} // namespace skyvane
