/*
 * Tests the staff statistics block against a scripted local server, together with the chart's
 * thinning of its labels. The block sends two requests to one dashboard address, a site detail
 * that carries the chosen period and a review detail that does not, and the cases check what it
 * stores from the replies. The server repeats the requested period in its answer, so a case can
 * tell which reply was kept. One server serves the whole class, while init clears the recorded
 * requests and signs in a reviewer before each case.
 */
#include "support/TestMain.h"

#include "admin/MacStaffStatisticsContent.h"
#include "admin/ReviewTeamViews.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/ReviewConsoleSupport.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The second upload point has no value, yet rangeChangeLoadsBothAgain expects two points, so a gap
// still counts as a point. The range is inserted without escaping and has to be plain text such as
// "10d".
QByteArray siteReply(const QByteArray& range) {
    return R"({"success": true, "range": ")" + range +
           R"(", "upload_series": [{"label": "12-01", "value": 3}, {"label": "12-02"}], "pass_rate_series": []})";
}

// The leaderboard is unlocked and has one entry, the state in which the ranking block is expected
// to be visible.
const QByteArray kReviewReply = R"({"success": true, "review_count_series": [{"label": "12-01", "value": 9}],
    "leaderboard": {"unlocked": true, "rankings": [{"rank": 1, "user_id": 2, "username": "<b>ann</b>",
    "total_reviews": 40, "is_self": false}]}})";

} // namespace

class TestStaffStatistics : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Both details share one path, so the start of the query tells them apart. It works only while
    // action is the first parameter.
    QList<RecordedRequest> dashboard(const QByteArray& action) const {
        QList<RecordedRequest> matching;
        for (const RecordedRequest& request :
             server->requestsTo(QStringLiteral("api/admin_stats_dashboard.php"))) {
            if (request.rawQuery.startsWith("action=" + action))
                matching.append(request);
        }
        return matching;
    }
    // Answers by the period asked for, each after `delayMs`.
    void answerByRange(int delayMs = 0, int siteStatus = 200) {
        // The lambda runs when a request arrives, after this method has returned, so it captures
        // both numbers by value. It returns nullopt for other paths and so claims only the
        // dashboard.
        server->setHandler([delayMs,
                            siteStatus](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path != u"api/admin_stats_dashboard.php")
                return std::nullopt;
            ScriptedReply reply;
            if (request.rawQuery.startsWith("action=review_detail")) {
                reply = ScriptedReply::json(kReviewReply);
            } else {
                // Takes everything after "range=", six characters, so range must be the last
                // parameter: "action=site_detail&range=1y" yields "1y".
                const QByteArray range = request.rawQuery.mid(request.rawQuery.indexOf("range=") + 6);
                // The status applies to the site detail alone. The review detail still succeeds,
                // which gives oneFailureStoresNothing its half-failed load.
                reply = ScriptedReply::json(siteStatus == 200
                                                ? siteReply(range)
                                                : QByteArray(R"({"success":false,"message":"统计暂不可用"})"),
                                            siteStatus);
            }
            reply.delayMs = delayMs;
            return reply;
        });
    }

