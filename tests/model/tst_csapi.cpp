/*
 * Exercises the CSAPI calls against an in-process fake server, covering what they send, how they
 * turn refusals into error text, and how strictly they decode replies. Most tests are tables: Qt
 * Test runs the _data function first, then the function of the same name once per row. A row
 * scripts a reply for the method and path, runs a call to its end through the await helpers, and
 * compares either the recorded request or the outcome. The server member is shared by the whole
 * run, so recorded requests are cleared before each row. The last tests need no server and check
 * value semantics and image address selection.
 */
#include "support/TestMain.h"

#include "model/CSAPI.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QSet>

#include <functional>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Scripted replies and recorded requests are both looked up by this path without its query, so one
// scripted GET reply serves status, staff_threads, my_threads and messages alike.
const QString kCSPath = QStringLiteral("api/mobile/cs.php");

// One complete message object with no trailing comma, so that envelopes_data can splice it into an
// array alone or ahead of a second element. Removing a member would turn the well-formed row into
// a failing one.
const QByteArray kCSMessage = R"({"id":7,"thread_id":3,"sender_id":2,"is_mine":false,"is_staff":true,)"
                              R"("msg_type":"text","body":"hi","created_at":"2026-12-01 10:00"})";

using CSCall = std::function<std::exception_ptr()>;

} // namespace

// Lets a CSCall travel through addColumn and QFETCH, which store values in QVariant-style metatype
// storage. The macro specialises a Qt template in the global namespace, so it has to stand outside
// the anonymous one.
Q_DECLARE_METATYPE(CSCall)

