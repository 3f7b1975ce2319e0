/*
 * Runs each activity endpoint call against a local fake server and compares the HTTP request it
 * produced, byte for byte, with the expected one. The session is signed in and the server made the
 * API base once, before the first test, and all tests share that server. Table rows carry an
 * operation number that picks the call, and a helper awaits it and returns what the server
 * recorded. Picture messages are checked apart, because their multipart boundary changes per call.
 * The last test swaps the server's handler to see how refusals and unreadable replies reach the
 * caller.
 */
#include "support/TestMain.h"

#include "activities/ActivityEndpoints.h"
#include "app/AppTestSession.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QRegularExpression>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Plain success without a data member, given for every request except the activity list and the
// participants.
const QByteArray kEndpointsOK = R"({"success":true,"message":"好"})";

} // namespace

// The slots run in declaration order, so the test that replaces the handler stands last and the
// table tests still get the handler set at the start.
class TestActivityEndpoints : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Runs one call and hands back the one request it made.
    template <class T> RecordedRequest sent(QCoro::Task<T>&& task) {
        // The server goes on recording across calls, so without this the first entry read below
        // could belong to an earlier call.
        server->clearRequests();
        const Outcome<T> outcome = await(std::move(task));
        // A failed call only warns: the request was still recorded, and the caller's comparisons
        // decide the test.
        if (outcome.error)
            qWarning("the call failed");
        // With nothing recorded, value(0) gives a default request, so the test fails on a
        // comparison instead of reading past the end of the list.
        return server->requests().value(0);
    }

