/*
 * Checks the requests and replies of the recommendation, daily discovery and hotspot fetches
 * against a fake server. Before each test the request log is emptied, a standing recommendation
 * reply is set and a viewing history is stored for member 5. The tests then await a fetch and
 * compare the recorded query, the decoded value or the error. The history stays stored even when
 * personalisation is off, which lets the tests show that it is held back.
 */
#include "support/TestMain.h"

#include "browse/DiscoveryEndpoints.h"
#include "browse/RecentlyViewedPhotos.h"
#include "model/DiscoveryRecords.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

class TestDiscoveryEndpoints : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Reads the newest recorded request, so it has to be called right after the fetch it concerns.
    // With no request it gives an empty query, and the caller's comparison fails instead of
    // reading past an empty list.
    QUrlQuery lastRecommendationQuery() const {
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/recommended_photos.php"));
        return sent.isEmpty() ? QUrlQuery() : QUrlQuery(QString::fromUtf8(sent.constLast().rawQuery));
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        server->clearRequests();
        server->setReply("GET", QStringLiteral("api/recommended_photos.php"),
                         ScriptedReply::json(R"({"success":true,"data":[{"id":1,"title":"a"}]})"));
        // Stored as a JSON array under the key for member 5; the query carries the same ids in the
        // same order without brackets, "31,7,12".
        Preferences::shared().setValue(recentlyViewedPhotosKey(5), QStringLiteral("[31,7,12]"));
    }

    void recommendationQuery_data() {
        QTest::addColumn<bool>("personalized");
        QTest::addColumn<QString>("recentIDs");
        QTest::addColumn<QString>("flag");
        QTest::newRow("on") << true << "31,7,12"
                            << "1";
        // The history for member 5 is stored in this row too, so the empty value comes from the
        // flag and not from a lack of data.
        QTest::newRow("off sends nothing stored") << false << ""
                                                  << "0";
    }
    void recommendationQuery() {
        QFETCH(bool, personalized);
        QFETCH(QString, recentIDs);
        QFETCH(QString, flag);
        const auto outcome = await(fetchRecommendations(personalized, 5));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->data->size(), 1);
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/recommended_photos.php"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        // The three items in order, "recent_ids" present even when empty.
        const QStringList names = QString::fromUtf8(sent[0].rawQuery).split(u'&');
        QCOMPARE(names.size(), 3);
        QVERIFY(names[0].startsWith(u"recent_ids="));
        QVERIFY(names[1].startsWith(u"personalized="));
        QVERIFY(names[2].startsWith(u"request_id="));
        const QUrlQuery query = lastRecommendationQuery();
        // Fully decoded, so that the commas compare equal whether they were sent as they are or as
        // "%2C".
        QCOMPARE(query.queryItemValue(QStringLiteral("recent_ids"), QUrl::FullyDecoded), recentIDs);
        QCOMPARE(query.queryItemValue(QStringLiteral("personalized")), flag);
    }

    // Makes two identical calls and reads the id after each one; an id kept between calls would
    // make the last check fail.
    void requestIDsAreFreshUpperCaseUUIDs() {
        QVERIFY(await(fetchRecommendations(false, std::nullopt)).value);
        const QString first = lastRecommendationQuery().queryItemValue(QStringLiteral("request_id"));
        QVERIFY(await(fetchRecommendations(false, std::nullopt)).value);
        const QString second = lastRecommendationQuery().queryItemValue(QStringLiteral("request_id"));
        // Anchored and upper case only, so the usual QUuid::toString() text, lower case and in
        // braces, does not match.
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QVERIFY2(uuid.match(first).hasMatch(), qPrintable(first));
        QVERIFY(uuid.match(second).hasMatch());
        QVERIFY(first != second);
    }

    // Replies come back whole, "success" false included; errors pass through unchanged.
    void repliesAndErrors() {
        server->setReply("GET", QStringLiteral("api/daily_discovery.php"),
                         ScriptedReply::json(R"({"success":false})"));
        const auto daily = await(fetchDailyDiscovery());
        QVERIFY(daily.value);
        QVERIFY(!daily.value->success);
        QCOMPARE(server->requestsTo(QStringLiteral("api/daily_discovery.php")).constFirst().rawQuery,
                 QByteArray());

        // With status 503 the same kind of body becomes an error, and its "message" is the text of
        // that error. The daily reply above, with "success" false and no error status, came back
        // as a value.
        server->setReply("GET", QStringLiteral("api/hotspots.php"),
                         ScriptedReply::json(R"({"success":false,"message":"维护中"})", 503));
        const auto failed = await(fetchHotspots());
        QVERIFY(failed.errorAs<APIError>());
        QCOMPARE(failed.errorAs<APIError>()->message(), QStringLiteral("维护中"));

        // The single record has nothing but an id, and that is enough to turn a reply marked as
        // successful into an error.
        server->setReply("GET", QStringLiteral("api/hotspots.php"),
                         ScriptedReply::json(R"({"success":true,"data":[{"id":1}]})"));
        QVERIFY(await(fetchHotspots()).errorAs<APIError>());
    }
};

SKYVANE_TEST_MAIN(TestDiscoveryEndpoints)
#include "tst_discoveryendpoints.moc"
