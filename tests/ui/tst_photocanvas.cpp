/*
 * Checks the photo canvas in two ways. Tables feed its static functions for scale, crop, grid
 * lines, load key and spot colours, while live canvases load pictures from a fake server and are
 * read back through state, source image, scroll bars and grabbed pixels. Server, replies and
 * backing scale are set up once and shared by the tests; the image store and the request log are
 * emptied before each one. A live test has to wait for Ready or Failed before it looks at the
 * result, because loading goes through the event loop.
 */
#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/MacImageStore.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacPhotoCanvas.h"

#include <QAccessible>
#include <QBuffer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A PNG (exact colours) whose top `photoRows` rows are `photo` and the rows below `band`.
ScriptedReply canvasPicture(QSize size, int photoRows, QColor photo, QColor band, int delayMs = 0) {
    // The whole image starts as band and the top rows are then painted over; the minimum keeps a
    // photoRows larger than the height from writing outside the image.
    QImage image(size, QImage::Format_RGB32);
    image.fill(band);
    for (int y = 0; y < std::min(photoRows, size.height()); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, photo);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ScriptedReply reply;
    reply.body = bytes;
    reply.contentType = "image/png";
    reply.delayMs = delayMs;
    return reply;
}

} // namespace

class TestPhotoCanvas : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    std::shared_ptr<MemoryCredentialBackend> backend = std::make_shared<MemoryCredentialBackend>();

    // The slash is added here, so paths are given without a leading one, in the same form as they
    // are registered with the server.
    QUrl address(const QString& path) const { return QUrl(server->baseUrl().toString() + u'/' + path); }

