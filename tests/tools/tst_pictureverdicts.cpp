#include "support/TestMain.h"

#include "support/PictureFixtures.h"
#include "support/PictureWriters.h"
#include "support/Waits.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace skyvane::test;

// picture-verdicts says why it refuses each picture: a cut one by what got no data, one its reader
// cannot decode by what that reader said, one the client's queue does not decode by its size.
class TestPictureVerdicts : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

    // What the tool prints for the folder once `bytes` are in it as `file`, and into `log` what it
    // logs; none when it failed.
    std::optional<QString> verdictsWith(const QString& file, const QByteArray& bytes,
                                        QString* log = nullptr) const {
        QFile picture(folder->filePath(file));
        if (!picture.open(QIODevice::WriteOnly) || picture.write(bytes) != bytes.size())
            return std::nullopt;
        picture.close();
        QProcess tool;
        tool.setProcessChannelMode(QProcess::SeparateChannels);
        tool.start(QStringLiteral(SKYVANE_PICTURE_VERDICTS), {folder->path()});
        if (!tool.waitForFinished(kHangMs) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0)
            return std::nullopt;
        if (log)
            *log = QString::fromUtf8(tool.readAllStandardError());
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

private Q_SLOTS:
    void init() { folder = std::make_unique<QTemporaryDir>(); }

    void everyRefusalHasItsReason_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("reasonStart"); // empty: any reason

        const QImage photo = photoLike(QSize(96, 64), QImage::Format_RGB32);
        const QByteArray jpeg = qtWritten(photo, "jpeg");
        // Twelve bits a sample: a header the client reads, a precision this libjpeg does not decode.
        QByteArray deep = jpeg;
        const qsizetype frame = deep.indexOf("\xFF\xC0");
        deep[frame + 4] = 12;
        QTest::newRow("JPEG of twelve-bit samples")
            << QStringLiteral("deep.jpg") << deep << QStringLiteral("undecodable")
            << QStringLiteral("libjpeg: ");
        QByteArray png = qtWritten(photo, "png");
        const qsizetype data = png.indexOf("IDAT") + 4;
        for (qsizetype i = data + 8; i < data + 40; ++i)
            png[i] = char(png.at(i) ^ 0x5A);
        QTest::newRow("PNG whose image data is garbled")
            << QStringLiteral("garbled.png") << png << QStringLiteral("undecodable") << QString();
        // Cut halfway through its pixel data.
        const QByteArray cut = jpeg.left((jpeg.indexOf("\xFF\xDA") + jpeg.size()) / 2);
        QTest::newRow("JPEG cut inside its data")
            << QStringLiteral("cut.jpg") << cut << QStringLiteral("cut") << QStringLiteral("scan 1 ");
        // Whole, and refused by the client's queue before anything is decoded.
        QTest::newRow("PNG of more than 2^27 pixels")
            << QStringLiteral("vast.png") << generatedPNG(QSize(16384, 8193), 8, 0)
            << QStringLiteral("too-large") << QStringLiteral("it declares 16384 x 8193 pixels");
        // Whole, and more than any one decode of the queue's may hold at actual pixels: stretched from
        // a strip of 128 colours, it has too many for a palette, so every pixel is stored whole.
        QByteArray strip = "P6\n64 2\n255\n";
        for (int i = 0; i < 128; ++i)
            strip += QByteArray(1, char(i * 4)) + char(i * 37) + char(255 - i * 4);
        const QByteArray lossless = toolWritten(
            QStringLiteral("cwebp"),
            {QStringLiteral("-quiet"), QStringLiteral("-lossless"), QStringLiteral("-z"), QStringLiteral("0"),
             QStringLiteral("-resize"), QStringLiteral("16383"), QStringLiteral("8000"),
             QStringLiteral("strip.ppm"), QStringLiteral("-o"), QStringLiteral("wide.webp")},
            {{QStringLiteral("strip.ppm"), strip}}, QStringLiteral("wide.webp"));
        QTest::newRow("lossless WebP of 16383 x 8000")
            << QStringLiteral("wide.webp") << lossless << QStringLiteral("too-large")
            << QStringLiteral("not decoded within the ");
    }
    void everyRefusalHasItsReason() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, verdict);
        QFETCH(QString, reasonStart);
        QVERIFY(!bytes.isEmpty());
        QString log;
        const std::optional<QString> verdicts = verdictsWith(file, bytes, &log);
        QVERIFY(verdicts);
        // The client's queue says why it drops what it does not decode.
        if (verdict == u"too-large")
            QVERIFY2(log.contains(QStringLiteral("skyvane.decode: a picture was not decoded")),
                     qPrintable(log));
        const QStringList lines = verdicts->split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2); // its verdict, then the count
        const QStringList columns = lines.first().split(u'\t');
        QCOMPARE(columns.size(), 4);
        QCOMPARE(columns.at(0), verdict);
        QCOMPARE(columns.at(2), folder->filePath(file));
        QVERIFY2(!columns.at(3).isEmpty(), "no reason given");
        QVERIFY2(columns.at(3).startsWith(reasonStart), qPrintable(columns.at(3)));
    }

    // What the decoder decodes is no refusal here: a photo whose pixels take more than Qt's own
    // default limit, among them.
    void whatTheDecoderDecodesIsNotRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("6000 x 4000 PNG of 16-bit samples")
            << QStringLiteral("deep.png") << generatedPNG(QSize(6000, 4000), 16, 2);
        QTest::newRow("6000 x 6000 JPEG")
            << QStringLiteral("large.jpg")
            << generatedJPEG(QSize(6000, 6000), 3, QSize(2, 2), JPEGScans::Interleaved);
    }
    void whatTheDecoderDecodesIsNotRefused() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        const std::optional<QString> verdicts = verdictsWith(file, bytes);
        QVERIFY(verdicts);
        QCOMPARE(
            *verdicts,
            QStringLiteral("pictures 1, refused 0 (0 cut, 0 undecodable, 0 too large); 0 other files\n"));
    }
};

SKYVANE_TEST_MAIN(TestPictureVerdicts)
#include "tst_pictureverdicts.moc"
