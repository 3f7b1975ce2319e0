/*
 * Sends the client's airport requests, by map region, search text and page id, to a sample server
 * and checks the decoded replies. One server, started before the first test, serves them all,
 * which works because the tests only read. The expected ids, codes and names are those of the
 * server's own airports, so a change to that data has to be followed here.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "browse/AirportEndpoints.h"
#include "browse/AirportMapItem.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

// The sample server's airports answer the client's own airport requests.
class TestAirportSampleRoutes : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // The result points into the list's own storage, so the list must outlive it and stay
    // unchanged; do not pass a temporary. An unknown id gives nullptr.
    static const AirportMapItem* airportWithID(const QList<AirportMapItem>& list, qint64 id) {
        for (const AirportMapItem& item : list) {
            if (item.id == id)
                return &item;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new SampleServer(this);
        server->http().useAsApiBase();
    }

    void regionHoldsItsAirports() {
        auto outcome = await(fetchMapAirports(kDefaultMapRegion));
        QVERIFY(outcome.value && outcome.value->success);
        // A reply without results becomes an empty list, which then fails the size check instead
        // of dereferencing nothing.
        const QList<AirportMapItem> results = outcome.value->results.value_or(QList<AirportMapItem>());
        QVERIFY(results.size() > 30);
        for (const AirportMapItem& item : results) {
            // The bounds are 8 degrees apart each way, around 31.2 and 121.4. They are written out
            // as numbers, so a change of the default region must be matched here.
            QVERIFY(item.latitude && *item.latitude >= 27.2 && *item.latitude <= 35.2);
            QVERIFY(item.longitude && *item.longitude >= 117.4 && *item.longitude <= 125.4);
        }
        // The looser forms decode: a text id, texts for coordinates, 0/1 flags.
        const AirportMapItem* hongqiao = airportWithID(results, 2);
        QVERIFY(hongqiao);
        QCOMPARE(hongqiao->iataCode, std::optional<QString>(QStringLiteral("SHA")));
        const AirportMapItem* xiaoshan = airportWithID(results, 3);
        // The text has been converted to a double, hence a tolerance instead of equality.
        QVERIFY(xiaoshan && xiaoshan->latitude && std::fabs(*xiaoshan->latitude - 30.2295) < 1e-9);
        const AirportMapItem* lukou = airportWithID(results, 4);
        // Comparing with an optional holding true rejects a missing flag as well as a false one.
        QVERIFY(lukou && lukou->isClass4f == std::optional<bool>(true));

        // Across the antimeridian.
        auto pacific = await(fetchMapAirports(CoordinateRegion{-20, 180, 10, 10}));
        // With a span of 10 around longitude 180 the region runs from 175 to 180 and on from -180
        // to -175. A single test for west <= longitude <= east would find nothing there.
        QVERIFY(pacific.value && pacific.value->success);
        QVERIFY(!pacific.value->results->isEmpty());
    }

    // Only the first hit is compared, so each query must rank its airport on top. The iata row is
    // in lower case on purpose: matching has to ignore case.
    void searchMatchesNamesAndCodes_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<qint64>("firstID");
        QTest::newRow("iata") << "pvg" << qint64(1);
        QTest::newRow("icao") << "ZSSS" << qint64(2);
        QTest::newRow("name") << "浦东" << qint64(1);
        QTest::newRow("no position") << "待定位" << qint64(9001);
        QTest::newRow("origin") << "零点岛" << qint64(9002);
    }
    void searchMatchesNamesAndCodes() {
        QFETCH(QString, query);
        QFETCH(qint64, firstID);
        auto outcome = await(searchAirports(query));
        QVERIFY(outcome.value && outcome.value->success);
        QVERIFY(!outcome.value->results->isEmpty());
        QCOMPARE(outcome.value->results->first().id, firstID);
        // The rows with ids 9001 and 9002 must come back without a map position. For smaller ids
        // the second half is true, so the line passes whatever their position is.
        QVERIFY(!outcome.value->results->first().hasMapPosition() || firstID < 9000);
    }

    void pageHasThePhotosTakenThere() {
        auto outcome = await(fetchAirportPage(22, 0, 30)); // 深圳宝安
        QVERIFY(outcome.value && outcome.value->success);
        QCOMPARE(outcome.value->airport->icaoCode, std::optional<QString>(QStringLiteral("ZGSZ")));
        QCOMPARE(outcome.value->airport->isClass4f, std::optional<bool>(true));
        QVERIFY(outcome.value->photos && !outcome.value->photos->isEmpty());
        // The two agree only while one reply carries all the photos of this airport.
        QCOMPARE(outcome.value->total, std::optional<qint64>(outcome.value->photos->size()));

        // An unknown id is answered with a reply that decodes and has success false, so value is
        // present and the message can be read.
        auto missing = await(fetchAirportPage(123456, 0, 30));
        QVERIFY(missing.value && !missing.value->success);
        QCOMPARE(missing.value->message, std::optional<QString>(QStringLiteral("机场不存在")));
    }
};

SKYVANE_TEST_MAIN(TestAirportSampleRoutes)
#include "tst_airportsampleroutes.moc"
