#include "support/TestMain.h"

#include "net/ImageAllocationLimit.h"
#include "upload/MacImageProcessor.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

using namespace skyvane;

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
};

SKYVANE_TEST_MAIN(TestLargeImport)
#include "tst_largeimport.moc"
