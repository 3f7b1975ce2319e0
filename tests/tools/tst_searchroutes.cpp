/*
 * Sends searches through the shared API client to a sample server held by the test object, and
 * checks the photos, users and events that come back. initTestCase has to run first: it sets the
 * credential backend and points the client at the server, which both tests then use. A search goes
 * through sampleSearch for its decoded reply, and searchIDs reduces a group to ids that a test can
 * compare.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "intents/MacSearchResult.h"
#include "net/APIRequest.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"

using namespace skyvane;
using namespace skyvane::sample;
using namespace skyvane::test;

namespace {

// Waits for the reply and dereferences it at once, so this suits searches that are expected to be
// answered.
MacSearchResult sampleSearch(QueryItems query) {
    auto searching = getRecord<MacSearchResult>(&APIClient::shared(), QStringLiteral("api/app_search.php"),
                                                std::move(query), CancellationToken());
    return *await(std::move(searching)).value;
}

// A missing group and an empty one both give an empty list. The server's order is kept, so
// comparing the result checks the order too.
QList<qint64> searchIDs(const std::optional<QList<MacSearchEntry>>& group) {
    QList<qint64> ids;
    for (const MacSearchEntry& entry : group.value_or(QList<MacSearchEntry>()))
        ids.append(entry.id);
    return ids;
}

} // namespace

// The sample server's global search, as the search sheet reads it.
class TestSearchRoutes : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new SampleServer(this);
        server->http().useAsApiBase();
    }

    void findsAllThreeGroups() {
        const MacSearchResult result = sampleSearch({{QStringLiteral("q"), QStringLiteral("广州")}});
        QVERIFY(result.success);
        QVERIFY(!searchIDs(result.photos).isEmpty());
        QCOMPARE(searchIDs(result.users), QList<qint64>({3})); // the member in Guangzhou
        QVERIFY(!searchIDs(result.events).isEmpty());
        // The ids of this group were found not empty above, so the optional holds a list here.
        for (const MacSearchEntry& photo : *result.photos)
            QVERIFY(photo.mediumURL && !photo.title->isEmpty());
    }

    void ignoresCaseHidesUndiscoverableAndNotesFilters() {
        const MacSearchResult members = sampleSearch({{QStringLiteral("q"), QStringLiteral("SAMPLE_")}});
        // sample_newcomer asked not to be found.
        QCOMPARE(searchIDs(members.users), QList<qint64>({1, 2, 3, 4, 5}));
        const MacSearchResult filtered = sampleSearch(
            {{QStringLiteral("q"), QStringLiteral("sample_ops")},
             {QStringLiteral("local_filters"), QStringLiteral(R"([{"field":"airline","value":"南航"}])")}});
        QCOMPARE(searchIDs(filtered.users), QList<qint64>({4}));
        // Two spaces count as no query: the reply is a success with nothing in it, not an error.
        const MacSearchResult nothing = sampleSearch({{QStringLiteral("q"), QStringLiteral("  ")}});
        QVERIFY(nothing.success);
        QVERIFY(nothing.isEmpty());
    }
};

SKYVANE_TEST_MAIN(TestSearchRoutes)
#include "tst_searchroutes.moc"