private Q_SLOTS:
    void initTestCase() {
        // Set before the first sign-in, so the credentials of these cases stay in memory.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        server->setReply("GET", QStringLiteral("api/admin_review_team.php"),
                         ScriptedReply::json(R"({"success": true, "members": []})"));
    }
    // Reviewer is the default role; a case that needs another signs in again itself.
    void init() {
        server->clearRequests();
        signInStaff(41, QStringLiteral("reviewer"));
    }

    void counters_data() {
        QTest::addColumn<QByteArray>("hub"); // empty: no hub at all
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("no hub") << QByteArray() << QStringList{"—", "—", "—", "—"};
        QTest::newRow("no review") << QByteArray(R"({"success": true})") << QStringList{"—", "—", "—", "—"};
        QTest::newRow("all present")
            << QByteArray(R"({"success": true, "review": {"total_reviewed": 1200, "rejected_count": 31,
                "approval_rate": 87.26, "appeals_handled": 4}})")
            << QStringList{"1200", "31", "87.3%", "4"};
        // A rate of 0 is a real value and shows "0.0%", while absent counters show a dash. The row
        // above covers rounding, 87.26 to "87.3%".
        QTest::newRow("zero rate, some absent")
            << QByteArray(R"({"success": true, "review": {"approval_rate": 0}})")
            << QStringList{"—", "—", "0.0%", "—"};
    }
    void counters() {
        QFETCH(QByteArray, hub);
        QFETCH(QStringList, texts);
        std::optional<AdminStatsHubResponse> reply;
        if (!hub.isEmpty())
            reply = json::read<AdminStatsHubResponse>(nlohmann::json::parse(hub.toStdString()));
        // The same texts are checked twice, from the static function and from the labels of a
        // block, so a mistake in filling the labels shows up as well.
        QCOMPARE(MacStaffStatisticsContent::counterTexts(reply), texts);
        MacStaffStatisticsContent block;
        block.setHub(reply);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(block.counterText(i), texts[i]);
    }

    // The period goes with the site detail only; the review detail is asked for without one.
    void rangeChangeLoadsBothAgain() {
        // The answers are in place before the block exists, so its first load already meets them.
        answerByRange();
        MacStaffStatisticsContent block;
        block.show();
        QTRY_VERIFY(block.site());
        QCOMPARE(dashboard("site_detail").first().rawQuery, QByteArray("action=site_detail&range=10d"));
        QCOMPARE(dashboard("review_detail").first().rawQuery, QByteArray("action=review_detail"));
        QCOMPARE(block.chart(1)->pointCount(), 2);
        QCOMPARE(block.rankingBlock()->isVisibleTo(&block), true);
        // Drops the requests of the first load, so the count of one below belongs to the change of
        // range alone.
        server->clearRequests();
        block.setRange(QStringLiteral("1y"));
        // site() is already set from the first load, so waiting for it to exist would pass at
        // once. The repeated range shows that the new reply has been stored.
        QTRY_COMPARE(block.site()->range.value_or(QString()), QStringLiteral("1y"));
        QCOMPARE(dashboard("site_detail").size(), 1);
        QCOMPARE(dashboard("site_detail").first().rawQuery, QByteArray("action=site_detail&range=1y"));
        QCOMPARE(dashboard("review_detail").first().rawQuery, QByteArray("action=review_detail"));
        QVERIFY(!block.teamView()); // reviewers see no team table
    }

    void oneFailureStoresNothing() {
        answerByRange(0, 500);
        MacStaffStatisticsContent block;
        block.show();
        QTRY_VERIFY(block.action()->message());
        QCOMPARE(*block.action()->message(), QStringLiteral("统计暂不可用"));
        // The review request succeeded, but its reply must not be kept without the site detail:
        // the two are stored together or not at all.
        QVERIFY(!block.review());
        QVERIFY(!block.site());
        block.action()->setMessage(std::nullopt);
    }

    void onlyTheLastOfTwoQuickChangesIsStored() {
        answerByRange(150);
        MacStaffStatisticsContent block;
        block.show();
        QTRY_VERIFY(block.site());
        // No event loop runs between the two calls, so the second change comes before any answer
        // to the first, which takes 150 ms.
        block.setRange(QStringLiteral("1m"));
        block.setRange(QStringLiteral("all"));
        QTRY_COMPARE(block.site()->range.value_or(QString()), QStringLiteral("all"));
        // Twice the reply delay, long enough for a late answer to "1m" to arrive. The check is
        // repeated because such an answer could overwrite "all" after the first comparison had
        // passed.
        QTest::qWait(300);
        QCOMPARE(block.site()->range.value_or(QString()), QStringLiteral("all"));
    }

    void teamTableOnlyForAdministrators() {
        answerByRange();
        signInStaff(1, QStringLiteral("admin"));
        MacStaffStatisticsContent block;
        QVERIFY(block.teamView());
        // The block already exists when the role changes, and nothing waits in between, so it must
        // drop the team view as part of the sign-in.
        signInStaff(1, QStringLiteral("senior_reviewer"));
        QVERIFY(!block.teamView());
    }

    void labelsThinToWhatFits_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("labelWidth");
        QTest::addColumn<int>("step");
        QTest::newRow("ten days fit") << 10 << 680 << 34 << 1;
        // Labels need more room than their bare width: 30 x 34 = 1020 is only three times 340, but
        // a step of 5 is expected, leaving six labels with about 56 each. In the next row a step
        // of 274 leaves eight labels with 85 each.
        QTest::newRow("a month at 340") << 30 << 340 << 34 << 5;
        QTest::newRow("years of days") << 2190 << 680 << 64 << 274;
        // With no points the step is still 1, never 0, so it can be used as an increment.
        QTest::newRow("no points") << 0 << 340 << 34 << 1;
    }
    void labelsThinToWhatFits() {
        QFETCH(int, points);
        QFETCH(int, width);
        QFETCH(int, labelWidth);
        QFETCH(int, step);
        QCOMPARE(SVStatisticsChart::labelStep(points, width, labelWidth), step);
    }

    // Thinning may affect only the labels. All 2190 points stay in the chart, and the first label
    // must still belong to the first point.
    void longSeriesKeepsEveryPoint() {
        QList<AdminStatsPoint> points;
        for (int i = 0; i < 2190; ++i)
            points.append({QStringLiteral("d%1").arg(i), std::optional<double>(i % 7)});
        SVStatisticsChart chart;
        chart.resize(680, 200);
        chart.setPoints(points, QStringLiteral("上传量"));
        QCOMPARE(chart.pointCount(), 2190);
        const QStringList labels = chart.visibleLabels();
        QVERIFY(labels.size() >= 5 && labels.size() < 20); // a readable handful, not 2,190
        QCOMPARE(labels.first(), QStringLiteral("d0"));
    }
};

SKYVANE_TEST_MAIN(TestStaffStatistics)

#include "tst_staffstatistics.moc"
