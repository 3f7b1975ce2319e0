#include "support/TestMain.h"

#include "support/FakeServer.h"

#include "browse/MacAirportDetail.h"
#include "browse/MacMapView.h"
#include "browse/MapCanvas.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MemoryCredentialBackend.h"

#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kMapDatabase = QStringLiteral("api/airport_database.php");
const QByteArray kDefaultRegionQuery = "action=map&min_lat=27.2&max_lat=35.2&min_lng=117.4&max_lng=125.4";
const QByteArray kTwoAirports =
    R"({"success":true,"results":[{"id":1,"airport_name":"浦东","latitude":31.14,"longitude":121.8},)"
    R"({"id":"2","airport_name":"虹桥","latitude":"31.19","longitude":"121.33"},)"
    R"({"id":3,"airport_name":"零点","latitude":0,"longitude":0}]})";

QString searchedText(const RecordedRequest& request) {
    return QUrlQuery(QString::fromLatin1(request.rawQuery))
        .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

} // namespace

class TestMapView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    std::shared_ptr<ManualClock> clock;

    // A shown map whose loads on appearance have been answered: the default region with nothing,
    // then the region the map shows with kTwoAirports.
    std::unique_ptr<MacMapView> loadedView() {
        auto view = std::make_unique<MacMapView>();
        view->resize(1100, 700);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        passDebounce();
        [&] {
            QTRY_COMPARE(server->requests().size(), 1);
            QTRY_COMPARE(clock->pendingWaits(), 1); // the shown region's debounce
        }();
        server->enqueueReply("GET", kMapDatabase, ScriptedReply::json(kTwoAirports));
        passDebounce();
        [&] { QTRY_COMPARE(view->airports().size(), 3); }();
        server->clearRequests();
        return view;
    }

    static QUrlQuery sentQuery(const RecordedRequest& request) {
        return QUrlQuery(QString::fromLatin1(request.rawQuery));
    }

    void passDebounce() {
        QTest::qWait(1);
        clock->advance(MacMapView::kDebounceMs);
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        server->setReply("GET", QStringLiteral("api/airport_page.php"),
                         ScriptedReply::json(R"({"success":true,"airport":{"id":1,"airport_name":"浦东"}})"));
    }
    void init() {
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        server->clearRequests();
        server->setReply("GET", kMapDatabase, ScriptedReply::json(R"({"success":true,"results":[]})"));
    }
    void cleanup() { Clock::setShared(nullptr); }

    // The first load asks for the default region itself, once, after the debounce.
    void firstLoadOnAppearance() {
        MacMapView view;
        view.resize(1000, 700);
        QCOMPARE(view.searchField()->placeholderText(), QStringLiteral("搜索机场"));
        QCOMPARE(view.region(), kDefaultMapRegion);
        server->enqueueReply("GET", kMapDatabase, ScriptedReply::json(kTwoAirports));
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        clock->advance(MacMapView::kDebounceMs - 1);
        QTest::qWait(20);
        QCOMPARE(server->requests().size(), 0);
        clock->advance(1);
        QTRY_COMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().first().rawQuery, kDefaultRegionQuery);
        QTRY_COMPARE(view.airports().size(), 3);
        // The airport at (0, 0) is listed but gets no marker.
        QCOMPARE(view.canvas()->markerCount(), 2);
        QVERIFY(!view.error());
        QVERIFY(!view.errorPanel()->isVisible());
    }

    // The map fits the default region to its own shape and so shows more: once the default
    // region's load is over, what the map shows is asked for too, after the usual debounce.
    void firstViewAsksForWhatTheMapShows() {
        MacMapView view;
        view.resize(1000, 700);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        passDebounce();
        QTRY_COMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().first().rawQuery, kDefaultRegionQuery);
        QTRY_COMPARE(clock->pendingWaits(), 1);
        const CoordinateRegion shown = view.canvas()->visibleRegion();
        QCOMPARE(view.region(), shown);
        QVERIFY(shown.longitudeDelta > kDefaultMapRegion.longitudeDelta);
        clock->advance(MacMapView::kDebounceMs - 1);
        QTest::qWait(20);
        QCOMPARE(server->requests().size(), 1);
        clock->advance(1);
        QTRY_COMPARE(server->requests().size(), 2);
        const QUrlQuery sent = sentQuery(server->requests().last());
        QCOMPARE(sent.queryItemValue(QStringLiteral("action")), QStringLiteral("map"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("min_lng")).toDouble(),
                 shown.longitude - shown.longitudeDelta / 2);
        QVERIFY(sent.queryItemValue(QStringLiteral("min_lng")).toDouble() < 117.4);
        QVERIFY(sent.queryItemValue(QStringLiteral("max_lng")).toDouble() > 125.4);
        // Asked once: the later loads are the user's.
        passDebounce();
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 2);
    }

    // A burst of keystrokes sends one search, for the whole trimmed text, after the last one; a
    // text of spaces counts as empty.
    void typingIsDebouncedAndTrimmed_data() {
        QTest::addColumn<QStringList>("keystrokes");
        QTest::addColumn<QString>("expectedSearch"); // empty: a region request
        QTest::newRow("three characters")
            << QStringList{QStringLiteral(" P"), QStringLiteral(" PV"), QStringLiteral(" PVG\n")} << "PVG";
        QTest::newRow("only spaces") << QStringList{QStringLiteral(" "), QStringLiteral("  ")} << "";
        QTest::newRow("plus and ampersand")
            << QStringList{QStringLiteral("A+"), QStringLiteral("A+&B")} << "A+&B";
    }
    void typingIsDebouncedAndTrimmed() {
        QFETCH(QStringList, keystrokes);
        QFETCH(QString, expectedSearch);
        auto view = loadedView();
        for (const QString& text : keystrokes) {
            view->searchField()->setText(text);
            clock->advance(MacMapView::kDebounceMs - 100);
            QTest::qWait(5);
        }
        QCOMPARE(server->requests().size(), 0);
        clock->advance(100);
        QTRY_COMPARE(server->requests().size(), 1);
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 1);
        const RecordedRequest& sent = server->requests().first();
        if (expectedSearch.isEmpty())
            QCOMPARE(sentQuery(sent).queryItemValue(QStringLiteral("min_lng")).toDouble(),
                     view->region().longitude - view->region().longitudeDelta / 2);
        else
            QCOMPARE(searchedText(sent), expectedSearch);
    }

    // Camera movements in a burst end in one request, for the last region; with a search text
    // present the search is repeated instead.
    void cameraEndsAreDebounced() {
        auto view = loadedView();
        view->canvas()->zoomBy(1);
        clock->advance(100);
        QTest::qWait(5);
        view->canvas()->zoomBy(1);
        clock->advance(100);
        QTest::qWait(5);
        QTest::keyClick(view->canvas(), Qt::Key_Left);
        const CoordinateRegion last = view->canvas()->visibleRegion();
        QCOMPARE(view->region(), last);
        passDebounce();
        QTRY_COMPARE(server->requests().size(), 1);
        QTest::qWait(30);
        QCOMPARE(server->requests().size(), 1);
        const QUrlQuery sent(QString::fromLatin1(server->requests().first().rawQuery));
        QCOMPARE(sent.queryItemValue(QStringLiteral("action")), QStringLiteral("map"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("min_lng")).toDouble(),
                 last.longitude - last.longitudeDelta / 2);

        server->clearRequests();
        view->searchField()->setText(QStringLiteral("浦东"));
        view->canvas()->zoomBy(-1);
        passDebounce();
        QTRY_COMPARE(server->requests().size(), 1);
        QCOMPARE(searchedText(server->requests().first()), QStringLiteral("浦东"));
    }

    // A slow reply whose load was superseded is dropped, even before the newer request went out.
    void supersededReplyIsDropped() {
        auto view = loadedView();
        server->enqueueReply("GET", kMapDatabase, [] {
            ScriptedReply slow = ScriptedReply::json(R"({"success":true,"results":[]})");
            slow.delayMs = 300;
            return slow;
        }());
        view->searchField()->setText(QStringLiteral("慢"));
        passDebounce();
        QTRY_COMPARE(server->requests().size(), 1);
        // A newer load is scheduled; its debounce has not passed when the slow reply comes.
        view->searchField()->setText(QStringLiteral("慢慢"));
        QTest::qWait(600);
        QCOMPARE(view->airports().size(), 3);
        QCOMPARE(view->canvas()->markerCount(), 2);
        QVERIFY(!view->error());
        QCOMPARE(server->requests().size(), 1);
    }

    // A refused or failed load keeps the markers and shows its text; the next success clears it.
    void failuresKeepTheMarkers_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused with message")
            << QByteArray(R"({"success":false,"message":"<b>服务器忙</b>"})") << 200 << "<b>服务器忙</b>";
        QTest::newRow("refused without message") << QByteArray(R"({"success":false})") << 200 << "加载失败";
        QTest::newRow("server error") << QByteArray(R"({"success":false,"message":"坏了"})") << 500 << "坏了";
    }
    void failuresKeepTheMarkers() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        auto view = loadedView();
        server->enqueueReply("GET", kMapDatabase, ScriptedReply::json(reply, status));
        view->scheduleLoad();
        passDebounce();
        QTRY_COMPARE(view->error(), std::optional<QString>(message));
        QVERIFY(view->errorPanel()->isVisible());
        QCOMPARE(view->errorPanel()->text(), message);
        QCOMPARE(view->errorPanel()->textFormat(), Qt::PlainText);
        QCOMPARE(view->airports().size(), 3);
        QCOMPARE(view->canvas()->markerCount(), 2);
        // Scheduling does not clear the message; a success without results does, and empties the map.
        server->enqueueReply("GET", kMapDatabase, ScriptedReply::json(R"({"success":true})"));
        view->scheduleLoad();
        QVERIFY(view->error());
        passDebounce();
        QTRY_VERIFY(!view->error());
        QVERIFY(!view->errorPanel()->isVisible());
        QCOMPARE(view->canvas()->markerCount(), 0);
    }

    // Going away cancels the load in flight: nothing is sent after the debounce.
    void disappearingCancels() {
        MacMapView view;
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        view.hide();
        clock->advance(MacMapView::kDebounceMs);
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 0);
    }

    // Selecting a marker opens the airport's page in the side panel; another marker gives a fresh
    // page; closing the panel clears the selection.
    void selectionOpensTheSidePanel() {
        auto view = loadedView();
        QVERIFY(!view->inspector()->isVisible());
        const QPoint first = view->canvas()->markerPosition(1)->toPoint();
        QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, first);
        QCOMPARE(view->selected(), std::optional<qint64>(1));
        QVERIFY(view->inspector()->isVisible());
        QVERIFY(view->airportDetail());
        QCOMPARE(view->airportDetail()->airportID(), 1);
        QCOMPARE(view->inspector()->width(), MacMapView::kInspectorIdealWidth);
        QCOMPARE(view->inspector()->minimumWidth(), MacMapView::kInspectorMinimumWidth);
        QCOMPARE(view->inspector()->maximumWidth(), MacMapView::kInspectorMaximumWidth);
        QPointer<MacAirportDetail> firstPage = view->airportDetail();

        view->setSelected(2);
        QCOMPARE(view->canvas()->selected(), std::optional<qint64>(2));
        QCOMPARE(view->airportDetail()->airportID(), 2);
        QTRY_VERIFY(!firstPage);

        // A load does not clear the selection.
        view->scheduleLoad();
        passDebounce();
        QTRY_COMPARE(view->airports().size(), 0);
        QCOMPARE(view->selected(), std::optional<qint64>(2));

        view->inspectorCloseButton()->click();
        QCOMPARE(view->selected(), std::nullopt);
        QCOMPARE(view->canvas()->selected(), std::nullopt);
        QVERIFY(!view->inspector()->isVisible());
        QVERIFY(!view->airportDetail());
    }
};

SKYVANE_TEST_MAIN(TestMapView)
#include "tst_mapview.moc"
