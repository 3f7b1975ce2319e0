/*
 * Checks the upload calls end to end against a fake server: the bytes each call sends, how a reply
 * becomes a value or a typed error, and how often a request goes out. One server and one token
 * serve the whole run, while recorded requests and the handler are cleared before each test. A
 * test first scripts the reply, then awaits the call, and then reads back what the server
 * recorded. Many comparisons are byte for byte, so a change in field order, spacing or encoding
 * fails them.
 */
#include "support/TestMain.h"

#include "model/ActionMessageResponse.h"
#include "model/UploadFormData.h"
#include "net/APIClient.h"
#include "net/APIRequest.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "upload/UploadEndpoints.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Builds one page of the gallery reply with ids from "from" to from + count - 1. Id 110 gets the
// number B-1110, unless it is the one named by matchAt, which gets b-6543. The tests here stay
// below id 1000, so no ordinary row reaches B-6543 by chance.
QByteArray galleryPage(int from, int count, std::optional<int> total, const QString& matchAt = {},
                       const char* listKey = "photos") {
    // Made an array explicitly, so that a page without rows is sent as [] and not as null.
    nlohmann::json photos = nlohmann::json::array();
    for (int i = from; i < from + count; ++i) {
        nlohmann::json photo{{"id", i}, {"title", "p"}};
        // The match is in lower case, so it is found only if the caller normalises the gallery's
        // numbers as well as the one it looks for.
        photo["registration_number"] =
            (QString::number(i) == matchAt ? "b-6543" : "B-" + std::to_string(1000 + i));
        photos.push_back(photo);
    }
    nlohmann::json reply{{"success", true}, {listKey, photos}};
    // Without a total the key is left out altogether, not sent as null.
    if (total)
        reply["total"] = *total;
    return QByteArray::fromStdString(reply.dump());
}

// {B} holds the place of the boundary, which differs for each request; uploadBody puts the real
// one in before comparing. Each part ends with its own line break, so parts can simply be joined.
QByteArray uploadTextPart(const char* name, const QByteArray& value) {
    return "--{B}\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n" + value +
           "\r\n";
}

// The values are picked so that sending them as they stand would fail the body test: texts with
// blanks, tabs and line breaks around them, and numbers with fractions.
UploadFormData fullUploadForm() {
    UploadFormData form;
    form.title = QStringLiteral("  晨光 A330 \n");
    form.registrationNumber = QStringLiteral(" B-6543");
    form.airline = QStringLiteral("Air China ");
    form.airport = QStringLiteral("\tZBAA");
    form.aircraftType = QStringLiteral("A330-300");
    form.aircraftStatus = QStringLiteral("在役");
    // Listed here as airport, military; the expected body has military first, so the sent order is
    // not the order of this list.
    form.selectedPhotoTypes = {UploadPhotoType::Airport, UploadPhotoType::Military};
    form.isHot = false;
    // A reason is selected although the form is not hot, which lets the body test show that it is
    // then not sent.
    form.selectedHotReasons = {UploadHotReason::NotInGallery};
    form.allowSocialSharing = true;
    form.watermarkPosition = WatermarkPosition::Custom;
    // Halves round away from zero: 10.5 is sent as 11, 900.5 as 901 and 59.5 as 60, while 20.4
    // becomes 20. Rounding halves to even would give 10 and 900.
    form.watermarkCustomX = 10.5;
    form.watermarkCustomY = 20.4;
    form.watermarkSize = 900.5;
    form.watermarkOpacity = 59.5;
    return form;
}

// The length is given because the data contains a zero byte; without it the array would end there,
// after 19 of the 22 bytes. The quotes and the line break show that the file goes into the body
// unescaped.
const QByteArray kUploadJPEG("\xFF\xD8\xFF\xE0 jpeg \"bytes\"\r\n\x00\xFF\xD9", 22);

} // namespace

