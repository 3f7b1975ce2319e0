/*
 * Runs the airport request functions against a local fake server and checks both what goes out and
 * what comes back. Each test awaits one call at a time, then reads the recorded request or the
 * decoded outcome. One server is shared by the whole class, with a standing empty search reply;
 * tests that need another answer queue it just before the call. Since the request log is shared
 * too, it has to be emptied before each test.
 */
#include "support/TestMain.h"

#include "support/Await.h"
#include "support/FakeServer.h"

#include "browse/AirportEndpoints.h"
#include "browse/AirportMapItem.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MemoryCredentialBackend.h"

#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {
const QString kAirportDatabase = QStringLiteral("api/airport_database.php");
const QString kAirportPage = QStringLiteral("api/airport_page.php");
} // namespace

class TestAirportRequests : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        server->setReply("GET", kAirportDatabase, ScriptedReply::json(R"({"success":true,"results":[]})"));
    }
    // QTest runs this before each test and each data row, so requests().first() below is the
    // request of the current row and not one left by an earlier row.
    void init() { server->clearRequests(); }

    // The query items in their order; bounds as the shortest text that reads back the same.
    void regionQuery_data() {
        QTest::addColumn<bool>("withRegion");
        QTest::addColumn<CoordinateRegion>("region");
        QTest::addColumn<qint64>("limit"); // 0: none
        QTest::addColumn<QByteArray>("query");
        // The edges are the centre plus and minus half the span: 31.2 ∓ 4 and 121.4 ∓ 4.
        QTest::newRow("default region")
            << true << kDefaultMapRegion << qint64(0)
            << QByteArray("action=map&min_lat=27.2&max_lat=35.2&min_lng=117.4&max_lng=125.4");
        // The fields are centre latitude, centre longitude, latitude span, longitude span: 0 ∓ 2/2
        // gives -1 and 1, 0 ∓ 4/2 gives -2 and 2.
        QTest::newRow("limit first") << true << CoordinateRegion{0, 0, 2, 4} << qint64(5)
                                     << QByteArray(
                                            "action=map&limit=5&min_lat=-1&max_lat=1&min_lng=-2&max_lng=2");
        QTest::newRow("no region") << false << CoordinateRegion{} << qint64(0) << QByteArray("action=map");
        // 10 ∓ 100 and 170 ∓ 20 are sent as they come out, neither clamped at the pole nor wrapped
        // at 180.
        QTest::newRow("beyond the world, unchanged")
            << true << CoordinateRegion{10, 170, 200, 40} << qint64(0)
            << QByteArray("action=map&min_lat=-90&max_lat=110&min_lng=150&max_lng=190");
        // In doubles 0.1 + 0.05 and 0.2 + 0.1 land just above 0.15 and 0.3, so those edges need 17
        // digits to read back the same, while 0.05 and 0.1 stay short.
        QTest::newRow("shortest digits") << true << CoordinateRegion{0.1, 0.2, 0.1, 0.2} << qint64(0)
                                         << QByteArray("action=map&min_lat=0.05&max_lat=0.15000000000000002&"
                                                       "min_lng=0.1&max_lng=0.30000000000000004");
    }
    void regionQuery() {
        QFETCH(bool, withRegion);
        QFETCH(CoordinateRegion, region);
        QFETCH(qint64, limit);
        QFETCH(QByteArray, query);
        auto outcome = await(fetchMapAirports(withRegion ? std::optional(region) : std::nullopt,
                                              limit ? std::optional(limit) : std::nullopt));
        QVERIFY(outcome.value);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().first().method, QByteArray("GET"));
        QCOMPARE(server->requests().first().path, kAirportDatabase);
        // Compared as raw bytes, because parsing the query first would hide a change in how a
        // number is written.
        QCOMPARE(server->requests().first().rawQuery, query);
        QVERIFY(server->requests().first().body.isEmpty());
    }

    // The search text reaches the server exactly as given: no trimming, "+" and "&" kept.
    void searchQuery() {
        const QString text = QStringLiteral(" 浦东 +&=#%");
        auto outcome = await(searchAirports(text));
        QVERIFY(outcome.value);
        const QByteArray raw = server->requests().first().rawQuery;
        QVERIFY2(raw.startsWith("action=search&q="), raw.constData());
        // A bare "&" would end the value early, and many servers read a bare "+" as a space, so
        // both have to travel percent-encoded.
        QVERIFY(raw.contains("%2B") && raw.contains("%26"));
        const QUrlQuery parsed(QString::fromLatin1(raw));
        // An unescaped "&" in the text would make a third item here.
        QCOMPARE(parsed.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(parsed.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), text);
    }

    void pageQueryAndReply() {
        server->enqueueReply("GET", kAirportPage,
                             ScriptedReply::json(R"({"success":true,"airport":{"id":"42","is_class_4f":1},)"
                                                 R"("photos":[{"id":3,"title":"t"}],"total":1})"));
        auto outcome = await(fetchAirportPage(42, 0, 30));
        QVERIFY(outcome.value);
        QCOMPARE(server->requests().first().path, kAirportPage);
        QCOMPARE(server->requests().first().rawQuery, QByteArray("id=42&offset=0&limit=30"));
        QCOMPARE(outcome.value->airport->id, 42);
        // The reply gives the id as a string and the flag as the number 1; both are still accepted
        // and converted.
        QCOMPARE(outcome.value->airport->isClass4f, std::optional<bool>(true));
        QCOMPARE(outcome.value->photos->size(), 1);
    }

    // "success" false is handed back, not thrown; a broken reply is the routine's error.
    void repliesAsTheServerSent() {
        server->enqueueReply("GET", kAirportDatabase,
                             ScriptedReply::json(R"({"success":false,"message":"维护中"})"));
        auto refused = await(searchAirports(QStringLiteral("PVG")));
        QVERIFY(refused.value);
        QVERIFY(!refused.value->success);
        QCOMPARE(refused.value->message, std::optional<QString>(QStringLiteral("维护中")));

        // The reply is valid JSON and says success, but a number stands where the code should be
        // text. That one field fails the whole reply instead of dropping the record.
        server->enqueueReply("GET", kAirportDatabase,
                             ScriptedReply::json(R"({"success":true,"results":[{"id":1,"iata_code":7}]})"));
        auto broken = await(searchAirports(QStringLiteral("PVG")));
        QVERIFY(!broken.value);
        QVERIFY(broken.errorAs<APIError>());
    }
};

SKYVANE_TEST_MAIN(TestAirportRequests)
#include "tst_airportrequests.moc"