private Q_SLOTS:
    // Runs once before all tests. Signing in as member 5 is what makes every request carry the
    // token-5 header compared later.
    void initTestCase() {
        prepareSession();
        signIn(member(5, QStringLiteral("user")));
        server = new FakeServer(this);
        server->useAsApiBase();
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            // The list is matched on its exact query, since other actions also contain "list",
            // such as chat_list. These two reads get an empty array as data.
            if (request.path == u"api/activities.php" && request.rawQuery == "action=list")
                return ScriptedReply::json(R"({"success":true,"data":[]})");
            // A substring match, because the activity id follows the action in the query.
            if (request.rawQuery.contains("action=participants"))
                return ScriptedReply::json(R"({"success":true,"data":[]})");
            return ScriptedReply::json(kEndpointsOK);
        });
    }

    // One row per request shape. The operation number must match a case in readsAndActions(), and
    // GET rows expect an empty body because their parameters travel in the query.
    void readsAndActions_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("body");
        const QString one = QStringLiteral("api/activity.php");
        const QString many = QStringLiteral("api/activities.php");
        QTest::newRow("list") << 0 << QByteArray("GET") << many << QByteArray("action=list") << QByteArray();
        QTest::newRow("detail") << 1 << QByteArray("GET") << one << QByteArray("action=detail&id=42")
                                << QByteArray();
        QTest::newRow("eligibility") << 2 << QByteArray("GET") << many << QByteArray("action=eligibility")
                                     << QByteArray();
        QTest::newRow("join") << 3 << QByteArray("POST") << one << QByteArray("action=join")
                              << QByteArray("activity_id=12");
        QTest::newRow("join requests")
            << 4 << QByteArray("GET") << one << QByteArray("action=join_requests") << QByteArray();
        // Body fields are expected in alphabetical order, not argument order: decision comes
        // before request_id. The plus must arrive as %2B, since a bare plus in a form body decodes
        // to a blank.
        QTest::newRow("decide") << 5 << QByteArray("POST") << one << QByteArray("action=decide_request")
                                << QByteArray("decision=a%2Bb&request_id=12");
        QTest::newRow("applications")
            << 6 << QByteArray("GET") << one << QByteArray("action=my_applications") << QByteArray();
        QTest::newRow("created") << 7 << QByteArray("GET") << one << QByteArray("action=my_created")
                                 << QByteArray();
        QTest::newRow("joined") << 8 << QByteArray("GET") << one << QByteArray("action=my_joined")
                                << QByteArray();
        QTest::newRow("participants") << 9 << QByteArray("GET") << one
                                      << QByteArray("action=participants&activity_id=42") << QByteArray();
        QTest::newRow("role") << 10 << QByteArray("POST") << one << QByteArray("action=update_role")
                              << QByteArray("activity_id=5&role=admin&user_id=9");
        // "a+ b" becomes a%2B%20b: the blank is written as %20, not as a plus. The negative user
        // id passes through with its sign.
        QTest::newRow("role with plus") << 11 << QByteArray("POST") << one << QByteArray("action=update_role")
                                        << QByteArray("activity_id=5&role=a%2B%20b&user_id=-9");
        QTest::newRow("disband") << 12 << QByteArray("POST") << one << QByteArray("action=disband")
                                 << QByteArray("activity_id=7");
        QTest::newRow("chat list") << 13 << QByteArray("GET") << one
                                   << QByteArray("action=chat_list&activity_id=3") << QByteArray();
        // Blanks at both ends of the message survive as %20, so the text is sent untrimmed.
        QTest::newRow("chat text") << 14 << QByteArray("POST") << one << QByteArray("action=chat_send")
                                   << QByteArray("activity_id=3&content=%20a%2Bb%20c%20");
        // Empty text still sends the content key with nothing after the equals sign; the field is
        // not dropped.
        QTest::newRow("chat empty text") << 15 << QByteArray("POST") << one << QByteArray("action=chat_send")
                                         << QByteArray("activity_id=3&content=");
    }
    void readsAndActions() {
        QFETCH(int, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);
        RecordedRequest request;
        // A switch and not a table column of calls, because sent() is a template over each task's
        // own result type.
        switch (operation) {
        case 0:
            request = sent(fetchActivities());
            break;
        case 1:
            request = sent(fetchActivityDetail(42));
            break;
        case 2:
            request = sent(fetchActivityEligibility());
            break;
        case 3:
            request = sent(joinActivity(12));
            break;
        case 4:
            request = sent(fetchJoinRequests());
            break;
        case 5:
            request = sent(decideJoinRequest(12, QStringLiteral("a+b")));
            break;
        case 6:
            request = sent(fetchMyApplications());
            break;
        case 7:
            request = sent(fetchMyCreatedActivities());
            break;
        case 8:
            request = sent(fetchMyJoinedActivities());
            break;
        case 9:
            request = sent(fetchActivityParticipants(42));
            break;
        case 10:
            request = sent(updateActivityRole(5, 9, QStringLiteral("admin")));
            break;
        case 11:
            request = sent(updateActivityRole(5, -9, QStringLiteral("a+ b")));
            break;
        case 12:
            request = sent(disbandActivity(7));
            break;
        case 13:
            request = sent(fetchActivityChat(3));
            break;
        case 14:
            // Without a picture the message goes out as a url-encoded form; passing bytes here
            // switches it to multipart, as pictureSendIsMultipart() checks.
            request = sent(sendActivityChatMessage(3, QStringLiteral(" a+b c "), std::nullopt));
            break;
        case 15:
            request = sent(sendActivityChatMessage(3, QString(), std::nullopt));
            break;
        }
        // Exact comparisons, so a changed parameter order or escape fails the row even where a
        // server would read it the same way.
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        QCOMPARE(request.rawQuery, query);
        QCOMPARE(request.body, body);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-5"));
        // The content type is compared for POST rows only, as the GET rows have no body to
        // describe.
        if (method == "POST")
            QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void pictureSendIsMultipart() {
        // The length is 4 + 7 + 2 + 7 + 2 = 22 bytes. The line break followed by two dashes
        // resembles the start of a boundary line, so the picture must be copied raw and delimited
        // by the full boundary alone.
        const QByteArray jpeg("\xFF\xD8\xFF\xE0picture\r\n--bytes\xFF\xD9", 22);
        QList<QByteArray> boundaries;
        // The first text has quotes, a plus and non-ASCII letters, which must arrive as plain
        // UTF-8 with no escaping. The second is empty and must still produce its own part.
        for (const QString& content : {QStringLiteral("看 \"这\"+张"), QString()}) {
            const RecordedRequest request = sent(sendActivityChatMessage(9, content, jpeg));
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.path, QStringLiteral("api/activity.php"));
            QCOMPARE(request.rawQuery, QByteArray("action=chat_send"));
            const QByteArray type = request.header("Content-Type");
            // The boundary can't be known in advance, so its shape is checked here: a fixed prefix
            // and upper-case hex groups of 8, 4, 4, 4 and 12 digits. The captured text then serves
            // to rebuild the body.
            static const QRegularExpression form(
                QStringLiteral("^multipart/form-data; boundary=(Skyvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                               "[0-9A-F]{4}-[0-9A-F]{12})$"));
            const auto match = form.match(QString::fromLatin1(type));
            QVERIFY2(match.hasMatch(), type.constData());
            const QByteArray boundary = match.captured(1).toLatin1();
            boundaries.append(boundary);
            // The part order is fixed: activity_id, content, image. Each part opens with two
            // dashes and the boundary, a blank line parts headers from data, and only the closing
            // boundary has two more dashes at its end.
            const QByteArray expected =
                "--" + boundary + "\r\nContent-Disposition: form-data; name=\"activity_id\"\r\n\r\n9\r\n" +
                "--" + boundary + "\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\n" +
                content.toUtf8() + "\r\n" + "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"chat.jpg\"\r\n"
                "Content-Type: image/jpeg\r\n\r\n" +
                jpeg + "\r\n--" + boundary + "--\r\n";
            QCOMPARE(request.body, expected);
        }
        QCOMPARE(boundaries.size(), 2);
        // Two sends must not share a boundary, so it has to be made anew for each call.
        QVERIFY(boundaries.at(0) != boundaries.at(1));
    }

    // A refusal is a normal answer: success is false, the outcome has no error, and the server's
    // message stays readable for the caller.
    void refusalsComeBackWhole() {
        server->setHandler([](const RecordedRequest&) -> std::optional<ScriptedReply> {
            return ScriptedReply::json(R"({"success":false,"message":"不行"})");
        });
        const auto detail = await(fetchActivityDetail(1));
        // This must come before the value is read; QVERIFY leaves the test on failure, so the
        // dereferences below run only when the call gave no error.
        QVERIFY(!detail.error);
        QVERIFY(!detail.value->success);
        QCOMPARE(detail.value->message, std::optional<QString>(QStringLiteral("不行")));
        const auto join = await(joinActivity(1));
        QVERIFY(!join.error && !join.value->success);
        // The same rule on the multipart path, as a picture is passed here.
        const auto chat = await(sendActivityChatMessage(1, QStringLiteral("x"), QByteArray("jpeg")));
        QVERIFY(!chat.error && !chat.value->success);
        // The refusal has no data array, and a list endpoint must still read it without an error.
        const auto members = await(fetchActivityParticipants(1));
        QVERIFY(!members.error && !members.value->success);

        // A reply that does not read is the request routine's error.
        server->setHandler([](const RecordedRequest&) -> std::optional<ScriptedReply> {
            // The first message would not save the reply: the second has a number for its content,
            // and the whole call is expected to fail, not to return a shortened list.
            return ScriptedReply::json(R"({"success":true,"data":[{"id":1},{"id":2,"content":5}]})");
        });
        const auto broken = await(fetchActivityChat(1));
        // errorAs() is tested first because the next line dereferences its result.
        QVERIFY(broken.errorAs<APIError>());
        QCOMPARE(broken.errorAs<APIError>()->description(), QStringLiteral("服务器返回异常页面，请稍后重试"));
    }
};

// The class is declared in a .cpp, so its meta-object code has to be included here, after the
// class.
SKYVANE_TEST_MAIN(TestActivityEndpoints)
#include "tst_activityendpoints.moc"
