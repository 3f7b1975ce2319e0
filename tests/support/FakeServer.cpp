/*
 * Runs an HTTPS server on the loopback address that gives scripted replies and keeps a list of the
 * requests it got, and makes the certificates it serves with. A request comes in through
 * handleRequest, which records it while recording is on, announces it, has replyFor choose a reply
 * and sends that: whole, late, on release, in a stream, in a trickle, without a length, or not at
 * all. The certificates come from the openssl command, either for one run in a temporary folder or
 * under an authority kept on disk. The waiting methods turn the event loop, so a client and this
 * server can share one thread. A certificate or port that cannot be had throws std::runtime_error.
 */
#include "support/FakeServer.h"

#include "net/NetworkTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace skyvane::test {

// Names compare without regard to case, as in HTTP, and the first match wins. A missing header and
// an empty one both give an empty array; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    return headerCount(name) > 0;
}

// Shows a header that was sent twice, which header() would hide behind its first value.
int RecordedRequest::headerCount(const QByteArray& name) const {
    int count = 0;
    for (const auto& header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// Leaves contentType at the struct's default; bytes() sets it.
ScriptedReply ScriptedReply::json(const QByteArray& body, int status) {
    ScriptedReply reply;
    reply.body = body;
    reply.status = status;
    return reply;
}

ScriptedReply ScriptedReply::bytes(const QByteArray& body, const QByteArray& contentType, int status) {
    ScriptedReply reply;
    reply.body = body;
    reply.contentType = contentType;
    reply.status = status;
    return reply;
}

// handleRequest looks at this flag before the other ways of replying, so the rest of the reply
// does not matter.
ScriptedReply ScriptedReply::dropped() {
    ScriptedReply reply;
    reply.dropConnection = true;
    return reply;
}

namespace {

// Whether openssl succeeded; its messages come back in `error`.
bool openssl(const QString& dir, const QStringList& arguments, QByteArray* error = nullptr) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    // The wait comes first, because the exit status and code mean something only once the process
    // has ended. An openssl that cannot be started or that hangs fails the wait and counts as a
    // failure like a non-zero exit code; a process still running is killed when QProcess goes.
    const bool ok = process.waitForFinished(kHangMs) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (error)
        *error = process.readAllStandardError();
    return ok;
}

void runOpenssl(const QString& dir, const QStringList& arguments) {
    QByteArray error;
    if (!openssl(dir, arguments, &error))
        throw std::runtime_error("openssl failed: " + error.toStdString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// A new P-256 key, for the authority and the server alike. With -nodes it is written unencrypted,
// so neither openssl nor QSslKey needs a passphrase, and loadCertificates reads the server's as
// QSsl::Ec.
const QStringList& ecKeyArguments() {
    static const QStringList arguments{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return arguments;
}

// ca.key and ca.pem in `dir`: an authority valid for `days`.
void makeAuthority(const QString& dir, int days) {
    // With -x509 the result is a self-signed certificate and not a signing request. CA:TRUE and
    // keyCertSign are what let it sign the server's: without them the chain does not verify.
    runOpenssl(dir,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKeyArguments() +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                               QStringLiteral("ca.pem"), QStringLiteral("-days"), QString::number(days),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Skyvane Local Test CA"),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

// server.key and server.pem in `dir`, for localhost and 127.0.0.1, signed by the authority.
void makeServerCertificate(const QString& dir, const QString& caPem, const QString& caKey) {
    // Two steps: this call writes the key and a signing request, and the x509 call below turns the
    // request into a certificate signed with caKey. Both run in `dir`, so relative paths such as
    // "ca.pem" are looked up there.
    runOpenssl(dir, QStringList{QStringLiteral("req")} + ecKeyArguments() +
                        QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                    QStringLiteral("-out"), QStringLiteral("server.csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + ext.fileName().toStdString());
    // A client checks the host it connected to against subjectAltName, so both forms must be
    // listed: baseUrl() uses the address and localhostUrl() the name.
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
              "basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n");
    // Closed here so that the text is on disk before openssl reads it.
    ext.close();
    // A random serial, so no serial file is written beside a kept authority.
    const QString serial =
        QStringLiteral("0x%1").arg(QRandomGenerator::system()->generate64() >> 1, 16, 16, QLatin1Char('0'));
    // The shift above clears the top bit, which keeps the serial at or below 0x7fffffffffffffff.
    // Three days are enough for the server certificate, as it is made anew for each run even when
    // the authority is kept.
    runOpenssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"), caPem, QStringLiteral("-CAkey"),
                     caKey, QStringLiteral("-set_serial"), serial, QStringLiteral("-out"),
                     QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("3"),
                     QStringLiteral("-extfile"), QStringLiteral("server.ext")});
}

// All three are read into memory, so `serverDir` may be deleted afterwards, but caFile still names
// a file on disk. Data that does not parse gives null objects and no exception, hence the check
// before returning.
TestCertificates loadCertificates(const QString& caPem, const QString& serverDir) {
    TestCertificates out;
    out.ca = QSslCertificate(readFile(caPem), QSsl::Pem);
    out.server = QSslCertificate(readFile(serverDir + QStringLiteral("/server.pem")), QSsl::Pem);
    out.key = QSslKey(readFile(serverDir + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    out.caFile = caPem;
    if (out.ca.isNull() || out.server.isNull() || out.key.isNull())
        throw std::runtime_error("test certificates did not load");
    return out;
}

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// Made on first use and then shared by the whole program. The folder is static as well, so that
// caFile stays valid until the program ends and the folder is removed.
const TestCertificates& TestCertificates::instance() {
    static const TestCertificates certificates = [] {
        static QTemporaryDir dir;
        const QString d = dir.path();
        makeAuthority(d, 3);
        makeServerCertificate(d, QStringLiteral("ca.pem"), QStringLiteral("ca.key"));
        return loadCertificates(d + QStringLiteral("/ca.pem"), d);
    }();
    return certificates;
}

// Gives a server certificate signed by the authority in `folder`, which is made when it is
// missing, about to expire or unusable. Only ca.key and ca.pem stay there, so a client that was
// told to trust ca.pem can go on doing so from run to run.
TestCertificates TestCertificates::keptIn(const QString& folder) {
    const QString root = QDir(folder).absolutePath();
    // A folder needs the execute bit to be entered, so it gets 0700 where the key file gets 0600.
    // This also tightens a folder that was there already.
    if (!QDir().mkpath(root) || !QFile::setPermissions(root, kOwnerOnlyFile | QFileDevice::ExeOwner))
        throw std::runtime_error("cannot make " + root.toStdString());
    const QString caPem = root + QStringLiteral("/ca.pem");
    const QString caKey = root + QStringLiteral("/ca.key");
    // Inside the root, so that the renames below are moves within one file system and not copies.
    QTemporaryDir work(root + QStringLiteral("/work-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error("cannot write in " + root.toStdString());

    // Kept while it holds for a week more, so a running client does not see it expire.
    bool kept =
        QFileInfo::exists(caPem) && QFileInfo::exists(caKey) &&
        openssl(root, {QStringLiteral("x509"), QStringLiteral("-checkend"), QString::number(7 * 24 * 3600),
                       QStringLiteral("-noout"), QStringLiteral("-in"), caPem});
    // Runs at most twice. A kept pair that does not sign sets `kept` to false, and the second pass
    // makes a new one; if a pair made in this pass does not sign, the loop throws.
    for (;;) {
        if (!kept) {
            makeAuthority(work.path(), 825);
            // The key first: a pair cut short by a crash is a new key beside an old certificate,
            // which the check below refuses.
            QFile::setPermissions(work.filePath(QStringLiteral("ca.key")), kOwnerOnlyFile);
            for (const QString& name : {QStringLiteral("ca.key"), QStringLiteral("ca.pem")}) {
                const QString to = root + u'/' + name;
                // QFile::rename does not overwrite, so an old file has to go first.
                QFile::remove(to);
                if (!QFile::rename(work.filePath(name), to))
                    throw std::runtime_error("cannot write " + to.toStdString());
            }
        }
        // Done on both paths: a kept key may have been given wider permissions since it was made.
        QFile::setPermissions(caKey, kOwnerOnlyFile);
        // A certificate and key that do not belong together, or that openssl cannot read, give no
        // server certificate that verifies: the authority is then made anew, once.
        const bool signedIt = [&] {
            try {
                // A failure to sign and a certificate that does not verify both mean the same
                // here, so the exception is turned into false.
                makeServerCertificate(work.path(), caPem, caKey);
            } catch (const std::runtime_error&) {
                return false;
            }
            return openssl(work.path(), {QStringLiteral("verify"), QStringLiteral("-CAfile"), caPem,
                                         QStringLiteral("server.pem")});
        }();
        if (signedIt)
            return loadCertificates(caPem, work.path());
        // The authority was made a moment ago, so another round would not help.
        if (!kept)
            throw std::runtime_error("the certificate authority in " + root.toStdString() + " does not sign");
        kept = false;
    }
}

// Port 0 lets the system choose a free port, and port_ holds the one it chose. A result of 0 means
// that listening failed. TLS is set up before listening, so the first connection already meets it.
// Without `certificates` the program's shared ones are served.
FakeServer::FakeServer(QObject* parent, quint16 port, const TestCertificates* certificates)
    : QAbstractHttpServer(parent) {
    const TestCertificates& served = certificates ? *certificates : TestCertificates::instance();
    sslSetup(served.server, served.key);
    port_ = listen(QHostAddress::LocalHost, port);
    if (port_ == 0) {
        throw std::runtime_error(port == 0
                                     ? std::string("fake server could not listen")
                                     : "fake server could not listen on 127.0.0.1:" + std::to_string(port));
    }
}

QUrl FakeServer::baseUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port_));
}

QUrl FakeServer::localhostUrl() const {
    return QUrl(QStringLiteral("https://localhost:%1").arg(port_));
}

// The authority trusted is that of TestCertificates::instance(), which a server built without
// certificates of its own serves under. It is added once per process, whichever server asks first.
// The environment variable is process-wide too, so the last server to call this is the one in use.
void FakeServer::useAsApiBase(bool viaLocalhost) const {
    static bool trusted = false;
    if (!trusted) {
        NetworkTrust::addCaCertificates({TestCertificates::instance().ca});
        trusted = true;
    }
    qputenv("SKYVANE_API_BASE", (viaLocalhost ? localhostUrl() : baseUrl()).toString().toUtf8());
}

// For example "POST api/admin.php". handleRequest strips the leading slash from a request's path,
// so scripted paths must be written without it.
QString FakeServer::routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + u' ' + path;
}

// Answers each matching request until another reply is set for the same route.
void FakeServer::setReply(const QByteArray& method, const QString& path, const ScriptedReply& reply) {
    standing_.insert(routeKey(method, path), reply);
}

// Used up by one request, in the order queued, and ahead of the standing reply.
void FakeServer::enqueueReply(const QByteArray& method, const QString& path, const ScriptedReply& reply) {
    queued_[routeKey(method, path)].enqueue(reply);
}

QList<RecordedRequest> FakeServer::requestsTo(const QString& path) const {
    return requestsTo(QByteArray(), path);
}

// In order of arrival. An empty method matches any method, and an empty `match` lets every request
// through.
QList<RecordedRequest> FakeServer::requestsTo(const QByteArray& method, const QString& path,
                                              const RequestMatch& match) const {
    QList<RecordedRequest> out;
    for (const auto& request : requests_) {
        if (request.path == path && (method.isEmpty() || request.method == method) &&
            (!match || match(request)))
            out.append(request);
    }
    return out;
}

// Counts from the last clearing of the list, so requests that came before the call count too, and
// more than `count` also passes. A timeout gives false and does not fail the test by itself.
bool FakeServer::waitForRequests(int count, int timeoutMs) const {
    return QTest::qWaitFor([&] { return requests_.size() >= count; }, timeoutMs);
}

bool FakeServer::waitForRequests(const QByteArray& method, const QString& path, int count, int timeoutMs,
                                 const RequestMatch& match) const {
    return QTest::qWaitFor([&] { return requestsTo(method, path, match).size() >= count; }, timeoutMs);
}

// The first match on record, which may have arrived before the call.
std::optional<RecordedRequest> FakeServer::waitForRequest(const QByteArray& method, const QString& path,
                                                          int timeoutMs, const RequestMatch& match) const {
    if (!waitForRequests(method, path, 1, timeoutMs, match))
        return std::nullopt;
    return requestsTo(method, path, match).constFirst();
}

// The handler goes first and may return nothing to leave a request to the scripts. Then comes the
// queue, then the standing reply: with one 500 queued over a standing 200, the first request gets
// 500 and later ones 200. When none applies, handleRequest sends a 404.
std::optional<ScriptedReply> FakeServer::replyFor(const RecordedRequest& request) {
    if (handler_) {
        if (auto reply = handler_(request))
            return reply;
    }
    const QString key = routeKey(request.method, request.path);
    // A queue that has run out stays in the map, so finding the key is not enough.
    if (auto it = queued_.find(key); it != queued_.end() && !it->isEmpty())
        return it->dequeue();
    if (auto it = standing_.find(key); it != standing_.end())
        return *it;
    return std::nullopt;
}

namespace {

// Upper case, because routeKey compares the name exactly as setReply was given it.
QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "UNKNOWN";
    }
}

// The status line and headers of a reply written straight to the socket, with a Content-Length
// when one is given.
QByteArray replyHead(const ScriptedReply& reply, std::optional<qint64> length) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                      " Reply\r\nContent-Type: " + reply.contentType + "\r\n";
    // Without a length the client can find the end of the body only by the connection closing.
    if (length)
        head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

// HTTP/1.1 with the body delimited by the end of the connection, as old servers still send.
void respondWithoutLength(QTcpSocket* socket, const ScriptedReply& reply) {
    socket->write(replyHead(reply, std::nullopt));
    socket->write(reply.body);
    // Closes once the pending bytes are written, where abort() would throw them away.
    socket->disconnectFromHost();
}

// The body's start at once, then a byte every 100 ms for as long as the client stays.
void respondTrickling(QTcpSocket* socket, const ScriptedReply& reply) {
    socket->write(replyHead(reply, reply.tricklingLength));
    socket->write(reply.tricklingStart);
    // A child of the socket, so the drip ends when the socket is deleted; nothing else stops it.
    auto* drip = new QTimer(socket);
    QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" ", 1); });
    drip->start(100);
}

// The limit is checked before a piece is added, so the queue can pass it by one piece: with 1000
// KiB waiting, another 256 KiB still goes in.
constexpr qint64 kStreamPiece = 256 * 1024;
constexpr qint64 kStreamWaitingLimit = 1024 * 1024;

// Writes the body a piece at a time, only while little is waiting in the socket.
void respondStreaming(QTcpSocket* socket, const ScriptedReply& reply) {
    socket->write(replyHead(reply, reply.streamLength));
    // On the heap because the lambdas below outlive this call, and shared because `pump` is copied
    // into each connection and all copies must go on from the same place.
    auto offset = std::make_shared<qint64>(0);
    // A TLS socket encrypts at once and queues the result below itself: count both queues.
    const auto waiting = [socket] {
        const auto* secure = qobject_cast<const QSslSocket*>(socket);
        return socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
    };
    // Asks for each piece just before it is written, so the whole body need not be in memory. A
    // body of 600 KiB goes out as 256, 256 and 88 KiB.
    auto pump = [socket, reply, offset, waiting] {
        while (*offset < reply.streamLength && waiting() < kStreamWaitingLimit) {
            const qint64 size = std::min<qint64>(kStreamPiece, reply.streamLength - *offset);
            socket->write(reply.streamChunk(*offset, size));
            *offset += size;
        }
        // The last piece is usually still queued when it is reached, so the closing is left to a
        // later call, once both queues are empty.
        if (*offset >= reply.streamLength && waiting() == 0)
            socket->disconnectFromHost();
    };
    if (reply.streamBytesPerSecond > 0) {
        // A tenth of a second's bytes at a time, once what went before has drained.
        const qint64 tenth = std::max<qint64>(1, reply.streamBytesPerSecond / 10);
        // A rate of 1,000,000 gives 100,000 bytes a tick. A rate of 5 would give 5 / 10 = 0 and
        // never get on, so at least one byte is sent.
        auto* pace = new QTimer(socket);
        QObject::connect(pace, &QTimer::timeout, socket, [socket, reply, offset, waiting, tenth, pace] {
            // A slow client makes ticks pass without a write, so the rate is a ceiling and not a
            // promise.
            if (waiting() > 0)
                return;
            if (*offset >= reply.streamLength) {
                pace->stop();
                socket->disconnectFromHost();
                return;
            }
            const qint64 size = std::min(tenth, reply.streamLength - *offset);
            socket->write(reply.streamChunk(*offset, size));
            *offset += size;
        });
        pace->start(100);
        // Leaves before `pump` is connected, which would send the rest at full speed.
        return;
    }
    // Each time some bytes have drained, `pump` tops the queue up again. Over TLS both signals are
    // needed, since `waiting` counts both queues and either may be the last to empty.
    QObject::connect(socket, &QIODevice::bytesWritten, socket, pump);
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        QObject::connect(secure, &QSslSocket::encryptedBytesWritten, socket, pump);
    // Starts the first pieces without waiting for a signal.
    pump();
}

// The length comes from the body itself, and the reply's own headers follow the two fixed ones.
// The cast lets a test use any status number.
void respond(QHttpServerResponder& responder, const ScriptedReply& reply) {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(reply.body);
}

} // namespace

// Returns true on every path, which tells the base class that the request is taken, even if its
// reply comes later.
bool FakeServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    // The path is decoded so that it can be matched, while the query stays encoded so that a test
    // can check the encoding: "/a.php?q=x%20y" is recorded as "a.php" and "q=x%20y".
    recorded.path = request.url().path(QUrl::FullyDecoded);
    if (recorded.path.startsWith(u'/'))
        recorded.path.remove(0, 1);
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    recorded.headers = request.headers();
    recorded.body = request.body();
    if (recording_)
        requests_.append(recorded);
    // After the request is recorded, so that a slot finds it in the list already.
    Q_EMIT requestReceived(recorded.path);

    const ScriptedReply reply =
        replyFor(recorded).value_or(ScriptedReply::json(R"({"success":false,"message":"not found"})", 404));
    if (reply.dropConnection) {
        socket->abort();
        return true;
    }
    // The order of these checks decides when several fields are set. A trickle or a stream starts
    // at once, whatever delayMs and `held` say; a reply without a length keeps its delay but
    // ignores `held`.
    if (reply.trickling) {
        respondTrickling(socket, reply);
        return true;
    }
    if (reply.streamLength > 0 && reply.streamChunk) {
        respondStreaming(socket, reply);
        return true;
    }
    if (reply.withoutLength) {
        // The client may hang up during the delay and the socket be deleted: the guard is then
        // null and nothing is written.
        QTimer::singleShot(std::max(reply.delayMs, 0), this, [reply, guard = QPointer<QTcpSocket>(socket)] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                respondWithoutLength(guard, reply);
        });
        return true;
    }
    if (reply.delayMs <= 0 && !reply.held) {
        auto responder = makeResponder(request, socket);
        respond(responder, reply);
        return true;
    }
    // Made now, as `request` is only lent for this call. A responder can be moved but not copied,
    // while the std::function kept in held_ needs a copyable lambda, hence the shared pointer.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    auto answer = [responder, reply, guard = QPointer<QTcpSocket>(socket)] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState)
            respond(*responder, reply);
    };
    // `held` wins over delayMs: such a reply waits for releaseHeldReplies() however long that
    // takes.
    if (reply.held)
        held_.append(answer);
    else
        QTimer::singleShot(reply.delayMs, this, answer);
    return true;
}

// Sends the held replies in order of arrival. The list is emptied first, so a request held while
// these go out waits for the next release and does not change the list being walked.
void FakeServer::releaseHeldReplies() {
    const QList<std::function<void()>> held = std::exchange(held_, {});
    for (const auto& answer : held)
        answer();
}

// Nothing is left to do here, as handleRequest takes each request itself and answers unknown
// routes with a 404.
void FakeServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

} // namespace skyvane::test
