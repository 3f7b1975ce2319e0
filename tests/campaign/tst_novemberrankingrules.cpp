/*
 * Pins down the rules that the campaign's card and detail page share: countdown, status, choice of
 * entries, own entry, rank and count texts, and avatar sizes. Nearly all of them are free
 * functions that are called with plain values from data tables, so the rows are the specification
 * and the boundary rows matter most. Enum values travel through the tables as int. The last test
 * alone needs a fake server, since it checks which request an avatar widget really sends.
 */
#include "support/TestMain.h"

#include "campaign/SVNovemberCampaignStatus.h"
#include "campaign/SVNovemberLeaderboardCard.h"
#include "campaign/SVNovemberRanking.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "picture/MacImageStore.h"
#include "support/FakeServer.h"
#include "ui/TextStyle.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <limits>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The rank stays absent unless given. Name and count derive from the id, so entries with different
// ids differ in those fields as well.
SVNovemberRank rulesEntry(qint64 id, std::optional<qint64> rank = std::nullopt) {
    SVNovemberRank entry;
    entry.id = id;
    entry.username = QStringLiteral("member%1").arg(id);
    entry.count = id * 2;
    entry.rank = rank;
    return entry;
}

// Ids run from 1 and equal the ranks, so an expected id in a table is also the position in the
// list.
QList<SVNovemberRank> rulesRankings(int count) {
    QList<SVNovemberRank> out;
    for (int i = 1; i <= count; ++i)
        out.append(rulesEntry(i, i));
    return out;
}

// Reduces entries to their ids in order, so a comparison checks both selection and order.
QList<qint64> rulesIDs(const QList<SVNovemberRank>& entries) {
    QList<qint64> out;
    for (const SVNovemberRank& entry : entries)
        out.append(entry.id);
    return out;
}

