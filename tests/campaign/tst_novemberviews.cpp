/*
 * Drives the campaign card and the detail page as real widgets against a fake server and a manual
 * clock. Most tests script a reply, override the window phase to Active, which makes the page's
 * refresh loop load, and then wait for the panel, list or labels to follow the store. Time passes
 * in two ways: the manual clock moves countdown, status and refresh interval, while QTest::qWait
 * only lets real events and replies run. Scripting the reply therefore has to come before the
 * activation.
 */
#include "support/FontAdvances.h"
#include "support/TestMain.h"

#include "campaign/SVNovemberCampaignDetail.h"
#include "campaign/SVNovemberLeaderboardCard.h"
#include "campaign/SVNovemberRefreshLoop.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/Localization.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"
#include "ui/InterfaceFont.h"
#include "ui/MacCollapsibleSection.h"
#include "ui/MacGlass.h"
#include "ui/MacNavigationStack.h"
#include "ui/WindowPhaseWatcher.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>

using namespace skyvane;
using namespace skyvane::test;

namespace {

constexpr double kViewsNow = 1'794'000'000; // inside the campaign's real dates

// Builds one entry whose count falls as the id rises, so ids, ranks and counts agree in order. A
// null avatar pointer is written as JSON null, and any other value is put in quotes.
QByteArray viewsEntry(qint64 id, qint64 rank, const char* avatar = nullptr) {
    return R"({"id": )" + QByteArray::number(id) + R"(, "username": "member)" + QByteArray::number(id) +
           R"(", "avatar": )" + (avatar ? QByteArray("\"") + avatar + "\"" : QByteArray("null")) +
           R"(, "count": )" + QByteArray::number(100 - id) + R"(, "rank": )" + QByteArray::number(rank) +
           R"(, "tied": false})";
}

// A report of `count` entries (ids 1…count); the viewer 2 holds the second place.
QByteArray viewsReport(int count, double start = 1793462400, double end = 1796054400, bool withMe = true,
                       bool distinctAvatars = false) {
    QByteArray rankings = "[";
    for (int id = 1; id <= count; ++id) {
        if (id > 1)
            rankings += ",";
        // Kept in a local variable because viewsEntry() receives only a pointer to its characters.
        const QByteArray avatar = "uploads/a" + QByteArray::number(id) + ".jpg";
        rankings += viewsEntry(id, id, distinctAvatars ? avatar.constData() : nullptr);
    }
    rankings += "]";
    QByteArray body = R"({"success": true, "server_time": )" + QByteArray::number(kViewsNow, 'f', 0) +
                      R"(, "starts_at": )" + QByteArray::number(start, 'f', 0) + R"(, "ends_at": )" +
                      QByteArray::number(end, 'f', 0) + R"(, "rankings": )" + rankings +
                      R"(, "viewer_id": 2)";
    if (withMe)
        body += R"(, "me": )" + viewsEntry(2, 2);
    return body + "}";
}

// Collects the labels that would show if root itself were shown. Hidden labels are skipped, so a
// text counts only in the state that displays it.
QStringList viewsLabelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root))
            texts.append(label->text());
    return texts;
}

} // namespace

