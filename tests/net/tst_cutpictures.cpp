#include "support/TestMain.h"

#include "net/BoundedImageDecode.h"
#include "support/PictureFixtures.h"
#include "support/PictureWriters.h"

#include <QImageWriter>
#include <QStandardPaths>

#include <algorithm>

using namespace skyvane;
using namespace skyvane::test;

namespace {
namespace cut {

constexpr QSize kSize(360, 240);
// A gallery tile: a JPEG is then reduced by libjpeg as it decodes.
constexpr int kTileLimit = 256;

quint32 bigEndian16(const QByteArray& bytes, qsizetype at) {
    return quint32(quint8(bytes.at(at))) << 8 | quint8(bytes.at(at + 1));
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

quint32 littleEndian32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// Where the first of a picture's pixel data lies, past its headers and tables.
qsizetype dataStart(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xD8")) {
        const qsizetype scan = bytes.indexOf("\xFF\xDA");
        return scan + 2 + bigEndian16(bytes, scan + 2);
    }
    if (bytes.startsWith("\x89PNG"))
        return bytes.indexOf("IDAT") + 4;
    if (bytes.startsWith("GIF")) // past the frame's descriptor and its code size
        return bytes.indexOf('\x2C', 13) + 11;
    if (bytes.startsWith("RIFF")) // past the header of the frame's chunk
        return 20;
    if (bytes.startsWith("BM"))
        return littleEndian32(bytes, 10);
    return 8; // TIFF
}

// Where the `n`th of a JPEG's scans starts (from 1).
qsizetype scanStart(const QByteArray& jpeg, int n) {
    qsizetype at = -1;
    for (int i = 0; i < n; ++i)
        at = jpeg.indexOf("\xFF\xDA", at + 1);
    return at;
}

// Where a picture is decoded: a picture that shows is decoded both ways. A decoder that fails a
// picture is ended and the next picture starts a new one, so that each cut is decoded one way only,
// the ways taking turns, to keep the family quick on a busy machine.
enum class Way { Both, Gallery, Upload };

// A picture's length up to `at`, whether what is left of it shows, and where it is decoded.
struct Cut {
    QString name;
    qsizetype at;
    bool shows;
    Way way = Way::Both;
};

// Whole; without its end marker, of `endMarker` bytes (none when 0); cut a few bytes into its pixel
// data, to a third, to two thirds, and one byte short of its data.
QList<Cut> cutsOf(const QByteArray& bytes, int endMarker) {
    const qsizetype size = bytes.size();
    QList<Cut> cuts{{QStringLiteral("whole"), size, true}};
    if (endMarker > 0)
        cuts.append({QStringLiteral("without its end marker"), size - endMarker, true});
    cuts +=
        QList<Cut>{{QStringLiteral("cut just after its header"), dataStart(bytes) + 8, false, Way::Gallery},
                   {QStringLiteral("cut to a third"), size / 3, false, Way::Upload},
                   {QStringLiteral("cut to two thirds"), size * 2 / 3, false, Way::Gallery},
                   {QStringLiteral("one byte short of its data"), size - endMarker - 1, false, Way::Upload}};
    return cuts;
}

// A photo and its last row: a row all of one colour is what a reader fills in past the data it had.
QString described(const QImage& image) {
    if (image.isNull())
        return QStringLiteral("refused");
    const QImage last =
        image.copy(0, image.height() - 1, image.width(), 1).convertToFormat(QImage::Format_RGB32);
    const auto* row = reinterpret_cast<const QRgb*>(last.constBits());
    const bool flat = std::all_of(row, row + last.width(), [&](QRgb pixel) { return pixel == row[0]; });
    return QStringLiteral("shown %1x%2%3")
        .arg(image.width())
        .arg(image.height())
        .arg(flat ? QStringLiteral(", last row flat #%1").arg(row[0] & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                  : QString());
}

} // namespace cut
} // namespace

// A picture whose data ends before its last row is broken, whatever part of it a reader could make
// out: the gallery shows it failed and the upload refuses it. One whose rows are all there but which
// lacks only its end marker (a JPEG's EOI, a PNG's IEND, a GIF's trailer, an RLE bitmap's end) shows.
// Each format the client reads, written now and cut at several points, through the server's and the
// member's decode.
class TestCutPictures : public QObject {
    Q_OBJECT

