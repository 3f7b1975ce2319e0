/*
 * Checks the direct message calls at the HTTP level, using a scripted server that records what it
 * receives. Two tables run the operations through one uniform callable: the first compares the
 * exact request, the second the error text that a reply leads to. Two further tests cover the
 * values read from successful replies and the bytes of a voice upload. All tests share one server
 * and one path, so each sets its reply before it makes the call, and the recorded requests are
 * cleared in between.
 */
#include "support/TestMain.h"

#include "community/DMEndpoints.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QLocale>
#include <QRegularExpression>

#include <clocale>
#include <functional>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kDMEndpointPath = QStringLiteral("api/mobile/dm.php");

// These constants are built from one another when the program starts, in the order they are
// written. The peer therefore has to come before the conversation that embeds it.
const QByteArray kPeerJSON = R"({"id":9,"username":"Lin","avatar_url":"images/a.png"})";
const QByteArray kConversationJSON = R"({"id":5,"peer":)" + kPeerJSON + R"(,"initiated_as":"friend"})";
const QByteArray kMessageJSON =
    R"({"id":70,"conversation_id":5,"sender_id":1,"is_mine":true,"msg_type":"text","body":"hi",)"
    R"("is_recalled":false,"created_at":"2026-12-01 10:00"})";

using DMCall = std::function<std::exception_ptr()>;

} // namespace

// Lets QtTest store the callable in a data column and fetch it by type. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(DMCall)

