/*
 * Sends mouse, wheel and key events to a MapCanvas and checks its projection, its camera, its
 * markers and its selection. A camera change is announced by cameraChanged, and much of the code
 * establishes when that signal comes: on release for a drag, at once for a key or button, and
 * after a quiet period for the wheel. That period runs on a ManualClock installed before each
 * test, so a test moves time itself with advance and uses short real waits only to let events
 * through. Positions are in canvas pixels, with (400, 300) the centre of the usual 800 by 600
 * canvas.
 */
#include "support/TestMain.h"

#include "browse/MapCanvas.h"
#include "net/Clock.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

using namespace skyvane;

namespace {

// The coordinates are optional so that a test can also describe an airport with one of them
// missing.
AirportMapItem canvasAirport(qint64 id, std::optional<double> latitude, std::optional<double> longitude) {
    AirportMapItem item;
    item.id = id;
    item.airportName = QStringLiteral("机场%1").arg(id);
    item.latitude = latitude;
    item.longitude = longitude;
    return item;
}

// A canvas shown at a fixed size with the default region fitted.
struct ShownCanvas {
    MapCanvas canvas;
    explicit ShownCanvas(QSize size = QSize(800, 600)) {
        // The size has to be set before the region is fitted, because the scale that shows the
        // region whole depends on it.
        canvas.resize(size);
        canvas.fitRegion(kDefaultMapRegion);
        canvas.show();
        (void)QTest::qWaitForWindowExposed(&canvas);
    }
};

// Sends one vertical wheel event with an angle delta, where 120 is one notch of an ordinary mouse
// wheel. sendEvent delivers it before returning, so the canvas can be inspected right away.
void sendWheel(QWidget* widget, QPoint at, int delta) {
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestMapCanvas : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> clock;

private Q_SLOTS:
    void init() {
        // A new clock for each test, shared before the test builds its canvas, so no time carries
        // over from the test before.
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
    }
    // QtTest calls this even when a test has left early on a failed check, so its clock does not
    // stay installed.
    void cleanup() { Clock::setShared(nullptr); }

    void projectionRoundTrip_data() {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("shanghai") << 31.2 << 121.4;
        QTest::newRow("origin") << 0.0 << 0.0;
        QTest::newRow("south west") << -33.9399 << -151.1753;
        QTest::newRow("near the limit") << 85.0 << 179.999;
        // Has to come back as -180: a result of +180 names the same meridian but would fail the
        // comparison.
        QTest::newRow("antimeridian") << -60.5 << -180.0;
    }
    void projectionRoundTrip() {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const QPointF world = MapCanvas::project(latitude, longitude);
        // World coordinates cover the unit square, with 0 and 1 included, whatever the zoom.
        QVERIFY(world.x() >= 0 && world.x() <= 1 && world.y() >= 0 && world.y() <= 1);
        double lat = 0;
        double lng = 0;
        MapCanvas::unproject(world, lat, lng);
        // On failure the value is printed with 17 significant digits, enough to tell neighbouring
        // doubles apart.
        QVERIFY2(std::fabs(lat - latitude) < 1e-9, qPrintable(QString::number(lat, 'g', 17)));
        QVERIFY2(std::fabs(lng - longitude) < 1e-9, qPrintable(QString::number(lng, 'g', 17)));
    }

    // The first display shows the default region whole, centred where it says.
    void fitsTheDefaultRegion_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(900, 500);
        QTest::newRow("tall") << QSize(400, 800);
    }
    void fitsTheDefaultRegion() {
        QFETCH(QSize, size);
        ShownCanvas shown(size);
        const CoordinateRegion visible = shown.canvas.visibleRegion();
        QVERIFY(std::fabs(visible.latitude - 31.2) < 1e-9);
        QVERIFY(std::fabs(visible.longitude - 121.4) < 1e-9);
        // The region may come out larger than 8 degrees in one direction, but not smaller in
        // either. On the tall 400 by 800 canvas the width is the limit, so the longitude span is
        // exactly 8; on the wide one it is the height, and the latitude span then has to stay
        // below 8.2.
        QVERIFY(visible.latitudeDelta >= 8.0 - 1e-9);
        QVERIFY(visible.longitudeDelta >= 8.0 - 1e-9);
        // One of the two spans fits exactly: the region is as large as the view allows.
        QVERIFY(std::fabs(visible.longitudeDelta - 8.0) < 1e-9 || visible.latitudeDelta < 8.2);
    }

