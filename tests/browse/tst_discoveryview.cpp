/*
 * Drives the discovery view inside a navigation stack, with a fake server answering its endpoints.
 * Before each test the session is signed out and a full set of good replies is installed; a test
 * then replaces the reply it cares about, shows the view and waits for loadFinished. The results
 * are read both from the view's own lists and from child widgets found by object name. Both modes
 * are covered: the full page, where one failing part leaves the others standing, and the
 * aircraft-only page, where the daily reply decides everything.
 */
#include "support/FontAdvances.h"
#include "support/TestMain.h"

#include "browse/BrowseTestSupport.h"
#include "browse/MacDiscoveryView.h"
#include "browse/RecentlyViewedPhotos.h"
#include "net/Preferences.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacPhotoTile.h"

#include <QAbstractButton>
#include <QLabel>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Builds a successful reply with hotspots numbered from 1. Hotspot 2 has no photos and the others
// have two each, with i * 10 passed as the start, so hotspot 1 uses 10. Inside the raw string "\n"
// is a JSON escape and becomes a line break only when the reply is decoded.
QByteArray hotspotsJSON(int count) {
    QByteArrayList items;
    for (int i = 1; i <= count; ++i)
        items.append(R"({"id":)" + QByteArray::number(i) + R"(,"title":"热点)" + QByteArray::number(i) +
                     R"(","body":"<script>x</script> 第一行\n第二行","photos":)" +
                     (i == 2 ? QByteArray("[]") : photoArrayJSON(i * 10, 2)) +
                     R"(,"registrations":["B-1"],"version":1})");
    return R"({"success":true,"data":[)" + items.join(',') + "]}";
}

// Holds more than the page shows: five photographer photos for three places, four lines of bio for
// two, and an empty city that must not get a label.
const QByteArray kDailyBoth =
    R"({"success":true,"aircraft":{"registration_number":"B-30AA","photos":[{"id":3,"title":"a","thumbnail_url":"t/3.jpg"}]},)"
    R"("photographer":{"user":{"id":5,"username":"sample_user","bio":"一\n二\n三\n四","city":""},"photos":)" +
    photoArrayJSON(60, 5) + "}}";

// A reply that is held back for a while, for tests that look at the view or change the session
// before the answer arrives.
ScriptedReply slowDiscoveryReply(const QByteArray& body, int delayMs) {
    ScriptedReply reply = ScriptedReply::json(body);
    reply.delayMs = delayMs;
    return reply;
}

} // namespace