private Q_SLOTS:
    // Runs once. The replies stay registered for all tests, since init() clears the request log
    // and not the replies.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(backend);
        server = new FakeServer(this);
        server->useAsApiBase();
        // 400 x 414: the picture proper is the top 400 rows.
        server->setReply("GET", QStringLiteral("img/preview.png"),
                         canvasPicture(QSize(400, 414), 400, QColor(153, 128, 102), QColor(128, 128, 128)));
        // Twice the preview in both directions with the same colours, so the size alone tells
        // which address was loaded: 800 x 828 or 400 x 414.
        server->setReply("GET", QStringLiteral("img/original.png"),
                         canvasPicture(QSize(800, 828), 800, QColor(153, 128, 102), QColor(128, 128, 128)));
        // The 600 ms delay keeps this load unfinished while a test moves on to another address.
        server->setReply("GET", QStringLiteral("img/slow.png"),
                         canvasPicture(QSize(40, 40), 40, Qt::red, Qt::red, 600));
        server->setReply("GET", QStringLiteral("img/blue.png"),
                         canvasPicture(QSize(40, 40), 40, Qt::blue, Qt::blue));
        ScriptedReply broken;
        // The 8 bytes of the PNG signature and then 28 bytes of markup where the chunks belong, 36
        // in all: it passes for a PNG by its start and content type but cannot be decoded. The
        // length is given by hand and must follow any change to the text.
        broken.body = QByteArray("\x89PNG\r\n\x1a\n<img src=file:///etc/passwd>", 36);
        broken.contentType = "image/png";
        server->setReply("GET", QStringLiteral("img/broken.png"), broken);
        // Fixes the backing scale whatever screen the tests run on; the expected scales below,
        // such as 0.5 at zoom 1, rest on it.
        MacPhotoCanvas::setBackingScaleOverride(2.0);
    }

    // Runs before each test and each data row. A picture left in the store by an earlier test
    // could be shown without a request, which would upset the Loading checks and the request
    // counts.
    void init() {
        MacImageStore::shared().clear();
        server->clearRequests();
    }

    void scale_data() {
        QTest::addColumn<bool>("actualPixels");
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("backing");
        QTest::addColumn<double>("expected");
        // Fit takes the smaller ratio, here min(1200 / 400, 600 / 300) = 2. The backing scale of 2
        // plays no part.
        QTest::newRow("fit enlarges") << false << QSizeF(1200, 600) << QSize(400, 300) << 1.0 << 2.0 << 2.0;
        // min(1600 / 6000, 1000 / 4000) = 0.25, so the height decides.
        QTest::newRow("fit narrows") << false << QSizeF(1600, 1000) << QSize(6000, 4000) << 1.0 << 2.0
                                     << 0.25;
        // Zoom multiplies the fitted scale: 2 x 0.5 = 1.
        QTest::newRow("fit zoomed") << false << QSizeF(1200, 600) << QSize(400, 300) << 0.5 << 2.0 << 1.0;
        // At actual pixels the scale is zoom over backing, 1.5 / 2 = 0.75; fitting this image into
        // this viewport would have given another figure.
        QTest::newRow("actual, backing 2, zoom 1.5")
            << true << QSizeF(500, 500) << QSize(400, 300) << 1.5 << 2.0 << 0.75;
        QTest::newRow("actual, backing 1, zoom 3")
            << true << QSizeF(500, 500) << QSize(400, 300) << 3.0 << 1.0 << 3.0;
        // A backing scale of zero is treated as 2, which gives 1 / 2 and avoids a division by
        // zero.
        QTest::newRow("actual, no screen")
            << true << QSizeF(500, 500) << QSize(400, 300) << 1.0 << 0.0 << 0.5;
        // An invalid image size gives 0, so a caller must be ready for a scale of zero before a
        // picture has arrived.
        QTest::newRow("fit, no image") << false << QSizeF(500, 500) << QSize() << 1.0 << 2.0 << 0.0;
    }
    void scale() {
        QFETCH(bool, actualPixels);
        QFETCH(QSizeF, viewport);
        QFETCH(QSize, image);
        QFETCH(double, zoom);
        QFETCH(double, backing);
        QFETCH(double, expected);
        QCOMPARE(MacPhotoCanvas::scaleFor(actualPixels, viewport, image, zoom, backing), expected);
    }

    // The expected heights equal the image height divided by 1.035, rounded down, but at least 1.
    // So 4000 / 1.035 = 3864.7 gives 3864, two rows give 1, and one row, which would round down to
    // 0, is held at 1.
    void cropAndGrid_data() {
        QTest::addColumn<int>("imageHeight");
        QTest::addColumn<int>("pictureHeight");
        QTest::newRow("1035 rows") << 1035 << 1000;
        QTest::newRow("one row") << 1 << 1;
        QTest::newRow("two rows") << 2 << 1;
        QTest::newRow("4140 rows") << 4140 << 4000;
        QTest::newRow("4000 rows") << 4000 << 3864;
    }
    void cropAndGrid() {
        QFETCH(int, imageHeight);
        QFETCH(int, pictureHeight);
        QCOMPARE(MacPhotoCanvas::pictureProperHeight(imageHeight), pictureHeight);
        // Displayed at scale 0.5, 300 points wide: the lines stop at the picture proper.
        const qreal p = pictureHeight * 0.5;
        // The order of the lines is fixed: vertical, horizontal, vertical, horizontal. For 1035
        // rows p is 500, so the verticals end at 500 and not at 517.5, and the horizontals lie at
        // about 166.7 and 333.3.
        const auto lines = MacPhotoCanvas::gridLines(300, p);
        QCOMPARE(lines[0], QLineF(100, 0, 100, p));
        QCOMPARE(lines[1], QLineF(0, p / 3, 300, p / 3));
        QCOMPARE(lines[2], QLineF(200, 0, 200, p));
        QCOMPARE(lines[3], QLineF(0, 2 * p / 3, 300, 2 * p / 3));
    }

    // The key is the address for the mode, then the mode, then the member, joined by bars. A
    // change in any of these gives a different key.
    void loadKey_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("original");
        QTest::addColumn<bool>("actualPixels");
        QTest::addColumn<qint64>("member");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fit") << "https://a.example/p.jpg"
                             << "https://a.example/o.jpg" << false << qint64(0)
                             << "https://a.example/p.jpg|false|0";
        QTest::newRow("actual") << "https://a.example/p.jpg"
                                << "https://a.example/o.jpg" << true << qint64(7)
                                << "https://a.example/o.jpg|true|7";
        // Without an original its place stays empty; the preview's address is not put there.
        QTest::newRow("actual without original")
            << "https://a.example/p.jpg" << QString() << true << qint64(7) << "|true|7";
        QTest::newRow("fit without preview")
            << QString() << "https://a.example/o.jpg" << false << qint64(3) << "|false|3";
    }
    void loadKey() {
        QFETCH(QString, url);
        QFETCH(QString, original);
        QFETCH(bool, actualPixels);
        QFETCH(qint64, member);
        QFETCH(QString, expected);
        // An empty cell stands for no address at all, which is not the same as an optional holding
        // an empty QUrl.
        const auto optional = [](const QString& text) {
            return text.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(text));
        };
        QCOMPARE(MacPhotoCanvas::loadKeyFor(optional(url), optional(original), actualPixels, member),
                 expected);
    }

    // Small differences between channels become large: 153, 128, 102 spans 51 levels and comes out
    // spanning 255, and 120, 140, 130 goes from 20 to 237. Pure red, black and white come out as
    // they went in.
    void spotFormulas_data() {
        QTest::addColumn<QColor>("in");
        QTest::addColumn<QColor>("out");
        QTest::newRow("warm") << QColor(153, 128, 102) << QColor(255, 88, 0);
        QTest::newRow("green grey") << QColor(120, 140, 130) << QColor(0, 237, 77);
        QTest::newRow("red stays") << QColor(255, 0, 0) << QColor(255, 0, 0);
        QTest::newRow("black") << QColor(0, 0, 0) << QColor(0, 0, 0);
        QTest::newRow("white") << QColor(255, 255, 255) << QColor(255, 255, 255);
    }
    void spotFormulas() {
        QFETCH(QColor, in);
        QFETCH(QColor, out);
        QCOMPARE(QColor(MacPhotoCanvas::spotPixel(in.rgb())), out);
    }

    // The rendition covers the picture proper only, pixel for pixel.
    void spotRenditionOfARectangle() {
        // The two white rows' worth of pixels at the bottom is one row standing for the band. The
        // rectangle leaves it out, so the result is 2 x 2 and holds the same values as the table
        // of single pixels.
        QImage fixture(2, 3, QImage::Format_RGB32);
        fixture.setPixelColor(0, 0, QColor(153, 128, 102));
        fixture.setPixelColor(1, 0, QColor(120, 140, 130));
        fixture.setPixelColor(0, 1, QColor(255, 0, 0));
        fixture.setPixelColor(1, 1, QColor(0, 0, 0));
        fixture.setPixelColor(0, 2, Qt::white);
        fixture.setPixelColor(1, 2, Qt::white);
        const QImage rendition = MacPhotoCanvas::spotRenditionOf(fixture, QRect(0, 0, 2, 2));
        QCOMPARE(rendition.size(), QSize(2, 2));
        QCOMPARE(rendition.pixelColor(0, 0), QColor(255, 88, 0));
        QCOMPARE(rendition.pixelColor(1, 0), QColor(0, 237, 77));
        QCOMPARE(rendition.pixelColor(0, 1), QColor(255, 0, 0));
        QCOMPARE(rendition.pixelColor(1, 1), QColor(0, 0, 0));
    }

    void noAddressNoRequest() {
        MacPhotoCanvas canvas(std::nullopt, address(QStringLiteral("img/original.png")));
        // Fit mode needs the preview. Without one the canvas has failed as soon as it is
        // constructed, and it does not turn to the original although that was given.
        QCOMPARE(canvas.state(), MacPhotoCanvas::State::Failed);
        canvas.resize(300, 300);
        canvas.show();
        QVERIFY(canvas.findChild<QWidget*>(QStringLiteral("photoCanvasFailure"))->isVisible());
        // An absent request can't be waited for, so the event loop runs a while to give an
        // unwanted one time to show up.
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 0);
    }

    // Fit mode shows the preview; actual pixels prefer the original, or the preview with the larger
    // limit when there is none.
    void modesChooseTheirAddress() {
        MacPhotoCanvas canvas(address(QStringLiteral("img/preview.png")),
                              address(QStringLiteral("img/original.png")));
        canvas.resize(600, 600);
        canvas.show();
        QCOMPARE(canvas.state(), MacPhotoCanvas::State::Loading);
        QVERIFY(canvas.findChild<QProgressBar*>(QStringLiteral("photoCanvasProgress"))->isVisible());
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        QCOMPARE(canvas.source().size(), QSize(400, 414));
        // The rectangle is in image pixels: 414 / 1.035 = 400 rows, without the band below.
        QCOMPARE(canvas.photoRect(), QRect(0, 0, 400, 400));
        QCOMPARE(canvas.accessibleValue(), QStringLiteral("适合窗口"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&canvas)->text(QAccessible::Value),
                 QStringLiteral("适合窗口"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&canvas)->text(QAccessible::Name),
                 QStringLiteral("照片预览"));

        canvas.setActualPixels(true);
        // Read before the event loop runs again: the change of mode itself must put the canvas
        // back to Loading.
        QCOMPARE(canvas.state(), MacPhotoCanvas::State::Loading);
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        QCOMPARE(canvas.source().size(), QSize(800, 828));
        // Zoom 1 over the backing scale of 2, so the 800 pixel original is 400 points wide.
        QCOMPARE(canvas.scale(), 0.5);
        QCOMPARE(canvas.accessibleValue(), QStringLiteral("100%"));

        // Zooming never loads again.
        const auto before = server->requests().size();
        canvas.setZoom(3.0);
        QCOMPARE(canvas.scale(), 1.5);
        QCOMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        // At scale 1.5 the picture takes 1200 x 1242 points in a 600 point canvas, so both
        // directions have to scroll.
        QVERIFY(canvas.horizontalScrollBar()->maximum() > 0);
        QVERIFY(canvas.verticalScrollBar()->maximum() > 0);

        canvas.setAddresses(address(QStringLiteral("img/preview.png")), std::nullopt);
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        QCOMPARE(canvas.source().size(), QSize(400, 414));
        // The preview was already loaded for fit mode, yet one more request is made: the size
        // limit is part of the cache key, so the copy kept under the fit limit does not serve
        // actual pixels.
        QCOMPARE(server->requests().size(), before + 1);
        QVERIFY(MacImageStore::shared().memoryCache().contains(MacImageStore::cacheKey(
            address(QStringLiteral("img/preview.png")), std::nullopt, MacPhotoCanvas::kActualPixelsLimit)));
    }

    // The largest photo an upload makes, 6000 x 6000, is reduced to the fit limit and shown whole at
    // actual pixels.
    void largestPhotoAtActualPixels() {
        ScriptedReply reply;
        {
            // The inner scope ends the buffer's hold on the reply body before the reply is passed
            // on, and frees the image, about 144 MB at 4 bytes a pixel.
            QImage photo(6000, 6000, QImage::Format_RGB32);
            photo.fill(QColor(153, 128, 102));
            QBuffer buffer(&reply.body);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(photo.save(&buffer, "JPG", 90));
        }
        reply.contentType = "image/jpeg";
        server->setReply("GET", QStringLiteral("img/largest.jpg"), reply);
        MacPhotoCanvas canvas(address(QStringLiteral("img/largest.jpg")), std::nullopt);
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        // Both sides shrink to the limit, as the photo is square. The second load below must come
        // back at the full 6000.
        QCOMPARE(canvas.source().size(), QSize(MacPhotoCanvas::kFitLimit, MacPhotoCanvas::kFitLimit));
        canvas.setActualPixels(true);
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        QCOMPARE(canvas.source().size(), QSize(6000, 6000));
    }

    void staleLoadNeverOverwrites() {
        MacPhotoCanvas canvas(address(QStringLiteral("img/slow.png")), std::nullopt);
        // Replaces the address while the red picture is still on its way, so the blue one is ready
        // first.
        canvas.setAddresses(address(QStringLiteral("img/blue.png")), std::nullopt);
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        QCOMPARE(canvas.source().pixelColor(5, 5), QColor(Qt::blue));
        // The check proves something only after the slow load has ended. Waiting for no pending
        // loads, and then 50 ms for anything still queued, gives the red picture its chance to
        // overwrite the blue one.
        QVERIFY(QTest::qWaitFor([&] { return MacImageStore::shared().pendingCount() == 0; }, kHangMs));
        QTest::qWait(50);
        QCOMPARE(canvas.source().pixelColor(5, 5), QColor(Qt::blue));
    }

    void undecodablePictureFails() {
        MacPhotoCanvas canvas(address(QStringLiteral("img/broken.png")), std::nullopt);
        canvas.resize(300, 300);
        canvas.show();
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Failed);
        QVERIFY(canvas.findChild<QWidget*>(QStringLiteral("photoCanvasFailure"))->isVisible());
        QVERIFY(!canvas.findChild<QProgressBar*>(QStringLiteral("photoCanvasProgress"))->isVisible());
        // Painting must also work in the failed state, where there is no picture to draw.
        QVERIFY(!canvas.grab().isNull());
    }

    // The aids cover the picture proper and leave the band as it is.
    void aidsStayOffTheBand() {
        MacPhotoCanvas canvas(address(QStringLiteral("img/preview.png")), std::nullopt);
        canvas.resize(414, 414); // fit: scale 1, the picture fills the view
        canvas.show();
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        QCOMPARE(canvas.scale(), 1.0);
        QImage shot = canvas.viewport()->grab().toImage();
        // The picture is 400 wide in a 414 point view, so it need not start at x 0; the sample
        // points are counted from its left edge.
        const int left = int(canvas.imageOrigin().x());
        QCOMPARE(shot.pixelColor(left + 50, 50), QColor(153, 128, 102));

        canvas.setSpot(true);
        // The rendition may be finished after setSpot returns, so it is awaited before the view is
        // grabbed.
        QTRY_VERIFY(canvas.hasSpotRendition());
        QCOMPARE(canvas.spotRendition().size(), QSize(400, 400));
        shot = canvas.viewport()->grab().toImage();
        QCOMPARE(shot.pixelColor(left + 50, 50), QColor(255, 88, 0));
        // Row 407 lies in the band, which covers rows 400 to 413, and must keep its grey.
        QCOMPARE(shot.pixelColor(left + 50, 407), QColor(128, 128, 128));

        // Spot goes off first, so that the line is compared with the plain 153, 128, 102.
        canvas.setSpot(false);
        canvas.setGrid(true);
        shot = canvas.viewport()->grab().toImage();
        // A third of the way across, inside the picture: lighter than the picture; in the band: not drawn.
        const QColor onLine = shot.pixelColor(left + 133, 20);
        // 400 / 3 is about 133, and row 20 is well above the first horizontal line, so the
        // vertical line alone is tested. Red and blue must both rise, which a mere tint would not
        // do.
        QVERIFY(onLine.red() > 153 && onLine.blue() > 102);
        QCOMPARE(shot.pixelColor(left + 133, 407), QColor(128, 128, 128));
    }

    void ctrlWheelAsksTheHostToZoom() {
        MacPhotoCanvas canvas(address(QStringLiteral("img/original.png")), std::nullopt);
        // With no original given, actual pixels load the preview address: 800 x 828 at scale 0.5
        // is 400 x 414 points, more than the 200 point canvas, so there is something to scroll.
        canvas.setActualPixels(true);
        canvas.resize(200, 200);
        canvas.show();
        QTRY_COMPARE(canvas.state(), MacPhotoCanvas::State::Ready);
        QSignalSpy steps(&canvas, &MacPhotoCanvas::zoomStepRequested);
        const int scrolled = canvas.verticalScrollBar()->value();
        // Qt counts 120 units of angle to one wheel step, so 240 is two steps, delivered as one
        // signal carrying 2.
        QWheelEvent zoomIn(QPointF(100, 100), canvas.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                           QPoint(0, 240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas.viewport(), &zoomIn);
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.first().first().toInt(), 2);
        QCOMPARE(canvas.verticalScrollBar()->value(), scrolled);
        // The canvas just asks: zoom and scroll position stay as they were until the host calls
        // setZoom.
        QCOMPARE(canvas.zoom(), 1.0);

        // Home and End, and a drag, scroll.
        canvas.setFocus();
        QTest::keyClick(&canvas, Qt::Key_Home);
        QCOMPARE(canvas.verticalScrollBar()->value(), 0);
        QTest::keyClick(&canvas, Qt::Key_End);
        QCOMPARE(canvas.verticalScrollBar()->value(), canvas.verticalScrollBar()->maximum());
        // The drag has to follow End. From the maximum, moving the pointer 50 down pulls the
        // picture with it and lowers the value by 50; from the top there would be no room to move
        // that way.
        QTest::mousePress(canvas.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(canvas.viewport(), QPoint(100, 150));
        QTest::mouseRelease(canvas.viewport(), Qt::LeftButton, {}, QPoint(100, 150));
        QCOMPARE(canvas.verticalScrollBar()->value(), canvas.verticalScrollBar()->maximum() - 50);
    }
};

SKYVANE_TEST_MAIN(TestPhotoCanvas)
#include "tst_photocanvas.moc"
