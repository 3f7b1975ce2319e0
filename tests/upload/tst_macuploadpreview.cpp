/*
 * Drives the upload preview through a real model, canvas, pane and window, and compares what they
 * show with what the image processor and a fake server receive. Photos are painted in memory,
 * turned into JPEG and decoded again, then installed in a model that the widgets read from. The
 * fake server and the language preference are shared by the tests, so init() resets them before
 * each one. Much of the work finishes on the event loop, so the tests await the model's tasks and
 * poll with QTRY macros before reading the result.
 */
#include "support/TestMain.h"

#include "account/AccountTestSupport.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacHistogramChart.h"
#include "upload/LocalPhotoHistogram.h"
#include "upload/MacDraftStore.h"
#include "upload/MacHistogramConfirmation.h"
#include "upload/MacImageProcessor.h"
#include "upload/MacUploadBottomBar.h"
#include "upload/MacUploadModel.h"
#include "upload/MacUploadPreviewPane.h"
#include "upload/MacUploadWindow.h"
#include "upload/UploadTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The figures agree with each other, 6 used and 4 remaining out of 10, and can_upload is true, so
// the quota leaves room for the uploads below.
const QByteArray kPreviewQuotaOpen =
    R"({"success":true,"quota":{"limit":10,"remaining":4,"used":6,"can_upload":true}})";

// An invalid colour, which is the default, gives a left-to-right gradient from dark to light; a
// valid one gives a flat photo. Tests that look for bright pixels or histogram issues pass a flat
// colour so that the outcome is predictable.
QImage previewTestPhoto(const QSize& size, QColor flat = QColor()) {
    // A QImage made this way has uninitialised pixels, so both branches below have to fill the
    // whole rectangle.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    if (flat.isValid()) {
        painter.fillRect(image.rect(), flat);
    } else {
        QLinearGradient sky(0, 0, size.width(), 0);
        sky.setColorAt(0, QColor(30, 40, 60));
        sky.setColorAt(1, QColor(200, 215, 230));
        painter.fillRect(image.rect(), sky);
    }
    return image;
}

// Takes the photo through JPEG and decode() rather than filling the struct by hand, so the model
// gets what the decoder makes. A non-empty exif replaces the decoded one; an empty map leaves the
// decoder's values in place.
MacImageProcessor::Imported previewImported(const QImage& image, QMap<QString, QString> exif = {}) {
    MacImageProcessor::Imported imported =
        MacImageProcessor::decode(uploadTestJPEG(image), QStringLiteral("a.jpg"));
    if (!exif.isEmpty())
        imported.exif = std::move(exif);
    return imported;
}