class TestNovemberViews : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    std::shared_ptr<ManualClock> clock;
    const QString path = QStringLiteral("api/november_campaign.php");

    int loads() const { return int(server->requestsTo(path).size()); }
    void answer(const QByteArray& body, int delayMs = 0) {
        ScriptedReply reply = ScriptedReply::json(body);
        reply.delayMs = delayMs;
        server->setReply("GET", path, reply);
    }
    void failNext() { server->setReply("GET", path, ScriptedReply::json(R"({"message": "坏了"})", 500)); }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }
    // Every test starts inside the campaign with a reply of seven entries; those that need another
    // state script it before they activate the page.
    void init() {
        server->clearRequests();
        clock = std::make_shared<ManualClock>(QDateTime::fromSecsSinceEpoch(qint64(kViewsNow)));
        Clock::setShared(clock);
        answer(viewsReport(7));
    }
    void cleanup() { Clock::setShared(nullptr); }

    // Nothing while inactive; one load on activation; the next a minute after the previous load
    // ended, sleep included; nothing after the view is gone.
    void refreshLoopFollowsTheWindow() {
        auto* card = new SVNovemberLeaderboardCard(std::nullopt, std::nullopt, {});
        WindowPhaseWatcher* phase = card->refreshLoop()->phaseWatcher();
        // The phase is overridden before the widget is shown, so the real state of the test window
        // cannot start a load.
        phase->overridePhase(ScenePhase::Inactive);
        card->resize(600, 700);
        card->show();
        QTest::qWait(100);
        // Two full intervals pass while inactive, so a timer that merely ran on would be noticed.
        clock->advance(120'000);
        QTest::qWait(50);
        QCOMPARE(loads(), 0);

        // The delay leaves room to move the clock while the load is still running.
        answer(viewsReport(7), 1500);
        phase->overridePhase(ScenePhase::Active);
        QTRY_COMPARE(loads(), 1);
        QCOMPARE(server->requestsTo(path).first().rawQuery, QByteArray());
        QVERIFY(card->store()->loading());
        clock->advance(30'000); // while the reply is on its way: the minute starts when it ends
        QTRY_VERIFY(!card->store()->loading());
        answer(viewsReport(7));
        // 59000 and 999 ms leave the wait one millisecond short of the minute. Counted from the
        // start of the load, the 30 seconds above would already have brought the second request.
        clock->advance(59'000);
        QTest::qWait(30);
        clock->advance(999);
        QTest::qWait(50);
        QCOMPARE(loads(), 1);
        clock->advance(1);
        QTRY_COMPARE(loads(), 2);
        QTRY_VERIFY(!card->store()->loading());

        // Forty seconds asleep and twenty awake make the minute.
        QTest::qWait(30);
        clock->advance(1'000);
        QTest::qWait(30);
        // 1000 + 40000 + 19000 ms make exactly 60000, so the load comes only if the suspended time
        // is counted.
        clock->suspend(40'000);
        clock->advance(19'000);
        QTRY_COMPARE(loads(), 3);
        QTRY_VERIFY(!card->store()->loading());

        // Five minutes in the background bring no load. Becoming active again loads at once
        // instead of waiting out another minute.
        phase->overridePhase(ScenePhase::Background);
        QTest::qWait(50);
        clock->advance(300'000);
        QTest::qWait(50);
        QCOMPARE(loads(), 3);
        phase->overridePhase(ScenePhase::Active);
        QTRY_COMPARE(loads(), 4);
        QTRY_VERIFY(!card->store()->loading());

        // Deleting the card must end its loop as well: the clock runs on for several intervals and
        // the count stays at 4.
        delete card;
        clock->advance(300'000);
        QTest::qWait(100);
        QCOMPARE(loads(), 4);
    }

    // Before the start the panel counts down in grey, from the fallback start when nothing
    // loaded; it then shows the failure with "重试", and the retry brings the standings.
    void cardStates() {
        // This leaves 90061.2 seconds to the fallback start, which round up to 90062: one day and
        // 01:01:02.
        clock->setWallTime(QDateTime::fromSecsSinceEpoch(1793462400 - 90061).addMSecs(-200));
        failNext();
        SVNovemberLeaderboardCard card(2, QStringLiteral("user"), {});
        card.refreshLoop()->phaseWatcher()->overridePhase(ScenePhase::Active);
        card.resize(600, 700);
        card.show();
        QTRY_VERIFY(card.store()->error());
        // The panel keeps a ratio of four to three, with the height taken from the width in whole
        // pixels. It settles only after layout, hence the wait.
        QTRY_COMPARE(card.panel()->height(), card.panel()->width() * 3 / 4);
        QCOMPARE(card.panelState(), NovemberPanelState::Countdown);
        QVERIFY(card.grey());
        QCOMPARE(card.clockLabel()->text(), QStringLiteral("01:01:02"));
        QCOMPARE(card.dayLabel()->text(), QStringLiteral("1 天"));
        // The countdown's digits stay in place as they change.
        for (const QLabel* label : {card.clockLabel(), card.dayLabel()})
            QVERIFY2(unequalAdvance(label->font()).isEmpty(), qPrintable(unequalAdvance(label->font())));
        // Its "天" is drawn in the interface's CJK face.
        QCOMPARE(card.dayLabel()->font().families().mid(1), cjkFontFamilies(currentLanguage()));
        QVERIFY(!card.ownRow());
        // One second on, 90060.2 remain and round up to 90061, so the label changes by exactly one
        // second without a call to tick().
        clock->advance(1'000);
        QTRY_COMPARE(card.clockLabel()->text(), QStringLiteral("01:01:01"));

        // At the start instant: the failure, since no report was ever loaded.
        clock->setWallTime(QDateTime::fromSecsSinceEpoch(1793462400));
        // Setting the wall time does not wait for the card's own timer, so the test asks for the
        // update itself.
        card.tick();
        QCOMPARE(card.panelState(), NovemberPanelState::Failed);
        QVERIFY(!card.grey());
        QTRY_VERIFY(viewsLabelTexts(card.panel()).contains(QStringLiteral("活动排行榜暂时无法加载")));
        auto* retry = card.panel()->findChild<QPushButton*>(QStringLiteral("novemberCardRetry"));
        QVERIFY(retry);
        // Ids 1 and 3 share the first rank and the viewer stands third. The panel must keep the
        // order sent: 1, 3 and 2 lead, 4 and 5 follow as rows, and 6 is left out.
        answer(R"({"success": true, "server_time": 1793462400, "starts_at": 1793462400, "ends_at": 1796054400,
                   "rankings": [)" +
               viewsEntry(1, 1) + "," + viewsEntry(3, 1) + "," + viewsEntry(2, 3) + "," + viewsEntry(4, 4) +
               "," + viewsEntry(5, 5) + "," + viewsEntry(6, 6) + R"(], "viewer_id": 2, "me": )" +
               viewsEntry(2, 3) + "}");
        const int before = loads();
        retry->click();
        QTRY_COMPARE(card.panelState(), NovemberPanelState::Standings);
        // One click sends one request.
        QCOMPARE(loads(), before + 1);
        QCOMPARE(card.panel()->findChildren<SVNovemberLeadingEntry*>().size(), 3);
        QCOMPARE(card.panelRows().size(), 2);
        QCOMPARE(card.panelRows()[1]->entry().id, 5);
        // The viewer gets an own row even though the same entry is already among the leaders.
        QVERIFY(card.ownRow());
        QCOMPARE(card.ownRow()->entry().id, 2);
        QVERIFY(card.ownRow()->isMe());
        QVERIFY(!card.compact());
        QCOMPARE(card.ownRow()->rowHeight(), 38);
        QVERIFY(!viewsLabelTexts(card.panel()).contains(QStringLiteral("活动已结束")));

        // A reply with success false keeps everything; a later failure too.
        answer(R"({"success": false, "server_time": 1, "starts_at": 1, "ends_at": 2, "rankings": []})");
        // Loads are started directly on the store here, so no refresh interval has to pass.
        auto first = card.store()->load(false);
        QTRY_VERIFY(!card.store()->loading());
        failNext();
        auto second = card.store()->load(false);
        QTRY_VERIFY(!card.store()->loading());
        QCOMPARE(card.panelState(), NovemberPanelState::Standings);

        // At the end instant the standings stay and only the note that the campaign has ended
        // joins them.
        clock->setWallTime(QDateTime::fromSecsSinceEpoch(1796054400));
        card.tick();
        QCOMPARE(card.panelState(), NovemberPanelState::Standings);
        QTRY_VERIFY(viewsLabelTexts(card.panel()).contains(QStringLiteral("活动已结束")));
        // Each build of the panel replaces the leaders and rows of the one before.
        const auto oneSetOfStandings = [&card] {
            return card.panel()->findChildren<SVNovemberLeadingEntry*>().size() == 3 &&
                   card.panel()->findChildren<SVNovemberRankRow*>().size() == 3;
        };
        QVERIFY(oneSetOfStandings());

        // Below the limit of 400 the card turns compact, and its rows shrink from 38 to 30 pixels.
        // This forces another build, which must again leave a single set.
        card.resize(380, 600);
        QTRY_VERIFY(card.compact());
        QVERIFY(oneSetOfStandings());
        QVERIFY(card.ownRow());
        QCOMPARE(card.ownRow()->rowHeight(), 30);
        QCOMPARE(card.panelRows()[0]->rowHeight(), 30);
    }

    void cardShowsEmptyAndHidesOwnRowFromOthers_data() {
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<bool>("ownRow");
        QTest::newRow("member") << std::optional<QString>(QStringLiteral("user")) << true;
        QTest::newRow("reviewer") << std::optional<QString>(QStringLiteral("reviewer")) << false;
        QTest::newRow("signed out") << std::optional<QString>() << false;
    }
    void cardShowsEmptyAndHidesOwnRowFromOthers() {
        QFETCH(std::optional<QString>, role);
        QFETCH(bool, ownRow);
        // The rankings are empty but me is present, so the own row must depend on the role alone
        // and not on there being any standings.
        answer(R"({"success": true, "server_time": 1794000000, "starts_at": 1793462400, "ends_at": 1796054400,
                   "rankings": [], "viewer_id": 2, "me": )" +
               viewsEntry(2, 2) + "}");
        SVNovemberLeaderboardCard card(2, role, {});
        card.refreshLoop()->phaseWatcher()->overridePhase(ScenePhase::Active);
        card.resize(600, 700);
        card.show();
        QTRY_COMPARE(card.panelState(), NovemberPanelState::Empty);
        QTRY_VERIFY(viewsLabelTexts(card.panel()).contains(QStringLiteral("暂无符合条件的照片")));
        // The same report is used for every role; a reviewer and a signed-out visitor must not see
        // the row although the viewer id matches.
        QCOMPARE(bool(card.ownRow()), ownRow);
    }

    // A leader's name is shown as typed in the tooltip too: read as markup, an <img> would make
    // Qt open the file it names on the main thread.
    void leaderToolTipsShowNamesAsTyped() {
        // The names come from a data file and contain markup. At least three entries are needed,
        // since the three leaders are counted below.
        QFile fixture(QStringLiteral(SKYVANE_TEST_DATA_DIR "/campaign-ranking-username-img.json"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        answer(fixture.readAll());
        SVNovemberLeaderboardCard card(2, QStringLiteral("user"), {});
        card.refreshLoop()->phaseWatcher()->overridePhase(ScenePhase::Active);
        card.resize(600, 700);
        card.show();
        QTRY_COMPARE(card.panelState(), NovemberPanelState::Standings);
        const auto leaders = card.panel()->findChildren<SVNovemberLeadingEntry*>();
        QCOMPARE(leaders.size(), 3);
        for (const SVNovemberLeadingEntry* leader : leaders) {
            QTextDocument shown;
            // Tooltips may be read as rich text, so the tip is rendered as HTML and its plain text
            // compared with the name. An unescaped tag would vanish in that step and the two would
            // differ.
            shown.setHtml(leader->toolTip());
            QCOMPARE(shown.toPlainText(), leader->entry().username);
        }
    }

    // Header, panel and disclaimer push the detail view; "去参与" runs the page's action.
    void cardLinks() {
        MacNavigationStack stack;
        int participated = 0;
        auto* card =
            new SVNovemberLeaderboardCard(2, QStringLiteral("user"), [&participated] { ++participated; });
        stack.setRoot(card, QStringLiteral("首页"));
        stack.resize(700, 900);
        stack.show();
        // Taking part runs the callback and must not push a page, so the depth stays at 1.
        card->participateButton()->click();
        QCOMPARE(participated, 1);
        QCOMPARE(stack.depth(), 1);
        // All three are buttons, the panel included, and each push is undone before the next, so
        // every link starts from depth 1.
        for (QAbstractButton* link :
             QList<QAbstractButton*>{card->header(), card->panel(), card->disclaimer()}) {
            link->click();
            QCOMPARE(stack.depth(), 2);
            auto* detail = qobject_cast<SVNovemberCampaignDetail*>(stack.currentPage());
            QVERIFY(detail);
            QCOMPARE(detail->viewerID(), 2);
            // The detail page needs a store of its own because it loads with scope=full, while the
            // card asks for the short report.
            QVERIFY(detail->store() != card->store());
            QCOMPARE(stack.currentTitleKey(), QStringLiteral("活动详情"));
            QVERIFY(stack.back());
        }
        QVERIFY(MacGlass::of(card->participateButton()));
    }

    // The own row above the list, the list without the viewer, the terms folded, the texts of
    // each state, and the refresh action with its indicator.
    void detailView() {
        // Has to come before the activation, which sends the first load.
        failNext();
        MacNavigationStack stack;
        auto* detail = new SVNovemberCampaignDetail(2, QStringLiteral("user"));
        stack.setRoot(detail, QStringLiteral("活动详情"));
        detail->refreshLoop()->phaseWatcher()->overridePhase(ScenePhase::Active);
        stack.resize(900, 800);
        stack.show();
        QTRY_VERIFY(detail->store()->error());
        QCOMPARE(server->requestsTo(path).first().rawQuery, QByteArray("scope=full"));
        QVERIFY(detail->failure()->isVisibleTo(detail));
        QVERIFY(!detail->progress()->isVisibleTo(detail));
        QVERIFY(!detail->list()->isVisibleTo(detail));
        // No report has arrived, so this status comes from the fallback dates and the local clock.
        QCOMPARE(detail->statusLine()->text(), QStringLiteral("活动进行中"));
        QVERIFY(!detail->terms()->expanded());
        QVERIFY(!detail->terms()->content()->isVisibleTo(detail));
        // The terms start folded, and a click on their header opens them; all twelve sections must
        // then be there.
        detail->terms()->header()->click();
        QVERIFY(detail->terms()->content()->isVisibleTo(detail));
        QCOMPARE(detail->terms()
                     ->content()
                     ->findChildren<QWidget*>(QStringLiteral("novemberDetailTermSection"))
                     .size(),
                 12);

        // The delay makes the indicator observable: it has to show as soon as the action is
        // triggered and to go once the reply is in.
        answer(viewsReport(7), 300);
        detail->refreshAction()->trigger();
        QVERIFY(detail->refreshIndicator()->isVisibleTo(detail));
        QTRY_VERIFY(detail->store()->report());
        QTRY_VERIFY(!detail->refreshIndicator()->isVisibleTo(detail));
        QVERIFY(!detail->failure()->isVisibleTo(detail));
        QVERIFY(detail->ownRow());
        QCOMPARE(detail->ownRow()->entry().id, 2);
        QCOMPARE(detail->ownRow()->rowHeight(), 56);
        // Seven entries less the viewer's own leave six, so the second row holds id 3.
        QCOMPARE(detail->list()->rowCount(), 6);
        QCOMPARE(detail->list()->entryAt(0).id, 1);
        QCOMPARE(detail->list()->entryAt(1).id, 3);
        QVERIFY(!detail->emptyText()->isVisibleTo(detail));
        QVERIFY(detail->refreshAction()->shortcuts().contains(QKeySequence(Qt::Key_F5)));
        QVERIFY(detail->refreshAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_R)));

        // A click on a row opens that member's profile on the window's stack.
        detail->list()->ensurePolished();
        QSignalSpy activated(detail->list(), &SVNovemberRankingList::entryActivated);
        // The point lies 20 pixels into the second row, which belongs to id 3 because the viewer's
        // entry is not in the list.
        const QPoint second(40, SVNovemberRankingList::kRowHeight + 20);
        QTest::mouseClick(detail->list(), Qt::LeftButton, {}, second);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toLongLong(), 3);
        QCOMPARE(stack.depth(), 2);
        QVERIFY(stack.back());

        // Another member sees the list whole and no own row.
        detail->setViewer(7, QStringLiteral("user"));
        QVERIFY(!detail->ownRow());
        QCOMPARE(detail->list()->rowCount(), 7);

        clock->setWallTime(QDateTime::fromSecsSinceEpoch(1796054400));
        detail->tick();
        QCOMPARE(detail->statusLine()->text(), QStringLiteral("活动已结束"));
        // One second before the start, followed by one second of clock time, lands exactly on the
        // start instant. Here tick() is not called, so the page has to notice the change by
        // itself.
        clock->setWallTime(QDateTime::fromSecsSinceEpoch(1793462399));
        clock->advance(1'000);
        QTRY_COMPARE(detail->statusLine()->text(), QStringLiteral("活动进行中"));
    }

    // Both cases leave the list without rows. Only the rankings as sent tell them apart: a lone
    // entry of the viewer appears as the own row, so a text about missing photos would be wrong.
    void detailEmptyTextOnlyForEmptyRankings_data() {
        QTest::addColumn<QByteArray>("rankings");
        QTest::addColumn<bool>("emptyText");
        QTest::addColumn<int>("rows");
        QTest::newRow("only the viewer") << "[" + viewsEntry(2, 1) + "]" << false << 0;
        QTest::newRow("empty") << QByteArray("[]") << true << 0;
    }
    void detailEmptyTextOnlyForEmptyRankings() {
        QFETCH(QByteArray, rankings);
        QFETCH(bool, emptyText);
        QFETCH(int, rows);
        answer(R"({"success": true, "server_time": 1794000000, "starts_at": 1793462400, "ends_at": 1796054400,
                   "rankings": )" +
               rankings + R"(, "viewer_id": 2, "me": )" + viewsEntry(2, 1) + "}");
        SVNovemberCampaignDetail detail(2, QStringLiteral("user"));
        detail.refreshLoop()->phaseWatcher()->overridePhase(ScenePhase::Active);
        detail.show();
        QTRY_VERIFY(detail.store()->report());
        QVERIFY(detail.ownRow());
        QCOMPARE(detail.list()->rowCount(), rows);
        QCOMPARE(detail.emptyText()->isVisibleTo(&detail), emptyText);
    }

    // Only the rows in view are painted and only their avatars fetched.
    void longListLoadsOnlyVisibleAvatars() {
        // Every entry gets its own avatar path, as a shared one would keep the number of requests
        // low even if all rows were loading. Without a signed-in viewer no entry is filtered, and
        // all 300 stay in the list.
        answer(viewsReport(300, 1793462400, 1796054400, false, true));
        SVNovemberCampaignDetail detail(std::nullopt, std::nullopt);
        detail.refreshLoop()->phaseWatcher()->overridePhase(ScenePhase::Active);
        detail.resize(900, 700);
        detail.show();
        QTRY_COMPARE(detail.list()->rowCount(), 300);
        // The list widget has its full height, so sparing the rows out of view depends on painting
        // only the exposed part.
        QCOMPARE(detail.list()->height(), 300 * SVNovemberRankingList::kRowHeight);
        // Real time alone must not start the avatars: the rest period is measured on the manual
        // clock, which stands still here.
        QTest::qWait(100);
        QCOMPARE(detail.list()->avatarsHeld(), 0); // not until the list rests
        QVERIFY(detail.list()->rowsPaintedLast() > 0);
        // The limit of 15 is a loose bound for the rows that fit a window 700 pixels high, far
        // below the 300 in the list.
        QVERIFY(detail.list()->rowsPaintedLast() < 15);
        // Moves the clock by exactly the rest period, after which the avatars of the visible rows
        // may be fetched.
        clock->advance(SVNovemberRankingList::kAvatarRestMs);
        QTRY_VERIFY(detail.list()->avatarsHeld() > 0);
        QTest::qWait(200);
        QVERIFY(detail.list()->avatarsHeld() < 15);
        // Counts what really reached the server, which would also reveal avatars that were
        // requested but not held.
        int avatarRequests = 0;
        for (const RecordedRequest& request : server->requests())
            avatarRequests += request.path.startsWith(u"uploads/a") ? 1 : 0;
        QVERIFY(avatarRequests < 15);
    }
};

SKYVANE_TEST_MAIN(TestNovemberViews)
#include "tst_novemberviews.moc"
