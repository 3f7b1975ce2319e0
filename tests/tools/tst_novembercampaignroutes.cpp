/*
 * Loads the campaign ranking through the client's store and checks order, shared places, the
 * viewer's own entry, avatars and campaign times. Each test goes through loadReport, which asks
 * for either the short or the full list. The shared client's token and the sample campaign phase
 * live outside the server object, so a new server does not reset them; cleanup does.
 */
#include "support/TestMain.h"

#include "NovemberCampaignRoutes.h"
#include "SampleServer.h"
#include "campaign/SVNovemberLeaderboard.h"
#include "campaign/SVNovemberRanking.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"

#include <QDateTime>

using namespace skyvane;
using namespace skyvane::sample;
using namespace skyvane::test;

// The sample server's campaign ranking as the client's store reads it.
class TestNovemberCampaignRoutes : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // QVERIFY cannot be used in a function that returns a value, so a failed load ends the whole
    // test program through qFatal. The report is copied out because the store is gone on return.
    SVNovemberReport loadReport(bool full) {
        SVNovemberLeaderboardStore store;
        const auto failure = awaitVoid(store.load(full));
        if (failure || !store.report())
            qFatal("the campaign reply did not load");
        return *store.report();
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }
    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        APIClient::shared().setToken(std::nullopt);
    }
    void cleanup() {
        delete server;
        // Without this the rows that move the campaign would shift its times for the tests that
        // run after them.
        setSampleCampaignPhase(SampleCampaignPhase::Real);
        APIClient::shared().setToken(std::nullopt);
    }

    // The plain sample member stands second; the first five without the scope, all with it; one
    // place is shared; each avatar can be fetched.
    void rankingForTheSignedInMember() {
        APIClient::shared().setToken(server->data().issueToken(5));
        const SVNovemberReport top = loadReport(false);
        QCOMPARE(top.rankings.size(), 5);
        QCOMPARE(top.viewer_id, 5);
        QVERIFY(top.me);
        QCOMPARE(top.me->id, 5);
        // Index 1 is the second entry, and ranks count from 1, hence rank 2.
        QCOMPARE(top.rankings[1].id, 5);
        QCOMPARE(top.rankings[1].rank, 2);
        // Both times are in seconds and fixed, 2592000 apart, which is 30 days. Only server_time
        // follows the clock, with a minute allowed for delay.
        QCOMPARE(top.starts_at, 1793462400.0);
        QCOMPARE(top.ends_at, 1796054400.0);
        QVERIFY(std::abs(top.server_time - double(QDateTime::currentMSecsSinceEpoch()) / 1000) < 60);
        QCOMPARE(viewerEntry(top, 5, QStringLiteral("user"))->id, 5);

        const SVNovemberReport full = loadReport(true);
        QVERIFY(full.rankings.size() >= 60);
        // The short list must be the exact beginning of the full one, including ranks and ties.
        QCOMPARE(full.rankings.mid(0, 5), top.rankings);
        // Counts neighbours with equal rank, which is enough because the list is sorted by count.
        // Two members sharing a place give 1; three on one place would give 2 and fail.
        int shared = 0;
        for (qsizetype i = 1; i < full.rankings.size(); ++i) {
            QVERIFY(full.rankings[i].count <= full.rankings[i - 1].count);
            if (full.rankings[i].rank == full.rankings[i - 1].rank) {
                ++shared;
                QVERIFY(full.rankings[i].tied && full.rankings[i - 1].tied);
            }
        }
        QCOMPARE(shared, 1);
        // Drawn avatars for the participants, the default one for those without.
        int withoutAvatar = 0;
        // The images are kept in a list so that they stay alive and load side by side while the
        // loop below waits for each in turn.
        QList<std::shared_ptr<SVNovemberAvatarImage>> avatars;
        for (const SVNovemberRank& entry : full.rankings) {
            withoutAvatar += entry.avatar ? 0 : 1;
            avatars.append(std::make_shared<SVNovemberAvatarImage>(novemberAvatarURL(entry), 72));
        }
        QVERIFY(withoutAvatar > 0);
        for (const auto& avatar : avatars)
            QTRY_VERIFY2(avatar->loaded(), qPrintable(avatar->url().toString()));
    }

    // Signed out there is no viewer; staff are named as the viewer but take no part.
    void othersHaveNoOwnEntry() {
        const SVNovemberReport report = loadReport(false);
        QVERIFY(!report.me);
        QVERIFY(!report.viewer_id);
        QCOMPARE(report.rankings.size(), 5);

        APIClient::shared().setToken(server->data().issueToken(2));
        const SVNovemberReport staff = loadReport(true);
        QCOMPARE(staff.viewer_id, 2);
        // A viewer_id alone does not mean an entry in the ranking; me is what tells the two apart.
        QVERIFY(!staff.me);
        for (const SVNovemberRank& entry : staff.rankings)
            QVERIFY(entry.id == 5 || entry.id == 6 || entry.id > 1000);
    }

    void phasesPlaceTheCampaignAroundNow_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("where"); // -1 before the start, 0 within, 1 after the end
        QTest::newRow("before") << "before" << -1;
        QTest::newRow("during") << "during" << 0;
        QTest::newRow("after") << "after" << 1;
    }
    void phasesPlaceTheCampaignAroundNow() {
        QFETCH(QString, phase);
        QFETCH(int, where);
        setSampleCampaignPhase(*sampleCampaignPhase(phase));
        const SVNovemberReport report = loadReport(true);
        const double now = report.server_time;
        // The start belongs to the campaign and the end does not. In the during row both
        // comparisons must be false. The time is the server's own, so the clock of the client
        // plays no part.
        QCOMPARE(now < report.starts_at, where == -1);
        QCOMPARE(now >= report.ends_at, where == 1);
        // An unknown phase name gives an empty optional and no default phase.
        QVERIFY(!sampleCampaignPhase(QStringLiteral("soon")));
    }
};

SKYVANE_TEST_MAIN(TestNovemberCampaignRoutes)
#include "tst_novembercampaignroutes.moc"
