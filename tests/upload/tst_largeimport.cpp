#include "support/TestMain.h"

#include "picture/ImageAllocationLimit.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"
#include "upload/MacImageProcessor.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

using namespace skyvane;
using namespace skyvane::test;

// Pictures at the largest size the upload keeps import whole in a process of their own, with
// nothing decoded before them that could have raised Qt's allocation limit on the way.
class TestLargeImport : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Set at start, as the client sets it, and by nothing since.
        QCOMPARE(QImageReader::allocationLimit(), kImageAllocationLimitMiB);
    }

    void largestPicturesImport_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("JPEG 6000 x 6000")
            << QSize(6000, 6000) << int(QImage::Format_RGB32) << QByteArray("JPEG");
        QTest::newRow("PNG 6000 x 6000")
            << QSize(6000, 6000) << int(QImage::Format_ARGB32) << QByteArray("PNG");
        QTest::newRow("16-bit PNG 6000 x 4000")
            << QSize(6000, 4000) << int(QImage::Format_RGBA64) << QByteArray("PNG");
    }
    void largestPicturesImport() {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QFETCH(QByteArray, type);
        const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        {
            QImage picture(size, QImage::Format(format));
            picture.fill(QColor(90, 120, 160, 200));
            QVERIFY(picture.save(path, type.constData()));
        }
        try {
            const MacImageProcessor::Imported imported = MacImageProcessor::importFile(path);
            QCOMPARE(imported.image.size(), size);
        } catch (const Error& error) {
            QFAIL(qPrintable(error.description()));
        }
    }

    // A picture that declares more pixels than the import takes is refused by the size its reader
    // decodes, however small a size its reader reports, and its decode is the decoder's: the client
    // holds nothing of it.
    void declaredPastTheImportIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        // 35 bytes: a GIF whose logical screen is 16000 x 16000 (256 Mpx) around a 1 x 1 frame.
        QTest::newRow("GIF screen of 256 Mpx") << hugeDeclaredPictures().at(0).second;
        // A screen of 0 x 0 that its frame's extent and position make 16385 x 16385 (268 Mpx).
        QTest::newRow("GIF frame at 16384, 16384") << generatedGIF(QSize(0, 0), {QRect(16384, 16384, 1, 1)});
    }
    void declaredPastTheImportIsRefused() {
        QFETCH(QByteArray, bytes);
        const qint64 before = resetPeakResidentKiB();
        try {
            (void)MacImageProcessor::decode(bytes, QStringLiteral("huge.gif"));
            QFAIL("imported");
        } catch (const MacImageProcessor::Failure& failure) {
            QCOMPARE(failure.kind(), MacImageProcessor::Failure::Kind::Invalid);
        }
        QVERIFY2(statusKiB("VmHWM") - before < 32 * 1024,
                 qPrintable(QStringLiteral("%1 MiB").arg((statusKiB("VmHWM") - before) / 1024)));
    }
};

SKYVANE_TEST_MAIN(TestLargeImport)
#include "tst_largeimport.moc"