class UploadEndpointsTest : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        // The backend is installed before the shared client is first used here, and the server
        // becomes the API base before any request is made.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        APIClient::shared().setToken(QStringLiteral("tok-upload"));
    }
    // Runs before each test. Otherwise the request counts would include earlier tests, and the
    // handler of galleryCheck, which refers to that function's locals, could be called after they
    // are gone.
    void init() {
        server->clearRequests();
        server->setHandler({});
    }

    void quotaRead() {
        server->enqueueReply(
            "GET", QStringLiteral("api/upload_quota.php"),
            ScriptedReply::json(R"({"success":true,"quota":{"limit":10,"remaining":3,"used":7,)"
                                R"("can_upload":true,"reset_cards":2,"next_reset_at":null}})"));
        auto outcome = await(fetchUploadQuota());
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->quota);
        QCOMPARE(outcome.value->quota->remaining, 3);
        QCOMPARE(outcome.value->quota->resetCards, 2);
        // A null in the reply reads as an absent value, not as a decoding failure.
        QVERIFY(!outcome.value->quota->nextResetAt);
        const RecordedRequest sent = server->requests().constLast();
        QCOMPARE(sent.method, QByteArray("GET"));
        // The quota is asked for with a bare GET: no query, no body, only the token set in
        // initTestCase.
        QCOMPARE(sent.rawQuery, QByteArray());
        QVERIFY(sent.body.isEmpty());
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-upload"));
    }

    void quotaUndecodable() {
        // A flag sent as 1 fails the whole reply, "success" true or not.
        server->enqueueReply(
            "GET", QStringLiteral("api/upload_quota.php"),
            ScriptedReply::json(R"({"success":true,"quota":{"limit":10,"remaining":3,"used":7,)"
                                R"("can_upload":1}})"));
        auto outcome = await(fetchUploadQuota());
        QVERIFY(outcome.errorAs<APIError>());
        // The user sees the client's general text for an unusable reply, not a parser's message.
        QCOMPARE(outcome.errorAs<APIError>()->message(), QStringLiteral("服务器返回异常页面，请稍后重试"));
    }

    void resetCardBodies() {
        // Set as a standing reply, since two calls go to this path.
        server->setReply(
            "POST", QStringLiteral("api/upload_quota.php"),
            ScriptedReply::json(R"({"success":true,"message":"ok","quota":{"limit":10,"remaining":10,)"
                                R"("used":0,"can_upload":true,"reset_cards":0}})"));
        const QString first = makeUploadRequestID();
        const QString second = makeUploadRequestID();
        QVERIFY(first != second);
        // The id must be an upper-case UUID in groups of 8-4-4-4-12, without braces.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(first)
                    .hasMatch());
        auto outcome = await(useUploadResetCard(first));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->quota->remaining, 10);
        auto again = await(useUploadResetCard(second));
        QVERIFY(again.value);
        const auto sent = server->requestsTo(QStringLiteral("api/upload_quota.php"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        // The raw strings carry the quotes around the id. Comparing the whole body fixes the key
        // order and the absence of spaces, and shows that the caller's id is sent unchanged.
        QCOMPARE(sent[0].body, R"({"action":"use_reset_card","request_id":")" + first.toUtf8() + R"("})");
        QCOMPARE(sent[1].body, R"({"action":"use_reset_card","request_id":")" + second.toUtf8() + R"("})");
    }

    void lookupQuery() {
        server->enqueueReply("GET", QStringLiteral("api/registration_database.php"),
                             ScriptedReply::json(R"({"success":false,"result":{"airline":"Air China",)"
                                                 R"("aircraft_model":null}})"));
        auto outcome = await(lookupRegistration(QStringLiteral(" b-6543+x ")));
        QVERIFY(outcome.value);
        // A reply with success false still arrives as a value here, with its result readable; the
        // caller has to look at the flag itself.
        QVERIFY(!outcome.value->success);
        QCOMPARE(outcome.value->result->airline, QStringLiteral("Air China"));
        QVERIFY(!outcome.value->result->aircraftModel);
        // The text goes out as typed, neither trimmed nor upper-cased. The plus sign must be %2B,
        // because a bare + in a query is commonly read as a space.
        QCOMPARE(server->requests().constLast().rawQuery, QByteArray("action=lookup&q=%20b-6543%2Bx%20"));
    }

    // Each row describes the gallery that the handler plays, then the answer and the offsets
    // requested, in order. An extra or missing page therefore fails a row even when the answer is
    // right.
    void galleryCheck_data() {
        QTest::addColumn<QString>("registration");
        QTest::addColumn<int>("totalRows"); // -1: the replies carry no total
        QTest::addColumn<int>("matchRow");  // -1: no photo matches
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<QString>("expected"); // "true", "false" or the error text
        QTest::addColumn<QString>("offsets");

        // Nothing is left of this text once punctuation is dropped, so the answer is false without
        // asking the server.
        QTest::newRow("only punctuation: no request") << QStringLiteral(" -/ ") << 120 << -1 << "photos"
                                                      << "false"
                                                      << "";
        // Row 110 lies on the page that starts at 100. "B 6543" and "b-6543" both normalise to
        // B6543.
        QTest::newRow("match on the third page") << QStringLiteral("B 6543") << 120 << 110 << "photos"
                                                 << "true"
                                                 << "0,50,100";
        // The photos may also be listed under "data". The hit on row 3 ends the search, so the
        // pages at 50 and 100 are not requested.
        QTest::newRow("match on the first page under data") << QStringLiteral("b6543") << 120 << 3 << "data"
                                                            << "true"
                                                            << "0";
        // Pages start at 0, 50 and 100; the next would start at 150, past the total of 120.
        QTest::newRow("no match, paged to the total") << QStringLiteral("B-6543") << 120 << -1 << "photos"
                                                      << "false"
                                                      << "0,50,100";
        // The page is full with 50 rows, yet without a total no second one is requested.
        QTest::newRow("no total: one page only") << QStringLiteral("B-6543") << -1 << -1 << "photos"
                                                 << "false"
                                                 << "0";
        // The search gives up after 20 pages of 50, that is 1000 rows. This is an error and not
        // "false", because the rest of the gallery has not been looked at.
        QTest::newRow("a total that never ends is bounded")
            << QStringLiteral("B-6543") << 1000000 << -1 << "photos"
            << "无法检查注册号"
            << "0,50,100,150,200,250,300,350,400,450,500,550,600,650,700,750,800,850,900,950";
    }
    void galleryCheck() {
        QFETCH(QString, registration);
        QFETCH(int, totalRows);
        QFETCH(int, matchRow);
        QFETCH(QString, listKey);
        QFETCH(QString, expected);
        QFETCH(QString, offsets);
        const std::string key = listKey.toStdString();
        // The locals are captured by reference, which holds because the call is awaited inside
        // this function.
        server->setHandler([&](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path != u"api/gallery.php")
                return std::nullopt;
            // The page is worked out from the request's own offset, so the handler keeps no count
            // and can answer pages in whatever order they are asked for.
            const int offset = QUrlQuery(QString::fromLatin1(request.rawQuery))
                                   .queryItemValue(QStringLiteral("offset"))
                                   .toInt();
            // With 120 rows, offset 100 gives min(50, 20) = 20. Past the total the difference
            // turns negative, and the call below raises it to 0.
            const int rows = totalRows < 0 ? 50 : std::min(50, totalRows - offset);
            return ScriptedReply::json(galleryPage(
                offset, std::max(rows, 0), totalRows < 0 ? std::nullopt : std::optional<int>(totalRows),
                matchRow < 0 ? QString() : QString::number(matchRow), key.c_str()));
        });
        auto outcome = await(registrationExistsInGallery(registration));
        // Value and error are folded into one text so that a single column can state either. An
        // error of another type leaves it empty, which matches no row.
        QString result;
        if (outcome.value)
            result = *outcome.value ? QStringLiteral("true") : QStringLiteral("false");
        else if (auto e = outcome.errorAs<APIError>())
            result = e->message();
        QCOMPARE(result, expected);
        QStringList seen;
        for (const RecordedRequest& request : server->requestsTo(QStringLiteral("api/gallery.php"))) {
            // The sent query holds the registration trimmed but not normalised: "B 6543" goes out
            // as search=B%206543.
            seen << QUrlQuery(QString::fromLatin1(request.rawQuery)).queryItemValue(QStringLiteral("offset"));
            QVERIFY(request.rawQuery.startsWith("search=" + QUrl::toPercentEncoding(registration.trimmed()) +
                                                "&limit=50&offset="));
        }
        QCOMPARE(seen.join(u','), offsets);
    }

    void galleryCheckFailures_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no message") << QByteArray(R"({"success":false})") << QStringLiteral("无法检查注册号");
        QTest::newRow("server message")
            << QByteArray(R"({"success":false,"message":"维护中"})") << QStringLiteral("维护中");
    }
    // A refusal must surface as an error; "false" would tell the caller that the registration is
    // not in the gallery. The server's message is used if there is one, otherwise the same text as
    // for the page limit.
    void galleryCheckFailures() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        server->enqueueReply("GET", QStringLiteral("api/gallery.php"), ScriptedReply::json(reply));
        auto outcome = await(registrationExistsInGallery(QStringLiteral("B-1")));
        QVERIFY(outcome.errorAs<APIError>());
        QCOMPARE(outcome.errorAs<APIError>()->message(), expected);
    }

    // The expected text parts stand in alphabetical order of their names, with the file last. That
    // is why the optional EXIF part falls between client_compressed_max_mb and client_processed,
    // and why the body is put together from pieces.
    void uploadBody_data() {
        QTest::addColumn<bool>("hot");
        QTest::addColumn<QString>("exif");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray common =
            uploadTextPart("aircraft_status", "在役") + uploadTextPart("aircraft_type", "A330-300") +
            uploadTextPart("airline", "Air China") + uploadTextPart("airport", "ZBAA") +
            uploadTextPart("allow_social_sharing", "1") + uploadTextPart("client_compressed_max_mb", "5");
        // The preview width and height are the 4000 and 3000 passed to uploadPhoto, and the
        // preview size repeats the rounded watermark size.
        const QByteArray watermark =
            uploadTextPart("photo_types", R"(["military","airport"])") +
            uploadTextPart("registration_number", "B-6543") + uploadTextPart("title", "晨光 A330") +
            uploadTextPart("watermark_color", "#000000") + uploadTextPart("watermark_custom_x", "11") +
            uploadTextPart("watermark_custom_y", "20") + uploadTextPart("watermark_opacity", "60") +
            uploadTextPart("watermark_position", "custom") +
            uploadTextPart("watermark_preview_height", "3000") +
            uploadTextPart("watermark_preview_size", "901") +
            uploadTextPart("watermark_preview_width", "4000") + uploadTextPart("watermark_size", "901");
        // The test passes a file name with a quote and a line break in it. Both must be gone here,
        // since either could end the header early.
        const QByteArray file =
            "--{B}\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"photo_processed.jpg\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n" +
            kUploadJPEG + "\r\n--{B}--\r\n";
        // hot_reason is still sent, but empty, whereas the EXIF part is left out entirely.
        QTest::newRow("not hot, no EXIF: reasons not sent, no EXIF part")
            << false << QString()
            << common + uploadTextPart("client_processed", "1") + uploadTextPart("hot_reason", "") +
                   uploadTextPart("is_hot", "0") + watermark + file;
        QTest::newRow("hot with EXIF") << true << QStringLiteral(R"({"ISO":"100"})")
                                       << common + uploadTextPart("client_exif_json", R"({"ISO":"100"})") +
                                              uploadTextPart("client_processed", "1") +
                                              uploadTextPart("hot_reason", "图库中没有的飞机") +
                                              uploadTextPart("is_hot", "1") + watermark + file;
    }
    void uploadBody() {
        QFETCH(bool, hot);
        QFETCH(QString, exif);
        QFETCH(QByteArray, expected);
        server->setReply("POST", QStringLiteral("api/upload.php"),
                         ScriptedReply::json(R"({"success":true,"photo_id":77,"queue_ahead_count":3,)"
                                             R"("queue_progress_percent":null})"));
        UploadFormData form = fullUploadForm();
        form.isHot = hot;
        QList<double> reports;
        auto outcome = await(uploadPhoto(kUploadJPEG, QStringLiteral("photo_\"processed\r\n.jpg"), form,
                                         exif.isEmpty() ? std::optional<QString>() : exif, 4000, 3000,
                                         [&reports](double f) { reports.append(f); }));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->photoID, 77);
        QCOMPARE(outcome.value->queueAheadCount, 3);
        QVERIFY(!outcome.value->queueProgressPercent);
        // Runs the event loop until the last report is 1.0, as reports may still come in after the
        // call has returned its value.
        QTRY_VERIFY(!reports.isEmpty() && reports.constLast() == 1.0);
        // Leaves time for a surplus report to arrive, so that the checks below would see it.
        QTest::qWait(50);
        // The transfer's own reports, rising, then exactly one 1.0 for the decoded reply.
        QVERIFY(reports.size() >= 2);
        QVERIFY(std::is_sorted(reports.begin(), reports.end()));
        QCOMPARE(reports.constLast(), 1.0);
        // The last but one may itself be 1.0, when the transfer has reported all bytes sent: 0.5,
        // 1.0, 1.0 passes.
        QVERIFY(reports[reports.size() - 2] <= 1.0);

        const RecordedRequest sent = server->requestsTo(QStringLiteral("api/upload.php")).constLast();
        const QByteArray contentType = sent.header("Content-Type");
        // The pattern is anchored at both ends, so nothing may follow the boundary. The captured
        // group is the boundary itself, needed to complete the expected body.
        const QRegularExpression boundaryForm(QStringLiteral(
            "^multipart/form-data; "
            "boundary=(Skyvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
        const auto match = boundaryForm.match(QString::fromLatin1(contentType));
        QVERIFY2(match.hasMatch(), contentType.constData());
        // The replacement works on a copy and fills every {B}, the closing one included, so the
        // header and all the parts must agree on a single boundary.
        QCOMPARE(sent.body, QByteArray(expected).replace("{B}", match.captured(1).toLatin1()));
    }

    void uploadBoundariesDiffer() {
        server->setReply("POST", QStringLiteral("api/upload.php"),
                         ScriptedReply::json(R"({"success":false})"));
        for (int i = 0; i < 2; ++i) {
            auto outcome =
                await(uploadPhoto(kUploadJPEG, QStringLiteral("a.jpg"), UploadFormData{}, {}, 1, 1));
            QVERIFY(outcome.value);
            // A refusal that decodes is a value and not an error, as with the registration lookup.
            QVERIFY(!outcome.value->success);
        }
        const auto sent = server->requestsTo(QStringLiteral("api/upload.php"));
        QCOMPARE(sent.size(), 2);
        // The rest of the header is fixed, as uploadBody checks, so a difference means a new
        // boundary.
        QVERIFY(sent[0].header("Content-Type") != sent[1].header("Content-Type"));
    }

    void uploadUndecodable_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("photo id as text") << QByteArray(R"({"success":true,"photo_id":"77"})")
                                          << QStringLiteral("服务器返回异常页面，请稍后重试");
        QTest::newRow("no success") << QByteArray(R"({"photo_id":77})")
                                    << QStringLiteral("服务器返回异常页面，请稍后重试");
        QTest::newRow("an HTML page")
            << QByteArray("<html>502</html>") << QStringLiteral("服务器返回异常页面，请稍后重试");
        // One field has the wrong type, but the reply is a refusal with a message, so that message
        // is shown instead of the general text. The user learns the actual reason.
        QTest::newRow("refusal with a wrong field")
            << QByteArray(R"({"success":false,"message":"额度不足","queue_ahead_count":"x"})")
            << QStringLiteral("额度不足");
    }
    void uploadUndecodable() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        server->setReply("POST", QStringLiteral("api/upload.php"), ScriptedReply::json(reply));
        QList<double> reports;
        auto outcome = await(uploadPhoto(kUploadJPEG, QStringLiteral("a.jpg"), fullUploadForm(), {}, 10, 10,
                                         [&reports](double f) { reports.append(f); }));
        QVERIFY(outcome.errorAs<APIError>());
        QCOMPARE(outcome.errorAs<APIError>()->message(), message);
        QTest::qWait(50);
        // No closing 1.0 without a decoded reply (the transfer may have reported all bytes sent).
        QVERIFY(reports.count(1.0) <= 1);
    }

    void uploadIsSentOnce() {
        // This first exchange leaves an open connection that the upload can reuse, the case in
        // which a network layer may quietly repeat a request whose connection closes without a
        // reply.
        server->setReply("GET", QStringLiteral("api/prime.php"), ScriptedReply::json(R"({"success":true})"));
        auto primed = await(APIClient::shared().request<ActionMessageResponse>(
            QStringLiteral("api/prime.php"), QStringLiteral("GET")));
        QVERIFY(primed.value);
        server->setReply("POST", QStringLiteral("api/upload.php"), ScriptedReply::dropped());
        QList<double> reports;
        auto outcome =
            await(uploadPhoto(QByteArray(256 * 1024, 'j'), QStringLiteral("photo_processed.jpg"),
                              fullUploadForm(), {}, 10, 10, [&reports](double f) { reports.append(f); }));
        QVERIFY(outcome.errorAs<TransportError>());
        // A repeated request would come shortly after the failure, so the count is taken only
        // after a wait.
        QTest::qWait(300);
        const auto sent = server->requestsTo(QStringLiteral("api/upload.php"));
        QCOMPARE(sent.size(), 1);
        // The server received more than the 262,144 bytes of the photo before it closed. It may
        // therefore have stored the upload already, and sending it again could submit the photo
        // twice.
        QVERIFY(sent[0].body.size() > 256 * 1024);
    }

    // The same rule as for uploads, here for a plain form: an action such as "approve" must not
    // reach the server twice.
    void formPostIsSentOnce() {
        // A GET leaves a keep-alive connection for the POST to reuse; the server then reads the
        // whole POST and closes without a byte of reply. The POST must not be sent again.
        server->setReply("GET", QStringLiteral("api/prime.php"), ScriptedReply::json(R"({"success":true})"));
        auto primed = await(APIClient::shared().request<ActionMessageResponse>(
            QStringLiteral("api/prime.php"), QStringLiteral("GET")));
        QVERIFY(primed.value);
        server->setReply("POST", QStringLiteral("api/decide.php"), ScriptedReply::dropped());
        auto posted = await(APIClient::shared().postForm<ActionMessageResponse>(
            QStringLiteral("api/decide.php"), {}, {{QStringLiteral("action"), QStringLiteral("approve")}}));
        QVERIFY(posted.errorAs<TransportError>());
        QTest::qWait(300);
        QCOMPARE(server->requestsTo(QStringLiteral("api/decide.php")).size(), 1);
        // The broken connection is reported with a text meant for the user.
        QCOMPARE(posted.errorAs<TransportError>()->description(), QStringLiteral("网络连接中断，请稍后重试"));
    }
};

SKYVANE_TEST_MAIN(UploadEndpointsTest)
#include "tst_uploadendpoints.moc"
