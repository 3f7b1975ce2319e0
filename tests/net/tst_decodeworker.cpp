#include "support/TestMain.h"

#include "net/BoundedImageDecode.h"
#include "net/DecodeWorker.h"
#include "support/PictureFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <atomic>
#include <signal.h>
#include <thread>

using namespace skyvane;
using namespace skyvane::test;

namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture whose every pixel tells where it is.
QImage patterned(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
    return image;
}

// Messages of the decode's log category, caught while one lives.
class DecodeLog {
public:
    DecodeLog() {
        lines().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (context.category && QByteArrayView(context.category) == "skyvane.decode")
                    lines().append(text);
            });
    }
    ~DecodeLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList caught;
        return caught;
    }

private:
    QtMessageHandler previous_;
};

} // namespace

// The decoder process itself: what it gives back, what it may no longer do, and what becomes of a
// picture when it ends, however it ends.
class TestDecodeWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        setDecodeWorkerProgram({});
        endIdleDecodeWorkers();
    }

    // Every pixel comes back as a reader in the client would have made it, and stays so while the
    // decoder goes on to the next picture: small pixels come back through a buffer the decoder
    // writes again, large ones through one of their own.
    void givesBackThePixels_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("limit");
        QTest::newRow("PNG, as it is") << QByteArray("png") << QSize(301, 157) << 0;
        QTest::newRow("BMP, as it is") << QByteArray("bmp") << QSize(301, 157) << 0;
        QTest::newRow("PNG, reduced") << QByteArray("png") << QSize(301, 157) << 50;
        QTest::newRow("PNG, past the copied pixels") << QByteArray("png") << QSize(2100, 2100) << 0;
    }
    void givesBackThePixels() {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(int, limit);
        const QImage source = patterned(size);
        const QByteArray bytes = encoded(source, format.constData());
        const WorkerDecode decoded = decodeInWorker(bytes, format, limit, {256LL << 20, 2000});
        QCOMPARE(decoded.decodedSize, source.size());
        QImage other = source;
        other.invertPixels();
        const WorkerDecode next =
            decodeInWorker(encoded(other, format.constData()), format, limit, {256LL << 20, 2000});
        QCOMPARE(next.image.size(), decoded.image.size());
        QImage expected = source;
        if (limit > 0)
            expected = source.scaled(50, 26, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(decoded.image.convertToFormat(QImage::Format_RGB32), expected);
        // The pixels are the client's own to draw on.
        QImage drawn = decoded.image;
        drawn.fill(Qt::black);
        QCOMPARE(drawn.pixel(0, 0), qRgb(0, 0, 0));
        const QSize checked = pictureSize(bytes).value_or(QSize());
        QCOMPARE(checked, source.size());
        QVERIFY(!pictureSize("not a picture at all"));
    }

    // Once its readers are loaded, a decoder can open no file or socket, nor raise its own limits.
    void cannotOpenFilesOrSockets() {
        QProcess decoder;
        decoder.start(decodeWorkerProgram(), {QStringLiteral("--check-sandbox")});
        QVERIFY(decoder.waitForFinished(60'000));
        QCOMPARE(QString::fromLatin1(decoder.readAllStandardOutput()).trimmed(),
                 QStringLiteral("open refused, socket refused, setrlimit refused"));
        QCOMPARE(decoder.exitCode(), 0);
    }

    // A decode that allocates past its memory fails inside the decoder, which the next picture
    // finds again, or in a new one.
    void memoryPastTheLimitFailsThePicture() {
        // 44 bytes: a text chunk that says it holds 2 GiB, cut short. libpng allocates and clears
        // what the chunk says before it finds the bytes missing.
        QByteArray hostile("\x89PNG\r\n\x1a\n", 8);
        hostile += pngChunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
        hostile += QByteArray("\x7f\xff\xff\xfftEXt", 8) + QByteArray("a\0b", 3);
        QCOMPARE(hostile.size(), 44);
        const WorkerDecode decoded = decodeInWorker(hostile, "png", 0, {32LL << 20, 60'000});
        QVERIFY(decoded.image.isNull());
        const DecodeReport report = lastDecodeReport();
        QVERIFY2(report.peakResidentKiB < (32 + 96 + 64) * 1024,
                 qPrintable(QString::number(report.peakResidentKiB)));
        const QByteArray ordinary = encoded(patterned(QSize(40, 30)), "png");
        QCOMPARE(decodeInWorker(ordinary, "png", 0, {32LL << 20, 2000}).image.size(), QSize(40, 30));
    }

    // A decode that runs past its processor time is ended, and the decoder with it.
    void processorTimePastTheLimitEndsTheDecoder() {
        // Image data that inflates far past its rows: libpng inflates all of it.
        const QByteArray slow = generatedPNG(QSize(4000, 4000), 8, 6, false, 4LL << 30);
        const WorkerDecode decoded = decodeInWorker(slow, "png", 256, {512LL << 20, 300});
        QVERIFY(decoded.image.isNull());
        const DecodeReport report = lastDecodeReport();
        QVERIFY(report.ended);
        // Measured on the decoder: a loaded machine delays the end, but cannot hasten it.
        QVERIFY2(report.cpuMilliseconds >= 300, qPrintable(QString::number(report.cpuMilliseconds)));
    }

    // A decoder killed in mid-decode fails its own picture only; the next picture gets a new one.
    void aKilledDecoderFailsOnlyItsPicture() {
        const QByteArray slow = generatedPNG(QSize(4000, 4000), 8, 6, false, 16LL << 30);
        const QList<qint64> before = decodeWorkerProcesses();
        QFuture<WorkerDecode> running = QtConcurrent::run([slow] {
            return decodeInWorker(slow, "png", 256, {512LL << 20, 600'000});
        });
        qint64 busy = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (qint64 pid : decodeWorkerProcesses())
                    if (!before.contains(pid))
                        busy = pid;
                return busy != 0;
            },
            60'000));
        QCOMPARE(kill(pid_t(busy), SIGKILL), 0);
        running.waitForFinished();
        QVERIFY(running.result().image.isNull());
        QVERIFY(!decodeWorkerProcesses().contains(busy));
        const QByteArray ordinary = encoded(patterned(QSize(64, 48)), "jpeg");
        QCOMPARE(decodeBoundedImage(ordinary, 256).size(), QSize(64, 48));
    }

    // Without the decoder program, pictures fail, and one log line says why; nothing is decoded in
    // the client instead. A program that someone else could change is not run either.
    void noDecoderNoPictures_data() {
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << false;
        QTest::newRow("in a folder anyone may change") << true;
    }
    void noDecoderNoPictures() {
        QFETCH(bool, present);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("skyvane-decoder"));
        if (present) {
            QVERIFY(QFile::copy(decodeWorkerProgram(), program));
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777)));
        }
        setDecodeWorkerProgram(program);
        const QByteArray ordinary = encoded(patterned(QSize(64, 48)), "png");
        const DecodeLog log;
        QVERIFY(decodeBoundedImage(ordinary, 256).isNull());
        QVERIFY(decodeBoundedImage(ordinary, 256).isNull());
        QCOMPARE(DecodeLog::lines().size(), 1);
        QVERIFY2(DecodeLog::lines().constFirst().contains(present ? folder.path() : program),
                 qPrintable(DecodeLog::lines().constFirst()));
    }

    // The room of server decodes: a decode waits for room rather than fail, and one that fits goes
    // ahead of a larger one that does not.
    void aSmallDecodeGoesAheadOfALargeOne() {
        const qint64 room = serverDecodeRoomBytes();
        auto held = std::make_unique<DecodeRoomReservation>(room - (8LL << 20));
        std::atomic<int> order{0};
        std::atomic<int> largeAt{0};
        std::atomic<int> smallAt{0};
        std::thread large([&] {
            const DecodeRoomReservation reservation(64LL << 20);
            largeAt = ++order;
        });
        std::thread small([&] {
            const DecodeRoomReservation reservation(4LL << 20);
            smallAt = ++order;
        });
        small.join();
        QCOMPARE(smallAt.load(), 1);
        QCOMPARE(largeAt.load(), 0);
        held.reset();
        large.join();
        QCOMPARE(largeAt.load(), 2);
        QCOMPARE(DecodeRoomReservation::held(), 0);
    }
};

SKYVANE_TEST_MAIN(TestDecodeWorker)
#include "tst_decodeworker.moc"
