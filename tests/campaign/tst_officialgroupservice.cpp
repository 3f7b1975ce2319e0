/*
 * Drives the four official-group calls (fetch, hidden state, hide, upload) against a fake HTTP
 * server and compares what each one sends and how it reads the reply. Each call is wrapped as a
 * GroupCall that blocks until the request ends and flattens the result, value or exception, into
 * one string, so a single table can hold rows for all four. The server, the API base and the
 * language preference are shared by all tests; init clears the recorded requests and restores
 * Chinese before each test and each data row. A reply has to be scripted before the call is run,
 * because the request goes out inside it.
 */
#include "support/TestMain.h"

#include "campaign/SVOfficialGroup.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QRegularExpression>

#include <functional>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Scripted replies and recorded requests are both looked up by this path; only the HTTP method
// tells the calls apart.
const QString kGroupServicePath = QStringLiteral("api/official_group.php");
// Rows in replies_data derive broken records from this text by exact replacement.
// QByteArray::replace does nothing when it finds no match, so a change of spacing or field order
// here must be carried over to those patterns, or the rows would send an intact record.
const QByteArray kGroupRecordJSON =
    R"({"image_path":"uploads/qr.png","version":5,"uploaded_at":"2026-12-01 10:00:00",)"
    R"("expires_at":"2026-12-08 10:00:00","expires_timestamp":1796000000.5,"is_expired":false})";

// What a call came to: "value:<text>", "server:<message>", "unauthorized" or "other".
using GroupCall = std::function<QString()>;

// A null exception pointer means success, and only then is the value used; callers may pass an
// empty string along with an error.
QString groupOutcomeText(const std::exception_ptr& error, const QString& value) {
    if (!error)
        return QStringLiteral("value:") + value;
    // An exception_ptr can't be inspected directly, so it is thrown again to sort it by type.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        // Tested first and without its message, so rows for this kind expect one fixed word
        // whatever the server said and whatever the language is.
        if (apiError.kind() == APIError::Kind::Unauthorized)
            return QStringLiteral("unauthorized");
        return QStringLiteral("server:") + apiError.message();
    } catch (...) {
    }
    // Reached by exceptions other than APIError. No row expects it, so such an exception fails the
    // comparison.
    return QStringLiteral("other");
}

// A missing record is a valid result and gets its own word, which keeps it apart from a failed
// call. The JSON's expires_timestamp has no place in this text.
QString recordText(const std::optional<SVOfficialGroupInfo>& info) {
    if (!info)
        return QStringLiteral("none");
    // The bool is formatted as a number, so a record that hasn't expired ends in "|0".
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(info->imagePath)
        .arg(info->version)
        .arg(info->uploadedAt, info->expiresAt)
        .arg(info->isExpired);
}

// Returns a closure rather than a result: data rows are built before the test scripts the server,
// so nothing may be sent yet. The outcome holds two layers, the outer one empty on failure and the
// inner one empty when the server has no record.
GroupCall fetchCall() {
    return [] {
        auto outcome = await(fetchOfficialGroup());
        return groupOutcomeText(outcome.error, outcome.value ? recordText(*outcome.value) : QString());
    };
}

// QVariant turns the bool into "true" or "false", giving "value:true" or "value:false".
GroupCall hiddenCall(qint64 viewer) {
    return [viewer] {
        auto outcome = await(fetchOfficialGroupHidden(viewer));
        return groupOutcomeText(outcome.error,
                                outcome.value ? QVariant(*outcome.value).toString() : QString());
    };
}

// Hiding yields no value, so "done" marks a call that ended without an exception.
GroupCall hideCall(qint64 viewer) {
    return
        [viewer] { return groupOutcomeText(awaitVoid(hideOfficialGroup(viewer)), QStringLiteral("done")); };
}

// The given length 10 counts the byte 0x89 and the nine characters after it.
GroupCall uploadCall(qint64 version) {
    return [version] {
        auto outcome = await(uploadOfficialGroupQRCode(QByteArray("\x89PNG-bytes", 10), version));
        return groupOutcomeText(outcome.error, outcome.value ? recordText(*outcome.value) : QString());
    };
}

