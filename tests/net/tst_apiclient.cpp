/*
 * Runs the API client against a scripted local server and checks both ends: the requests the
 * server recorded and the outcome the caller received. initTestCase installs a credential store in
 * memory and starts the server; init then points the API base at it, empties the request log and
 * drops the token before each case or data row. A case scripts a standing or queued reply, awaits
 * the call and looks at the outcome's value, or asks for its error by type. The server, the shared
 * client and the base variable outlive a case, so whatever init does not reset must be put back by
 * the case itself.
 */
#include "support/TestMain.h"

#include "model/Comment.h"
#include "model/MultipartFormBody.h"
#include "net/APIRequest.h"
#include "net/AppEvents.h"
#include "net/DownloadLimits.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/TestRecords.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {
// Smallest reply these cases use for EchoReply; byteOrderMark() reads the "v" back to show that
// the body was really decoded.
const QByteArray kOk = R"({"success":true,"value":"v"})";

// A comments reply whose first comment answers itself `levels` times over.
QByteArray nestedCommentsReply(int levels) {
    // Each level opens an object and a replies array, and the second loop closes them in the same
    // number. Two levels give
    // {"success":true,"data":[{"id":1,"replies":[{"id":2,"replies":[]}]}]}, which is 2 + 2 * 2 = 6
    // brackets deep.
    QByteArray body = R"({"success":true,"data":[)";
    for (int i = 0; i < levels; ++i)
        body += R"({"id":)" + QByteArray::number(i + 1) + R"(,"replies":[)";
    for (int i = 0; i < levels; ++i)
        body += "]}";
    return body + "]}";
}

// An echo reply of exactly `size` bytes.
QByteArray echoReplyOfSize(qint64 size) {
    // The filler makes up whatever the fixed parts leave: head is 25 bytes and tail 2, so a size
    // of 30 gets three letters. The size must be at least 27 for the result to have the requested
    // length.
    const QByteArray head = R"({"success":true,"value":")";
    const QByteArray tail = R"("})";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}
} // namespace

