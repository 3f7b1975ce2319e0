/*
 * Exercises the image processor and the file picker on pictures made in memory: importing and
 * decoding within size bounds, EXIF orientation, JPEG compression under a byte limit, and the
 * scaled or square canvas for a pick. Free helpers build and encode the images and turn a thrown
 * Failure into its kind, so the slots compare plain values. Slots that need a file write it into
 * one temporary directory owned by the test object. The picker slots start an asynchronous pick,
 * find its dialog among the children of the parent widget, end it from code or by deleting the
 * parent, and then await the outcome.
 */
#include "support/TestMain.h"

#include "support/Await.h"
#include "support/PictureFixtures.h"
#include "ui/FileDialogs.h"
#include "upload/ImageFilePicker.h"
#include "upload/MacImageProcessor.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace skyvane;
using namespace skyvane::test;
using Failure = MacImageProcessor::Failure;

namespace {

// The compression tests compare the processor's output byte for byte with what this returns, so a
// change of writer settings here breaks them. A failed encode aborts the run instead of handing
// back empty bytes that a later check would misread.
QByteArray encode(const QImage& image, const char* format = "jpeg", int quality = 95) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("could not encode the test image");
    return bytes;
}

QImage solid(int width, int height, QColor color, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

// The fixed seed gives the same picture on every run. Random pixels compress badly, so even a
// modest size produces large JPEGs whose length depends clearly on the quality.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// JPEG is lossy, so each channel may be off by up to 39. Pure red and pure blue differ by 255 in
// two channels and cannot be confused.
bool near(QRgb actual, QColor expected) {
    return qAbs(qRed(actual) - expected.red()) < 40 && qAbs(qGreen(actual) - expected.green()) < 40 &&
           qAbs(qBlue(actual) - expected.blue()) < 40;
}

// Gives nullopt when the work returns normally, so a missing exception fails a comparison with an
// expected kind. Exceptions that are not a Failure pass through.
std::optional<Failure::Kind> failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

} // namespace

// One instance runs all the slots, so files written by one slot are still in dir for the next. The
// slots use different file names because opening for writing truncates an existing file.
class TestMacImageProcessor : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("could not write the test file");
        return file.fileName();
    }

    // Sets the length without writing data, which makes a file of 50 MiB quick to create.
    QString sparse(const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("could not make the test file");
        return file.fileName();
    }