class TestDMEndpoints : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // The checks for exactly one recorded request depend on this, since it runs before each table
    // row too.
    void init() { server->clearRequests(); }

    // What each operation sends: method, query items in order, JSON body.
    void requests_data() {
        QTest::addColumn<DMCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("body");
        // The operations return results of different types. This wrapper hides them behind one
        // signature that gives back the error, if there was one. It stores make and calls it
        // later, so building the table sends nothing.
        const auto call = [](auto make) { return DMCall([make] { return awaitError(make()); }); };
        QTest::newRow("conversations") << call([] { return fetchDMConversations(); }) << QByteArray("GET")
                                       << QByteArray("action=conversations") << QByteArray();
        QTest::newRow("open") << call([] { return openDMConversation(9, QStringLiteral("private")); })
                              << QByteArray("GET") << QByteArray("action=open&peer_id=9&mode=private")
                              << QByteArray();
        QTest::newRow("messages newest")
            << call([] { return fetchDMMessages(5, std::nullopt, 40); }) << QByteArray("GET")
            << QByteArray("action=messages&conversation_id=5&limit=40") << QByteArray();
        QTest::newRow("messages before")
            << call([] { return fetchDMMessages(5, 120, 40); }) << QByteArray("GET")
            << QByteArray("action=messages&conversation_id=5&limit=40&before_id=120") << QByteArray();
        // Zero and negative ids are left out of the query, which makes the request the same as the
        // one for the newest page.
        QTest::newRow("messages before 0")
            << call([] { return fetchDMMessages(5, 0, 40); }) << QByteArray("GET")
            << QByteArray("action=messages&conversation_id=5&limit=40") << QByteArray();
        QTest::newRow("messages before -3")
            << call([] { return fetchDMMessages(5, -3, 40); }) << QByteArray("GET")
            << QByteArray("action=messages&conversation_id=5&limit=40") << QByteArray();
        QTest::newRow("gallery") << call([] { return fetchDMGalleryPhotos(QString(), 0, 50); })
                                 << QByteArray("GET") << QByteArray("action=gallery_photos&limit=50&offset=0")
                                 << QByteArray();
        // A search of nothing but spaces counts as no search, so the parameter is missing
        // altogether.
        QTest::newRow("gallery spaces")
            << call([] { return fetchDMGalleryPhotos(QStringLiteral("   "), 50, 50); }) << QByteArray("GET")
            << QByteArray("action=gallery_photos&limit=50&offset=50") << QByteArray();
        // The spaces around the search text are cut before it is percent-encoded as UTF-8. Each of
        // the two characters takes three bytes, hence six escapes.
        QTest::newRow("gallery trimmed")
            << call([] { return fetchDMGalleryPhotos(QStringLiteral(" 东航 "), 0, 50); }) << QByteArray("GET")
            << QByteArray("action=gallery_photos&limit=50&offset=0&search=%E4%B8%9C%E8%88%AA")
            << QByteArray();
        // Message text goes out untrimmed, unlike the gallery search. In this raw string the \n is
        // a backslash and a letter, which is how JSON writes the line break.
        QTest::newRow("text")
            << call([] { return sendDMText(5, QStringLiteral("  hi \n")); }) << QByteArray("POST")
            << QByteArray()
            << QByteArray(
                   R"({"action":"send_text","conversation_id":5,"body":"  hi \n","source_app":"skyvane"})");
        // The ids must keep the order in which they were passed, 42 before 7, and not be sorted.
        QTest::newRow("photos")
            << call([] {
                   return sendDMPhotos(5, {42, 7});
               })
            << QByteArray("POST") << QByteArray()
            << QByteArray(
                   R"({"action":"send_photos","conversation_id":5,"photo_ids":[42,7],"source_app":"skyvane"})");
        QTest::newRow("recall") << call([] { return recallDMMessage(70); }) << QByteArray("POST")
                                << QByteArray() << QByteArray(R"({"action":"recall","message_id":70})");
        QTest::newRow("mute")
            << call([] { return updateDMChatSettings(5, true); }) << QByteArray("POST") << QByteArray()
            << QByteArray(R"({"action":"update_chat_settings","conversation_id":5,"push_muted":true})");
        // This operation has no result value, so it goes through awaitVoid and skips the wrapper.
        QTest::newRow("delete") << DMCall([] { return awaitVoid(deleteDMFriend(5)); }) << QByteArray("POST")
                                << QByteArray()
                                << QByteArray(R"({"action":"delete_friend","conversation_id":5})");
        QTest::newRow("block") << call([] { return blockDMUser(5); }) << QByteArray("POST") << QByteArray()
                               << QByteArray(R"({"action":"block_user","conversation_id":5})");
        // The spaces around the reason are sent as given; trimming is not done at this level.
        QTest::newRow("report")
            << DMCall([] { return awaitVoid(reportDMUser(9, QStringLiteral(" spam "))); })
            << QByteArray("POST") << QByteArray()
            << QByteArray(R"({"action":"report_user","peer_id":9,"reason":" spam ","source_app":"skyvane"})");
    }
    void requests() {
        QFETCH(DMCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);
        // The refusal just ends the call. What it returns is ignored here, because the request
        // alone is under test.
        server->setReply(method, kDMEndpointPath, ScriptedReply::json(R"({"success":false})"));
        (void)call();
        const QList<RecordedRequest> sent = server->requestsTo(kDMEndpointPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, method);
        // The undecoded query is compared, so both the order of the items and their escaping
        // count.
        QCOMPARE(sent[0].rawQuery, query);
        // Compared byte by byte, so the key order is part of the check. A QJsonObject sorts its
        // keys and would put body before conversation_id, so it can't produce the expected text.
        QCOMPARE(sent[0].body, body);
        if (!body.isEmpty())
            QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
    }

    // Every refusal: the server's text when it sends one, else the operation's own.
    void failureTexts_data() {
        QTest::addColumn<DMCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        const auto call = [](auto make) { return DMCall([make] { return awaitError(make()); }); };
        const DMCall list = call([] { return fetchDMConversations(); });
        const DMCall messages = call([] { return fetchDMMessages(5, std::nullopt, 40); });
        const DMCall text = call([] { return sendDMText(5, QStringLiteral("x")); });
        const DMCall recall = call([] { return recallDMMessage(70); });
        // Assigned without the wrapper, since awaitVoid already returns the error that the table
        // needs.
        const DMCall del = [] { return awaitVoid(deleteDMFriend(5)); };
        QTest::newRow("list refused")
            << list << QByteArray("GET") << QByteArray(R"({"success":false})") << "加载失败";
        QTest::newRow("list server text")
            << list << QByteArray("GET") << QByteArray(R"({"success":false,"message":"请先登录"})")
            << "请先登录";
        // Success alone is not enough: a reply without the conversations list is treated as a
        // failed load, not as an empty list.
        QTest::newRow("list without list")
            << list << QByteArray("GET") << QByteArray(R"({"success":true})") << "加载失败";
        QTest::newRow("open") << call([] { return openDMConversation(9, QStringLiteral("friend")); })
                              << QByteArray("GET") << QByteArray(R"({"success":true})") << "无法打开会话";
        // An empty message list is fine, but the conversation must come with it.
        QTest::newRow("messages without conversation")
            << messages << QByteArray("GET") << QByteArray(R"({"success":true,"messages":[]})")
            << "加载消息失败";
        QTest::newRow("text null conversation")
            << text << QByteArray("POST")
            << QByteArray(R"({"success":true,"conversation":null,"message":)" + kMessageJSON + "}")
            << "发送失败";
        // The id is a string where a number is expected. For a sent message this still gives the
        // operation's own text, unlike the wrongly typed flag in the last row, which gives the
        // general text of the request routine.
        QTest::newRow("text bad conversation")
            << text << QByteArray("POST")
            << QByteArray(R"({"success":true,"conversation":{"id":"5"},"message":)" + kMessageJSON + "}")
            << "发送失败";
        QTest::newRow("text refused with text")
            << text << QByteArray("POST") << QByteArray(R"({"success":false,"message":"已被拉黑"})")
            << "已被拉黑";
        QTest::newRow("photos") << call([] { return sendDMPhotos(5, {1}); }) << QByteArray("POST")
                                << QByteArray(R"({"success":true,"conversation":)" + kConversationJSON + "}")
                                << "发送失败";
        QTest::newRow("recall text") << recall << QByteArray("POST")
                                     << QByteArray(R"({"success":false,"message":"超过撤回时间"})")
                                     << "超过撤回时间";
        // The message key can hold either a text or a message object. An object in a refusal is
        // not usable as an error text, so the operation falls back to its own.
        QTest::newRow("recall object")
            << recall << QByteArray("POST")
            << QByteArray(R"({"success":false,"message":)" + kMessageJSON + "}") << "撤回失败";
        QTest::newRow("gallery") << call([] { return fetchDMGalleryPhotos(QString(), 0, 50); })
                                 << QByteArray("GET") << QByteArray(R"({"success":false})") << "加载图库失败";
        QTest::newRow("mute") << call([] { return updateDMChatSettings(5, false); }) << QByteArray("POST")
                              << QByteArray(R"({"success":true})") << "保存失败";
        // Deleting needs an explicit deleted flag that is true. This row leaves it out and the
        // next one sets it to false, and both count as failures.
        QTest::newRow("delete without deleted")
            << del << QByteArray("POST") << QByteArray(R"({"success":true})") << "删除失败";
        QTest::newRow("delete false")
            << del << QByteArray("POST") << QByteArray(R"({"success":true,"deleted":false})") << "删除失败";
        QTest::newRow("block") << call([] { return blockDMUser(5); }) << QByteArray("POST")
                               << QByteArray(R"({"success":true})") << "拉黑失败";
        QTest::newRow("report") << DMCall([] { return awaitVoid(reportDMUser(9, QStringLiteral("x"))); })
                                << QByteArray("POST") << QByteArray(R"({"success":false})") << "举报失败";
        // Undecodable: the request routine's own text.
        QTest::newRow("flag as number")
            << list << QByteArray("GET")
            << QByteArray(R"({"success":true,"conversations":[{"id":5,"peer":)" + kPeerJSON +
                          R"(,"initiated_as":"friend","is_friend":1}]})")
            << "服务器返回异常页面，请稍后重试";
    }
    void failureTexts() {
        QFETCH(DMCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        server->setReply(method, kDMEndpointPath, ScriptedReply::json(reply));
        const std::exception_ptr error = call();
        // Comes before the text comparison, so that a call which wrongly succeeds is reported as
        // such.
        QVERIFY(error);
        QCOMPARE(errorText(error), text);
    }

    void successResults() {
        server->setReply("GET", kDMEndpointPath,
                         ScriptedReply::json(R"({"success":true,"conversation":)" + kConversationJSON +
                                             R"(,"messages":[)" + kMessageJSON + R"(],"has_more":true})"));
        const auto page = await(fetchDMMessages(5, std::nullopt, 40));
        QVERIFY(page.value);
        QCOMPARE(page.value->messages.size(), 1);
        QCOMPARE(page.value->hasMore, false); // only "hasMore" counts

        server->setReply("GET", kDMEndpointPath,
                         ScriptedReply::json(
                             R"({"success":true,"photos":[)"
                             R"({"id":1,"title":"a","username":"me"},{"id":2,"title":"b","username":"me"},)"
                             R"({"id":3,"title":"c","username":"me"}]})"));
        const auto gallery = await(fetchDMGalleryPhotos(QString(), 0, 50));
        QVERIFY(gallery.value);
        // The reply has no total, so the number of photos received, 3, takes its place.
        QCOMPARE(gallery.value->total, 3);

        server->setReply("POST", kDMEndpointPath,
                         ScriptedReply::json(R"({"success":true,"conversation":)" + kConversationJSON +
                                             R"(,"message":)" + kMessageJSON + "}"));
        const auto sent = await(sendDMText(5, QStringLiteral("hi")));
        QVERIFY(sent.value);
        // Ids 70 and 5 come from different objects in the reply, which shows that the message and
        // the conversation are not mixed up.
        QCOMPARE(sent.value->message.id, 70);
        QCOMPARE(sent.value->conversation.id, 5);
    }

    // The voice upload byte by byte, under a locale whose decimal mark is a comma.
    void voiceMultipart() {
        // Kept so that the default can be put back. That happens right after the upload and before
        // any check, because a failing QVERIFY leaves the function and the German locale would
        // carry over into later tests.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // QLocale covers formatting done by Qt and this covers the C library, so a comma could
        // slip into the duration by either way.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        server->setReply("POST", kDMEndpointPath,
                         ScriptedReply::json(R"({"success":true,"conversation":)" + kConversationJSON +
                                             R"(,"message":)" + kMessageJSON + "}"));
        QList<double> progress;
        // The length is given because the data starts with a zero byte, which would otherwise end
        // the string at once. The 9 bytes also hold a line break and two dashes, the characters
        // that multipart uses as separators, and must pass through unchanged.
        const QByteArray audio("\x00\x01m4a\r\n--", 9);
        const auto sent =
            await(sendDMVoice(5, audio, 4.5, [&progress](double fraction) { progress.append(fraction); }));
        QLocale::setDefault(before);
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(sent.value);
        QVERIFY(!progress.isEmpty());
        // The callback may report any number of steps, but the last one has to be the full
        // fraction.
        QCOMPARE(progress.constLast(), 1.0);

        const QList<RecordedRequest> sentRequests = server->requestsTo(kDMEndpointPath);
        QCOMPARE(sentRequests.size(), 1);
        const RecordedRequest& request = sentRequests[0];
        // The action travels in the query here, while the other POST calls put it in their JSON
        // body.
        QCOMPARE(request.rawQuery, QByteArray("action=send_voice"));
        const QByteArray contentType = request.header("Content-Type");
        // The boundary differs from one upload to the next, so its shape is checked and the
        // captured value is used to build the expected body. The letters of the UUID must be upper
        // case.
        static const QRegularExpression shape(QStringLiteral(
            "^multipart/form-data; "
            "boundary=(Skyvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
        const auto match = shape.match(QString::fromLatin1(contentType));
        QVERIFY2(match.hasMatch(), contentType.constData());
        const QByteArray boundary = match.captured(1).toLatin1();
        QByteArray expected;
        // Appends one text part: the boundary line, the header, a blank line, the value and a
        // closing line break. The parts have to be added in the order in which they are sent.
        const auto field = [&](const char* name, const char* value) {
            expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                        "\"\r\n\r\n" + value + "\r\n";
        };
        field("conversation_id", "5");
        // 4.5 is written with two decimals and a point, even under the German locale, where it
        // would read 4,50.
        field("duration", "4.50");
        field("source_app", "skyvane");
        // The audio part comes last and is the one with a file name and a content type. The two
        // dashes after the final boundary mark the end of the body.
        expected += "--" + boundary +
                    "\r\nContent-Disposition: form-data; name=\"voice\"; filename=\"voice.m4a\"\r\n"
                    "Content-Type: audio/mp4\r\n\r\n" +
                    audio + "\r\n--" + boundary + "--\r\n";
        QCOMPARE(request.body, expected);
        // Rounds to two decimals and does not cut off: 59.999 becomes 60.00, not 59.99.
        QCOMPARE(formatVoiceDuration(59.999), QStringLiteral("60.00"));
    }
};

// The moc include that follows is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
SKYVANE_TEST_MAIN(TestDMEndpoints)
#include "tst_dmendpoints.moc"