// The preference is shared by the whole process and outlives the test that sets it, which is why
// init sets it again.
void setGroupLanguage(const QString& language) {
    Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
}

} // namespace

// Lets the closure be a QTest column. The macro specializes a Qt template, so it stands at global
// scope, after the alias it names.
Q_DECLARE_METATYPE(GroupCall)

class TestOfficialGroupService : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    // Runs once, before the first test. The test object is the server's parent and so deletes it.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Runs before every data row too. Without the clearing, requests() would also count requests
    // left by earlier tests; without the language, a row in English would leak into the next test.
    void init() {
        server->clearRequests();
        setGroupLanguage(QStringLiteral("zh-Hans"));
    }

    // The upload's multipart body, byte for byte, for positive, zero and negative versions.
    void uploadBody_data() {
        QTest::addColumn<qint64>("version");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("five") << qint64(5) << QByteArray("5");
        QTest::newRow("zero") << qint64(0) << QByteArray("0");
        QTest::newRow("negative") << qint64(-12) << QByteArray("-12");
        // The top of the qint64 range, 2^63 - 1: it has to come out digit for digit, with no
        // rounding or narrowing.
        QTest::newRow("largest") << qint64(9223372036854775807LL) << QByteArray("9223372036854775807");
    }
    void uploadBody() {
        QFETCH(qint64, version);
        QFETCH(QByteArray, field);
        const QByteArray png("\x89PNG\r\n\x1a\n\0\r\n--x", 16);
        const MultipartFormBody body = officialGroupUploadBody(png, version);
        // The boundary is the prefix plus a UUID in upper-case hex, in groups of 8, 4, 4, 4 and
        // 12. It can't be known beforehand, so the test checks its form and then builds the
        // expected body from it.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^Skyvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                     .match(body.boundary)
                     .hasMatch(),
                 qPrintable(body.boundary));
        const QByteArray b = body.boundary.toLatin1();
        // Each part opens with two dashes and the boundary, and the last delimiter also ends in
        // two dashes. Line breaks are CRLF, a blank line parts headers from content, and the
        // version comes before the file.
        const QByteArray expected =
            "--" + b + "\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n" + field + "\r\n--" + b +
            "\r\nContent-Disposition: form-data; name=\"qrcode\"; filename=\"official-group.png\"\r\n"
            "Content-Type: image/png\r\n\r\n" +
            png + "\r\n--" + b + "--\r\n";
        QCOMPARE(body.data, expected);
        QCOMPARE(body.contentType, QStringLiteral("multipart/form-data; boundary=") + body.boundary);
        // Same image and same version, yet another boundary: it isn't derived from the content.
        QVERIFY(officialGroupUploadBody(png, version).boundary != body.boundary);
    }

    // What each call sends: the one path, no query items, the method, the body and its type.
    void requests() {
        // A refusal is enough here, since the outcomes are dropped and only the sent requests are
        // examined.
        server->setReply("GET", kGroupServicePath, ScriptedReply::json(R"({"success":false})"));
        server->setReply("POST", kGroupServicePath, ScriptedReply::json(R"({"success":false})"));
        (void)fetchCall()();
        (void)hiddenCall(7)();
        (void)hideCall(7)();
        (void)uploadCall(3)();
        (void)uploadCall(3)();
        // Each call finishes before the next starts, so the indexes follow the order above: 0
        // fetch, 1 hidden, 2 hide, 3 and 4 uploads.
        const QList<RecordedRequest> sent = server->requestsTo(kGroupServicePath);
        QCOMPARE(sent.size(), 5);
        for (const RecordedRequest& request : sent)
            QVERIFY(request.rawQuery.isEmpty());
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QVERIFY(sent[0].body.isEmpty());
        QCOMPARE(sent[1].method, QByteArray("GET"));
        QCOMPARE(sent[2].method, QByteArray("POST"));
        // The whole body: the viewer 7 isn't part of it. The rows of replies_data show that id
        // being compared with viewer_id in the answer.
        QCOMPARE(sent[2].body, QByteArray("action=hide"));
        QCOMPARE(sent[2].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(sent[3].method, QByteArray("POST"));
        QVERIFY(sent[3].header("Content-Type").startsWith("multipart/form-data; boundary=Skyvane-"));
        // The line break after the 3 makes it the complete value; a version 30 wouldn't match.
        QVERIFY(sent[3].body.contains("name=\"version\"\r\n\r\n3\r\n"));
        // A new boundary for every upload.
        QVERIFY(sent[3].header("Content-Type") != sent[4].header("Content-Type"));
    }

    // How each call reads the reply, over HTTPS; fallback texts in Chinese and English.
    void replies_data() {
        QTest::addColumn<GroupCall>("call");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");
        const QString zh = QStringLiteral("zh-Hans");
        const QString en = QStringLiteral("en");
        // What recordText makes of kGroupRecordJSON, for both the fetch and the upload rows.
        const QString record =
            QStringLiteral("value:uploads/qr.png|5|2026-12-01 10:00:00|2026-12-08 10:00:00|0");

        QTest::newRow("fetch record") << fetchCall() << zh << QByteArray("GET")
                                      << (R"({"success":true,"data":)" + kGroupRecordJSON + "}") << record;
        // Success with data missing or null means that there is no record, not that the call
        // failed.
        QTest::newRow("fetch without data")
            << fetchCall() << zh << QByteArray("GET") << QByteArray(R"({"success":true})")
            << QStringLiteral("value:none");
        QTest::newRow("fetch null data")
            << fetchCall() << zh << QByteArray("GET") << QByteArray(R"({"success":true,"data":null})")
            << QStringLiteral("value:none");
        // A refusal without a message gets a fallback in the chosen language. A message from the
        // server wins over it and stays untranslated, as the Chinese text under "en" shows.
        QTest::newRow("fetch refused zh")
            << fetchCall() << zh << QByteArray("GET") << QByteArray(R"({"success":false})")
            << QStringLiteral("server:加载失败");
        QTest::newRow("fetch refused en")
            << fetchCall() << en << QByteArray("GET") << QByteArray(R"({"success":false})")
            << QStringLiteral("server:Failed to load");
        QTest::newRow("fetch message verbatim")
            << fetchCall() << en << QByteArray("GET")
            << QByteArray(R"({"success":false,"message":"稍后再试"})") << QStringLiteral("server:稍后再试");
        // The pattern takes the comma along, so the JSON stays valid and the row tests a missing
        // field rather than a syntax error. One missing field rejects the whole reply.
        QByteArray noExpired = kGroupRecordJSON;
        noExpired.replace(R"(,"is_expired":false)", "");
        QTest::newRow("record without is_expired")
            << fetchCall() << zh << QByteArray("GET") << (R"({"success":true,"data":)" + noExpired + "}")
            << QStringLiteral("server:服务器返回异常页面，请稍后重试");
        // Types are strict: neither "5" for a number nor 0 for a bool is converted, and both end
        // in the same error as a missing field.
        QByteArray textVersion = kGroupRecordJSON;
        textVersion.replace(R"("version":5)", R"("version":"5")");
        QTest::newRow("version as text")
            << fetchCall() << zh << QByteArray("GET") << (R"({"success":true,"data":)" + textVersion + "}")
            << QStringLiteral("server:服务器返回异常页面，请稍后重试");
        QByteArray flagAsNumber = kGroupRecordJSON;
        flagAsNumber.replace(R"("is_expired":false)", R"("is_expired":0)");
        QTest::newRow("flag as number")
            << fetchCall() << zh << QByteArray("GET") << (R"({"success":true,"data":)" + flagAsNumber + "}")
            << QStringLiteral("server:服务器返回异常页面，请稍后重试");

        // With the right viewer confirmed, an absent flag reads as not hidden.
        QTest::newRow("hidden absent")
            << hiddenCall(7) << zh << QByteArray("GET") << QByteArray(R"({"success":true,"viewer_id":7})")
            << QStringLiteral("value:false");
        QTest::newRow("hidden true") << hiddenCall(7) << zh << QByteArray("GET")
                                     << QByteArray(R"({"success":true,"viewer_id":7,"hidden":true})")
                                     << QStringLiteral("value:true");
        // An answer for member 8 to a question about member 7 isn't used, though it says hidden. A
        // missing viewer_id and a refusal count the same, and the refusal's message is dropped.
        QTest::newRow("hidden other viewer") << hiddenCall(7) << zh << QByteArray("GET")
                                             << QByteArray(R"({"success":true,"viewer_id":8,"hidden":true})")
                                             << QStringLiteral("unauthorized");
        QTest::newRow("hidden no viewer")
            << hiddenCall(7) << zh << QByteArray("GET") << QByteArray(R"({"success":true,"hidden":true})")
            << QStringLiteral("unauthorized");
        QTest::newRow("hidden refused") << hiddenCall(7) << zh << QByteArray("GET")
                                        << QByteArray(R"({"success":false,"viewer_id":7,"message":"x"})")
                                        << QStringLiteral("unauthorized");

        // Hiding counts as done only if the reply has success, the same viewer and hidden set to
        // true. The rows below break one or more of these.
        QTest::newRow("hide confirmed")
            << hideCall(7) << zh << QByteArray("POST")
            << QByteArray(R"({"success":true,"viewer_id":7,"hidden":true})") << QStringLiteral("value:done");
        QTest::newRow("hide not hidden zh") << hideCall(7) << zh << QByteArray("POST")
                                            << QByteArray(R"({"success":true,"viewer_id":7,"hidden":false})")
                                            << QStringLiteral("server:操作失败");
        QTest::newRow("hide hidden absent en")
            << hideCall(7) << en << QByteArray("POST") << QByteArray(R"({"success":true,"viewer_id":7})")
            << QStringLiteral("server:Operation failed");
        // Even with success true, the wrong viewer makes it an error, and the reply's own message
        // is preferred to the fallback.
        QTest::newRow("hide other member")
            << hideCall(7) << zh << QByteArray("POST")
            << QByteArray(R"({"success":true,"viewer_id":9,"hidden":true,"message":"别人"})")
            << QStringLiteral("server:别人");
        QTest::newRow("hide refused message")
            << hideCall(7) << en << QByteArray("POST")
            << QByteArray(R"({"success":false,"message":"请先登录"})") << QStringLiteral("server:请先登录");

        QTest::newRow("upload record") << uploadCall(5) << zh << QByteArray("POST")
                                       << (R"({"success":true,"data":)" + kGroupRecordJSON + "}") << record;
        QTest::newRow("upload without record")
            << uploadCall(5) << zh << QByteArray("POST") << QByteArray(R"({"success":true})")
            << QStringLiteral("value:none");
        QTest::newRow("upload stale") << uploadCall(4) << zh << QByteArray("POST")
                                      << QByteArray(R"({"success":false,"message":"版本已变化"})")
                                      << QStringLiteral("server:版本已变化");
        QTest::newRow("upload refused en")
            << uploadCall(4) << en << QByteArray("POST") << QByteArray(R"({"success":false})")
            << QStringLiteral("server:Operation failed");
    }
    void replies() {
        QFETCH(GroupCall, call);
        QFETCH(QString, language);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        // Language and reply are both set before the call, which sends its request and picks any
        // fallback text while it runs.
        setGroupLanguage(language);
        server->setReply(method, kGroupServicePath, ScriptedReply::json(reply));
        QCOMPARE(call(), outcome);
    }

    // The HTTP status matters beside the JSON: a 503 still passes on the message in its body,
    // while a 401 becomes "unauthorized" with no message at all. The second setReply replaces the
    // first for the same method and path.
    void httpFailuresPassThrough() {
        server->setReply("GET", kGroupServicePath,
                         ScriptedReply::json(R"({"success":false,"message":"维护中"})", 503));
        QCOMPARE(fetchCall()(), QStringLiteral("server:维护中"));
        server->setReply("GET", kGroupServicePath, ScriptedReply::json("{}", 401));
        QCOMPARE(fetchCall()(), QStringLiteral("unauthorized"));
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupService)
#include "tst_officialgroupservice.moc"