    static void addRows(const QString& source, const QString& writer, const QByteArray& bytes, QSize size,
                        const QList<cut::Cut>& cuts) {
        for (const cut::Cut& cut : cuts) {
            const QString way = cut.way == cut::Way::Gallery  ? QStringLiteral(", in the gallery")
                                : cut.way == cut::Way::Upload ? QStringLiteral(", in the upload")
                                                              : QString();
            QTest::newRow(qPrintable(QStringLiteral("%1, %2%3").arg(source, cut.name, way)))
                << writer << bytes.left(cut.at) << (cut.shows ? size : QSize()) << int(cut.way);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        // As a member's logging rules may have it: the decoders started from now on hear libjpeg all
        // the same.
        qputenv("QT_LOGGING_RULES", "qt.gui.imageio.jpeg.warning=false");
    }

    void cutPicturesAreRefused_data() {
        using cut::kSize;
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shows"); // invalid: refused
        QTest::addColumn<int>("way");

        const QImage photo = photoLike(kSize, QImage::Format_RGB32);
        const auto standard = [&](const QString& source, const QString& writer, const QByteArray& bytes,
                                  int endMarker, QList<cut::Cut> more = {}) {
            addRows(source, writer, bytes, kSize, cut::cutsOf(bytes, endMarker) + more);
        };
        const auto progressive = [](QImageWriter& writer) { writer.setProgressiveScanWrite(true); };
        const auto beforeThirdScan = [](const QByteArray& jpeg) {
            return QList<cut::Cut>{{QStringLiteral("cut before its third scan"), cut::scanStart(jpeg, 3),
                                    false, cut::Way::Upload}};
        };

        // JPEG: Qt's writer samples its colour 4:2:0.
        const QByteArray baseline = qtWritten(photo, "jpeg");
        standard(QStringLiteral("JPEG baseline 4:2:0 (Qt)"), {}, baseline, 2,
                 {{QStringLiteral("half of its end marker"), baseline.size() - 1, true}});
        const QByteArray qtProgressive = qtWritten(photo, "jpeg", progressive);
        standard(QStringLiteral("JPEG progressive 4:2:0 (Qt)"), {}, qtProgressive, 2,
                 beforeThirdScan(qtProgressive));
        const QString cjpegTool = QStringLiteral("cjpeg");
        // Arithmetic coding reads a marker as the end of its data whether or not data is missing:
        // without its EOI it cannot be told from a cut one, and is refused (no row says so).
        const QByteArray arithmetic = cjpeg(photo, {QStringLiteral("-arithmetic")});
        QList<cut::Cut> arithmeticCuts = cut::cutsOf(arithmetic, 2);
        arithmeticCuts.removeAt(1); // without its end marker
        addRows(QStringLiteral("JPEG arithmetic (cjpeg)"), cjpegTool, arithmetic, kSize, arithmeticCuts);
        // A stray byte before a marker, as some whole photos have: libjpeg warns of it, and of
        // nothing after it.
        QByteArray stray = qtProgressive;
        const qsizetype lastScan = stray.lastIndexOf("\xFF\xDA");
        stray.insert(lastScan, '\0');
        addRows(QStringLiteral("JPEG progressive with a stray byte before its last scan (Qt)"), {}, stray,
                kSize,
                {{QStringLiteral("whole"), stray.size(), true},
                 {QStringLiteral("cut inside its last scan"), (lastScan + stray.size()) / 2, false,
                  cut::Way::Gallery}});
        // And before its first scan, among the segments the client reads the header from.
        QByteArray strayEarly = baseline;
        strayEarly.insert(strayEarly.indexOf("\xFF\xDA"), QByteArray(2, '\0'));
        addRows(QStringLiteral("JPEG baseline with stray bytes before its first scan (Qt)"), {}, strayEarly,
                kSize, {{QStringLiteral("whole"), strayEarly.size(), true}});

        // PNG: Qt's, its image data in several chunks; interlaced, made field by field.
        const QByteArray png = qtWritten(photo, "png");
        const qsizetype firstData = png.indexOf("IDAT") - 4;
        standard(QStringLiteral("PNG (Qt)"), {}, png, 12,
                 {{QStringLiteral("cut after its first whole IDAT chunk"),
                   firstData + 12 + qsizetype(cut::bigEndian32(png, firstData)), false, cut::Way::Gallery}});
        standard(QStringLiteral("PNG interlaced (generated)"), {}, generatedPNG(kSize, 8, 2, true), 12);

        // GIF: made field by field (Qt writes none); its end marker is the trailer.
        standard(QStringLiteral("GIF (generated)"), {}, generatedGIF(kSize, {QRect(QPoint(), kSize)}), 1);

        // WebP, BMP and TIFF end with their last pixels.
        standard(QStringLiteral("WebP lossy (Qt)"), {},
                 qtWritten(photo, "webp", [](QImageWriter& writer) { writer.setQuality(80); }), 0);
        standard(QStringLiteral("WebP lossless (Qt)"), {},
                 qtWritten(photo, "webp", [](QImageWriter& writer) { writer.setQuality(100); }), 0);
        standard(QStringLiteral("BMP (Qt)"), {}, qtWritten(photo, "bmp"), 0);
        // Run-length coded rows end with the end of the bitmap.
        const QSize rleSize(765, 480);
        const QByteArray rle = rleBMP(rleSize, rleSize.height(), 3);
        addRows(QStringLiteral("BMP run-length coded (generated)"), {}, rle, rleSize, cut::cutsOf(rle, 2));
        standard(QStringLiteral("TIFF, directory last (Qt)"), {}, qtWritten(photo, "tiff"), 0);
        standard(QStringLiteral("TIFF, directory first (generated)"), {}, generatedTIFF(kSize, 3, 8, 16), 0);
    }
    void cutPicturesAreRefused() {
        QFETCH(QString, writer);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shows);
        QFETCH(int, way);
        if (!writer.isEmpty() && QStandardPaths::findExecutable(writer).isEmpty())
            QSKIP(qPrintable(writer + QStringLiteral(" is not installed")));
        QVERIFY(!bytes.isEmpty());
        const bool gallery = cut::Way(way) != cut::Way::Upload;
        const bool upload = cut::Way(way) != cut::Way::Gallery;
        const QImage tile = gallery ? decodeBoundedImage(bytes, cut::kTileLimit) : QImage();
        const QImage picked = upload ? decodePickedPicture(bytes, 0).image : QImage();
        qInfo("%lld bytes | tile: %s | picked: %s", qint64(bytes.size()),
              qPrintable(gallery ? cut::described(tile) : QStringLiteral("-")),
              qPrintable(upload ? cut::described(picked) : QStringLiteral("-")));
        if (!shows.isValid()) {
            QVERIFY2(tile.isNull(), "the gallery showed it");
            QVERIFY2(picked.isNull(), "the upload took it");
            return;
        }
        QCOMPARE(tile.size(), shows.scaled(cut::kTileLimit, cut::kTileLimit, Qt::KeepAspectRatio));
        QCOMPARE(picked.size(), shows);
    }
};

SKYVANE_TEST_MAIN(TestCutPictures)
#include "tst_cutpictures.moc"
