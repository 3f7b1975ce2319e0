#pragma once

#include "support/Waits.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QQueue>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace skyvane::test {

// One request as it reached the server.
struct RecordedRequest {
    QByteArray method;
    QString path;        // without the leading "/", e.g. "api/gallery.php"
    QByteArray rawQuery; // as sent, percent escapes kept
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // first match, case-insensitive
    bool hasHeader(const QByteArray& name) const;
    int headerCount(const QByteArray& name) const;
};

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool dropConnection = false; // close the connection without answering
    bool withoutLength = false;  // no Content-Length: the body ends when the connection closes
    // A body too large to hold: `streamLength` bytes made piece by piece as the connection drains,
    // so the server's memory stays small (the body above is ignored then).
    qint64 streamLength = 0;
    std::function<QByteArray(qint64 offset, qint64 size)> streamChunk;
    // A stream sent no faster than this, a tenth of it every 100 ms (a slow link); 0: as fast as the
    // connection drains.
    qint64 streamBytesPerSecond = 0;
    // Answered only when the test calls FakeServer::releaseHeldReplies(), so that it can tell what the
    // client does while the request is in flight, however slow the machine (not with
    // dropConnection, withoutLength or a stream).
    bool held = false;
    // A body that never ends: the headers at once, then a byte every 100 ms while the client stays,
    // so that no transfer time-out of the client's ends the request, only the client itself. It
    // announces `tricklingLength` bytes, of which `tricklingStart` goes out at once.
    bool trickling = false;
    qint64 tricklingLength = 1 << 20;
    QByteArray tricklingStart;

    static ScriptedReply json(const QByteArray& body, int status = 200);
    // Any other body, such as an image, with its own content type.
    static ScriptedReply bytes(const QByteArray& body, const QByteArray& contentType, int status = 200);
    static ScriptedReply dropped();
};

// A certificate authority and a server certificate it signed, made with openssl. The client trusts
// the authority only when a test (or the demo) hands it over.
struct TestCertificates {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey key;
    QString caFile; // PEM of the authority, for a client started as another process

    // Made fresh at the first use in a process.
    static const TestCertificates& instance();
    // The authority kept in `folder` (ca.pem, and ca.key that only the owner may read), so that a
    // client which trusts it still trusts a server started again later: taken from there while it
    // holds for another week and signs, else made anew and written there. The server certificate
    // is new on every call. Throws std::runtime_error when the folder or openssl fails.
    static TestCertificates keptIn(const QString& folder);
};

// A local HTTPS server on 127.0.0.1 and a free port (or the given one) that records every request
// and answers with scripted replies. Unknown paths answer 404.
class FakeServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<ScriptedReply>(const RecordedRequest&)>;

    // Port 0 takes a free port. Throws std::runtime_error when the port cannot be had.
    // Serves `certificates`, or those of TestCertificates::instance() when none are given.
    explicit FakeServer(QObject* parent = nullptr, quint16 port = 0,
                        const TestCertificates* certificates = nullptr);

    quint16 port() const { return port_; }
    QUrl baseUrl() const;      // https://127.0.0.1:<port>
    QUrl localhostUrl() const; // https://localhost:<port>
    // Points the client at this server (SKYVANE_API_BASE) and makes it trust the test authority.
    void useAsApiBase(bool viaLocalhost = false) const;

    // The reply for every request to METHOD path until replaced.
    void setReply(const QByteArray& method, const QString& path, const ScriptedReply& reply);
    // A reply for the next request only; queued replies go before the standing one.
    void enqueueReply(const QByteArray& method, const QString& path, const ScriptedReply& reply);
    // Asked first for every request; returning none falls through to the scripted replies.
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Answers every held reply (ScriptedReply::held), in the order their requests came.
    void releaseHeldReplies();

    using RequestMatch = std::function<bool(const RecordedRequest&)>;
    static constexpr int kWaitMs = kHangMs;

    // Every request in the order it arrived. Views load pictures (avatars, covers, thumbnails) from
    // this server too, at whatever moment they are painted, and a request of an earlier test can
    // still arrive after clearRequests(): a test that means one call reads it with requestsTo() or
    // waitForRequest(), not by its place in this list.
    const QList<RecordedRequest>& requests() const { return requests_; }
    // The requests to `path`, of any method or of `method` only, that `match` accepts (all when none
    // is given), in the order they arrived.
    QList<RecordedRequest> requestsTo(const QString& path) const;
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path,
                                      const RequestMatch& match = {}) const;
    void clearRequests() { requests_.clear(); }
    // A long-running server turns this off so that request bodies (passwords among them) are not
    // kept in memory; requestReceived is still emitted.
    void setRecordingRequests(bool on) { recording_ = on; }
    // Waits until `count` requests have arrived: of any kind, or those requestsTo() would list.
    bool waitForRequests(int count, int timeoutMs = kWaitMs) const;
    bool waitForRequests(const QByteArray& method, const QString& path, int count, int timeoutMs = kWaitMs,
                         const RequestMatch& match = {}) const;
    // The first request requestsTo() would list, once it has arrived; none when it has not within
    // the time.
    std::optional<RecordedRequest> waitForRequest(const QByteArray& method, const QString& path,
                                                  int timeoutMs = kWaitMs,
                                                  const RequestMatch& match = {}) const;

Q_SIGNALS:
    void requestReceived(const QString& path);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    std::optional<ScriptedReply> replyFor(const RecordedRequest& request);
    static QString routeKey(const QByteArray& method, const QString& path);

    quint16 port_ = 0;
    QHash<QString, ScriptedReply> standing_;
    QHash<QString, QQueue<ScriptedReply>> queued_;
    Handler handler_;
    QList<std::function<void()>> held_;
    QList<RecordedRequest> requests_;
    bool recording_ = true;
};

} // namespace skyvane::test