class TestDiscoveryView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // The good answers that tests start from. The counts exceed the page's limits on purpose: 5
    // hotspots where 2 are kept and 20 recommendations where 12 are kept. A later setReply for the
    // same path takes the place of the one set here.
    void discoveryReplies() {
        server->setReply("GET", QStringLiteral("api/daily_discovery.php"), ScriptedReply::json(kDailyBoth));
        server->setReply("GET", QStringLiteral("api/hotspots.php"), ScriptedReply::json(hotspotsJSON(5)));
        server->setReply("GET", QStringLiteral("api/recommended_photos.php"),
                         ScriptedReply::json(R"({"success":true,"data":)" + photoArrayJSON(100, 20) + "}"));
        server->setReply("GET", QStringLiteral("api/recommendation_behavior.php"),
                         ScriptedReply::json(R"({"success":true,"enabled":true})"));
    }

    // Shows a new view and returns when its first load has finished. The view is handed back
    // through a QPointer, while the returned stack holds it on screen, so the caller has to keep
    // the stack for as long as it uses the view.
    std::unique_ptr<MacNavigationStack> loaded(QPointer<MacDiscoveryView>& view, bool aircraftOnly) {
        view = new MacDiscoveryView(aircraftOnly);
        // Set up before the view is shown, so the end of the load cannot be missed.
        QSignalSpy finished(view.data(), &MacDiscoveryView::loadFinished);
        std::unique_ptr<MacNavigationStack> stack(showInStack(view, QStringLiteral("每日飞机")));
        // On failure QVERIFY runs a plain return, which does not compile in a function that
        // returns a value. The lambda gives it a void function to leave; the failure is still
        // recorded and the stack is returned either way.
        [&] { QVERIFY(finished.wait(kHangMs)); }();
        return stack;
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        // Signed out is the starting state of each test and data row; a test that needs a member
        // signs in itself.
        signOut();
        server->clearRequests();
        discoveryReplies();
    }

    // Signed out: personalisation off; the lists are cut to 2 hotspots and 12 recommendations and
    // the photographer shows three photos.
    void fullModeSignedOut() {
        QPointer<MacDiscoveryView> view;
        auto stack = loaded(view, false);
        const QList<RecordedRequest> recommendations =
            server->requestsTo(QStringLiteral("api/recommended_photos.php"));
        QCOMPARE(recommendations.size(), 1);
        QCOMPARE(queryValue(recommendations[0], QStringLiteral("personalized")), QStringLiteral("0"));
        QCOMPARE(queryValue(recommendations[0], QStringLiteral("recent_ids")), QString());
        // Without a member there is no preference to ask for, so this endpoint must stay
        // untouched.
        QVERIFY(server->requestsTo(QStringLiteral("api/recommendation_behavior.php")).isEmpty());
        QCOMPARE(view->hotspots().size(), 2);
        QCOMPARE(view->hotspots()[1].id, 2);
        QCOMPARE(view->recommendations().size(), 12);
        QCOMPARE(view->findChildren<QWidget*>(QStringLiteral("hotspotRow")).size(), 2);
        // Counted inside the section's own container, because the aircraft and photographer
        // sections hold photo tiles too.
        QCOMPARE(view->findChild<QWidget*>(QStringLiteral("recommendations"))
                     ->findChildren<MacPhotoTile*>()
                     .size(),
                 12);
        QCOMPARE(view->findChild<QWidget*>(QStringLiteral("dailyPhotographer"))
                     ->findChildren<MacPhotoTile*>()
                     .size(),
                 3);
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("dailyAircraft")));
        const QFont registration = view->findChild<QLabel*>(QStringLiteral("dailyRegistration"))->font();
        QVERIFY2(unequalAdvance(registration).isEmpty(), qPrintable(unequalAdvance(registration)));
        QVERIFY(!view->error());
        // Two lines of bio at most, no empty city line.
        auto* bio = view->findChild<QLabel*>(QStringLiteral("photographerBio"));
        // The bio in the reply has four lines; the label's height is capped at two line spacings
        // of its own font.
        QCOMPARE(bio->maximumHeight(), 2 * bio->fontMetrics().lineSpacing());
        QVERIFY(!view->findChild<QLabel*>(QStringLiteral("photographerCity")));
    }

    void recommendationsFollowThePreference() {
        signIn(member(5, QStringLiteral("user")));
        // Recorded oldest first, 12, 7, 31; the request lists the newest first, "31,7,12".
        recordRecentlyViewedPhoto(12, 5);
        recordRecentlyViewedPhoto(7, 5);
        recordRecentlyViewedPhoto(31, 5);
        QPointer<MacDiscoveryView> view;
        auto stack = loaded(view, false);
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/recommended_photos.php"));
        // Just one request, already carrying the right flag: the preference has to be known before
        // the recommendations are asked for, not corrected by a second request.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(queryValue(sent[0], QStringLiteral("recent_ids")), QStringLiteral("31,7,12"));
        QCOMPARE(queryValue(sent[0], QStringLiteral("personalized")), QStringLiteral("1"));
    }

    // A missing reply is a partial failure; a reply with "success" false only hides its part.
    void partialFailures_data() {
        // Each row replaces the reply of one endpoint. The last three columns are what the page
        // should then show: whether there is an error message, how many hotspots, and whether the
        // aircraft section exists.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("message");
        QTest::addColumn<int>("hotspots");
        QTest::addColumn<bool>("daily");
        QTest::newRow("hotspots fail")
            << "api/hotspots.php" << QByteArray(R"({"success":false})") << 500 << true << 0 << true;
        // The status is 200, but the record has nothing but an id and cannot be decoded, which
        // counts as a missing reply just like the 500 above.
        QTest::newRow("hotspots malformed")
            << "api/hotspots.php" << QByteArray(R"({"success":true,"data":[{"id":1}]})") << 200 << true << 0
            << true;
        // A well-formed refusal: the daily part disappears without a message, and the two hotspots
        // stay.
        QTest::newRow("daily success false")
            << "api/daily_discovery.php" << QByteArray(R"({"success":false})") << 200 << false << 2 << false;
        // Here "photos" is absent, which makes the reply malformed. An empty list would be valid,
        // as the "no photos" row of the aircraft-only test shows.
        QTest::newRow("daily without aircraft photos")
            << "api/daily_discovery.php"
            << QByteArray(R"({"success":true,"aircraft":{"registration_number":"B-1"}})") << 200 << true << 2
            << false;
    }
    void partialFailures() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, message);
        QFETCH(int, hotspots);
        QFETCH(bool, daily);
        server->setReply("GET", path, ScriptedReply::json(body, status));
        QPointer<MacDiscoveryView> view;
        auto stack = loaded(view, false);
        QCOMPARE(bool(view->error()), message);
        if (message) {
            QCOMPARE(*view->error(), QStringLiteral("部分内容加载失败，请重试"));
            QVERIFY(view->findChild<QWidget*>(QStringLiteral("discoveryError")));
        }
        QCOMPARE(view->hotspots().size(), qsizetype(hotspots));
        QCOMPARE(bool(view->findChild<QWidget*>(QStringLiteral("dailyAircraft"))), daily);
        // Holds in each row, since the recommendations come from a request of their own.
        QCOMPARE(view->recommendations().size(), 12);
    }

    void aircraftOnlyStates_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("error");
        // This reply includes a photographer as well, so the row also shows that aircraft-only
        // mode leaves that section out.
        QTest::newRow("aircraft") << kDailyBoth << 200 << "dailyAircraft"
                                  << "";
        // An aircraft with an empty photo list is treated like no aircraft at all: the empty state
        // appears and no error is set.
        QTest::newRow("no photos")
            << QByteArray(R"({"success":true,"aircraft":{"registration_number":"B-1","photos":[]}})") << 200
            << "dailyAircraftEmpty"
            << "";
        QTest::newRow("no aircraft") << QByteArray(R"({"success":true})") << 200 << "dailyAircraftEmpty"
                                     << "";
        // In full mode this reply only hides its part. Here it is the whole page, so it becomes an
        // error, with a general text because the reply brings no message.
        QTest::newRow("success false") << QByteArray(R"({"success":false})") << 200 << "discoveryError"
                                       << "加载失败";
        // The server's own message is shown in preference to the general text.
        QTest::newRow("server error")
            << QByteArray(R"({"success":false,"message":"今日暂停"})") << 503 << "discoveryError"
            << "今日暂停";
        // The registration number is missing, so decoding fails and the text for an unusable reply
        // is shown.
        QTest::newRow("malformed") << QByteArray(R"({"success":true,"aircraft":{"photos":[]}})") << 200
                                   << "discoveryError"
                                   << "服务器返回异常页面，请稍后重试";
    }
    void aircraftOnlyStates() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        server->setReply("GET", QStringLiteral("api/daily_discovery.php"), ScriptedReply::json(body, status));
        QPointer<MacDiscoveryView> view;
        auto stack = loaded(view, true);
        QVERIFY(view->findChild<QWidget*>(shown));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("discoveryLoading")));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("dailyPhotographer")));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("hotspotRow")));
        // The table writes "no error" as an empty string, so an absent error is turned into one
        // before comparing.
        QCOMPARE(view->error().value_or(QString()), error);
        if (shown == u"dailyAircraftEmpty")
            QCOMPARE(view->findChild<MacContentUnavailableView*>()->title(), QStringLiteral("暂无每日飞机"));
        // This mode must not ask for parts it does not show.
        QCOMPARE(server->requestsTo(QStringLiteral("api/hotspots.php")).size(), 0);
    }

    void aircraftOnlyShowsItsSpinnerWhileLoading() {
        // The 400 ms delay keeps the load running while the spinner is looked for right after
        // showing the view.
        server->setReply("GET", QStringLiteral("api/daily_discovery.php"),
                         slowDiscoveryReply(kDailyBoth, 400));
        auto* view = new MacDiscoveryView(true);
        std::unique_ptr<MacNavigationStack> stack(showInStack(view));
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("discoveryLoading")));
        QTRY_VERIFY(view->findChild<QWidget*>(QStringLiteral("dailyAircraft")));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("discoveryLoading")));
    }

    // Replies for the member who was signed in when the load began never reach the next one.
    void memberChangeDropsTheRunningLoad() {
        server->setReply("GET", QStringLiteral("api/hotspots.php"), slowDiscoveryReply(hotspotsJSON(5), 500));
        // Built by hand, because loaded() would wait for the very load that this test has to
        // interrupt.
        auto* view = new MacDiscoveryView(false);
        std::unique_ptr<MacNavigationStack> stack(showInStack(view));
        // The first request must have reached the server before the reply is swapped; otherwise
        // the old load could be given the new reply and the test would prove nothing.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/hotspots.php")));
        server->setReply("GET", QStringLiteral("api/hotspots.php"), ScriptedReply::json(hotspotsJSON(1)));
        QSignalSpy finished(view, &MacDiscoveryView::loadFinished);
        // Signing in starts a second load, which gets the quick reply with one hotspot.
        signIn(member(6, QStringLiteral("user")));
        QVERIFY(finished.wait(kHangMs));
        // Longer than the 500 ms delay, so the first load's reply has had time to arrive. Had it
        // been used, there would be a second loadFinished or two hotspots, its five cut to two,
        // instead of one.
        QTest::qWait(700);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(view->hotspots().size(), 1);
    }

    // A hotspot row pushes its story: the body as selectable plain text, one tile per photo.
    void hotspotPage() {
        QPointer<MacDiscoveryView> view;
        auto stack = loaded(view, false);
        // The first row is hotspot 1, which has two photos; hotspot 2 would open a page without
        // tiles.
        auto* row = qobject_cast<QAbstractButton*>(
            view->findChildren<QWidget*>(QStringLiteral("hotspotRow")).constFirst());
        row->click();
        QCOMPARE(stack->depth(), 2);
        auto* page = qobject_cast<MacHotspotPage*>(stack->currentPage());
        QVERIFY(page);
        auto* body = page->findChild<QLabel*>(QStringLiteral("hotspotBody"));
        QCOMPARE(body->textFormat(), Qt::PlainText);
        // The tag has to appear as typed, and the JSON escape has become a real line break.
        QCOMPARE(body->text(), QStringLiteral("<script>x</script> 第一行\n第二行"));
        QVERIFY(body->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(page->findChildren<MacPhotoTile*>().size(), 2);
        // The back button carries the title that loaded() gave to the page below.
        QCOMPARE(stack->backButton()->text(), QStringLiteral("‹ 每日飞机"));
    }

    void tileImageRule_data() {
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("chosen");
        // The thumbnail is used as long as it is a different image from the full file.
        QTest::newRow("thumbnail") << "t/1.jpg"
                                   << "m/1.jpg"
                                   << "f/1.jpg"
                                   << "t/1.jpg";
        // A thumbnail path equal to the file path means there is no real thumbnail, so the medium
        // image is taken.
        QTest::newRow("thumbnail is the file") << "f/1.jpg"
                                               << "m/1.jpg"
                                               << "f/1.jpg"
                                               << "m/1.jpg";
        // With neither smaller image the tile gets no URL; the full file is not loaded in its
        // place.
        QTest::newRow("only the file") << ""
                                       << ""
                                       << "f/1.jpg"
                                       << "none";
    }
    void tileImageRule() {
        QFETCH(QString, thumbnail);
        QFETCH(QString, medium);
        QFETCH(QString, file);
        QFETCH(QString, chosen);
        PhotoItem photo;
        photo.thumbnailURL = thumbnail;
        photo.mediumURL = medium;
        photo.filePath = file;
        const std::optional<QUrl> url = MacDiscoveryView::tileImageURL(photo);
        // The URL's path starts with a slash, so "/t/1.jpg" is cut to "t/1.jpg" to match the
        // table; "none" stands for an empty optional.
        QCOMPARE(url ? url->path().mid(1) : QStringLiteral("none"), chosen);
    }
};

SKYVANE_TEST_MAIN(TestDiscoveryView)
#include "tst_discoveryview.moc"