class TestAPIClient : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Shared with the client through setSharedCredentialBackend(), so the tokens these cases set
    // are kept in memory.
    std::shared_ptr<MemoryCredentialBackend> backend = std::make_shared<MemoryCredentialBackend>();
    APIClient& client() { return APIClient::shared(); }

    // Blocks until the call ends or timeoutMs runs out. That bound belongs to the test's wait and
    // is separate from the client's own transfer timeout, which timeoutIsNotACancellation()
    // changes.
    Outcome<EchoReply> get(const QString& path, QueryItems query = {}, int timeoutMs = kAwaitMs) {
        return await(client().request<EchoReply>(path, QStringLiteral("GET"), std::move(query)), timeoutMs);
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(backend);
        server = new FakeServer(this);
    }

    // Qt Test calls this before every test function and every data row. Emptying the log is what
    // lets the cases address requests()[0] and count from zero, and dropping the token keeps one
    // case's sign-in out of the next.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        client().setToken(std::nullopt);
    }

    void urlResolution_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("built-in") << QString() << "api/gallery.php"
                                  << "https://www.skyvane.example/api/gallery.php";
        QTest::newRow("trimmed") << QString() << " /api/gallery.php\n"
                                 << "https://www.skyvane.example/api/gallery.php";
        QTest::newRow("base with path") << "https://h.test/sub/"
                                        << "api/gallery.php"
                                        << "https://h.test/sub/api/gallery.php";
        QTest::newRow("one slash each") << "https://h.test/sub/"
                                        << "//api/x.php"
                                        << "https://h.test/sub//api/x.php";
        // The upgrade replaces the scheme alone; port 8080 stays, although it was given for http.
        QTest::newRow("http base upgraded") << "http://h.test:8080"
                                            << "api/x.php"
                                            << "https://h.test:8080/api/x.php";
        QTest::newRow("empty env") << ""
                                   << "api/x.php"
                                   << "https://www.skyvane.example/api/x.php";
        // An absolute address is not joined to the base. Its http becomes https for a host under
        // the service's domain, while the next row shows another host left as written.
        QTest::newRow("service subdomain") << QString() << "http://img.skyvane.example/a.jpg"
                                           << "https://img.skyvane.example/a.jpg";
        QTest::newRow("foreign http kept") << QString() << "http://other.test/a.jpg"
                                           << "http://other.test/a.jpg";
        QTest::newRow("upper-case scheme is a path") << QString() << "HTTP://other.test/a"
                                                     << "https://www.skyvane.example/HTTP://other.test/a";
        QTest::newRow("query kept") << QString() << "api/x.php?a=1"
                                    << "https://www.skyvane.example/api/x.php?a=1";
    }
    void urlResolution() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // A null base stands for an unset variable and an empty one for a variable set to nothing.
        // Testing isEmpty() here would merge the two, and the "empty env" row would no longer
        // exercise its own case.
        if (base.isNull())
            qunsetenv("SKYVANE_API_BASE");
        else
            qputenv("SKYVANE_API_BASE", base.toUtf8());
        QCOMPARE(apiURL(path).toString(QUrl::FullyEncoded), expected);
    }

    void hostHeaderFollowsBase() {
        // A base given as a numeric address, with or without a port, needs the service's name in
        // the Host header. A base with a host name needs no override, so the result is empty.
        qputenv("SKYVANE_API_BASE", "https://192.0.2.80");
        QCOMPARE(apiHostHeader(), std::optional<QString>(QStringLiteral("www.skyvane.example")));
        qputenv("SKYVANE_API_BASE", "https://127.0.0.1:8443");
        QCOMPARE(apiHostHeader(), std::optional<QString>(QStringLiteral("www.skyvane.example")));
        qputenv("SKYVANE_API_BASE", "https://api.test");
        QCOMPARE(apiHostHeader(), std::nullopt);
    }

    // The standard headers, with and without the conditional ones, as the server saw them.
    void standardHeaders() {
        server->setReply("GET", QStringLiteral("api/gallery.php"), ScriptedReply::json(kOk));
        server->setReply("GET", QStringLiteral("api/mobile/me.php"), ScriptedReply::json(kOk));

        QVERIFY(get(QStringLiteral("api/gallery.php")).value);
        client().setToken(QStringLiteral("tok-1"));
        QVERIFY(get(QStringLiteral("api/mobile/me.php")).value);
        // An empty token is still a token: the request is expected to carry an Authorization
        // header, unlike the first one, sent after init() set std::nullopt.
        client().setToken(QString());
        QVERIFY(get(QStringLiteral("api/mobile/me.php")).value);
        server->useAsApiBase(/*viaLocalhost=*/true);
        QVERIFY(get(QStringLiteral("/api/gallery.php")).value);

        // Indexes follow the order of the calls: gallery without a token, me.php with tok-1,
        // me.php with an empty token, then the gallery through localhost with a leading slash.
        const auto& r = server->requests();
        QCOMPARE(r.size(), 4);
        for (const auto& request : r) {
            QCOMPARE(request.header("X-Skyvane-Client"), QByteArray("Skyvane-iOS/1.1.0"));
            QCOMPARE(request.header("X-Skyvane-Platform"), QByteArray("macOS"));
            QCOMPARE(request.header("X-Skyvane-Role-Schema"), QByteArray("2"));
            QCOMPARE(request.headerCount("Cookie"), 0);
        }
        QCOMPARE(r[0].header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(r[0].header("Host"), QByteArray("www.skyvane.example"));
        QVERIFY(!r[0].hasHeader("Authorization"));
        QVERIFY(!r[1].hasHeader("Cache-Control"));
        QCOMPARE(r[1].header("Authorization"), QByteArray("Bearer tok-1"));
        // "Bearer " alone; the server's parser drops the trailing blank.
        QCOMPARE(r[2].header("Authorization").trimmed(), QByteArray("Bearer"));
        // "/api/gallery.php" is not exactly the gallery path; localhost gets no Host override.
        QVERIFY(!r[3].hasHeader("Cache-Control"));
        QVERIFY(r[3].header("Host").startsWith("localhost"));
    }

    // The Host override for an API base given as an address is the service's; a foreign origin
    // gets its own host name.
    void hostOverrideOnlyToTheApiOrigin() {
        server->setReply("GET", QStringLiteral("api/x.php"), ScriptedReply::json(kOk));
        // The same server answers both requests. The first names it as localhost while the API
        // base uses its address, so the two differ in origin though not in destination, and the
        // Host header is what tells them apart.
        QVERIFY(get(server->localhostUrl().toString() + QStringLiteral("/api/x.php")).value);
        QVERIFY(get(QStringLiteral("api/x.php")).value);
        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(server->requests()[0].header("Host"), "localhost:" + QByteArray::number(server->port()));
        QCOMPARE(server->requests()[1].header("Host"), QByteArray("www.skyvane.example"));
    }

    // A reply nested far deeper than any record is refused before a reader walks it.
    void deeplyNestedReplyIsRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("description");
        const QByteArray arrays = QByteArray(100000, '[') + QByteArray(100000, ']');
        QTest::newRow("comments, 100000 levels")
            << nestedCommentsReply(100000) << 200 << "服务器返回异常页面，请稍后重试";
        // Here the deep part is the failure message itself. The expected text is the one for an
        // unreadable page, not a message or the plain failure text that a success of false would
        // otherwise lead to.
        QTest::newRow("arrays in a failure")
            << R"({"success":false,"message":)" + arrays + "}" << 200 << "服务器返回异常页面，请稍后重试";
        // With an error status the status decides the text, so the depth of the body changes
        // nothing and "m" is not shown.
        QTest::newRow("error status") << R"({"message":"m","x":)" + arrays + "}" << 500 << "服务器内部错误";
        // Read as usual: the brackets are inside a text.
        QTest::newRow("brackets in text are text")
            << "{\"success\":true,\"data\":[],\"message\":\"" + QByteArray(1000, '[') + "\\\"x\"}" << 200
            << QString();
    }
    void deeplyNestedReplyIsRefused() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, description);
        server->enqueueReply("GET", QStringLiteral("api/comments.php"), ScriptedReply::json(body, status));
        const auto outcome = await(client().fetchComments(7));
        // An empty description marks the row that must succeed.
        if (description.isEmpty()) {
            QVERIFY(outcome.value);
            // 1000 brackets, one quote and one x make 1002 characters, as the backslash before the
            // quote is an escape and is dropped. A depth scan that took the escaped quote for the
            // end of the text, or counted brackets inside it, would misjudge this body.
            QCOMPARE(outcome.value->message->size(), 1002);
            return;
        }
        QVERIFY(!outcome.value);
        QCOMPARE(outcome.errorAs<APIError>()->description(), description);
    }

    // The comment reader stops at the depth limit even when handed a document directly.
    void commentReaderStopsAtTheDepthLimit() {
        // The reader's limit counts comment levels: exactly kMaxReplyNestingDepth is accepted and
        // one more fails the whole reply.
        QVERIFY(json::decode<CommentsListResponse>(nestedCommentsReply(kMaxReplyNestingDepth)));
        QVERIFY(!json::decode<CommentsListResponse>(nestedCommentsReply(kMaxReplyNestingDepth + 1)));
        // The scan counts brackets instead, and a comment level costs two of them, so a reply the
        // reader would still accept is already too deep here.
        QVERIFY(jsonNestingExceeds(nestedCommentsReply(kMaxReplyNestingDepth)));
        // The boundary lies between 64 and 65 open brackets. The 65 braces are not closed, so the
        // scan has to answer from the openings alone, without needing a valid document.
        QVERIFY(!jsonNestingExceeds(QByteArray(64, '[') + QByteArray(64, ']')));
        QVERIFY(jsonNestingExceeds(QByteArray(65, '{')));
    }

    // A reply past the cap ends the transfer with its own text, with or without Content-Length.
    void replyOverTheCap_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("withoutLength");
        QTest::addColumn<bool>("accepted");
        // The rows pair the two sides of the limit with both ways of sending: a body of exactly
        // kMaxJSONReplyBytes passes and one byte more fails. Without a Content-Length the size can
        // be known only from the bytes that arrive.
        QTest::newRow("announced, over") << kMaxJSONReplyBytes + 1 << false << false;
        QTest::newRow("unannounced, over") << kMaxJSONReplyBytes + 1 << true << false;
        QTest::newRow("announced, at the cap") << kMaxJSONReplyBytes << false << true;
        QTest::newRow("unannounced, at the cap") << kMaxJSONReplyBytes << true << true;
    }
    void replyOverTheCap() {
        QFETCH(qint64, size);
        QFETCH(bool, withoutLength);
        QFETCH(bool, accepted);
        // The body is valid JSON of the right shape at either size, so nothing but its length can
        // cause the refusal.
        ScriptedReply reply = ScriptedReply::json(echoReplyOfSize(size));
        reply.withoutLength = withoutLength;
        server->enqueueReply("GET", QStringLiteral("api/big.php"), reply);
        // 32 MiB through TLS: seconds on an idle machine, many more on a busy one.
        const auto outcome = get(QStringLiteral("api/big.php"), {}, kMachineWorkMs);
        QCOMPARE(bool(outcome.value), accepted);
        if (!accepted)
            QCOMPARE(outcome.errorAs<APIError>()->description(), QStringLiteral("服务器返回的数据过大"));
    }

    // Qt ends a transfer that timed out as an abort: the person reads a timeout, not a cancel.
    void timeoutIsNotACancellation() {
        ScriptedReply silent = ScriptedReply::json(kOk);
        silent.delayMs = 20000; // accepts the connection and never answers in time
        server->enqueueReply("GET", QStringLiteral("api/silent.php"), silent);
        // Far shorter than the server's 20 second delay, so the client's own timer is what ends
        // the transfer.
        client().setTransferTimeout(300);
        const auto outcome = get(QStringLiteral("api/silent.php"));
        // Restored before the checks because a failing QCOMPARE returns from the function at once,
        // and init() does not reset the timeout. Left at 300 ms, it could cut off later transfers
        // such as the large replies.
        client().setTransferTimeout(60000);
        QCOMPARE(outcome.errorAs<TransportError>()->code(), QNetworkReply::TimeoutError);
        QCOMPARE(outcome.errorAs<TransportError>()->description(), QStringLiteral("请求超时，请稍后重试"));
        QVERIFY(!outcome.errorAs<CancelledError>());
    }

    // The token never travels to an address outside the API's origin.
    void noTokenToForeignOrigin() {
        server->setReply("GET", QStringLiteral("api/x.php"), ScriptedReply::json(kOk));
        // The base now names the server as localhost, so the absolute address built from baseUrl()
        // in the first request counts as foreign. The relative path in the second resolves against
        // the base and does carry the token.
        server->useAsApiBase(/*viaLocalhost=*/true);
        client().setToken(QStringLiteral("secret"));
        QVERIFY(get(server->baseUrl().toString() + QStringLiteral("/api/x.php")).value);
        QVERIFY(get(QStringLiteral("api/x.php")).value);
        QCOMPARE(server->requests().size(), 2);
        QVERIFY(!server->requests()[0].hasHeader("Authorization"));
        QCOMPARE(server->requests()[1].header("Authorization"), QByteArray("Bearer secret"));
    }

    void queryItems() {
        server->setReply("GET", QStringLiteral("api/q.php"), ScriptedReply::json(kOk));
        QVERIFY(
            get(QStringLiteral("api/q.php?keep=1"), {{QStringLiteral("q"), QStringLiteral("a b&c=d+e 机")},
                                                     {QStringLiteral("flag"), std::nullopt},
                                                     {QStringLiteral("empty"), QString()}})
                .value);
        QVERIFY(get(QStringLiteral("api/q.php"), {}).value);
        // The query already in the path comes first and the items follow in the order given.
        // Space, &, =, + and the three UTF-8 bytes of 机 are percent-encoded; a bare + would be
        // read as a space by form decoders. An item without a value is sent as its name alone, one
        // with an empty value keeps the equals sign.
        QCOMPARE(server->requests()[0].rawQuery,
                 QByteArray("keep=1&q=a%20b%26c%3Dd%2Be%20%E6%9C%BA&flag&empty="));
        QCOMPARE(server->requests()[1].rawQuery, QByteArray());
    }

    void formBody() {
        server->setReply("POST", QStringLiteral("api/f.php"), ScriptedReply::json(kOk));
        // The first list goes into the address as a query and the second into the body.
        auto outcome = await(client().postForm<EchoReply>(
            QStringLiteral("api/f.php"), {{QStringLiteral("v"), QStringLiteral("1")}},
            {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1+1 x")}}));
        QVERIFY(outcome.value);
        auto empty = await(client().postForm<EchoReply>(QStringLiteral("api/f.php"), {}, {}));
        QVERIFY(empty.value);
        const auto& r = server->requests();
        QCOMPARE(r[0].method, QByteArray("POST"));
        QCOMPARE(r[0].rawQuery, QByteArray("v=1"));
        // The fields were given as b, a and are sent in name order. The + in "1+1 x" becomes %2B
        // and the space %20.
        QCOMPARE(r[0].body, QByteArray("a=1%2B1%20x&b=2"));
        QCOMPARE(r[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // A form without fields still declares its content type, with a body of zero bytes.
        QCOMPARE(r[1].body, QByteArray());
        QCOMPARE(r[1].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void jsonBody() {
        server->setReply("POST", QStringLiteral("api/j.php"), ScriptedReply::json(kOk));
        // ordered_json writes keys in the order they were added. Plain nlohmann::json would sort
        // them as login, n, password, and the byte comparison below would fail.
        nlohmann::ordered_json body;
        body["login"] = "m";
        // The outer blanks must reach the server untouched and the inner quotes escaped, since a
        // password may not be trimmed or altered on the way.
        body["password"] = " p \"x\" ";
        body["n"] = 3;
        QVERIFY(await(client().postJSON<EchoReply>(QStringLiteral("api/j.php"), body)).value);
        QCOMPARE(server->requests()[0].body,
                 QByteArray("{\"login\":\"m\",\"password\":\" p \\\"x\\\" \",\"n\":3}"));
        QCOMPARE(server->requests()[0].header("Content-Type"), QByteArray("application/json"));
    }

    void multipartUploadWithProgress() {
        server->setReply("POST", QStringLiteral("api/u.php"), ScriptedReply::json(kOk));
        const QByteArray file(300 * 1024, 'x');
        // The content type names the boundary that separates the parts of this very body, so the
        // two must be sent together from one build() result.
        const auto body = MultipartFormBody::build({{QStringLiteral("title"), QStringLiteral("A350")}},
                                                   QStringLiteral("photo"), QStringLiteral("p.jpg"),
                                                   QStringLiteral("image/jpeg"), file);
        // Filled by reference from the progress callback, so it has to outlive the request.
        QList<double> reports;
        auto outcome = await(client().request<EchoReply>(QStringLiteral("api/u.php"), QStringLiteral("POST"),
                                                         {}, body.data, body.contentType,
                                                         [&](double f) { reports.append(f); }));
        QVERIFY(outcome.value);
        QCOMPARE(server->requests()[0].body, body.data);
        QCOMPARE(server->requests()[0].header("Content-Type"), body.contentType.toUtf8());
        // The closing report is not tied to the moment the outcome arrives, so the test waits for
        // it to reach 1.0. The loop after it checks that the reports stay within 0 to 1.
        QVERIFY(QTest::qWaitFor([&] { return !reports.isEmpty() && reports.last() == 1.0; }, kHangMs));
        for (double f : reports)
            QVERIFY(f >= 0.0 && f <= 1.0);
    }

    // Every row of the failure table, with the text the person reads.
    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description");
        // The server's message is shown on a 500 when success is present and false. The next row
        // has a message but no success flag and gets the fixed text for the status.
        QTest::newRow("500 with message")
            << 500 << QByteArray(R"({"success":false,"message":"维护中"})") << "维护中";
        QTest::newRow("500 message only") << 500 << QByteArray(R"({"message":"x"})") << "服务器内部错误";
        QTest::newRow("404 html") << 404 << QByteArray("<html>") << "未找到";
        QTest::newRow("200 html") << 200 << QByteArray("<html></html>") << "服务器返回异常页面，请稍后重试";
        // The flag promises success but value is a number where a text is expected, so decoding
        // fails and the reply is treated like a broken page.
        QTest::newRow("200 success true, wrong shape")
            << 200 << QByteArray(R"({"success":true,"value":5})") << "服务器返回异常页面，请稍后重试";
        // The same wrong value does not matter here: success false is honoured first, so the
        // person reads the server's reason and not a decoding error.
        QTest::newRow("200 success false with message")
            << 200 << QByteArray(R"({"success":false,"message":"名额已满","value":5})") << "名额已满";
        QTest::newRow("200 success false, no message")
            << 200 << QByteArray(R"({"success":false,"value":5})") << "请求失败";
        // A 401 has its own fixed text, even though the body has the same form as the 500 whose
        // message is shown.
        QTest::newRow("401") << 401 << QByteArray(R"({"success":false,"message":"ignored"})")
                             << "登录已过期，请重新登录";
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        server->enqueueReply("GET", QStringLiteral("api/fail.php"), ScriptedReply::json(body, status));
        const auto outcome = get(QStringLiteral("api/fail.php"));
        QVERIFY(!outcome.value);
        // An HTTP failure must be an APIError; a TransportError or a cancellation would give a
        // null pointer here, checked before it is read.
        const auto error = outcome.errorAs<APIError>();
        QVERIFY(error);
        QCOMPARE(error->description(), description);
    }

    void transportFailures() {
        // Standing, not queued: the network stack may resend a GET once on a reused connection.
        server->setReply("GET", QStringLiteral("api/drop.php"), ScriptedReply::dropped());
        const auto dropped = get(QStringLiteral("api/drop.php"));
        QVERIFY(dropped.errorAs<TransportError>());
        QVERIFY(!dropped.errorAs<TransportError>()->description().isEmpty());

        // Nothing is expected to listen on this port, so the connection is refused at once. The
        // change comes after the dropped reply, which needs the scripted server as its base.
        qputenv("SKYVANE_API_BASE", QByteArray("https://127.0.0.1:1"));
        const auto refused = get(QStringLiteral("api/x.php"));
        QCOMPARE(refused.errorAs<TransportError>()->code(), QNetworkReply::ConnectionRefusedError);
        QCOMPARE(refused.errorAs<TransportError>()->description(),
                 QStringLiteral("无法连接到服务器，请检查网络后重试"));
    }

    void invalidURLDescription() {
        QCOMPARE(APIError::invalidURL().description(), QStringLiteral("网络请求失败，请稍后重试"));
        // A server error passes its text through as it is: an empty message stays empty and gets
        // no substitute.
        QCOMPARE(APIError::server(QString()).description(), QString());
    }

    void byteOrderMark() {
        // The UTF-8 mark puts three bytes in front of the opening brace, and the reply must still
        // decode.
        server->enqueueReply("GET", QStringLiteral("api/bom.php"), ScriptedReply::json("\xEF\xBB\xBF" + kOk));
        QCOMPARE(get(QStringLiteral("api/bom.php")).value->value,
                 std::optional<QString>(QStringLiteral("v")));
    }

    // 401: a mobile endpoint with the current token ends the session; login, non-mobile paths,
    // and a token replaced in the meantime do not.
    void unauthorizedRule() {
        // The spy belongs to this case, so its count starts at zero whatever earlier cases did to
        // the shared session.
        QSignalSpy expired(&MacSession::shared(), &MacSession::expired);
        server->setReply("GET", QStringLiteral("api/mobile/login.php"), ScriptedReply::json("{}", 401));
        server->setReply("GET", QStringLiteral("api/gallery.php"), ScriptedReply::json("{}", 401));

        client().setToken(QStringLiteral("t1"));
        QVERIFY(get(QStringLiteral("api/mobile/login.php")).errorAs<APIError>());
        QVERIFY(get(QStringLiteral("api/gallery.php")).errorAs<APIError>());
        QCOMPARE(expired.size(), 0);
        QCOMPARE(client().token(), std::optional<QString>(QStringLiteral("t1")));

        ScriptedReply slow = ScriptedReply::json("{}", 401);
        slow.delayMs = 300;
        server->enqueueReply("GET", QStringLiteral("api/mobile/me.php"), slow);
        auto task = client().request<EchoReply>(QStringLiteral("api/mobile/me.php"), QStringLiteral("GET"));
        // The third request since init(), after login.php and gallery.php. Waiting until the
        // server has it guarantees that it left with t1; changing the token sooner could send it
        // with t2, and its 401 would then rightly end the session.
        QVERIFY(server->waitForRequests(3));
        client().setToken(QStringLiteral("t2")); // a new sign-in while the old request was out
        const auto replaced = await(std::move(task));
        QCOMPARE(replaced.errorAs<APIError>()->kind(), APIError::Kind::Unauthorized);
        QCOMPARE(expired.size(), 0);
        QCOMPARE(client().token(), std::optional<QString>(QStringLiteral("t2")));

        // The same endpoint and status again, now answered while t2 is still current: the session
        // ends once and the token is cleared.
        server->enqueueReply("GET", QStringLiteral("api/mobile/me.php"), ScriptedReply::json("{}", 401));
        QCOMPARE(get(QStringLiteral("api/mobile/me.php")).errorAs<APIError>()->kind(),
                 APIError::Kind::Unauthorized);
        QCOMPARE(expired.size(), 1);
        QCOMPARE(client().token(), std::nullopt);
    }

    void galleryChangedOnceAfterSuccessfulChange() {
        QSignalSpy changed(&AppEvents::shared(), &AppEvents::galleryContentChanged);
        // Asking for plain nlohmann::json accepts a document of whatever shape, so even success
        // false or an array yields a value. The posts below then differ only in whether the change
        // is announced.
        const auto post = [&](const QString& path, const QByteArray& reply,
                              const QString& method = QStringLiteral("POST")) {
            server->enqueueReply(method.toLatin1(), path, ScriptedReply::json(reply));
            return await(client().request<nlohmann::json>(
                path, method, {}, QByteArray("x=1"), QStringLiteral("application/x-www-form-urlencoded")));
        };
        QVERIFY(post(QStringLiteral("api/upload.php"), R"({"success":true})").value);
        QCOMPARE(changed.size(), 0); // announced after the routine returned
        QVERIFY(QTest::qWaitFor([&] { return changed.size() == 1; }, kHangMs));
        // The number 1 and the text "1" count as success just as true does, which brings the total
        // to three with the upload above.
        QVERIFY(post(QStringLiteral("api/review.php"), R"({"success":1})").value);
        QVERIFY(post(QStringLiteral("api/reupload.php"), R"({"success":"1"})").value);
        QVERIFY(QTest::qWaitFor([&] { return changed.size() == 3; }, kHangMs));

        // Five near misses: a GET, a path that does not change the gallery, a reply without
        // success, one with success false, and one that is not an object.
        QVERIFY(post(QStringLiteral("api/upload.php"), R"({"success":true})", QStringLiteral("GET")).value);
        QVERIFY(post(QStringLiteral("api/comment.php"), R"({"success":true})").value);
        QVERIFY(post(QStringLiteral("api/upload.php"), R"({"message":"no success"})").value);
        QVERIFY(post(QStringLiteral("api/upload.php"), R"({"success":false})").value);
        QVERIFY(post(QStringLiteral("api/upload.php"), R"([1])").value);
        // The signal comes after the call has returned, so the event loop gets a moment to deliver
        // a wrong one before the count is checked.
        QTest::qWait(50);
        QCOMPARE(changed.size(), 3);
    }

    // The reply is held: only the cancellation can end the call within await()'s bound.
    void cancellation() {
        ScriptedReply slow = ScriptedReply::json(kOk);
        slow.held = true;
        server->enqueueReply("GET", QStringLiteral("api/slow.php"), slow);
        CancellationSource source;
        // The empty arguments are the query, body, content type and progress callback; the token
        // comes last.
        auto task = client().request<EchoReply>(QStringLiteral("api/slow.php"), QStringLiteral("GET"), {}, {},
                                                {}, {}, source.token());
        // Cancelling after the request has reached the server tests the ending of a running
        // transfer, not of one that has yet to start.
        QVERIFY(server->waitForRequests(1));
        source.cancel();
        const auto outcome = await(std::move(task));
        QVERIFY(outcome.errorAs<CancelledError>());
        QCOMPARE(outcome.errorAs<CancelledError>()->description(), QStringLiteral("已取消"));
        server->releaseHeldReplies();
    }

    // The requests out when a session ends are answered together, and the first answer handled
    // cancels the others while Qt is handing them their own: each ends once, as cancelled, never
    // failed a second time.
    void cancelledWhileItsFailureIsDelivered() {
        // Qt prints this warning when a reply is failed twice. Without this line it would be a
        // mere log entry and the test would still pass.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        QSignalSpy expired(&MacSession::shared(), &MacSession::expired);
        ScriptedReply refused = ScriptedReply::json(R"({"success":false})", 401);
        refused.held = true;
        server->setReply("GET", QStringLiteral("api/mobile/me.php"), refused);
        client().setToken(QStringLiteral("t1"));
        CancellationSource owner;
        auto task = client().request<EchoReply>(QStringLiteral("api/mobile/me.php"), QStringLiteral("GET"),
                                                {}, {}, {}, {}, owner.token());
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/mobile/me.php")));
        QNetworkReply* reply = nullptr;
        // The replies are children of the client, and finished ones from earlier calls may still
        // be among them, so the search takes the unfinished one with this path.
        for (QNetworkReply* running : client().findChildren<QNetworkReply*>())
            if (!running->isFinished() && running->url().path() == u"/api/mobile/me.php")
                reply = running;
        QVERIFY(reply);
        // Cancels from inside the reply's own error signal, which stands in for the other request
        // whose handler ends the session. The connection must exist before the held reply is
        // released, or the signal would be missed.
        connect(reply, &QNetworkReply::errorOccurred, this, [&owner] { owner.cancel(); });
        server->releaseHeldReplies();
        const auto outcome = await(std::move(task));
        QVERIFY(outcome.errorAs<CancelledError>());
        QCOMPARE(expired.size(), 0); // cancelled before its 401 was read
    }

    // The stored token is loaded once, however many callers ask, and a sign-in during the load wins.
    void credentialLoading() {
        auto memory = std::make_shared<MemoryCredentialBackend>();
        // The delay keeps the load running while the second caller joins and, further down, while
        // the new token is set.
        memory->setDelay(std::chrono::milliseconds(100));
        memory->setStoredData(QStringLiteral("auth_token"), QByteArray("stored"));
        APIClient a(memory);
        // Creating a client does not read the store; the token appears after loadCredentials().
        QCOMPARE(a.token(), std::nullopt);
        auto first = a.loadCredentials();
        auto second = a.loadCredentials();
        // awaitVoid() returns the error, so a false result means that the load succeeded. Both
        // callers must finish, though the store is read once.
        QVERIFY(!awaitVoid(std::move(first)));
        QVERIFY(!awaitVoid(std::move(second)));
        QCOMPARE(memory->readCount(), 1);
        QCOMPARE(a.token(), std::optional<QString>(QStringLiteral("stored")));

        APIClient b(memory);
        auto load = b.loadCredentials();
        // The store still holds "stored" and its answer arrives after this call. The late result
        // must not replace the newer token.
        b.setToken(QStringLiteral("fresh"));
        QVERIFY(!awaitVoid(std::move(load)));
        QCOMPARE(b.token(), std::optional<QString>(QStringLiteral("fresh")));
        // Saving runs in the background, so the stored value is polled instead of being compared
        // right away.
        QVERIFY(QTest::qWaitFor(
            [&] { return memory->storedData(QStringLiteral("auth_token")) == QByteArray("fresh"); },
            kHangMs));

        // Sign-out's delete queues behind the sign-in's write even when the store would finish it first.
        memory->setDelay(MemoryCredentialBackend::Operation::Write, std::chrono::milliseconds(200));
        memory->setDelay(MemoryCredentialBackend::Operation::Remove, std::chrono::milliseconds(0));
        // The delete alone would be done at once and the write 200 ms later. Run side by side,
        // they would leave "again" behind after the sign-out, so the store is checked once both
        // have reported.
        const int reported = memory->reportCount();
        b.setToken(QStringLiteral("again"));
        b.setToken(std::nullopt);
        QTRY_COMPARE(memory->reportCount(), reported + 2);
        QCOMPARE(memory->storedData(QStringLiteral("auth_token")), std::nullopt);
    }

    void failedTokenWriteIsReported() {
        auto memory = std::make_shared<MemoryCredentialBackend>();
        memory->setFailWrites(true);
        APIClient c(memory);
        QSignalSpy failed(&c, &APIClient::tokenPersistFailed);
        c.setToken(QStringLiteral("t"));
        // wait() sees only signals that arrive after it starts, so the failure has to be reported
        // from the event loop, not from within setToken(). The token stays usable in memory
        // although it was not saved.
        QVERIFY(failed.wait(kHangMs));
        QCOMPARE(c.token(), std::optional<QString>(QStringLiteral("t")));
    }

    void requestBeforeLoadCarriesNoToken() {
        auto memory = std::make_shared<MemoryCredentialBackend>();
        memory->setStoredData(QStringLiteral("auth_token"), QByteArray("stored"));
        // A separate client that was never asked to load its credentials. The store holds a token,
        // yet the request must go out without one and not wait for it.
        APIClient c(memory);
        server->setReply("GET", QStringLiteral("api/x.php"), ScriptedReply::json(kOk));
        QVERIFY(await(c.request<EchoReply>(QStringLiteral("api/x.php"), QStringLiteral("GET"))).value);
        QVERIFY(!server->requests().last().hasHeader("Authorization"));
    }
};

SKYVANE_TEST_MAIN(TestAPIClient)
#include "tst_apiclient.moc"