// The bounding box of the pixels in `area` that `bright` picks; empty when none.
QRect brightBox(const QImage& image, const QRect& area, int threshold) {
    // The limits start inside out, so the first bright pixel sets all four. If none is found,
    // right stays at -1, which is the test for an empty result at the end. The area must lie
    // within the image, since pixel() is called without a bounds check.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // A QRect built from two points includes both, so right() and bottom() are the last bright
    // column and row. Callers add 1 before comparing them with a QRectF, whose right edge lies
    // past the last pixel.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// The slots run under Qt Test: initTestCase() once, then init() and cleanup() around each test and
// each data row. A slot ending in _data fills the table for the test of the same name.
class MacUploadPreviewTest : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // A model of member 7 with a photo installed.
    std::unique_ptr<MacUploadModel> modelWith(const MacImageProcessor::Imported& imported,
                                              const UploadFormData& form = {}) {
        // The awaited result is true when the task failed, which is why callers elsewhere write
        // QVERIFY(!awaitVoid(...)). QVERIFY itself returns without a value and so cannot be used
        // in a function that returns a pointer; qFatal ends the run instead.
        auto model = std::make_unique<MacUploadModel>();
        model->setForm(form);
        if (awaitVoid(model->applyImported(imported, QStringLiteral("member7"))))
            qFatal("photo not installed");
        return model;
    }

    // A canvas 600 × 430 over a 1200 × 800 photo: its preview (with the 28-pixel band) is shown at
    // half size.
    static std::unique_ptr<MacUploadPreviewCanvas> shownCanvas(MacUploadModel* model) {
        // With the band the preview is 1200 × 828. The width allows 600 / 1200 = 0.5 and the
        // height 430 / 828, about 0.52, so the width decides and the scale is exactly 0.5. The
        // canvas keeps using the model, so the model has to outlive it.
        auto canvas = std::make_unique<MacUploadPreviewCanvas>(model);
        canvas->resize(600, MacUploadPreviewCanvas::kHeight);
        canvas->show();
        if (!QTest::qWaitForWindowExposed(canvas.get()))
            qFatal("canvas not shown");
        return canvas;
    }

private Q_SLOTS:
    void initTestCase() {
        // Installed before init() signs anyone in, so that the credentials of the test member stay
        // in memory.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        // Without the wordmark mask there would be no mark to measure, so a missing one stops the
        // run here rather than in a later comparison.
        QVERIFY(MacImageProcessor::wordmarkMask().has_value());
    }
    void init() {
        // Requests recorded by an earlier test would spoil the checks that count uploads or expect
        // none.
        server->clearRequests();
        server->setHandler({});
        server->setReply("GET", QStringLiteral("api/upload_quota.php"),
                         ScriptedReply::json(kPreviewQuotaOpen));
        // Most expected texts are Chinese literals, so the language is fixed before any widget is
        // built.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
        signInLocally(
            [] {
                // The member carries the current terms revision, so the account does not lag
                // behind on the terms when a test submits.
                User user = member(7);
                user.appTermsRevision = QString::fromLatin1(kCurrentTermsRevision);
                return user;
            }(),
            QStringLiteral("tok-7"));
        clearDraftFolders();
    }
    void cleanup() {
        // A failed QVERIFY leaves the test early, but cleanup() still runs, so a language set by a
        // test is undone here and not at the end of that test.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
    }

    // ---- The histogram chart -----------------------------------------------------------------

    void histogramChartPath_data() {
        // The path starts on the floor at (0, h), visits one point per value, drops to (w, h) and
        // returns to the start. Bin i lies at x = i · w / 255, so with a width of 255 x equals the
        // bin number, and y is h minus the value's share of the largest.
        QTest::addColumn<QList<double>>("values");
        // A line to the point the path already stands on adds no element.
        QTest::addColumn<QList<QPointF>>("points");
        // The largest value is 10, so 10 reaches y = 0 and 5 gives 100 - 50 = 50. The leading 0
        // lands on the starting point and adds nothing.
        QTest::newRow("scaled to the largest")
            << QList<double>{0, 10, 5} << QList<QPointF>{{0, 100}, {1, 0}, {2, 50}, {255, 100}, {0, 100}};
        // With a largest value of 0 the shares would be 0 / 0; measuring against at least 1 keeps
        // the points at y = 100.
        QTest::newRow("all zero stays on the floor")
            << QList<double>{0, 0} << QList<QPointF>{{0, 100}, {1, 100}, {255, 100}, {0, 100}};
        // Measured against 1, a lone 0.5 stands at half height. Measured against itself it would
        // fill the chart.
        QTest::newRow("values below one measure against one")
            << QList<double>{0.5} << QList<QPointF>{{0, 100}, {0, 50}, {255, 100}, {0, 100}};
        QTest::newRow("empty") << QList<double>{} << QList<QPointF>{{0, 100}, {255, 100}, {0, 100}};
    }
    void histogramChartPath() {
        QFETCH(QList<double>, values);
        QFETCH(QList<QPointF>, points);
        const QPainterPath path = MacHistogramChart::areaPath(values, QSizeF(255, 100));
        QList<QPointF> drawn;
        // Only the positions are kept; whether an element is a move or a line is not compared.
        for (int i = 0; i < path.elementCount(); ++i)
            drawn.append(QPointF(path.elementAt(i)));
        QCOMPARE(drawn, points);
        // 256 bins reach the right edge: the last bin sits at x = w.
        QList<double> full(256, 1.0);
        // Element 0 is the starting point on the floor, so bin 255 is element 256. At a width of
        // 510 the bins are 2 apart, which puts it at 255 · 2 = 510, and its value equals the
        // largest, so y is 0.
        const QPainterPath wide = MacHistogramChart::areaPath(full, QSizeF(510, 100));
        QCOMPARE(QPointF(wide.elementAt(256)), QPointF(510, 0));
    }

    void histogramIssueNames_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("names");
        QTest::newRow("zh-Hans") << "zh-Hans" << QStringLiteral("过曝、对比度过高");
        QTest::newRow("zh-Hant") << "zh-Hant" << QStringLiteral("過曝、對比度過高");
        // The separator stays the Chinese enumeration comma in English too; only the names are
        // translated.
        QTest::newRow("en") << "en" << QStringLiteral("overexposure、contrast too high");
    }
    void histogramIssueNames() {
        QFETCH(QString, language);
        QFETCH(QString, names);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        // The names follow the order of the list passed in, and the language is the one set in the
        // preferences just before the call.
        QCOMPARE(localizedIssueNames({SVHistogramIssue::Overexposed, SVHistogramIssue::HighContrast}), names);
        QCOMPARE(localizedIssueNames({}), QString());
    }

    // ---- One placement for the preview and the upload ------------------------------------------

    void previewAndUploadPlaceTheMarkAlike_data() {
        QTest::addColumn<int>("position");
        // NaN: no custom point.
        QTest::addColumn<double>("customX");
        QTest::addColumn<double>("customY");
        QTest::addColumn<QString>("colour");
        const double none = qQNaN();
        QTest::newRow("custom default, white in lower case")
            << int(WatermarkPosition::Custom) << none << none << QStringLiteral("#ffffff");
        QTest::newRow("custom point")
            << int(WatermarkPosition::Custom) << 200.0 << 150.0 << QStringLiteral("#FFFFFF");
        // Both the render and the canvas have to bring this point back inside the photo. Left at x
        // = 10000, the mark would have no pixel in the upload and the box would be empty.
        QTest::newRow("custom point past the edge")
            << int(WatermarkPosition::Custom) << 10000.0 << -40.0 << QStringLiteral("#FfFfFf");
        QTest::newRow("top left corner")
            << int(WatermarkPosition::TopLeft) << none << none << QStringLiteral("#FFFFFF");
    }
    void previewAndUploadPlaceTheMarkAlike() {
        QFETCH(int, position);
        QFETCH(double, customX);
        QFETCH(double, customY);
        QFETCH(QString, colour);
        const QSize photo(1200, 800);
        // The flat grey of 128 stays below the threshold of 200 while a fully opaque white mark
        // reaches 255, so the bright box is the mark alone. Edge pixels pass only when a little
        // over half covered, since (200 - 128) / 127 is about 0.57; the tolerances allow for that.
        auto model = modelWith(previewImported(previewTestPhoto(photo, QColor(128, 128, 128))));
        UploadFormData form = model->form();
        form.watermarkSize = 300;
        form.watermarkOpacity = 100;
        form.watermarkColorHex = colour;
        form.watermarkPosition = WatermarkPosition(position);
        // NaN in the table becomes an absent coordinate, which is different from a coordinate of
        // 0.
        form.watermarkCustomX = qIsNaN(customX) ? std::nullopt : std::optional<double>(customX);
        form.watermarkCustomY = qIsNaN(customY) ? std::nullopt : std::optional<double>(customY);
        model->setForm(form);

        // The uploaded pixels.
        const QImage uploaded =
            MacImageProcessor::renderWatermark(model->source()->image, form, QStringLiteral("member7"));
        const QRect uploadedBox = brightBox(uploaded, QRect(QPoint(0, 0), photo), 200);
        QVERIFY(!uploadedBox.isEmpty());
        auto canvas = shownCanvas(model.get());
        // markRect() is in photo pixels, the same space as the rendered upload, so no scaling is
        // needed for this first comparison.
        const QRectF place = canvas->markRect();
        QVERIFY(std::abs(uploadedBox.left() - place.left()) <= 2);
        QVERIFY(std::abs(uploadedBox.top() - place.top()) <= 2);
        QVERIFY(std::abs(uploadedBox.right() + 1 - place.right()) <= 2);
        QVERIFY(std::abs(uploadedBox.bottom() + 1 - place.bottom()) <= 2);

        // The preview's pixels, mapped back to the photo.
        const double k = canvas->scale();
        QCOMPARE(k, 0.5);
        const QImage shown = canvas->grab().toImage();
        const QRectF frame = canvas->frameRect();
        // grab() returns device pixels, so on a display with ratio 2 the image is twice the canvas
        // in each direction. The search area is scaled to match and ends with the photo: at ratio
        // 1 it is 600 × 400, which leaves the band below out of the box.
        const double ratio = shown.devicePixelRatio();
        const QRect photoOnScreen(QPoint(int(frame.left() * ratio), int(frame.top() * ratio)),
                                  QSize(int(photo.width() * k * ratio), int(photo.height() * k * ratio)));
        const QRect previewBox = brightBox(shown, photoOnScreen, 200);
        QVERIFY(!previewBox.isEmpty());
        // One grabbed pixel spans 1 / (0.5 · 1) = 2 photo pixels at ratio 1, so the tolerance is 2
        // · 2 + 2 = 6 photo pixels. At ratio 2 it shrinks to 4.
        const double toPhoto = 1.0 / (k * ratio);
        const double tolerance = 2 * toPhoto + 2;
        QVERIFY2(std::abs((previewBox.left() - photoOnScreen.left()) * toPhoto - place.left()) <= tolerance,
                 qPrintable(QStringLiteral("left %1 vs %2").arg(previewBox.left()).arg(place.left())));
        QVERIFY(std::abs((previewBox.top() - photoOnScreen.top()) * toPhoto - place.top()) <= tolerance);
        QVERIFY(std::abs((previewBox.right() + 1 - photoOnScreen.left()) * toPhoto - place.right()) <=
                tolerance);
        QVERIFY(std::abs((previewBox.bottom() + 1 - photoOnScreen.top()) * toPhoto - place.bottom()) <=
                tolerance);
    }

    void anyOtherColourIsBlack() {
        // The colour is compared without regard to case and anything but #FFFFFF counts as not
        // white. Opacity is a percentage held to 0–100 before it is divided: 150 gives 1.0 and -5
        // gives 0.0.
        const MacImageProcessor::WordmarkTint red = MacImageProcessor::wordmarkTint([] {
            UploadFormData form;
            form.watermarkColorHex = QStringLiteral("#FF0000");
            form.watermarkOpacity = 150;
            return form;
        }());
        QVERIFY(!red.white);
        QCOMPARE(red.opacity, 1.0);
        UploadFormData faint;
        faint.watermarkColorHex = QStringLiteral("#fFfFfF");
        faint.watermarkOpacity = -5;
        QVERIFY(MacImageProcessor::wordmarkTint(faint).white);
        QCOMPARE(MacImageProcessor::wordmarkTint(faint).opacity, 0.0);
    }

    // ---- Dragging the mark ---------------------------------------------------------------------

    void dragMovesTheMark_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QPoint>("translation");
        QTest::addColumn<bool>("moves");
        // The expected origin in photo pixels; a negative coordinate stands for the far edge.
        QTest::addColumn<QPointF>("expected");
        // The default origin is 1200 - 300 - 48 = 852 across, with a margin of 48. At a scale of
        // 0.5, a drag of (-40, -20) on the canvas is (-80, -40) in the photo, so x becomes 772.
        QTest::newRow("follows the pointer at twice the distance")
            << int(WatermarkPosition::Custom) << QPoint(-40, -20) << true << QPointF(852 - 80, -40);
        // The distance is the square root of 36 + 49, about 9.2, just under the ten points at
        // which a drag begins.
        QTest::newRow("below ten points nothing moves")
            << int(WatermarkPosition::Custom) << QPoint(6, 7) << false << QPointF();
        // A mark 300 wide can go no further right than 1200 - 300 = 900. The margin of 48 applies
        // to the preset places, not to a dragged mark.
        QTest::newRow("stops at the right and bottom edges")
            << int(WatermarkPosition::Custom) << QPoint(1000, 1000) << true << QPointF(900, -1);
        QTest::newRow("stops at the left and top edges")
            << int(WatermarkPosition::Custom) << QPoint(-5000, -5000) << true << QPointF(0, 0);
        // The drag continues from where the corner preset had put the mark, at (48, 48), and ends
        // at (128, 88).
        QTest::newRow("from a corner, the drag makes it custom")
            << int(WatermarkPosition::TopLeft) << QPoint(40, 20) << true << QPointF(48 + 80, 48 + 40);
    }
    void dragMovesTheMark() {
        QFETCH(int, start);
        QFETCH(QPoint, translation);
        QFETCH(bool, moves);
        QFETCH(QPointF, expected);
        auto model = modelWith(previewImported(previewTestPhoto(QSize(1200, 800))));
        UploadFormData form = model->form();
        form.watermarkSize = 300;
        form.watermarkPosition = WatermarkPosition(start);
        // Without stored coordinates the start is the default custom place or the chosen corner,
        // as the expected values assume.
        form.watermarkCustomX.reset();
        form.watermarkCustomY.reset();
        model->setForm(form);
        auto canvas = shownCanvas(model.get());
        QCOMPARE(canvas->scale(), 0.5);
        // Read before the drag, because markRect() follows the form and the form changes with
        // every effective move.
        const QRectF before = canvas->markRect();
        const double h = before.height();
        // The mark's height is only known here, so the table encodes y. Exactly -1 means flush
        // with the bottom, 800 - h; any other negative value is an offset from the default place,
        // 800 - h - 48. An offset of -1 therefore cannot be expressed.
        if (expected.y() < 0)
            expected.setY(expected.y() == -1 ? 800 - h : 800 - h - 48 + expected.y());
        const QPoint grip = canvas->markRectOnCanvas().center().toPoint();

        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, grip);
        // Moved in small steps: the origin is fixed at the first movement, the translation counts from the
        // press.
        QTest::mouseMove(canvas.get(), grip + translation / 2);
        // If each move were added to the current place instead of the origin, the half step and
        // the full step would add up to one and a half times the distance: 852 - 120 = 732 instead
        // of 772.
        QTest::mouseMove(canvas.get(), grip + translation);
        if (moves) {
            QVERIFY(canvas->dragOrigin().has_value());
            QCOMPARE(*canvas->dragOrigin(), before.topLeft());
            QCOMPARE(model->form().watermarkPosition, WatermarkPosition::Custom);
            QVERIFY(model->form().watermarkCustomX && model->form().watermarkCustomY);
            // qFuzzyCompare works relative to the size of its arguments and is of no use when one
            // is 0, as in the row that stops at the left and top edges; adding 1 to both sides
            // avoids that.
            QVERIFY(qFuzzyCompare(*model->form().watermarkCustomX + 1, expected.x() + 1));
            QVERIFY(qFuzzyCompare(*model->form().watermarkCustomY + 1, expected.y() + 1));
            QVERIFY(qFuzzyCompare(canvas->markRect().left() + 1, expected.x() + 1));
        } else {
            // A press with too little movement must leave the form without a custom point,
            // otherwise a plain click would fix the mark in place.
            QVERIFY(!model->form().watermarkCustomX);
            QCOMPARE(canvas->markRect(), before);
        }
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, grip + translation);
        // Releasing the button ends the drag whether or not it had begun, so the next press starts
        // from a fresh origin.
        QVERIFY(!canvas->dragOrigin());
    }

    void pressOutsideTheMarkDoesNotDrag() {
        auto model = modelWith(previewImported(previewTestPhoto(QSize(1200, 800))));
        auto canvas = shownCanvas(model.get());
        const UploadFormData before = model->form();
        // The pointer then travels 100 points in each direction, far more than a drag needs, so
        // only the place of the press can keep the form unchanged.
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(canvas.get(), QPoint(120, 120));
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, QPoint(120, 120));
        QCOMPARE(model->form(), before);
    }

    // ---- The dust-spot view --------------------------------------------------------------------

    void dustSpotViewOncePerPhotoAndSize() {
        auto model = modelWith(previewImported(previewTestPhoto(QSize(1200, 800))));
        auto canvas = shownCanvas(model.get());
        QCOMPARE(canvas->spotRenditionCount(), 0);
        canvas->setSpot(true);
        // The rendition is not ready when setSpot() returns, so the count is polled.
        QTRY_COMPARE(canvas->spotRenditionCount(), 1);
        QVERIFY(canvas->hasSpotView());
        // Frames, a drag included, reuse it.
        for (int i = 0; i < 5; ++i)
            canvas->repaint();
        // Dragging the mark changes the form and repaints the canvas, but neither the photo nor
        // its displayed size, which are what the rendition depends on.
        const QPoint grip = canvas->markRectOnCanvas().center().toPoint();
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, grip);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(canvas.get(), grip - QPoint(step * 5, step * 2));
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, grip - QPoint(50, 20));
        // Gives a surplus rendition time to arrive; an immediate check could pass before it was
        // counted.
        QTest::qWait(50);
        QCOMPARE(canvas->spotRenditionCount(), 1);

        // A new displayed size, then a new photo: one more each.
        canvas->resize(500, MacUploadPreviewCanvas::kHeight);
        QTRY_COMPARE(canvas->spotRenditionCount(), 2);
        QVERIFY(
            !awaitVoid(model->applyImported(previewImported(previewTestPhoto(QSize(900, 900))), "member7")));
        QTRY_COMPARE(canvas->spotRenditionCount(), 3);
        QTest::qWait(50);
        QCOMPARE(canvas->spotRenditionCount(), 3);

        // The view covers the photo only, never the band.
        const QImage shown = canvas->grab().toImage();
        const QRectF frame = canvas->frameRect();
        const double k = canvas->scale();
        const double ratio = shown.devicePixelRatio();
        // The photo is now 900 high, so the band starts 900 · k below the top of the frame. Three
        // more device pixels step clear of rounding at the border.
        const int bandRow = int((frame.top() + 900 * k) * ratio) + 3;
        const int middle = int((frame.left() + frame.width() / 2) * ratio);
        // The band is black in this column, so any other value would mean that the spot view had
        // spilled over it.
        QCOMPARE(qGray(shown.pixel(middle, bandRow)), 0);
    }

    // ---- The pane ------------------------------------------------------------------------------

    void paneWithoutAndWithPhoto() {
        MacUploadModel model;
        MacUploadPreviewPane pane(&model);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.emptyView()->isVisible());
        QVERIFY(!pane.canvas()->isVisible());
        QCOMPARE(pane.chooseButton()->text(), QStringLiteral("选择照片"));
        QVERIFY(!pane.histogramChart()->isVisible());
        QVERIFY(!pane.exifBox()->isVisible());
        QSignalSpy choose(&pane, &MacUploadPreviewPane::choosePhotoRequested);
        pane.chooseButton()->click();
        QCOMPARE(choose.size(), 1);

        // The body value contains markup so that the test can tell plain text from rich text: a
        // label that interpreted it would show bold type.
        const QMap<QString, QString> exif{{QStringLiteral("焦距"), QStringLiteral("50")},
                                          {QStringLiteral("ISO"), QStringLiteral("100")},
                                          {QStringLiteral("光圈"), QStringLiteral("2.8")},
                                          {QStringLiteral("机身"), QStringLiteral("<b>Body</b>")}};
        // A flat, nearly black photo gathers the histogram at the dark end, which is what raises
        // the underexposure issue checked below.
        QVERIFY(!awaitVoid(
            model.applyImported(previewImported(previewTestPhoto(QSize(800, 600), QColor(4, 4, 6)), exif),
                                QStringLiteral("member7"))));
        QVERIFY(pane.canvas()->isVisible());
        QVERIFY(!pane.emptyView()->isVisible());
        QCOMPARE(pane.chooseButton()->text(), QStringLiteral("更换照片"));
        QVERIFY(pane.histogramChart()->isVisible());
        QCOMPARE(pane.histogramChart()->values(), model.histogram()->luminance);
        QCOMPARE(pane.histogramChart()->accessibleName(), QStringLiteral("直方图"));
        const QList<SVHistogramIssue> issues = model.histogram()->issues();
        QVERIFY(issues.contains(SVHistogramIssue::Underexposed));
        // The text is built from the issues the model reports, so the check still holds if this
        // photo raises others besides underexposure.
        QCOMPARE(pane.histogramWarning(),
                 QStringLiteral("检测到直方图%1，请注意检查。").arg(localizedIssueNames(issues)));
        auto* warning = pane.findChild<QLabel*>(QStringLiteral("previewHistogramWarning"));
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text(), pane.histogramWarning());

        // EXIF rows sorted by key, keys translated, values as plain selectable text.
        QVERIFY(pane.exifBox()->isVisible());
        // Column 0 holds the translated key and column 1 the value. The order is that of the
        // stored keys by character code, so ISO comes ahead of the Chinese ones and the body is
        // row 2.
        auto* grid = static_cast<QGridLayout*>(pane.exifBox()->layout());
        QStringList keys;
        for (int row = 0; row < grid->rowCount(); ++row)
            keys.append(static_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget())->text());
        QCOMPARE(keys, (QStringList{QStringLiteral("ISO"), QStringLiteral("光圈"), QStringLiteral("机身"),
                                    QStringLiteral("焦距")}));
        auto* body = static_cast<QLabel*>(grid->itemAtPosition(2, 1)->widget());
        QCOMPARE(body->text(), QStringLiteral("<b>Body</b>"));
        QCOMPARE(body->textFormat(), Qt::PlainText);
        QVERIFY(body->textInteractionFlags() & Qt::TextSelectableByMouse);

        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        // Setting the preference does not by itself prove that the pane refreshes, so the event is
        // sent to it directly. sendEvent() returns only after the pane has handled it, and the
        // texts can be read at once.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&pane, &change);
        QCOMPARE(pane.chooseButton()->text(), QStringLiteral("Change Photo"));
        QCOMPARE(pane.gridToggle()->text(), QStringLiteral("Thirds Grid"));
        // The grid was fetched before the change, so the pane has to retranslate within the same
        // layout. The rows also keep the order of the stored keys: sorted by English name,
        // Aperture would come before ISO, in row 0.
        QCOMPARE(static_cast<QLabel*>(grid->itemAtPosition(1, 0)->widget())->text(),
                 QStringLiteral("Aperture"));
    }

    void pickerButtonFollowsTheImport() {
        MacUploadModel model;
        MacUploadPreviewPane pane(&model);
        QVERIFY(pane.chooseButton()->isEnabled());
        // The pane is not shown in this test, so isVisible() would be false regardless. isHidden()
        // tells whether the widget itself has been hidden.
        QVERIFY(pane.importSpinner()->isHidden());
        QList<bool> enabledWhileImporting;
        QList<bool> spinnerWhileImporting;
        // Qt calls slots in the order of connection, so anything the pane connected to this signal
        // in its constructor has already run, and the recorded states are those a user would see
        // during the import.
        connect(&model, &MacUploadModel::importingChanged, &pane, [&] {
            if (model.importing()) {
                enabledWhileImporting.append(pane.chooseButton()->isEnabled());
                spinnerWhileImporting.append(!pane.importSpinner()->isHidden());
            }
        });
        // The path does not exist, so the import fails on reading. The failure shows up in
        // message() and not as a failed task, which is why the await below still succeeds.
        auto importing =
            model.importFile(QStringLiteral("/nonexistent/photo.jpg"), QStringLiteral("member7"));
        // The import of a missing file fails, and the button comes back.
        QVERIFY(!awaitVoid(std::move(importing)));
        QVERIFY(pane.chooseButton()->isEnabled());
        QVERIFY(pane.importSpinner()->isHidden());
        QVERIFY(model.message().has_value());
        // Exactly one entry also proves that the signal announced the start of the import once.
        QCOMPARE(enabledWhileImporting, QList<bool>{false});
        QCOMPARE(spinnerWhileImporting, QList<bool>{true});
    }

    // ---- "上传前检查" ---------------------------------------------------------------------------

    void histogramConfirmation() {
        server->setReply("POST", QStringLiteral("api/upload.php"),
                         ScriptedReply::json(R"({"success":true})"));
        // The dark photo supplies the histogram issue and the form is otherwise ready to submit,
        // so the question is the one thing between submit() and the upload.
        auto model = modelWith(previewImported(previewTestPhoto(QSize(800, 600), QColor(4, 4, 6))),
                               submittableUploadForm());
        QWidget host;
        host.show();
        MacHistogramConfirmation confirmation(model.get(), &host);
        QVERIFY(!confirmation.alert());

        // Cancelled: nothing is sent.
        QVERIFY(!awaitVoid(model->submit(false), 30000));
        QTRY_VERIFY(confirmation.alert());
        QMessageBox* alert = confirmation.alert();
        QCOMPARE(alert->windowTitle(), QStringLiteral("上传前检查"));
        const QString issues = localizedIssueNames(model->histogram()->issues());
        QVERIFY(alert->text().endsWith(QStringLiteral("检测到直方图%1，确定要上传吗？").arg(issues)));
        alert->findChild<QPushButton*>(QStringLiteral("histogramCancelButton"))->click();
        // The pointer taken above must not be used once the alert has closed; the second round
        // asks confirmation for its alert again.
        QTRY_VERIFY(!confirmation.alert());
        QVERIFY(!model->showHistogramConfirmation());
        // Leaves time for a request to reach the server, so that the empty list means none was
        // sent and not that it was still on its way.
        QTest::qWait(50);
        QVERIFY(server->requestsTo(QStringLiteral("api/upload.php")).isEmpty());

        // "仍要上传": the photo goes.
        QVERIFY(!awaitVoid(model->submit(false), 30000));
        QTRY_VERIFY(confirmation.alert());
        QCOMPARE(
            confirmation.alert()->findChild<QPushButton*>(QStringLiteral("histogramUploadButton"))->text(),
            QStringLiteral("仍要上传"));
        confirmation.alert()->findChild<QPushButton*>(QStringLiteral("histogramUploadButton"))->click();
        // The click starts the upload and returns, so success is awaited by polling.
        QTRY_VERIFY(model->succeeded());
        // The list has not been cleared since init(), so a count of 1 covers both rounds: none
        // from the cancelled one and a single request from this one.
        QCOMPARE(server->requestsTo(QStringLiteral("api/upload.php")).size(), 1);
        QVERIFY(!confirmation.alert());
    }

    // The window's own: its submit button raises the question, and its pane shows the photo.
    void windowAsksBeforeUploading() {
        server->setReply("POST", QStringLiteral("api/upload.php"),
                         ScriptedReply::json(R"({"success":true})"));
        MacUploadWindow window(std::nullopt);
        QSignalSpy started(&window, &MacUploadWindow::startupFinished);
        // Startup continues on the event loop after the constructor, and the form and photo are
        // set only once it has finished. The second condition accepts a signal already recorded
        // when wait() itself reports false.
        QVERIFY(started.wait(kHangMs) || !started.isEmpty());
        QVERIFY(window.previewPane() && window.histogramConfirmation());
        window.model()->setForm(submittableUploadForm());
        QVERIFY(!awaitVoid(window.model()->applyImported(
            previewImported(previewTestPhoto(QSize(800, 600), QColor(4, 4, 6))), QStringLiteral("member7"))));
        QCOMPARE(window.previewPane()->chooseButton()->text(), QStringLiteral("更换照片"));
        // click() on a disabled button does nothing, so the test waits until the window has
        // enabled it for the new form and photo.
        QTRY_VERIFY(window.bottomBar()->submitButton()->isEnabled());
        window.bottomBar()->submitButton()->click();
        QTRY_VERIFY(window.histogramConfirmation()->alert());
        window.histogramConfirmation()
            ->alert()
            ->findChild<QPushButton*>(QStringLiteral("histogramUploadButton"))
            ->click();
        QTRY_VERIFY(window.model()->succeeded());
        QCOMPARE(server->requestsTo(QStringLiteral("api/upload.php")).size(), 1);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included after
// it; without that its meta-object, and with it the test slots, would be undefined at link time.
SKYVANE_TEST_MAIN(MacUploadPreviewTest)
#include "tst_macuploadpreview.moc"
