/*
 * Checks how SVNovemberLeaderboardStore turns replies of the campaign endpoint into a report, a
 * clock offset and an error. The decoder is fed raw bytes, while the store tests script a reply on
 * a fake server, start a load and then read the store's state. Server and credential backend are
 * set up once; the recorded requests and the manual clock are renewed before each test, so request
 * counts start from zero and offsets can be compared as exact numbers.
 */
#include "support/TestMain.h"

#include "campaign/SVNovemberLeaderboard.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QByteArray kStoreEntry =
    R"({"id": 7, "username": "jetwash", "avatar": null, "count": 12, "rank": 1, "tied": false})";

// The time is written with three decimals, so an offset such as -30.5 s survives the trip through
// JSON. The text in extra lands just before the closing brace and has to bring its own leading
// comma.
QByteArray storeReport(double serverTime, const QByteArray& rankings = "[" + kStoreEntry + "]",
                       const QByteArray& extra = {}) {
    return R"({"success": true, "server_time": )" + QByteArray::number(serverTime, 'f', 3) +
           R"(, "starts_at": 1793462400, "ends_at": 1796054400, "rankings": )" + rankings + extra + "}";
}

} // namespace

class TestNovemberLeaderboardStore : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    std::shared_ptr<ManualClock> clock;
    const QString path = QStringLiteral("api/november_campaign.php");

    // Replaces the scripted reply of the endpoint, so it must run before the load that is meant to
    // receive it. Being a plain private function and not a slot, it is not run as a test.
    void answer(const QByteArray& body, int delayMs = 0, int status = 200) {
        ScriptedReply reply = ScriptedReply::json(body, status);
        reply.delayMs = delayMs;
        server->setReply("GET", path, reply);
    }
    int requests() const { return int(server->requestsTo(path).size()); }
    // Reads the same manual clock that init() shares, in seconds with a millisecond fraction. A
    // reply stamped localNow() + 120 therefore has to give an offset of 120.
    double localNow() const { return double(clock->now().toMSecsSinceEpoch()) / 1000.0; }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }
    void init() {
        server->clearRequests();
        clock = std::make_shared<ManualClock>(QDateTime::fromSecsSinceEpoch(1'790'000'000));
        Clock::setShared(clock);
    }
    void cleanup() { Clock::setShared(nullptr); }

    void decodesStrictly_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        // Left open on purpose: each row appends its rankings and the closing brace. The
        // fractional server_time also shows that times need not be whole numbers.
        const QByteArray head = R"({"success": true, "server_time": 1.5, "starts_at": 1, "ends_at": 2, )";
        QTest::newRow("empty rankings") << head + R"("rankings": []})" << true;
        QTest::newRow("me and viewer null")
            << head + R"("rankings": [], "me": null, "viewer_id": null})" << true;
        QTest::newRow("me and viewer present")
            << head + R"("rankings": [], "me": )" + kStoreEntry + R"(, "viewer_id": 7})" << true;
        // Decoding does not judge success: a complete body with false is accepted here, and it is
        // the store that declines to use it.
        QTest::newRow("whole-number times")
            << QByteArray(
                   R"({"success": false, "server_time": 1, "starts_at": 1, "ends_at": 2, "rankings": []})")
            << true;
        QTest::newRow("entry without avatar and rank")
            << head + R"("rankings": [{"id": 1, "username": "a", "count": 0, "tied": true}]})" << true;
        QTest::newRow("entry without tied")
            << head + R"("rankings": [{"id": 1, "username": "a", "count": 0}]})" << false;
        QTest::newRow("count as text")
            << head + R"("rankings": [{"id": 1, "username": "a", "count": "3", "tied": false}]})" << false;
        // Integer fields must be written as integers. 3.0 is refused although its value is whole,
        // and viewer_id follows the same rule below.
        QTest::newRow("count as 3.0")
            << head + R"("rankings": [{"id": 1, "username": "a", "count": 3.0, "tied": false}]})" << false;
        QTest::newRow("tied as 1")
            << head + R"("rankings": [{"id": 1, "username": "a", "count": 3, "tied": 1}]})" << false;
        QTest::newRow("rank as text")
            << head + R"("rankings": [{"id": 1, "username": "a", "count": 3, "rank": "1", "tied": false}]})"
            << false;
        QTest::newRow("avatar as number")
            << head + R"("rankings": [{"id": 1, "username": "a", "avatar": 4, "count": 3, "tied": false}]})"
            << false;
        // One bad entry rejects the whole report; the good entry before it is not kept as a
        // partial list.
        QTest::newRow("second entry broken")
            << head + R"("rankings": [)" + kStoreEntry +
                   R"(, {"id": "2", "username": "b", "count": 1, "tied": false}]})"
            << false;
        QTest::newRow("broken me") << head + R"("rankings": [], "me": {"id": 1}})" << false;
        QTest::newRow("viewer as text") << head + R"("rankings": [], "viewer_id": "7"})" << false;
        QTest::newRow("viewer as 7.0") << head + R"("rankings": [], "viewer_id": 7.0})" << false;
        QTest::newRow("success as 1")
            << QByteArray(R"({"success": 1, "server_time": 1, "starts_at": 1, "ends_at": 2, "rankings": []})")
            << false;
        QTest::newRow("time as text")
            << QByteArray(
                   R"({"success": true, "server_time": "1", "starts_at": 1, "ends_at": 2, "rankings": []})")
            << false;
        QTest::newRow("rankings missing")
            << QByteArray(R"({"success": true, "server_time": 1, "starts_at": 1, "ends_at": 2})") << false;
        QTest::newRow("rankings null") << head + R"("rankings": null})" << false;
        // Refused for its missing times and rankings, not for the false. The store thus treats
        // such a body as a failure, unlike the complete one above.
        QTest::newRow("bare failure") << QByteArray(R"({"success": false, "message": "x"})") << false;
    }
    void decodesStrictly() {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        const std::optional<SVNovemberReport> report = decodeNovemberReport(body);
        QCOMPARE(report.has_value(), accepted);
    }

    // The id is 2^53 + 1, which a double cannot hold: parsed through one it would come back as
    // 9007199254740992. The missing rank and the null me must both end up absent.
    void decodedFieldsAreKeptAsSent() {
        const auto report = decodeNovemberReport(storeReport(
            1790000000.25,
            R"([{"id": 9007199254740993, "username": "名字", "avatar": "", "count": 3, "tied": true}])",
            R"(, "me": null, "viewer_id": 5)"));
        QVERIFY(report);
        QCOMPARE(report->server_time, 1790000000.25);
        QCOMPARE(report->rankings.size(), 1);
        QCOMPARE(report->rankings[0].id, Q_INT64_C(9007199254740993));
        QCOMPARE(report->rankings[0].avatar, QString()); // empty, not absent
        QCOMPARE(report->rankings[0].rank, std::nullopt);
        QVERIFY(report->rankings[0].tied);
        QCOMPARE(report->viewer_id, 5);
        QVERIFY(!report->me);
    }

    void sendsScopeOnlyWhenFull_data() {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("card") << false << QByteArray();
        QTest::newRow("window") << true << QByteArray("scope=full");
    }
    void sendsScopeOnlyWhenFull() {
        QFETCH(bool, full);
        QFETCH(QByteArray, query);
        answer(storeReport(localNow()));
        SVNovemberLeaderboardStore store;
        // A false result here only means that the load finished normally. Failed requests end the
        // same way in keepsTheLastGoodReport, so a failure has to be read from error().
        QVERIFY(!awaitVoid(store.load(full)));
        QCOMPARE(requests(), 1);
        QCOMPARE(server->requestsTo(path).first().rawQuery, query);
        QCOMPARE(server->requestsTo(path).first().method, QByteArray("GET"));
        QVERIFY(store.report());
        QVERIFY(!store.loading());
    }

    // A load while one runs sends nothing, returns at once and is not replayed.
    void overlappingLoadIsDropped() {
        // The delay keeps the first load running while the second is tried.
        answer(storeReport(localNow()), 300);
        SVNovemberLeaderboardStore store;
        QSignalSpy loading(&store, &SVNovemberLeaderboardStore::loadingChanged);
        auto first = store.load(false);
        QVERIFY(store.loading());
        auto second = store.load(true);
        QVERIFY(second.isReady());
        QTRY_VERIFY(!store.loading());
        // Leaves time for a wrongly queued second load to reach the server. The single request
        // must then be the first one, without scope=full, and loading changes just twice, on and
        // off.
        QTest::qWait(100);
        QCOMPARE(requests(), 1);
        QCOMPARE(server->requestsTo(path).first().rawQuery, QByteArray());
        QCOMPARE(loading.count(), 2);
    }

    // success false and failures keep the last report; only a failure sets error, and the next
    // good reply clears it.
    void keepsTheLastGoodReport() {
        SVNovemberLeaderboardStore store;
        answer(storeReport(localNow() + 120));
        QVERIFY(!awaitVoid(store.load(false)));
        // Copied by value, because the store's own report may be replaced by the loads that
        // follow.
        const SVNovemberReport first = *store.report();
        QCOMPARE(store.offset(), 120.0);
        QVERIFY(!store.error());

        clock->advance(5000);
        // Had the store used this reply, its server_time of 1 would have thrown the offset far
        // below zero.
        answer(R"({"success": false, "server_time": 1, "starts_at": 1, "ends_at": 2, "rankings": []})");
        QVERIFY(!awaitVoid(store.load(false)));
        QCOMPARE(*store.report(), first);
        QCOMPARE(store.offset(), 120.0);
        QVERIFY(!store.error());

        const struct {
            QByteArray body;
            int status;
        } failures[] = {{R"({"success": false, "message": "坏了"})", 200},
                        {R"({"message": "服务器错误"})", 500},
                        {storeReport(localNow(), R"([{"id": 1}])"), 200}};
        for (const auto& failure : failures) {
            answer(failure.body, 0, failure.status);
            QVERIFY(!awaitVoid(store.load(false)));
            QCOMPARE(*store.report(), first);
            QCOMPARE(store.offset(), 120.0);
            QVERIFY(store.error());
            QVERIFY(!store.loading());
        }
        server->setReply("GET", path, ScriptedReply::dropped());
        QVERIFY(!awaitVoid(store.load(false)));
        QVERIFY(store.error());

        // Empty rankings are a good report and replace the old entries. The new offset is
        // negative, and serverNow() is the local time plus that offset.
        answer(storeReport(localNow() - 30.5, "[]"));
        QVERIFY(!awaitVoid(store.load(false)));
        QVERIFY(!store.error());
        QVERIFY(store.report()->rankings.isEmpty());
        QCOMPARE(store.offset(), -30.5);
        QCOMPARE(store.serverNow(), localNow() - 30.5);
    }

    // Cancelling the caller's load changes nothing but loading; the store's end stops its request.
    void cancellationChangesOnlyLoading() {
        answer(storeReport(localNow() + 60), 400);
        SVNovemberLeaderboardStore store;
        CancellationSource caller;
        auto loading = store.load(true, caller.token());
        QVERIFY(store.loading());
        // The request must have arrived before the cancel, otherwise the test would not cover a
        // reply already on its way.
        QTRY_COMPARE(requests(), 1);
        caller.cancel();
        QTRY_VERIFY(!store.loading());
        // Waits past the 400 ms of the reply. If it still got through, the offset would be 60.
        QTest::qWait(500);
        QVERIFY(!store.report());
        QVERIFY(!store.error());
        QCOMPARE(store.offset(), 0.0);

        // Without a parent the store belongs to the test, which deletes it while its request is
        // pending; the wait then outlasts the reply.
        auto* owned = makeNovemberLeaderboardStore(nullptr);
        auto orphan = owned->load(false);
        QTRY_COMPARE(requests(), 2);
        delete owned; // the request ends with its store; nothing touches the store afterwards
        QTest::qWait(500);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
SKYVANE_TEST_MAIN(TestNovemberLeaderboardStore)
#include "tst_novemberleaderboardstore.moc"
