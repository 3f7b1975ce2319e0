/*
 * Checks the decoding of community statistics and of leaderboards, where some fields are read
 * leniently and others strictly. Table rows hold just the inner part of a reply; the test wraps it
 * in a successful envelope, decodes it and turns the chosen fields into text, with "none" for an
 * absent value and "fail" for a reply that does not read. The other two tests decode whole replies
 * from fixture files and also check envelopes with null, missing or wrongly typed parts.
 */
#include "support/TestMain.h"

#include "support/Show.h"

#include "model/CommunityStats.h"
#include "model/JsonRead.h"
#include "model/Leaderboard.h"

#include <QFile>

using namespace skyvane;
using skyvane::test::show;

namespace {

// Returns empty bytes when the file cannot be opened. Those are not valid JSON, so the caller's
// check that a reply was decoded fails instead of the test going on with no data.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(SKYVANE_TEST_DATA_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Picks one field by the name given in the table row and shows it as text, so that counts, rates
// and flags share one expected column. A name it does not know ends the test program, which
// exposes a mistyped row at once; a new field in the table needs a branch here.
QString statsField(const CommunityStats& s, const QString& name) {
    if (name == u"galleryPhotos")
        return show(s.galleryPhotos);
    if (name == u"reviewedPerHour")
        return show(s.reviewedPerHour);
    if (name == u"growthPartialDay")
        return show(s.growthPartialDay);
    // Yields the length of the list rather than its contents, and keeps an absent list apart from
    // an empty one, which would show 0.
    if (name == u"reviewers")
        return s.onlineReviewerProfiles ? QString::number(s.onlineReviewerProfiles->size())
                                        : QStringLiteral("none");
    qFatal("unknown field");
}

} // namespace

class TestCommunityRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Counters and rates leniently, the rest strictly; "fail" for a reply that does not read.
    void stats_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("count as text") << R"({"galleryPhotos":"12034"})"
                                       << "galleryPhotos"
                                       << "12034";
        QTest::newRow("count integral real") << R"({"galleryPhotos":12034.0})"
                                             << "galleryPhotos"
                                             << "12034";
        // A JSON number loses its fraction, so 7.9 reads as 7, but the same digits as text in the
        // next row are not accepted as a count and give an absent value.
        QTest::newRow("count truncated") << R"({"galleryPhotos":7.9})"
                                         << "galleryPhotos"
                                         << "7";
        QTest::newRow("count text with fraction") << R"({"galleryPhotos":"7.9"})"
                                                  << "galleryPhotos"
                                                  << "none";
        // A flag is not taken as 1; the counter turns out absent and the rest of the reply still
        // reads.
        QTest::newRow("count flag") << R"({"galleryPhotos":true})"
                                    << "galleryPhotos"
                                    << "none";
        QTest::newRow("snake case ignored") << R"({"gallery_photos":5})"
                                            << "galleryPhotos"
                                            << "none";
        QTest::newRow("rate as text") << R"({"reviewedPerHour":"3.5"})"
                                      << "reviewedPerHour"
                                      << "3.5";
        QTest::newRow("rate flag") << R"({"reviewedPerHour":true})"
                                   << "reviewedPerHour"
                                   << "none";
        // Unlike the counters, this flag is strict: 1 is no boolean, and the entire reply fails
        // rather than just the field.
        QTest::newRow("partial day 1") << R"({"growthPartialDay":1})"
                                       << ""
                                       << "fail";
        QTest::newRow("partial day false") << R"({"growthPartialDay":false})"
                                           << "growthPartialDay"
                                           << "false";
        QTest::newRow("partial day absent") << R"({})"
                                            << "growthPartialDay"
                                            << "none";
        // The lenient reading stops at the statistics themselves. Inside a reviewer profile an id
        // given as text is an error, and it takes the whole reply down.
        QTest::newRow("reviewer id as text") << R"({"onlineReviewerProfiles":[{"id":"9","username":"r"}]})"
                                             << ""
                                             << "fail";
        QTest::newRow("reviewer without name") << R"({"onlineReviewerProfiles":[{"id":9}]})"
                                               << ""
                                               << "fail";
        // A null avatar is fine, whereas the row above shows that the name is required.
        QTest::newRow("reviewers") << R"({"onlineReviewerProfiles":[{"id":9,"username":"r","avatar":null}]})"
                                   << "reviewers"
                                   << "1";
        QTest::newRow("scope number") << R"({"scope":1})"
                                      << ""
                                      << "fail";
    }
    void stats() {
        QFETCH(QString, data);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // The row's text goes in as the data object, so a failure can only come from that object:
        // the envelope around it is complete.
        const auto reply = json::decode<CommunityStatsResponse>(
            QStringLiteral(R"({"success":true,"data":%1})").arg(data).toUtf8());
        QString got = QStringLiteral("fail");
        if (reply) {
            // Stops the test here if the data is missing, before the next line dereferences it.
            QVERIFY(reply->data);
            got = statsField(*reply->data, field);
        }
        QCOMPARE(got, expected);
    }

    void statsEnvelope() {
        // Null data still makes a readable reply, and the scope next to it is kept, here the one
        // on the envelope and not the one inside the data.
        const auto empty =
            json::decode<CommunityStatsResponse>(R"({"success":true,"data":null,"scope":"personal"})");
        QVERIFY(empty);
        QVERIFY(!empty->data);
        QCOMPARE(empty->scope, std::optional<QString>(QStringLiteral("personal")));
        // The success flag is required even when data is there, and in the line after, a list
        // where an object belongs is refused.
        QVERIFY(!json::decode<CommunityStatsResponse>(R"({"data":{}})"));
        QVERIFY(!json::decode<CommunityStatsResponse>(R"({"success":true,"data":[]})"));

        const auto reply = json::decode<CommunityStatsResponse>(fixture("community_stats.json"));
        QVERIFY(reply && reply->data);
        const CommunityStats& s = *reply->data;
        QCOMPARE(s.galleryPhotos, std::optional<qint64>(12034));
        QCOMPARE(s.registeredUsers, std::optional<qint64>(5821));
        QCOMPARE(s.pendingPhotos, std::optional<qint64>(7));
        QCOMPARE(s.galleryTodayDelta, std::nullopt);
        QCOMPARE(s.registeredTodayDelta, std::nullopt);
        QCOMPARE(s.growthPartialDay, std::optional<bool>(true));
        // The list is dereferenced without a check of its own, so the fixture must hold both
        // profiles; the second of them has no avatar.
        QCOMPARE(s.onlineReviewerProfiles->size(), 2);
        QCOMPARE(s.onlineReviewerProfiles->at(1).avatar, std::nullopt);
        QCOMPARE(s.priorityPendingPhotos, std::optional<qint64>(2));
        // Comparing doubles for equality works here because 3.5 and 87.25 both have exact binary
        // forms. A rate such as 0.1 would depend on how it was parsed.
        QCOMPARE(s.reviewedPerHour, std::optional<double>(3.5));
        QCOMPARE(s.passRate, std::optional<double>(87.25));
        QCOMPARE(s.appealPassRate, std::nullopt);
        QCOMPARE(s.totalPhotos, std::nullopt);
        QCOMPARE(s.scope, std::optional<QString>(QStringLiteral("community")));
    }

    void leaderboard_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("expected"); // "fail" or id|photoCount|featuredCount
        QTest::newRow("count as text") << R"({"id":1,"username":"u","photo_count":"25"})"
                                       << "1|25|none";
        // The id is not optional in the record: when missing or unreadable it falls back to 0 and
        // the entry stays, while the counts beside it become absent.
        QTest::newRow("id absent") << R"({"username":"u"})"
                                   << "0|none|none";
        QTest::newRow("id unreadable") << R"({"id":"x","username":"u"})"
                                       << "0|none|none";
        // Stricter than the statistics counters: there 7.9 is cut to 7, here 4.5 gives no count at
        // all.
        QTest::newRow("count with fraction") << R"({"id":1,"username":"u","featured_count":4.5})"
                                             << "1|none|none";
        // The name is the one field an entry cannot do without; missing or of the wrong type, it
        // fails the whole reply.
        QTest::newRow("username absent") << R"({"id":1})"
                                         << "fail";
        QTest::newRow("username number") << R"({"id":1,"username":5})"
                                         << "fail";
        QTest::newRow("avatar number") << R"({"id":1,"username":"u","avatar":5})"
                                       << "fail";
    }
    void leaderboard() {
        QFETCH(QString, row);
        QFETCH(QString, expected);
        const auto reply = json::decode<LeaderboardResponse>(
            QStringLiteral(R"({"success":true,"data":{"approvedPhotos":[%1]}})").arg(row).toUtf8());
        QString got = QStringLiteral("fail");
        if (reply) {
            // Safe to dereference without checks because the text built above has data and a board
            // with exactly one entry, so any reply that reads has both.
            const LeaderboardEntry& e = reply->data->approvedPhotos->first();
            got = QString::number(e.id) + u'|' + show(e.photoCount) + u'|' + show(e.featuredCount);
        }
        QCOMPARE(got, expected);
    }

    void leaderboardBoards() {
        const auto reply = json::decode<LeaderboardResponse>(fixture("leaderboard.json"));
        QVERIFY(reply && reply->data);
        const LeaderboardData& d = *reply->data;
        QCOMPARE(d.approvedPhotos->size(), 2);
        QCOMPARE(d.approvedPhotos->at(0).photoCount, std::optional<qint64>(25));
        QCOMPARE(d.approvedPhotos->at(1).id, qint64(78));
        // A board missing from the reply is absent, not an empty list.
        QVERIFY(!d.reviewedPhotos);
        // An id of 0 is also what an entry without a readable id gets, so it does not single out a
        // user.
        QCOMPARE(d.featuredPhotos->at(0).id, qint64(0));
        QCOMPARE(d.featuredPhotos->at(0).featuredCount, std::nullopt);
        QCOMPARE(d.likedPhotographers->at(0).likesCount, std::optional<qint64>(300));
        // A failed request with a message and no data still decodes; what does not is a board
        // given as an object instead of a list.
        QVERIFY(json::decode<LeaderboardResponse>(R"({"success":false,"message":"m"})"));
        QVERIFY(!json::decode<LeaderboardResponse>(R"({"success":true,"data":{"reviewedPhotos":{}}})"));
    }
};

SKYVANE_TEST_MAIN(TestCommunityRecords)
#include "tst_communityrecords.moc"