private Q_SLOTS:
    // The data functions already write files while they build their rows, so an unusable directory
    // has to stop the run here.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void importRefusesWhatItCannotUse_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::newRow("one byte over 50 MiB")
            << sparse(QStringLiteral("over.jpg"), MacImageProcessor::kMaxInputBytes + 1)
            << int(Failure::Kind::TooLarge);
        // Exactly the limit is read; the zeros are no picture.
        QTest::newRow("exactly 50 MiB")
            << sparse(QStringLiteral("limit.jpg"), MacImageProcessor::kMaxInputBytes)
            << int(Failure::Kind::Invalid);
        // A folder and an empty file are reported with the same kind as an oversized one. Its text
        // asks for a valid picture of at most 50MB, so it suits these cases too.
        QTest::newRow("folder") << dir.path() << int(Failure::Kind::TooLarge);
        QTest::newRow("empty") << write(QStringLiteral("empty.jpg"), {}) << int(Failure::Kind::TooLarge);
        QTest::newRow("text") << write(QStringLiteral("notes.txt"), "not a picture at all\n")
                              << int(Failure::Kind::Invalid);
        // The first 300 bytes still begin like a real JPEG, so looking at the opening bytes alone
        // would not be enough to refuse this file.
        QTest::newRow("cut-off JPEG") << write(QStringLiteral("cut.jpg"), encode(noise(64, 64)).left(300))
                                      << int(Failure::Kind::Invalid);
    }

    void importRefusesWhatItCannotUse() {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QCOMPARE(failureOf([&] { MacImageProcessor::importFile(file); }), Failure::Kind(kind));
    }

    void missingFileIsAReadError() {
        const QString path = dir.filePath(QStringLiteral("gone.jpg"));
        // QFAIL is reached only when nothing is thrown. The error carries the bare file name, not
        // the full path passed in, and its description only has to be non-empty.
        try {
            MacImageProcessor::importFile(path);
            QFAIL("a missing file was imported");
        } catch (const MacImageProcessor::FileReadError& error) {
            QCOMPARE(error.filename(), QStringLiteral("gone.jpg"));
            QVERIFY(!error.description().isEmpty());
        }
    }

    void failureTexts() {
        QCOMPARE(Failure(Failure::Kind::TooLarge).description(),
                 QStringLiteral("无法读取照片，请选择不超过 50MB 的有效图片。"));
        QCOMPARE(Failure(Failure::Kind::Invalid).description(), QStringLiteral("图片数据无效，无法保存"));
        QCOMPARE(Failure(Failure::Kind::Compression).description(), QStringLiteral("处理失败"));
    }

    void importKeepsBytesAndName() {
        const QByteArray bytes = encode(solid(120, 80, Qt::darkCyan));
        const QString path = write(QStringLiteral("small.jpg"), bytes);
        const MacImageProcessor::Imported imported = MacImageProcessor::importFile(path);
        // Import decodes the picture but hands on the file's own bytes; encoding it again would
        // change them and fail here.
        QCOMPARE(imported.data, bytes);
        QCOMPARE(imported.filename, QStringLiteral("small.jpg"));
        QCOMPARE(imported.image.size(), QSize(120, 80));
    }

    void decodedSizeIsBounded_data() {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // 0: no EXIF
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("small stays") << QSize(1200, 800) << 0 << QSize(1200, 800);
        // The long edge is limited to 6000: 6000 / 8000 = 0.75, and 0.75 * 6000 gives 4500.
        QTest::newRow("8000 x 6000") << QSize(8000, 6000) << 0 << QSize(6000, 4500);
        // 100 * 6000 / 7000 is 85.7, rounded to 86. With orientation 6 in the next row the edges
        // also change places.
        QTest::newRow("long and thin") << QSize(7000, 100) << 0 << QSize(6000, 86);
        QTest::newRow("rotated and bounded") << QSize(7000, 100) << 6 << QSize(86, 6000);
        QTest::newRow("rotated") << QSize(300, 200) << 8 << QSize(200, 300);
        QTest::newRow("upside down keeps its size") << QSize(300, 200) << 3 << QSize(300, 200);
    }

    void decodedSizeIsBounded() {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, decoded);
        // One byte per pixel keeps the 8000 x 6000 source at 48 million bytes, where RGB32 would
        // need 192 million.
        QByteArray jpeg = encode(solid(stored.width(), stored.height(), Qt::gray, QImage::Format_Grayscale8));
        if (orientation)
            jpeg = jpegWithOrientation(jpeg, quint16(orientation));
        const MacImageProcessor::Imported imported = MacImageProcessor::decode(jpeg, QStringLiteral("a.jpg"));
        QCOMPARE(imported.image.size(), decoded);
    }

    void orientationIsApplied() {
        // Stored: red on the left, blue on the right. Orientation 6 turns the picture a quarter
        // clockwise for display, so the left edge ends up on top.
        QImage stored = solid(40, 20, Qt::blue);
        // The temporary painter ends with this statement, so the painting is complete before the
        // image is encoded.
        QPainter(&stored).fillRect(0, 0, 20, 20, Qt::red);
        const QByteArray jpeg = jpegWithOrientation(encode(stored), 6);
        const QImage image = MacImageProcessor::decode(jpeg, QStringLiteral("turned.jpg")).image;
        QCOMPARE(image.size(), QSize(20, 40));
        // Rows 0 to 19 should be red and rows 20 to 39 blue. Both samples keep well away from the
        // seam, where JPEG blurs the colours.
        QVERIFY(near(image.pixel(10, 5), Qt::red));
        QVERIFY(near(image.pixel(10, 34), Qt::blue));
    }

    void compressionUsesTheFirstQualityThatFits() {
        const QImage image = noise(300, 200);
        QCOMPARE(MacImageProcessor::compressJPEG(image), encode(image, "jpeg", 92));
        // Only the last quality fits: it is returned, the picture keeps its size.
        const QByteArray lowest = encode(image, "jpeg", 68);
        // Quality 76 is over the limit, so the result has to come from 68. The limit passed below
        // equals the size of that result, which makes the limit inclusive.
        QVERIFY(encode(image, "jpeg", 76).size() > lowest.size());
        QCOMPARE(MacImageProcessor::compressJPEG(image, lowest.size()), lowest);
    }

    void compressionShrinksWhenNoQualityFits() {
        const QImage image = noise(300, 200);
        // One byte less than quality 68 needs at full size, so the picture itself has to shrink:
        // 300 * 0.85 = 255 and 200 * 0.85 = 170.
        const qint64 limit = encode(image, "jpeg", 68).size() - 1;
        const QByteArray jpeg = MacImageProcessor::compressJPEG(image, limit);
        QVERIFY(jpeg.size() <= limit);
        const QImage decoded = QImage::fromData(jpeg, "JPEG");
        QCOMPARE(decoded.size(), QSize(255, 170)); // one round of 0.85
    }

    void compressionFitsTheUploadLimit() {
        const QImage image = noise(3600, 2700);
        // Makes sure the picture really is too large at quality 92; otherwise the checks below
        // would hold without any reduction.
        QVERIFY(encode(image, "jpeg", 92).size() > MacImageProcessor::kMaxJPEGBytes);
        const QByteArray jpeg = MacImageProcessor::compressJPEG(image);
        QVERIFY(jpeg.size() <= MacImageProcessor::kMaxJPEGBytes);
        QVERIFY(!QImage::fromData(jpeg, "JPEG").isNull());
    }

    void compressionGivesUp() {
        // The header and tables of a JPEG alone need more than 100 bytes, so no quality or size
        // can fit. A null image ends in the same kind of failure.
        QCOMPARE(failureOf([] { MacImageProcessor::compressJPEG(noise(200, 200), 100); }),
                 Failure::Kind::Compression);
        QCOMPARE(failureOf([] { MacImageProcessor::compressJPEG(QImage()); }), Failure::Kind::Compression);
    }

    void pickedImageSize_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<bool>("square");
        QTest::addColumn<QSize>("result");
        // Without the square option the width is limited to 1600: 1600 / 4000 = 0.4, and 0.4 *
        // 3000 gives 1200.
        QTest::newRow("wide") << QSize(4000, 3000) << false << QSize(1600, 1200);
        QTest::newRow("wide, square") << QSize(4000, 3000) << true << QSize(512, 512);
        QTest::newRow("narrow keeps its size") << QSize(1200, 800) << false << QSize(1200, 800);
        // 2 * 1600 / 6000 is about 0.53. Cut down to 0 it would leave a null image, so the height
        // must come out as 1.
        QTest::newRow("a sliver is at least one pixel high") << QSize(6000, 2) << false << QSize(1600, 1);
        QTest::newRow("small squares are enlarged") << QSize(100, 80) << true << QSize(512, 512);
    }

    void pickedImageSize() {
        QFETCH(QSize, source);
        QFETCH(bool, square);
        QFETCH(QSize, result);
        QCOMPARE(pickedImageCanvas(solid(source.width(), source.height(), Qt::green), square).size(), result);
    }

    void squareIsCutFromTheMiddle() {
        // 4000 x 3000: the 3000 square starts at x = 500; the red margins stay outside.
        QImage wide = solid(4000, 3000, Qt::green);
        QPainter painter(&wide);
        painter.fillRect(0, 0, 500, 3000, Qt::red);
        painter.fillRect(3500, 0, 500, 3000, Qt::red);
        // Finishes the painting before the image is handed over; the named painter would otherwise
        // stay active on it until the slot returns.
        painter.end();
        const QImage square = pickedImageCanvas(wide, true);
        // The outermost columns are sampled because one output column covers about 5.9 source
        // columns (3000 / 512), so a cut shifted by a few columns would bring red into one of
        // them.
        QVERIFY(near(square.pixel(0, 256), Qt::green));
        QVERIFY(near(square.pixel(511, 256), Qt::green));

        // 301 x 300: the cut starts at x = 0 and the odd column on the right is dropped.
        QImage odd = solid(301, 300, Qt::blue);
        QPainter(&odd).fillRect(300, 0, 1, 300, Qt::red);
        const QImage oddSquare = pickedImageCanvas(odd, true);
        // Enlarging 300 columns to 512 makes each about 1.7 wide. If the cut started at x = 1, the
        // red column would cover pixel 511.
        QVERIFY(near(oddSquare.pixel(511, 256), Qt::blue));
    }

    void preparedPickIsAJPEG() {
        const QString path =
            write(QStringLiteral("wide.png"), encode(solid(4000, 3000, Qt::darkGreen), "png"));
        const QByteArray jpeg = preparePickedImage(path, false);
        // These two bytes are the JPEG start marker. The source is a PNG, so they show that the
        // pick was encoded anew.
        QVERIFY(jpeg.startsWith("\xff\xd8"));
        QCOMPARE(QImage::fromData(jpeg, "JPEG").size(), QSize(1600, 1200));
    }

    void pickerReturnsNothingWhenCancelled() {
        QWidget parent;
        parent.show();
        auto picking = pickImageFile(&parent, true);
        QFileDialog* dialog = nullptr;
        // The condition stores the dialog as soon as it exists under the parent, and the wait
        // gives up after kHangMs.
        QVERIFY(
            QTest::qWaitFor([&] { return (dialog = parent.findChild<QFileDialog*>()) != nullptr; }, kHangMs));
        QVERIFY(dialog->isVisible());
        // In the Pictures folder when there is one, else at home; never the working directory.
        QCOMPARE(dialog->directory().absolutePath(), QDir(fileDialogStartFolder()).absolutePath());
        dialog->reject();
        const Outcome<std::optional<QByteArray>> outcome = await(std::move(picking));
        // Cancelling is a result and not an error: the outer optional says that the pick
        // completed, the empty inner one that no file was chosen.
        QVERIFY(!outcome.error);
        QVERIFY(outcome.value.has_value());
        QVERIFY(!outcome.value->has_value());
    }

    void pickerStartsInThePicturesFolder() {
        // The desktop names the folder in the (isolated) user-dirs.dirs.
        const QString pictures = dir.filePath(QStringLiteral("Bilder"));
        QFile userDirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(userDirs.open(QIODevice::WriteOnly));
        userDirs.write("XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n");
        userDirs.close();
        // The configured path is reported although the folder does not exist yet. The start folder
        // therefore falls back to home until mkpath has created it.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
        QCOMPARE(fileDialogStartFolder(), QDir::homePath());
        QVERIFY(QDir().mkpath(pictures));
        QCOMPARE(fileDialogStartFolder(), pictures);
    }

    void pickerReturnsTheProcessedFile() {
        const QString path = write(QStringLiteral("avatar.jpg"), encode(solid(900, 600, Qt::darkRed)));
        QWidget parent;
        parent.show();
        auto picking = pickImageFile(&parent, true);
        QFileDialog* dialog = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (dialog = parent.findChild<QFileDialog*>()) != nullptr; }, kHangMs));
        // The dialog opens in its own start folder, so it is moved to the test directory before
        // the file there is selected.
        dialog->setDirectory(dir.path());
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept(); // the Open button
        const Outcome<std::optional<QByteArray>> outcome = await(std::move(picking));
        QVERIFY(!outcome.error);
        // The outer optional is tested first because dereferencing it while empty is undefined.
        QVERIFY(outcome.value && *outcome.value);
        QCOMPARE(QImage::fromData(**outcome.value, "JPEG").size(), QSize(512, 512));
    }

    void pickerPassesTheProcessorsFailureOn() {
        const QString path = write(QStringLiteral("fake.jpg"), "plain text");
        QWidget parent;
        parent.show();
        auto picking = pickImageFile(&parent, false);
        QFileDialog* dialog = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (dialog = parent.findChild<QFileDialog*>()) != nullptr; }, kHangMs));
        dialog->setDirectory(dir.path());
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // the Open button
        const Outcome<std::optional<QByteArray>> outcome = await(std::move(picking));
        // The failure has to come through the asynchronous pick with its type and kind intact, not
        // as some general error.
        const std::optional<Failure> failure = outcome.errorAs<Failure>();
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Failure::Kind::Invalid);
    }

    void pickerEndsWhenItsWindowGoesAway() {
        auto* parent = new QWidget();
        parent->show();
        auto picking = pickImageFile(parent, false);
        QVERIFY(QTest::qWaitFor([&] { return parent->findChild<QFileDialog*>() != nullptr; }, kHangMs));
        // Deleting the parent destroys its child dialog while the pick is still pending. The await
        // must then finish, with the same empty result as a cancelled dialog.
        delete parent;
        const Outcome<std::optional<QByteArray>> outcome = await(std::move(picking));
        QVERIFY(!outcome.error);
        QVERIFY(outcome.value.has_value());
        QVERIFY(!outcome.value->has_value());
    }
};

SKYVANE_TEST_MAIN(TestMacImageProcessor)
#include "tst_macimageprocessor.moc"
