#include "support/TestMain.h"

#include "picture/BoundedImageDecode.h"
#include "support/PictureFixtures.h"
#include "support/PictureWriters.h"

#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>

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

// `jpeg` cut before its byte `at`, with its end-of-image marker put back, as a tool that mends a
// cut file leaves it.
QByteArray endMarkerPutBack(const QByteArray& jpeg, qsizetype at) {
    return jpeg.left(at) + QByteArray("\xFF\xD9", 2);
}

// Where the restart marker nearest `at` of a JPEG's data lies.
qsizetype restartNear(const QByteArray& jpeg, qsizetype at) {
    qsizetype nearest = -1;
    for (qsizetype i = dataStart(jpeg); i + 1 < jpeg.size(); ++i)
        if (quint8(jpeg.at(i)) == 0xFF && (quint8(jpeg.at(i + 1)) & 0xF8) == 0xD0 &&
            (nearest < 0 || std::abs(i - at) < std::abs(nearest - at)))
            nearest = i;
    return nearest;
}

// A GIF whose first frame's data sub-blocks stop after half of them, closed by their terminator
// and followed by the trailer: every block is whole, the pixels are not.
QByteArray gifDataStoppedAtHalf(const QByteArray& gif) {
    const qsizetype first = dataStart(gif);
    QList<qsizetype> blocks;
    for (qsizetype at = first; at < gif.size() && gif.at(at) != 0; at += 1 + quint8(gif.at(at)))
        blocks.append(at);
    return gif.left(blocks.at(blocks.size() / 2)) + QByteArray("\0\x3B", 2);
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
                   {QStringLiteral("cut to a third"), size / 3, false, cut::Way::Upload},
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
            // A cut at -1 takes the bytes as they are.
            QTest::newRow(qPrintable(QStringLiteral("%1, %2%3").arg(source, cut.name, way)))
                << writer << (cut.at < 0 ? bytes : bytes.left(cut.at)) << (cut.shows ? size : QSize())
                << int(cut.way);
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
        // Qt's progressive script: a DC scan, the first scans of each component's AC bands, then
        // from the sixth on scans that only refine them. A cut inside those leaves every band with
        // data, a bit coarser below the cut, and shows.
        QList<cut::Cut> progressiveCuts = cut::cutsOf(qtProgressive, 2) + beforeThirdScan(qtProgressive);
        for (cut::Cut& cut : progressiveCuts) {
            if (!cut.shows && cut.at > cut::scanStart(qtProgressive, 6)) {
                cut.shows = true;
                cut.way = cut::Way::Both;
                cut.name += QStringLiteral(", inside a refinement scan");
            }
        }
        addRows(QStringLiteral("JPEG progressive 4:2:0 (Qt)"), {}, qtProgressive, kSize, progressiveCuts);
        const QString cjpegTool = QStringLiteral("cjpeg");
        // Arithmetic coding reads zeros past the end of its data without a word: a cut is told
        // from the MCU rows still to decode when its bytes ran out, and one inside the last row
        // cannot be, and shows.
        const QByteArray arithmetic = cjpeg(photo, {QStringLiteral("-arithmetic")});
        QList<cut::Cut> arithmeticCuts = cut::cutsOf(arithmetic, 2);
        arithmeticCuts.last().shows = true;
        arithmeticCuts.last().way = cut::Way::Both;
        arithmeticCuts.last().name = QStringLiteral("one byte short of its data, inside its last MCU row");
        addRows(QStringLiteral("JPEG arithmetic (cjpeg)"), cjpegTool, arithmetic, kSize, arithmeticCuts);
        // It reaches a marker before the end legally too: at each restart, and where the blocks left
        // are nearly all zero, as in a progressive picture's AC bands.
        const QByteArray arithmeticRestarts =
            cjpeg(photo, {QStringLiteral("-arithmetic"), QStringLiteral("-restart"), QStringLiteral("1")});
        addRows(QStringLiteral("JPEG arithmetic with a restart marker every MCU row (cjpeg)"), cjpegTool,
                arithmeticRestarts, kSize, {{QStringLiteral("whole"), -1, true}});
        addRows(
            QStringLiteral("JPEG arithmetic with a restart marker every MCU row (cjpeg)"), cjpegTool,
            arithmeticRestarts.isEmpty()
                ? QByteArray()
                : cut::endMarkerPutBack(arithmeticRestarts,
                                        cut::restartNear(arithmeticRestarts, arithmeticRestarts.size() / 3)),
            kSize,
            {{QStringLiteral("cut at the restart nearest a third, end marker put back"), -1, false,
              cut::Way::Gallery}});
        addRows(QStringLiteral("JPEG arithmetic progressive (cjpeg)"), cjpegTool,
                cjpeg(photo, {QStringLiteral("-arithmetic"), QStringLiteral("-progressive")}), kSize,
                {{QStringLiteral("whole"), -1, true}});
        // A photo with a plain border along its foot: its coder drops the zero bytes that end its
        // data, so the decoder reaches the end marker with the plain rows still to decode. Whole, it
        // shows. Without its end marker its bytes run out before its last row as a cut's do, and
        // only a refinement scan may end so.
        QImage plainFoot = photo;
        QPainter(&plainFoot).fillRect(0, kSize.height() - 64, kSize.width(), 64, QColor(236, 236, 232));
        const QByteArray plain = libjpegWritten(plainFoot, true, false);
        addRows(QStringLiteral("JPEG arithmetic, a plain foot (libjpeg)"), {}, plain, kSize,
                {{QStringLiteral("whole"), -1, true},
                 {QStringLiteral("cut to a third"), plain.size() / 3, false, cut::Way::Upload},
                 {QStringLiteral("without its end marker"), plain.size() - 2, false, cut::Way::Gallery}});
        const QByteArray plainScans = libjpegWritten(plainFoot, true, true);
        addRows(QStringLiteral("JPEG arithmetic progressive, a plain foot (libjpeg)"), {}, plainScans, kSize,
                {{QStringLiteral("whole"), -1, true},
                 {QStringLiteral("without its end marker, its last scan a refinement"), plainScans.size() - 2,
                  true}});
        // libjpeg's progressive script begins every band by its fifth scan and only refines them
        // after: cut inside the fifth, each band has begun and the luma's high one lacks its lower
        // rows.
        const QByteArray arithmeticScans = libjpegWritten(photo, true, true);
        addRows(QStringLiteral("JPEG arithmetic progressive (libjpeg)"), {}, arithmeticScans, kSize,
                {{QStringLiteral("cut inside its fifth scan, the last to begin a band"),
                  (cut::scanStart(arithmeticScans, 5) + cut::scanStart(arithmeticScans, 6)) / 2, false}});
        // A stray byte before a marker, as some whole photos have: libjpeg warns of it, and then of
        // the data missing in a scan after it.
        QByteArray stray = qtProgressive;
        const qsizetype lastScan = stray.lastIndexOf("\xFF\xDA");
        stray.insert(lastScan, '\0');
        addRows(QStringLiteral("JPEG progressive with a stray byte before its last scan (Qt)"), {}, stray,
                kSize, {{QStringLiteral("whole"), stray.size(), true}});
        QByteArray strayBeforeThird = qtProgressive;
        const qsizetype thirdScan = cut::scanStart(strayBeforeThird, 3);
        strayBeforeThird.insert(thirdScan, '\0');
        addRows(QStringLiteral("JPEG progressive with a stray byte before its third scan (Qt)"), {},
                strayBeforeThird, kSize,
                {{QStringLiteral("cut inside its third scan"),
                  (thirdScan + cut::scanStart(strayBeforeThird, 4)) / 2, false, cut::Way::Gallery}});
        // And before its first scan, among the segments the client reads the header from.
        QByteArray strayEarly = baseline;
        strayEarly.insert(strayEarly.indexOf("\xFF\xDA"), QByteArray(2, '\0'));
        addRows(QStringLiteral("JPEG baseline with stray bytes before its first scan (Qt)"), {}, strayEarly,
                kSize, {{QStringLiteral("whole"), strayEarly.size(), true}});

        // Cut at a point where the data left is whole as far as its structure goes, with the end
        // marker put back: only the decoding can tell.
        const QString jpegtranTool = QStringLiteral("jpegtran");
        const QByteArray restarts = jpegtran(baseline, {QStringLiteral("-restart"), QStringLiteral("1")});
        addRows(QStringLiteral("JPEG baseline with a restart marker every MCU row (jpegtran)"), jpegtranTool,
                restarts.isEmpty()
                    ? QByteArray()
                    : cut::endMarkerPutBack(restarts, cut::restartNear(restarts, restarts.size() / 3)),
                kSize,
                {{QStringLiteral("cut at the restart nearest a third, end marker put back"), -1, false}});
        QByteArray strayBeforeTables = baseline;
        strayBeforeTables.insert(strayBeforeTables.indexOf("\xFF\xDB"), '\0');
        addRows(QStringLiteral("JPEG baseline with a stray byte between segments (Qt)"), {},
                cut::endMarkerPutBack(strayBeforeTables, strayBeforeTables.size() / 2), kSize,
                {{QStringLiteral("cut at half, end marker put back"), -1, false, cut::Way::Gallery}});
        // Arithmetic coding without restarts: the end marker put back after a cut reads as the end
        // of a whole picture whose last rows are flat, and the picture shows, its rows past the cut
        // made of nothing.
        addRows(QStringLiteral("JPEG arithmetic (cjpeg)"), cjpegTool,
                arithmetic.isEmpty() ? QByteArray()
                                     : cut::endMarkerPutBack(arithmetic, arithmetic.size() / 3),
                kSize, {{QStringLiteral("cut at a third, end marker put back"), -1, true}});
        // Qt's progressive script: a DC scan, then the first scans of the AC bands of each component,
        // then their refinements. Cut before the fifth, the high AC band of the luma was never sent.
        for (const int scan : {2, 3, 5})
            addRows(QStringLiteral("JPEG progressive 4:2:0 (Qt)"), {},
                    cut::endMarkerPutBack(qtProgressive, cut::scanStart(qtProgressive, scan)), kSize,
                    {{QStringLiteral("cut at the start of scan %1, end marker put back").arg(scan), -1, false,
                      scan % 2 ? cut::Way::Gallery : cut::Way::Upload}});
        // Whole but for the end marker, padded as a card or a writer that preallocates leaves it.
        const QByteArray padding(16, '\0');
        addRows(QStringLiteral("JPEG baseline 4:2:0 (Qt)"), {}, baseline.chopped(2) + padding, kSize,
                {{QStringLiteral("without its end marker, 16 zero bytes after"), -1, true}});
        addRows(QStringLiteral("JPEG progressive 4:2:0 (Qt)"), {}, qtProgressive.chopped(2) + padding, kSize,
                {{QStringLiteral("without its end marker, 16 zero bytes after"), -1, true}});
        // Whole but for the end marker, with a stray byte libjpeg passes over.
        addRows(QStringLiteral("JPEG baseline with a stray byte before its tables (Qt)"), {},
                strayBeforeTables.chopped(2), kSize, {{QStringLiteral("without its end marker"), -1, true}});
        addRows(QStringLiteral("JPEG progressive with a stray byte before its last scan (Qt)"), {},
                stray.chopped(2), kSize, {{QStringLiteral("without its end marker"), -1, true}});
        QByteArray strayAfterStart = baseline;
        strayAfterStart.insert(2, QByteArray(2, '\0'));
        addRows(QStringLiteral("JPEG baseline with stray bytes right after its start marker (Qt)"), {},
                strayAfterStart, kSize, {{QStringLiteral("whole"), -1, true}});
        // An encoder may stop refining early: every band of every component came, the last at one bit
        // short of its full precision.
        const QByteArray coarseScans(
            "0,1,2: 0 0 0 1;\n0: 1 5 0 1;\n2: 1 63 0 1;\n1: 1 63 0 1;\n0: 6 63 0 1;\n");
        const QByteArray coarse = jpegtran(baseline, {QStringLiteral("-scans"), QStringLiteral("scans.txt")},
                                           {{QStringLiteral("scans.txt"), coarseScans}});
        addRows(QStringLiteral("JPEG progressive whose scans stop at Al=1 (jpegtran)"), jpegtranTool,
                coarse.chopped(std::min<qsizetype>(coarse.size(), 2)), kSize,
                {{QStringLiteral("without its end marker"), -1, true}});

        // PNG: Qt's, its image data in several chunks; interlaced, made field by field.
        const QByteArray png = qtWritten(photo, "png");
        const qsizetype firstData = png.indexOf("IDAT") - 4;
        standard(QStringLiteral("PNG (Qt)"), {}, png, 12,
                 {{QStringLiteral("cut after its first whole IDAT chunk"),
                   firstData + 12 + qsizetype(cut::bigEndian32(png, firstData)), false, cut::Way::Gallery}});
        standard(QStringLiteral("PNG interlaced (generated)"), {}, generatedPNG(kSize, 8, 2, true), 12);

        // GIF: made field by field (Qt writes none). A frame's data ends with an empty sub-block,
        // the file with the trailer: a GIF that lacks only those shows, as it does in Qt's own
        // reader. The last byte of this one's data holds only the end-of-information code: its
        // pixels all came without it. Three bytes short, the last pixels' codes are gone.
        const QByteArray gif = generatedGIF(kSize, {QRect(QPoint(), kSize)});
        QList<cut::Cut> gifCuts = cut::cutsOf(gif, 2);
        gifCuts.last().shows = true;
        gifCuts.last().way = cut::Way::Both;
        gifCuts.last().name = QStringLiteral("one byte short of its data, only its end code lost");
        addRows(QStringLiteral("GIF (generated)"), {}, gif, kSize,
                gifCuts + QList<cut::Cut>{
                              {QStringLiteral("without its trailer"), gif.size() - 1, true},
                              {QStringLiteral("three bytes short of its data"), gif.size() - 5, false}});
        addRows(QStringLiteral("GIF (generated)"), {}, cut::gifDataStoppedAtHalf(gif), kSize,
                {{QStringLiteral("its image data stopped at half, its blocks closed, its trailer there"), -1,
                  false}});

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
        // As most writers end it: the last row by the end of the bitmap rather than of the row.
        const QByteArray rleEnded = rle.chopped(4) + QByteArray("\0\1", 2);
        addRows(
            QStringLiteral("BMP run-length coded, its last row ended by the end of the bitmap (generated)"),
            {}, rleEnded, rleSize,
            {{QStringLiteral("whole"), rleEnded.size(), true},
             {QStringLiteral("without its end of the bitmap"), rleEnded.size() - 2, true},
             {QStringLiteral("one byte short of its last row"), rleEnded.size() - 3, false}});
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