// Encodes a small image in memory, which gives the fake server a body that really decodes as PNG.
// The buffer writes straight into bytes and has to be open before the image is saved.
QByteArray rulesPng() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestNovemberRankingRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countdown_data() {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("days");
        // Part seconds round up: 90061.2 becomes 90062, which is one day of 86400 plus 3662
        // seconds, or 1 h 1 min 2 s. The clock leaves whole days to the day text.
        QTest::newRow("a day and a bit") << 90061.2 << qint64(90062) << "01:01:02"
                                         << "1 天";
        // Rounding up keeps 00:00:01 on show until the start is really reached.
        QTest::newRow("0.4 s before") << 0.4 << qint64(1) << "00:00:01"
                                      << "0 天";
        // A whole number of seconds stays as it is; rounding up must not add one.
        QTest::newRow("whole second") << 60.0 << qint64(60) << "00:01:00"
                                      << "0 天";
        // 172800 for the two days plus 10800, 240 and 5 gives 183845.
        QTest::newRow("2 days 3:04:05")
            << 2 * 86400.0 + 3 * 3600 + 4 * 60 + 5 << qint64(183'845) << "03:04:05"
            << "2 天";
        QTest::newRow("at the start") << 0.0 << qint64(0) << "00:00:00"
                                      << "0 天";
        // A start already passed is held at zero, so neither text ever turns negative.
        QTest::newRow("past the start") << -5.5 << qint64(0) << "00:00:00"
                                        << "0 天";
        // A value too large for qint64 must stop at the maximum, since converting such a double
        // directly is undefined in C++. The expected clock is worked out from that maximum and
        // comes to 15:30:07.
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("beyond 64 bits")
            << 1e30 << max
            << QString::asprintf("%02lld:%02lld:%02lld", max / 3600 % 24, max / 60 % 60, max % 60)
            << QString::number(max / 86400) + QStringLiteral(" 天");
    }
    void countdown() {
        QFETCH(double, remaining);
        QFETCH(qint64, seconds);
        QFETCH(QString, clock);
        QFETCH(QString, days);
        // A realistic epoch value, so the subtraction inside novemberCountdown() runs with the
        // precision it has in use. Near this size doubles lie far less than a microsecond apart,
        // and 0.4 s still comes out above zero.
        const double now = 1'790'000'000.0;
        const NovemberCountdown countdown = novemberCountdown(now + remaining, now);
        QCOMPARE(countdown.seconds, seconds);
        QCOMPARE(countdown.clock, clock);
        QCOMPARE(countdown.dayText, days);
    }

    // The campaign covers its start and excludes its end: at the start instant it is running, at
    // the end instant it is over. The rows one millisecond off fix the exact side of each
    // boundary.
    void statusBoundaries_data() {
        QTest::addColumn<double>("now");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const int notStarted = int(NovemberCampaignStatus::NotStarted);
        const int running = int(NovemberCampaignStatus::Running);
        const int ended = int(NovemberCampaignStatus::Ended);
        QTest::newRow("a second before") << kNovemberFallbackStart - 1 << notStarted << "活动尚未开始";
        QTest::newRow("a hair before") << kNovemberFallbackStart - 0.001 << notStarted << "活动尚未开始";
        QTest::newRow("at the start") << kNovemberFallbackStart << running << "活动进行中";
        QTest::newRow("just before the end") << kNovemberFallbackEnd - 0.001 << running << "活动进行中";
        QTest::newRow("at the end") << kNovemberFallbackEnd << ended << "活动已结束";
        QTest::newRow("after the end") << kNovemberFallbackEnd + 86400 << ended << "活动已结束";
    }
    void statusBoundaries() {
        QFETCH(double, now);
        QFETCH(int, status);
        QFETCH(QString, text);
        // With no report both dates come from the fallbacks, which are the constants the rows are
        // built around.
        const NovemberCampaignStatus got =
            novemberCampaignStatus(now, novemberStart(std::nullopt), novemberEnd(std::nullopt));
        QCOMPARE(int(got), status);
        QCOMPARE(novemberStatusKey(got), text);
    }

    // The dates of a report win even when they lie far from the fallbacks. The two fallback values
    // are 2592000 seconds apart, which is 30 days.
    void reportDatesReplaceTheFallbacks() {
        SVNovemberReport report;
        report.starts_at = 100;
        report.ends_at = 200;
        QCOMPARE(novemberStart(report), 100.0);
        QCOMPARE(novemberEnd(report), 200.0);
        QCOMPARE(novemberStart(std::nullopt), 1793462400.0);
        QCOMPARE(novemberEnd(std::nullopt), 1796054400.0);
    }

    // The limit itself counts as wide: 399.9 is compact and 400 is not. A width of 0, as before
    // any layout, gives the compact form.
    void compactWidth() {
        QVERIFY(novemberPanelIsCompact(399.9));
        QVERIFY(!novemberPanelIsCompact(400));
        QVERIFY(novemberPanelIsCompact(0));
    }

    // The first three entries lead and at most two more become rows. With seven entries, 6 and 7
    // are left out, while a short list simply fills the leading places first.
    void cardEntries_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qint64>>("leading");
        QTest::addColumn<QList<qint64>>("rows");
        QTest::newRow("none") << 0 << QList<qint64>{} << QList<qint64>{};
        QTest::newRow("two") << 2 << QList<qint64>{1, 2} << QList<qint64>{};
        QTest::newRow("four") << 4 << QList<qint64>{1, 2, 3} << QList<qint64>{4};
        QTest::newRow("seven") << 7 << QList<qint64>{1, 2, 3} << QList<qint64>{4, 5};
    }
    void cardEntries() {
        QFETCH(int, count);
        QFETCH(QList<qint64>, leading);
        QFETCH(QList<qint64>, rows);
        const NovemberCardEntries entries = novemberCardEntries(rulesRankings(count));
        QCOMPARE(rulesIDs(entries.leading), leading);
        QCOMPARE(rulesIDs(entries.rows), rows);
    }

    // The order of the checks is what counts. Before the start the countdown wins over everything;
    // after it a report wins over an error, and only without a report does the error decide
    // between Failed and Loading.
    void panelState_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rankings"); // -1: no report
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("state");
        const int before = int(NovemberCampaignStatus::NotStarted);
        const int running = int(NovemberCampaignStatus::Running);
        const int ended = int(NovemberCampaignStatus::Ended);
        QTest::newRow("before, nothing") << before << -1 << false << int(NovemberPanelState::Countdown);
        QTest::newRow("before, failed") << before << -1 << true << int(NovemberPanelState::Countdown);
        QTest::newRow("before, report") << before << 3 << false << int(NovemberPanelState::Countdown);
        QTest::newRow("running, report") << running << 3 << true << int(NovemberPanelState::Standings);
        QTest::newRow("ended, report") << ended << 3 << false << int(NovemberPanelState::Standings);
        QTest::newRow("running, empty") << running << 0 << false << int(NovemberPanelState::Empty);
        QTest::newRow("running, failed") << running << -1 << true << int(NovemberPanelState::Failed);
        QTest::newRow("running, loading") << running << -1 << false << int(NovemberPanelState::Loading);
    }
    void panelState() {
        QFETCH(int, status);
        QFETCH(int, rankings);
        QFETCH(bool, error);
        QFETCH(int, state);
        std::optional<SVNovemberReport> report;
        // Zero and -1 must stay apart: 0 builds a report without entries and leads to Empty, -1
        // leaves the optional unset and leads to Loading or Failed.
        if (rankings >= 0) {
            report.emplace();
            report->rankings = rulesRankings(rankings);
        }
        QCOMPARE(int(novemberPanelState(NovemberCampaignStatus(status), report, error)), state);
    }

    // The own entry needs three things at once: a me in the report, the exact role "user", and a
    // report made for the same viewer. The role is compared with its case, so "User" yields
    // nothing.
    void viewerEntryRule_data() {
        QTest::addColumn<std::optional<qint64>>("reportViewer");
        QTest::addColumn<bool>("hasMe");
        QTest::addColumn<std::optional<qint64>>("viewer");
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<bool>("yields");
        const std::optional<QString> user = QStringLiteral("user");
        const std::optional<qint64> none;
        QTest::newRow("member") << std::optional<qint64>(8) << true << std::optional<qint64>(8) << user
                                << true;
        QTest::newRow("reviewer") << std::optional<qint64>(8) << true << std::optional<qint64>(8)
                                  << std::optional<QString>(QStringLiteral("reviewer")) << false;
        QTest::newRow("role with capital") << std::optional<qint64>(8) << true << std::optional<qint64>(8)
                                           << std::optional<QString>(QStringLiteral("User")) << false;
        QTest::newRow("no role") << std::optional<qint64>(8) << true << std::optional<qint64>(8)
                                 << std::optional<QString>() << false;
        // The me entry has id 8 like the viewer, yet it is refused because the report names viewer
        // 7. The decision rests on viewer_id and not on the id inside me.
        QTest::newRow("other viewer")
            << std::optional<qint64>(7) << true << std::optional<qint64>(8) << user << false;
        QTest::newRow("report without viewer") << none << true << std::optional<qint64>(8) << user << false;
        // Two absent ids count as equal, as std::optional compares them, so this case yields the
        // entry.
        QTest::newRow("both without id") << none << true << none << user << true;
        QTest::newRow("no me") << std::optional<qint64>(8) << false << std::optional<qint64>(8) << user
                               << false;
    }
    void viewerEntryRule() {
        QFETCH(std::optional<qint64>, reportViewer);
        QFETCH(bool, hasMe);
        QFETCH(std::optional<qint64>, viewer);
        QFETCH(std::optional<QString>, role);
        QFETCH(bool, yields);
        SVNovemberReport report;
        report.viewer_id = reportViewer;
        if (hasMe)
            report.me = rulesEntry(8, 2);
        const std::optional<SVNovemberRank> own = viewerEntry(report, viewer, role);
        QCOMPARE(own.has_value(), yields);
        if (yields)
            QCOMPARE(*own, *report.me);
        // Without a report there is no own entry, whatever viewer and role are.
        QVERIFY(!viewerEntry(std::nullopt, viewer, role));
    }

    void rankTextAndColour_data() {
        QTest::addColumn<std::optional<qint64>>("rank");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        QTest::newRow("first") << std::optional<qint64>(1) << "1" << int(NovemberRankTone::First);
        // Only first and third place have a tone of their own; second is drawn like the ranks
        // below it.
        QTest::newRow("second") << std::optional<qint64>(2) << "2" << int(NovemberRankTone::Plain);
        QTest::newRow("third") << std::optional<qint64>(3) << "3" << int(NovemberRankTone::Third);
        QTest::newRow("fourth") << std::optional<qint64>(4) << "4" << int(NovemberRankTone::Plain);
        QTest::newRow("large") << std::optional<qint64>(12345) << "12345" << int(NovemberRankTone::Plain);
        // An absent rank is shown as a dash and not as 0 or an empty text.
        QTest::newRow("none") << std::optional<qint64>() << "—" << int(NovemberRankTone::Plain);
    }
    void rankTextAndColour() {
        QFETCH(std::optional<qint64>, rank);
        QFETCH(QString, text);
        QFETCH(int, tone);
        QCOMPARE(novemberRankText(rank), text);
        QCOMPARE(int(novemberRankTone(rank)), tone);
        const QPalette palette = QApplication::palette();
        const QColor colour = novemberRankColor(rank, palette);
        // Plain must match the secondary text colour exactly. For the other tones the test only
        // asks that they differ from it, so their shades can change freely.
        if (tone == int(NovemberRankTone::Plain))
            QCOMPARE(colour, secondaryTextColor(palette));
        else
            QVERIFY(colour != secondaryTextColor(palette));
    }

    // Chinese writes the count against its measure word; English needs the space.
    void countText_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zh-Hans") << "zh-Hans" << 12 << "12张";
        QTest::newRow("zh-Hans zero") << "zh-Hans" << 0 << "0张";
        QTest::newRow("zh-Hant") << "zh-Hant" << 120 << "120張";
        QTest::newRow("en") << "en" << 120 << "120 photos";
        // Counts are written without a thousands separator, in English too.
        QTest::newRow("en, no grouping") << "en" << 12000 << "12000 photos";
    }
    void countText() {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, text);
        // The count text follows the stored language, so the setting has to be in place before the
        // call. Removing the key afterwards returns to the state without a chosen language.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        QCOMPARE(novemberCountText(count), text);
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
    }

    // The rows fit a diameter of two pixels less than the row height, capped at 36: 30 gives 28,
    // 38 gives 36, and taller rows stay at 36.
    void avatarDiameter_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("diameter");
        QTest::newRow("30") << 30 << 28;
        QTest::newRow("38") << 38 << 36;
        QTest::newRow("42") << 42 << 36;
        QTest::newRow("56") << 56 << 36;
    }
    void avatarDiameter() {
        QFETCH(int, height);
        QFETCH(int, diameter);
        QCOMPARE(novemberRowAvatarDiameter(height), diameter);
        // The widget must agree with the free function and keep the height it was given.
        SVNovemberRankRow row(rulesEntry(1, 1), false, height);
        QCOMPARE(row.avatarDiameter(), diameter);
        QCOMPARE(row.height(), height);
    }

    // The list leaves out every entry of the viewer; the empty text follows the rankings alone.
    void windowListFiltering_data() {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<std::optional<qint64>>("own");
        QTest::addColumn<QList<qint64>>("listed");
        QTest::addColumn<bool>("emptyText");
        QTest::newRow("viewer second")
            << QList<qint64>{1, 2, 3, 4} << std::optional<qint64>(2) << QList<qint64>{1, 3, 4} << false;
        QTest::newRow("viewer twice")
            << QList<qint64>{2, 1, 2} << std::optional<qint64>(2) << QList<qint64>{1} << false;
        // The list comes out empty here, but the empty text stays off because the rankings do hold
        // an entry.
        QTest::newRow("only the viewer")
            << QList<qint64>{2} << std::optional<qint64>(2) << QList<qint64>{} << false;
        QTest::newRow("no own row") << QList<qint64>{1, 2} << std::optional<qint64>() << QList<qint64>{1, 2}
                                    << false;
        QTest::newRow("empty") << QList<qint64>{} << std::optional<qint64>(2) << QList<qint64>{} << true;
    }
    void windowListFiltering() {
        QFETCH(QList<qint64>, ids);
        QFETCH(std::optional<qint64>, own);
        QFETCH(QList<qint64>, listed);
        QFETCH(bool, emptyText);
        QList<SVNovemberRank> rankings;
        for (qint64 id : ids)
            rankings.append(rulesEntry(id, id));
        // This entry has no rank while its counterpart in the rankings has one, so the filter can
        // only succeed by comparing ids, not whole entries.
        const std::optional<SVNovemberRank> ownEntry = own ? std::optional(rulesEntry(*own)) : std::nullopt;
        QList<qint64> got;
        // The function returns positions in the rankings, which stay in their order. For ids 2, 1,
        // 2 and viewer 2 the only position left is 1.
        for (int index : novemberListIndexes(rankings, ownEntry))
            got.append(rankings[index].id);
        QCOMPARE(got, listed);
        QCOMPARE(novemberListShowsEmptyText(rankings), emptyText);
    }

    // The avatar is fetched from the API host, with the default path when the entry has none,
    // and never with the member's token.
    void avatarRequestCarriesNoToken() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        FakeServer server;
        server.useAsApiBase();
        // A token must be set before the avatar is requested; otherwise the missing Authorization
        // header would prove nothing.
        APIClient::shared().setToken(QStringLiteral("secret-token"));
        server.setReply("GET", QStringLiteral("images/default-avatar.png"),
                        ScriptedReply::bytes(rulesPng(), "image/png"));
        SVNovemberRank entry = rulesEntry(3, 1);
        // The leading slash makes the path absolute, so it replaces any path of the base address
        // and keeps its host.
        QCOMPARE(novemberAvatarURL(entry),
                 server.baseUrl().resolved(QUrl(QStringLiteral("/images/default-avatar.png"))));
        SVNovemberAvatar avatar(entry, 36);
        QTRY_VERIFY(avatar.image().loaded());
        const QList<RecordedRequest> sent = server.requestsTo(QStringLiteral("images/default-avatar.png"));
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent.first().hasHeader("Authorization"));

        // No reply is scripted for this path, so the image has to end as failed and must not
        // report itself as loaded.
        entry.avatar = QStringLiteral("uploads/missing.jpg");
        SVNovemberAvatar missing(entry, 36);
        QTRY_VERIFY(missing.image().failed());
        QVERIFY(!missing.image().loaded());
        // Empties the shared image store and removes the token, as both outlive this test's
        // server.
        MacImageStore::shared().clear();
        APIClient::shared().setToken(std::nullopt);
    }
};

SKYVANE_TEST_MAIN(TestNovemberRankingRules)
#include "tst_novemberrankingrules.moc"