class TestCSAPI : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    // Runs once, before the first row. The in-memory credential backend goes in before anything
    // issues a request through the shared client.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Runs before each data row as well as before each plain test. requests() expects exactly one
    // recorded request, which would fail from the second row on if earlier ones were kept.
    void init() { server->clearRequests(); }

    // Method, query items in order, and the JSON body with absent members left out.
    void requests_data() {
        QTest::addColumn<CSCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("body");
        // Takes a function that makes the task instead of the task itself, so nothing is sent
        // while the table is being built. The request starts when the row invokes the CSCall,
        // after its reply has been scripted.
        const auto call = [](auto make) { return CSCall([make] { return awaitError(make()); }); };
        QTest::newRow("status") << call([] { return CSAPI::status(); }) << QByteArray("GET")
                                << QByteArray("action=status") << QByteArray();
        QTest::newRow("staff") << call([] { return CSAPI::staffThreads(); }) << QByteArray("GET")
                               << QByteArray("action=staff_threads") << QByteArray();
        QTest::newRow("mine") << call([] { return CSAPI::myThreads(); }) << QByteArray("GET")
                              << QByteArray("action=my_threads") << QByteArray();
        // These three rows separate an absent cursor from a zero one: nullopt leaves before_id
        // out, while 0 is still sent as before_id=0.
        QTest::newRow("newest") << call([] { return CSAPI::messages(3, std::nullopt); }) << QByteArray("GET")
                                << QByteArray("action=messages&thread_id=3") << QByteArray();
        QTest::newRow("before 0") << call([] { return CSAPI::messages(3, 0); }) << QByteArray("GET")
                                  << QByteArray("action=messages&thread_id=3&before_id=0") << QByteArray();
        QTest::newRow("before 40") << call([] { return CSAPI::messages(3, 40); }) << QByteArray("GET")
                                   << QByteArray("action=messages&thread_id=3&before_id=40") << QByteArray();
        // The text goes out untrimmed, with its leading space and trailing newline. Inside the raw
        // literal the \n is two characters, which is the JSON escape expected on the wire.
        QTest::newRow("create") << call([] { return CSAPI::createThread(QStringLiteral(" a\n")); })
                                << QByteArray("POST") << QByteArray()
                                << QByteArray(R"({"action":"create_thread","body":" a\n"})");
        // as_staff is written out for both true and false, so a member's message carries an
        // explicit false instead of leaving the key out. The comparison is on bytes, so the order
        // of the JSON members counts too.
        QTest::newRow("send staff")
            << call([] { return CSAPI::sendText(3, QStringLiteral("x "), true); }) << QByteArray("POST")
            << QByteArray()
            << QByteArray(R"({"action":"send_text","body":"x ","thread_id":3,"as_staff":true})");
        QTest::newRow("send member")
            << call([] { return CSAPI::sendText(3, QStringLiteral("y"), false); }) << QByteArray("POST")
            << QByteArray()
            << QByteArray(R"({"action":"send_text","body":"y","thread_id":3,"as_staff":false})");
    }
    // Runs the row's call and then inspects what the server recorded. The call's own result is
    // dropped, because the refusal scripted here suits every operation whatever payload it would
    // otherwise need.
    void requests() {
        QFETCH(CSCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);
        server->setReply(method, kCSPath, ScriptedReply::json(R"({"success":false})"));
        (void)call();
        const QList<RecordedRequest> sent = server->requestsTo(kCSPath);
        // Has to come before the indexing below: QCOMPARE returns from the function on a mismatch,
        // so sent[0] is not reached with an empty list.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, method);
        QCOMPARE(sent[0].rawQuery, query);
        QCOMPARE(sent[0].body, body);
    }

    // Refusals: the server's text (an empty one too), else the operation's own default.
    void refusals_data() {
        QTest::addColumn<CSCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        const auto call = [](auto make) { return CSCall([make] { return awaitError(make()); }); };
        QTest::newRow("messages default")
            << call([] { return CSAPI::messages(3, std::nullopt); }) << QByteArray("GET")
            << QByteArray(R"({"success":false})") << QStringLiteral("加载失败");
        // An empty server message is kept and does not give way to the default text. The expected
        // value is a null QString, which Qt compares equal to an empty one.
        QTest::newRow("messages empty")
            << call([] { return CSAPI::messages(3, std::nullopt); }) << QByteArray("GET")
            << QByteArray(R"({"success":false,"message":""})") << QString();
        // Markup in the server's text comes through unchanged.
        QTest::newRow("status server")
            << call([] { return CSAPI::status(); }) << QByteArray("GET")
            << QByteArray(R"({"success":false,"message":"<b>no</b>"})") << QStringLiteral("<b>no</b>");
        QTest::newRow("create default")
            << call([] { return CSAPI::createThread(QStringLiteral("a")); }) << QByteArray("POST")
            << QByteArray(R"({"success":false})") << QStringLiteral("创建失败");
        // For createThread, success without a thread is still a failure, as there is nothing to
        // return. The next row shows that a message in such a reply takes precedence over the
        // default.
        QTest::newRow("create without thread")
            << call([] { return CSAPI::createThread(QStringLiteral("a")); }) << QByteArray("POST")
            << QByteArray(R"({"success":true})") << QStringLiteral("创建失败");
        QTest::newRow("create without thread, message")
            << call([] { return CSAPI::createThread(QStringLiteral("a")); }) << QByteArray("POST")
            << QByteArray(R"({"success":true,"message":"稍后"})") << QStringLiteral("稍后");
        QTest::newRow("send default")
            << call([] { return CSAPI::sendText(3, QStringLiteral("a"), false); }) << QByteArray("POST")
            << QByteArray(R"({"success":false})") << QStringLiteral("发送失败");
        // The one row that expects no error: sendText needs nothing beyond the success flag.
        QTest::newRow("send bare success")
            << call([] { return CSAPI::sendText(3, QStringLiteral("a"), false); }) << QByteArray("POST")
            << QByteArray(R"({"success":true})") << QString();
    }
    // Scripts the row's reply, runs the call and compares the error's text, with the single
    // success row split off first.
    void refusals() {
        QFETCH(CSCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        server->setReply(method, kCSPath, ScriptedReply::json(reply));
        const std::exception_ptr error = call();
        // Both halves are needed to pick out the success row. "messages empty" also has a null
        // text but a different reply, and "create without thread" has the same reply but expects a
        // text.
        if (text.isNull() && reply == R"({"success":true})") {
            QVERIFY(!error);
            return;
        }
        QVERIFY(error);
        QCOMPARE(errorText(error), text);
    }

    // Strict lists: one bad element fails the whole reply, also in lists nobody reads.
    void envelopes_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("bare") << QByteArray(R"({"success":true})") << true;
        // The first message is complete and the second lacks only is_staff, so the failure shows
        // that a good element does not rescue the list.
        QTest::newRow("message missing is_staff")
            << QByteArray(
                   R"({"success":true,"messages":[)" + kCSMessage +
                   R"(,{"id":8,"thread_id":3,"sender_id":2,"is_mine":true,"msg_type":"text","body":"b","created_at":"t"}]})")
            << false;
        QTest::newRow("photo without id")
            << QByteArray(R"({"success":true,"photos":[{"title":"x"}]})") << false;
        QTest::newRow("agent without username")
            << QByteArray(R"({"success":true,"agents":[{"id":1}]})") << false;
        // The text "1" is not converted to a boolean; a wrong type fails the reply even for a
        // member that may be absent.
        QTest::newRow("text as number") << QByteArray(R"({"success":true,"has_more":"1"})") << false;
        // Counterpart to the failing photo and agent rows: an id is enough for a photo, and an id
        // with a username for a reviewer.
        QTest::newRow("unread lists well formed")
            << QByteArray(
                   R"({"success":true,"photos":[{"id":1}],"reviewers":[{"id":2,"username":"r"}],"messages":[)" +
                   kCSMessage + "]}")
            << true;
        QTest::newRow("thread with bad id") << QByteArray(R"({"success":true,"thread":{"id":"3"}})") << false;
    }
    // Every reply in the table says success, so an error here comes from decoding and not from a
    // refusal.
    void envelopes() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, decodes);
        server->setReply("GET", kCSPath, ScriptedReply::json(reply));
        auto outcome = await(CSAPI::messages(3, std::nullopt));
        QCOMPARE(!outcome.error, decodes);
        // Neither decoding row sends has_more, so this checks its default. The value is read only
        // once the error check has passed.
        if (decodes)
            QCOMPARE(outcome.value->hasMore, false);
    }

    // The unread flag follows awaiting_staff when has_unread_dot is absent, and an explicit
    // has_unread_dot wins: awaiting true with the dot false gives false. A null member counts as
    // absent, so a null kind still becomes "feedback".
    void threadDefaults_data() {
        QTest::addColumn<QByteArray>("thread");
        QTest::addColumn<bool>("unread");
        QTest::newRow("only id") << QByteArray(R"({"id":3})") << false;
        QTest::newRow("awaiting") << QByteArray(R"({"id":3,"awaiting_staff":true})") << true;
        QTest::newRow("awaiting, dot off")
            << QByteArray(R"({"id":3,"awaiting_staff":true,"has_unread_dot":false})") << false;
        QTest::newRow("nulls") << QByteArray(R"({"id":3,"title":null,"kind":null,"awaiting_staff":null})")
                               << false;
    }
    // Wraps the row's object in a one-element list. Only the unread flag varies between rows; the
    // other expectations are the shared defaults for a thread that brings little more than its id.
    void threadDefaults() {
        QFETCH(QByteArray, thread);
        QFETCH(bool, unread);
        server->setReply("GET", kCSPath,
                         ScriptedReply::json(R"({"success":true,"threads":[)" + thread + "]}"));
        auto outcome = await(CSAPI::myThreads());
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), 1);
        const CSThread& decoded = outcome.value->first();
        QCOMPARE(decoded.id, 3);
        QCOMPARE(decoded.title, QString());
        QCOMPARE(decoded.kind, QStringLiteral("feedback"));
        QCOMPARE(decoded.userID, 0);
        QCOMPARE(decoded.lastMessagePreview, QString());
        QCOMPARE(decoded.reportReason, QString());
        QVERIFY(!decoded.reportedPhoto);
        QCOMPARE(decoded.hasUnreadDot, unread);
    }

    // A bare success is a valid reply for these three reads, giving zero counts, false flags and
    // empty lists. The one scripted reply answers all three calls because they share method and
    // path.
    void emptyRepliesFallBack() {
        server->setReply("GET", kCSPath, ScriptedReply::json(R"({"success":true})"));
        auto status = await(CSAPI::status());
        QVERIFY(!status.error);
        QCOMPARE(status.value->canStaff, false);
        QCOMPARE(status.value->isAdmin, false);
        QCOMPARE(status.value->pendingCount, 0);
        auto staff = await(CSAPI::staffThreads());
        QVERIFY(staff.value && staff.value->threads.isEmpty());
        auto page = await(CSAPI::messages(3, std::nullopt));
        QVERIFY(page.value && page.value->messages.isEmpty() && !page.value->thread);
    }

    void createReturnsItsThread() {
        server->setReply("POST", kCSPath,
                         ScriptedReply::json(R"({"success":true,"thread":{"id":12,"title":"t"}})"));
        auto outcome = await(CSAPI::createThread(QStringLiteral("a")));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->id, 12);
    }

    // Threads are equal when their ids are, whatever the title, and the hash has to agree or the
    // set would hold two entries instead of one. Messages differ: the same id with another body
    // makes them unequal.
    void threadsCompareByID() {
        CSThread a;
        a.id = 4;
        a.title = QStringLiteral("a");
        CSThread b = a;
        b.title = QStringLiteral("b");
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(QSet<CSThread>({a, b}).size(), 1);
        CSMessage m1;
        CSMessage m2 = m1;
        m2.body = QStringLiteral("x");
        QVERIFY(!(m1 == m2));
    }

    // The medium address is preferred, an empty string counts as missing and moves on to the
    // thumbnail, and with neither usable there is no address.
    void imageAddress_data() {
        QTest::addColumn<std::optional<QString>>("medium");
        QTest::addColumn<std::optional<QString>>("thumbnail");
        QTest::addColumn<QString>("path");
        QTest::newRow("medium") << std::optional<QString>(QStringLiteral("m.jpg"))
                                << std::optional<QString>(QStringLiteral("t.jpg")) << QStringLiteral("m.jpg");
        QTest::newRow("empty medium")
            << std::optional<QString>(QString()) << std::optional<QString>(QStringLiteral("t.jpg"))
            << QStringLiteral("t.jpg");
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>(QString()) << QString();
    }
    // An empty expected path stands for "no URL". Otherwise the bare file name must have been
    // resolved to an absolute URL, so only the end of its path is compared.
    void imageAddress() {
        QFETCH(std::optional<QString>, medium);
        QFETCH(std::optional<QString>, thumbnail);
        QFETCH(QString, path);
        CSPhotoAttachment photo;
        photo.mediumURL = medium;
        photo.thumbnailURL = thumbnail;
        const std::optional<QUrl> url = photo.imageURL();
        QCOMPARE(url.has_value(), !path.isEmpty());
        if (url) {
            QVERIFY(url->isValid() && !url->isRelative());
            QVERIFY(url->path().endsWith(path));
        }
    }
};

// The .moc include has to follow the class: Q_OBJECT is used in a source file here, so the code
// moc generates must be compiled in this same unit.
SKYVANE_TEST_MAIN(TestCSAPI)
#include "tst_csapi.moc"