    void dragReportsOneCameraEnd() {
        ShownCanvas shown;
        QSignalSpy ends(&shown.canvas, &MapCanvas::cameraChanged);
        const CoordinateRegion before = shown.canvas.visibleRegion();
        QTest::mousePress(&shown.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        // Ten moves of 20 pixels left and 5 down, from (380, 305) to (200, 350), which is where
        // the button is released.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(&shown.canvas, QPoint(400 - step * 20, 300 + step * 5));
        QCOMPARE(ends.count(), 0); // never while the drag goes on
        QTest::mouseRelease(&shown.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(200, 350));
        QCOMPARE(ends.count(), 1);
        const CoordinateRegion after = shown.canvas.visibleRegion();
        QVERIFY(after.longitude > before.longitude); // dragged left: the view moved east
        QVERIFY(after.latitude > before.latitude);   // dragged down: the view moved north
        // A drag must not leave a delayed report behind, so a full second of clock time passes
        // before the signals are counted again.
        clock->advance(1000);
        QTest::qWait(10);
        QCOMPARE(ends.count(), 1);
        QCOMPARE(shown.canvas.selected(), std::nullopt);
    }

    // The wheel has no event that marks its end, so the canvas reports once 200 ms have passed
    // without another step.
    void wheelStepsEndInOneReport() {
        ShownCanvas shown;
        QSignalSpy ends(&shown.canvas, &MapCanvas::cameraChanged);
        const double scale = shown.canvas.scale();
        for (int step = 0; step < 4; ++step) {
            sendWheel(&shown.canvas, QPoint(300, 200), 120);
            // 150 ms is less than the quiet period, and each step starts the period anew. Hence no
            // report comes although 600 ms pass in the loop.
            clock->advance(150);
            QTest::qWait(5);
        }
        QCOMPARE(ends.count(), 0);
        // Four notches enlarge the map about four times, which equal steps of roughly 1.41 would
        // give.
        QVERIFY(shown.canvas.scale() > scale * 3.9);
        // Together with the 150 ms after the last step this makes 199, one short of the period.
        // The next advance completes the 200.
        clock->advance(49);
        QTest::qWait(5);
        QCOMPARE(ends.count(), 0);
        clock->advance(1);
        QTRY_COMPARE(ends.count(), 1);
        clock->advance(1000);
        QTest::qWait(10);
        QCOMPARE(ends.count(), 1);
    }

    // A drag that starts while wheel steps are settling reports once, on release.
    void wheelThenDragReportsOnce() {
        ShownCanvas shown;
        QSignalSpy ends(&shown.canvas, &MapCanvas::cameraChanged);
        sendWheel(&shown.canvas, QPoint(300, 200), -120);
        QTest::mousePress(&shown.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        QTest::mouseMove(&shown.canvas, QPoint(450, 300));
        // Longer than the quiet period, so a wheel report still pending would come out here.
        // Pressing the button must have cancelled it, and the release then reports for both
        // movements.
        clock->advance(500);
        QTest::qWait(10);
        QCOMPARE(ends.count(), 0);
        QTest::mouseRelease(&shown.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(460, 300));
        QCOMPARE(ends.count(), 1);
    }

    // The clock is never advanced here, so none of these reports may depend on the quiet period.
    void keysAndButtonsReportEachStep() {
        ShownCanvas shown;
        QSignalSpy ends(&shown.canvas, &MapCanvas::cameraChanged);
        const double scale = shown.canvas.scale();
        shown.canvas.findChild<QToolButton*>(QStringLiteral("mapZoomIn"))->click();
        QCOMPARE(shown.canvas.scale(), scale * 2);
        shown.canvas.findChild<QToolButton*>(QStringLiteral("mapZoomOut"))->click();
        QCOMPARE(shown.canvas.scale(), scale);
        const double longitude = shown.canvas.visibleRegion().longitude;
        QTest::keyClick(&shown.canvas, Qt::Key_Right);
        QVERIFY(shown.canvas.visibleRegion().longitude > longitude);
        QTest::keyClick(&shown.canvas, Qt::Key_Plus);
        QTest::mouseDClick(&shown.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // Zoom in, zoom out, the right arrow, plus and the double click make five. The double
        // click counts once, although it contains ordinary presses and releases as well.
        QCOMPARE(ends.count(), 5);
    }

    // Longitude pans without end; latitude stops at the projection's limit.
    void panningLimits() {
        ShownCanvas shown;
        shown.canvas.setAirports({canvasAirport(1, 31.2, 121.4)});
        QVERIFY(shown.canvas.markerPosition(1));
        const QPointF first = *shown.canvas.markerPosition(1);
        // A whole world to the west brings the same place back.
        const int world = int(std::lround(shown.canvas.scale()));
        int moved = 0;
        while (moved < world) {
            // At most 700 pixels at a time, so that a drag starting at x = 10 ends inside the 800
            // pixel wide canvas.
            int step = std::min(700, world - moved);
            if (world - moved - step < 40) // no step too short to count as a drag
                step = world - moved;
            QTest::mousePress(&shown.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 300));
            QTest::mouseMove(&shown.canvas, QPoint(10 + step, 300));
            QTest::mouseRelease(&shown.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10 + step, 300));
            moved += step;
        }
        QVERIFY(shown.canvas.markerPosition(1));
        // The world's width was rounded to whole pixels for the drags, so the marker may come back
        // up to a pixel away from where it was.
        QVERIFY(std::fabs(shown.canvas.markerPosition(1)->x() - first.x()) <= 1.0);
        const CoordinateRegion region = shown.canvas.visibleRegion();
        // The centre longitude is wrapped into a half-open range: -180 can occur, 180 cannot.
        QVERIFY(region.longitude >= -180 && region.longitude < 180);

        // Far more presses than it takes to reach the northern limit, so the later ones have to be
        // absorbed there.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(&shown.canvas, Qt::Key_Up);
        const CoordinateRegion top = shown.canvas.visibleRegion();
        QVERIFY(top.latitude + top.latitudeDelta / 2 <= MapCanvas::kMaximumLatitude + 0.5);
        QVERIFY(top.latitude < MapCanvas::kMaximumLatitude);
    }

    // An airport gets a marker when both coordinates are present, finite and in range and are not
    // both zero. Number 4 has longitude 0 but latitude 0.5 and is accepted, while 0, 0 is refused.
    void coordinateTestDecidesMarkers() {
        ShownCanvas shown;
        shown.canvas.setAirports({canvasAirport(1, 0.0, 0.0), canvasAirport(2, 95.0, 121.0),
                                  canvasAirport(3, 31.0, std::nullopt), canvasAirport(4, 0.5, 0.0),
                                  canvasAirport(5, 31.2, 121.4), canvasAirport(6, std::nan(""), 121.0)});
        // Airports 4 and 5. Number 4 lies far outside the fitted view, so the count is not limited
        // to what can be seen.
        QCOMPARE(shown.canvas.markerCount(), 2);
        QVERIFY(shown.canvas.markerPosition(5));
        for (qint64 id : {1, 2, 3, 6})
            QVERIFY(!shown.canvas.markerPosition(id));
        // The marker sits where its coordinates are: at the centre of the fitted view.
        QVERIFY((*shown.canvas.markerPosition(5) - QPointF(400, 300)).manhattanLength() < 1.0);
    }

    void clickSelectsAndClears() {
        ShownCanvas shown;
        shown.canvas.setAirports({canvasAirport(5, 31.2, 121.4), canvasAirport(7, 30.0, 120.0)});
        QSignalSpy picks(&shown.canvas, &MapCanvas::selectedChanged);
        const QPoint marker = shown.canvas.markerPosition(7)->toPoint();
        // Clicks a few pixels beside the marker's point, as a marker has to react to clicks near
        // it and not just on its exact position.
        QTest::mouseClick(&shown.canvas, Qt::LeftButton, Qt::NoModifier, marker + QPoint(3, -2));
        QCOMPARE(shown.canvas.selected(), std::optional<qint64>(7));
        QCOMPARE(picks.count(), 1);
        QTest::mouseClick(&shown.canvas, Qt::LeftButton, Qt::NoModifier,
                          shown.canvas.markerPosition(5)->toPoint());
        QCOMPARE(shown.canvas.selected(), std::optional<qint64>(5));
        // A spot away from both markers: clicking the empty map clears the selection.
        QTest::mouseClick(&shown.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(shown.canvas.selected(), std::nullopt);
        // One signal each for 7, for 5 and for the cleared selection. Going from one marker
        // directly to another must not announce an empty selection in between.
        QCOMPARE(picks.count(), 3);
        // Painting with a selection and overlapping labels goes through without trouble.
        shown.canvas.setSelected(5);
        // Painting goes into an image, so the paint code runs at a known moment. The resulting
        // pixels are not compared with anything.
        QImage image(shown.canvas.size(), QImage::Format_ARGB32_Premultiplied);
        shown.canvas.render(&image);
        QVERIFY(!image.isNull());
    }
};

SKYVANE_TEST_MAIN(TestMapCanvas)
#include "tst_mapcanvas.moc"
