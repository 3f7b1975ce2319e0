#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/DownloadLimits.h"
#include "net/Errors.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/DecoderProcess.h"
#include "picture/MacImageStore.h"
#include "picture/PictureDecoder.h"
#include "standin-decoder/HeldDecodes.h"
#include "standin-decoder/StandInPictures.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(skyvane::test::ScriptedReply)

using namespace skyvane;
using namespace skyvane::test;

namespace {

QByteArray encode(const QImage& image, const char* format = "JPG", bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QImage flat(QSize size, QImage::Format format) {
    QImage image(size, format);
    image.fill(Qt::darkCyan);
    return image;
}

// A JPEG whose left half is red and right half blue.
QByteArray jpeg(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    painter.end();
    return encode(image);
}

ScriptedReply imageReply(const QByteArray& bytes, int delayMs = 0) {
    ScriptedReply reply;
    reply.body = bytes;
    reply.contentType = "image/jpeg";
    reply.delayMs = delayMs;
    return reply;
}

// Answered only when the test releases it, however slow the machine.
ScriptedReply heldImageReply(const QByteArray& bytes) {
    ScriptedReply reply = imageReply(bytes);
    reply.held = true;
    return reply;
}

struct Load {
    bool done = false;
    bool cancelled = false;
    QImage image;
};

QCoro::Task<void> runLoad(QUrl url, std::optional<QString> token, int limit, CancellationToken cancel,
                          std::shared_ptr<Load> load, bool urgent) {
    try {
        auto loading =
            MacImageStore::shared().image(std::move(url), std::move(token), limit, std::move(cancel), urgent);
        load->image = co_await std::move(loading);
    } catch (const CancelledError&) {
        load->cancelled = true;
    }
    load->done = true;
}

// Starts a load and returns at once; the result lands in the returned record.
std::shared_ptr<Load> startLoad(const QUrl& url, std::optional<QString> token, int limit,
                                CancellationToken cancel = {}, bool urgent = false) {
    auto load = std::make_shared<Load>();
    auto running = runLoad(url, std::move(token), limit, std::move(cancel), load, urgent);
    Q_UNUSED(running);
    return load;
}

} // namespace

class TestImageStore : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    MacImageStore& store() { return MacImageStore::shared(); }

    QUrl apiImage(const QString& path) const { return QUrl(server->baseUrl().toString() + u'/' + path); }
    QUrl foreignImage(const QString& path) const {
        return QUrl(server->localhostUrl().toString() + u'/' + path);
    }

    QImage load(const QUrl& url, std::optional<QString> token = std::nullopt, int limit = 960,
                int timeoutMs = kAwaitMs) {
        auto outcome = await(store().image(url, std::move(token), limit), timeoutMs);
        return outcome.value.value_or(QImage());
    }

    // The member scrolls on: `count` thumbnails of 640 x 480 photos asked under `prefix`.
    QList<std::shared_ptr<Load>> askThumbnails(const QString& prefix, int count,
                                               const CancellationToken& cancel) {
        QList<std::shared_ptr<Load>> loads;
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("%1%2.jpg").arg(prefix).arg(i);
            server->setReply("GET", path, imageReply(jpeg(QSize(640, 480))));
            loads.append(startLoad(apiImage(path), std::nullopt, 256, cancel));
        }
        return loads;
    }
    static bool allShownAsThumbnails(const QList<std::shared_ptr<Load>>& loads) {
        return std::all_of(loads.begin(), loads.end(), [](const auto& load) {
            return load->done && load->image.size() == QSize(256, 192);
        });
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        store().clear();
        server->clearRequests();
        server->setHandler({});
    }
    void cleanup() { QVERIFY(waitForIdleDecodeQueue()); }

    void cacheKey_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("public") << "https://img.test/a.jpg" << std::optional<QString>() << 960
                                << "https://img.test/a.jpg|960|public";
        QTest::newRow("token digest")
            << "https://img.test/a.jpg" << std::optional<QString>(QStringLiteral("abc")) << 1600
            << "https://img.test/a.jpg|1600|"
               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QTest::newRow("http address kept") << "http://www.skyvane.example/p/1.jpg" << std::optional<QString>()
                                           << 960 << "http://www.skyvane.example/p/1.jpg|960|public";
    }
    void cacheKey() {
        QFETCH(QString, url);
        QFETCH(std::optional<QString>, token);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(MacImageStore::cacheKey(QUrl(url), token, limit), expected);
    }

    void decodesToTheLimit_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("landscape") << jpeg(QSize(4000, 3000)) << 960 << QSize(960, 720);
        QTest::newRow("portrait") << jpeg(QSize(1200, 1600)) << 960 << QSize(720, 960);
        QTest::newRow("larger limit") << jpeg(QSize(4000, 3000)) << 1600 << QSize(1600, 1200);
        QTest::newRow("small stays") << jpeg(QSize(500, 300)) << 960 << QSize(500, 300);
        QTest::newRow("turned upright")
            << jpegWithOrientation(jpeg(QSize(400, 200)), 6) << 100 << QSize(50, 100);
        QTest::newRow("not an image") << QByteArray("<html>oops</html>") << 960 << QSize(0, 0);
        QTest::newRow("empty") << QByteArray() << 960 << QSize(0, 0);
        QTest::newRow("no size allowed") << jpeg(QSize(40, 30)) << 0 << QSize(0, 0);
        // Every ordinary picture shows at any size asked for, whatever its reader holds while it
        // decodes: a grey PNG decoded whole and brought to four bytes a pixel, a colour one and its
        // reduced copy, a JPEG in one pass reduced while it is decoded, a progressive one that keeps
        // every coefficient.
        QTest::newRow("grey PNG, 13 Mpx, as a thumbnail")
            << generatedPNG({4096, 3290}, 8, 0) << 256 << QSize(256, 205);
        QTest::newRow("grey PNG at four times the pixels asked")
            << encode(flat({3000, 3000}, QImage::Format_Grayscale8), "PNG") << 1500 << QSize(1500, 1500);
        QTest::newRow("colour PNG, 16 Mpx, at 2048")
            << generatedPNG({4097, 4096}, 8, 2) << 2048 << QSize(2048, 2048);
        QTest::newRow("one-pass JPEG as a thumbnail")
            << encode(flat({3000, 3000}, QImage::Format_RGB32)) << 256 << QSize(256, 256);
        QTest::newRow("progressive JPEG, 25 Mpx, as a thumbnail")
            << generatedJPEG({5000, 5000}, 3, {2, 2}, JPEGScans::Progressive) << 256 << QSize(256, 256);
        QTest::newRow("progressive JPEG at 2500")
            << encode(flat({3000, 3000}, QImage::Format_RGB32), "JPG", true) << 2500 << QSize(2500, 2500);
        // No reader is given a picture that declares more than any camera makes.
        QTest::newRow("grey PNG of 16384 x 8193") << generatedPNG({16384, 8193}, 8, 0) << 256 << QSize(0, 0);
        // An icon's header does not give the size of the PNG inside it.
        QTest::newRow("icon") << encode(flat({32, 32}, QImage::Format_ARGB32), "ICO") << 256 << QSize(0, 0);
    }
    void decodesToTheLimit() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QSize, expected);
        const QImage image = decodeBoundedImage(bytes, limit);
        QCOMPARE(image.size(), expected);
        QCOMPARE(MacImageStore::cost(image), qint64(expected.width()) * expected.height() * 4);
    }

    // An ordinary picture of each kind decodes on its first try: a retry costs a second decoder and
    // waits for the whole budget's room.
    void ordinaryPicturesNeedNoRetry_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown");
        // 48 Mpx: its image of 8 bytes a pixel is far past a first try of 6 and the fixed part.
        QTest::newRow("PNG 8000 x 6000, 16-bit colour")
            << encode(flat(QSize(8000, 6000), QImage::Format_RGBX64), "PNG") << QSize(256, 192);
        QTest::newRow("PNG 4800 x 3200, 8-bit colour")
            << encode(flat(QSize(4800, 3200), QImage::Format_RGB32), "PNG") << QSize(256, 170);
    }
    void ordinaryPicturesNeedNoRetry() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        const int retriedBefore = decodeQueueState().retried;
        QCOMPARE(decodeBoundedImage(bytes, 256).size(), shown);
        QCOMPARE(decodeQueueState().retried, retriedBefore);
    }

    void orientationTurnsThePicture() {
        // Stored red left, blue right; turned a quarter clockwise, red ends on top.
        const QImage image = decodeBoundedImage(jpegWithOrientation(jpeg(QSize(400, 200)), 6), 960);
        QCOMPARE(image.size(), QSize(200, 400));
        QVERIFY(image.pixelColor(100, 50).red() > 200);
        QVERIFY(image.pixelColor(100, 350).blue() > 200);
    }

    void sharesOneDownloadPerKey() {
        server->setReply("GET", QStringLiteral("img/shared.jpg"), imageReply(jpeg(QSize(4000, 3000)), 300));
        const QUrl url = apiImage(QStringLiteral("img/shared.jpg"));
        const QList<std::shared_ptr<Load>> loads{startLoad(url, std::nullopt, 960),
                                                 startLoad(url, std::nullopt, 960),
                                                 startLoad(url, std::nullopt, 960)};
        const auto larger = startLoad(url, std::nullopt, 1600);
        QCOMPARE(store().pendingCount(), 2);
        QTRY_VERIFY(std::all_of(loads.begin(), loads.end(), [](const auto& l) { return l->done; }) &&
                    larger->done);

        // One download per limit; every waiter of a key has the same decoded image.
        QCOMPARE(server->requestsTo(QStringLiteral("img/shared.jpg")).size(), 2);
        for (const auto& l : loads) {
            QCOMPARE(l->image.size(), QSize(960, 720));
            QCOMPARE(l->image.cacheKey(), loads.first()->image.cacheKey());
        }
        QCOMPARE(larger->image.size(), QSize(1600, 1200));
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(store().memoryCache().count(), 2);

        // Now from memory.
        QCOMPARE(load(url).cacheKey(), loads.first()->image.cacheKey());
        QCOMPARE(server->requestsTo(QStringLiteral("img/shared.jpg")).size(), 2);
    }

    void tokenOnlyToTheApiOrigin() {
        server->setReply("GET", QStringLiteral("img/t.jpg"), imageReply(jpeg(QSize(64, 48))));
        const std::optional<QString> token = QStringLiteral("tok-1");

        QVERIFY(!load(apiImage(QStringLiteral("img/t.jpg")), token).isNull());
        QVERIFY(!load(foreignImage(QStringLiteral("img/t.jpg")), token).isNull());
        QVERIFY(!load(apiImage(QStringLiteral("img/t.jpg"))).isNull()); // signed out: an entry of its own

        const auto requests = server->requestsTo(QStringLiteral("img/t.jpg"));
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(!requests[1].hasHeader("Authorization"));
        QVERIFY(!requests[2].hasHeader("Authorization"));
        // None of the API's own headers travel with images.
        for (const auto& request : requests)
            QVERIFY(!request.hasHeader("X-Skyvane-Client"));
    }

    void httpOnTheApiHostGoesOverHttps() {
        server->setReply("GET", QStringLiteral("img/h.jpg"), imageReply(jpeg(QSize(64, 48))));
        QUrl url = apiImage(QStringLiteral("img/h.jpg"));
        url.setScheme(QStringLiteral("http"));
        // The fake server speaks TLS only: an image arriving proves the upgrade.
        QVERIFY(!load(url, QStringLiteral("tok-1")).isNull());
        QCOMPARE(server->requestsTo(QStringLiteral("img/h.jpg")).first().header("Authorization"),
                 QByteArray("Bearer tok-1"));
        QVERIFY(store().memoryCache().contains(MacImageStore::cacheKey(url, QStringLiteral("tok-1"), 960)));
    }

    // Only http and https reach the network stack; any other scheme fails at once, without I/O.
    // A FIFO behind a file address would block the thread that opens it.
    void onlyWebSchemesAreFetched_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loads");
        static QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("image.fifo"));
        const QString file = dir.filePath(QStringLiteral("image.jpg"));
        if (!QFile::exists(fifo))
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QFile jpegFile(file);
        QVERIFY(jpegFile.open(QIODevice::WriteOnly));
        jpegFile.write(jpeg(QSize(32, 24)));
        jpegFile.close();
        const QByteArray inline64 = jpeg(QSize(32, 24)).toBase64();
        QTest::newRow("https") << apiImage(QStringLiteral("img/s.jpg")).toString() << true;
        QTest::newRow("http, upgraded") << apiImage(QStringLiteral("img/s.jpg"))
                                               .toString()
                                               .replace(QStringLiteral("https:"), QStringLiteral("http:"))
                                        << true;
        QTest::newRow("file, FIFO") << QUrl::fromLocalFile(fifo).toString() << false;
        QTest::newRow("file, JPEG") << QUrl::fromLocalFile(file).toString() << false;
        QTest::newRow("qrc") << QStringLiteral("qrc:/resources/SVL10nCatalog.json") << false;
        QTest::newRow("data") << QString::fromLatin1("data:image/jpeg;base64," + inline64) << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/a.jpg") << false;
        QTest::newRow("no host") << QStringLiteral("https:///a.jpg") << false;
    }
    void onlyWebSchemesAreFetched() {
        QFETCH(QString, address);
        QFETCH(bool, loads);
        server->setReply("GET", QStringLiteral("img/s.jpg"), imageReply(jpeg(QSize(32, 24))));
        auto asked = store().image(QUrl(address), std::nullopt, 960);
        // Any other address is answered before the call returns: nothing was opened (a FIFO would
        // never let it return), asked for or left waiting.
        if (!loads) {
            QVERIFY(asked.isReady());
            QCOMPARE(store().pendingCount(), 0);
        }
        const QImage image = await(std::move(asked)).value.value_or(QImage());
        QCOMPARE(!image.isNull(), loads);
        QCOMPARE(server->requests().size(), loads ? 1 : 0);
        QCOMPARE(store().pendingCount(), 0);
    }

    void imageCapIsTheDownloadLimit() { QCOMPARE(store().byteCap(), kMaxImageBytes); }

    // An image past its cap ends the download, with or without Content-Length; one at the cap
    // loads. A 64 KiB cap stands in for the real one, so the test moves kilobytes, not 64 MiB.
    void imageOverTheCap_data() {
        QTest::addColumn<qint64>("overCap");
        QTest::addColumn<bool>("withoutLength");
        QTest::newRow("announced, over") << qint64(1) << false;
        QTest::newRow("unannounced, over") << qint64(1) << true;
        QTest::newRow("announced, at the cap") << qint64(0) << false;
        QTest::newRow("unannounced, at the cap") << qint64(0) << true;
    }
    void imageOverTheCap() {
        QFETCH(qint64, overCap);
        QFETCH(bool, withoutLength);
        constexpr qint64 cap = 64 * 1024;
        store().setByteCap(cap);
        const auto restore = qScopeGuard([] { MacImageStore::shared().setByteCap(kMaxImageBytes); });
        // A small picture padded after its end marker: decodable when read whole.
        QByteArray bytes = jpeg(QSize(32, 24));
        bytes.append(QByteArray(cap + overCap - bytes.size(), '\0'));
        ScriptedReply reply = imageReply(bytes);
        reply.withoutLength = withoutLength;
        const QString path = QStringLiteral("img/huge-%1-%2.jpg").arg(overCap).arg(withoutLength);
        server->setReply("GET", path, reply);
        const QImage image = load(apiImage(path));
        QCOMPARE(image.isNull(), overCap > 0);
        if (!image.isNull())
            QCOMPARE(image.size(), QSize(32, 24));
        QCOMPARE(store().pendingCount(), 0);
        if (overCap > 0) {
            // Nothing of the refused download is kept: the image loads once it fits.
            server->setReply("GET", path, imageReply(jpeg(QSize(32, 24))));
            QCOMPARE(load(apiImage(path)).size(), QSize(32, 24));
        }
    }

    void failureIsTriedAgain_data() {
        QTest::addColumn<ScriptedReply>("failure");
        QTest::newRow("500") << ScriptedReply::json(R"({"success":false})", 500);
        QTest::newRow("404") << ScriptedReply::json(R"({"success":false})", 404);
        QTest::newRow("dropped") << ScriptedReply::dropped();
        QTest::newRow("not an image") << imageReply("<html>maintenance</html>");
    }
    void failureIsTriedAgain() {
        QFETCH(ScriptedReply, failure);
        const QString path = QStringLiteral("img/flaky.jpg");
        server->setReply("GET", path, failure);
        QVERIFY(load(apiImage(path)).isNull());
        QCOMPARE(store().memoryCache().count(), 0);
        QCOMPARE(store().pendingCount(), 0);

        const auto before = server->requestsTo(path).size();
        server->setReply("GET", path, imageReply(jpeg(QSize(64, 48))));
        QCOMPARE(load(apiImage(path)).size(), QSize(64, 48));
        QCOMPARE(server->requestsTo(path).size(), before + 1);
    }

    // 8400 x 8200 decodes to 275 MB: over Qt's default allocation limit and over what the memory
    // cache keeps, yet an actual-pixels request still gets it.
    void largeOriginalAtActualPixels() {
        QByteArray bytes;
        {
            QImage big(QSize(8400, 8200), QImage::Format_RGB32);
            big.fill(Qt::darkGreen);
            bytes = encode(big);
        }
        server->setReply("GET", QStringLiteral("img/original.jpg"), imageReply(bytes));
        bytes.clear();
        // 69 million pixels to decode: seconds on an idle machine, many more on a busy one.
        const QImage image =
            load(apiImage(QStringLiteral("img/original.jpg")), std::nullopt, 16384, kMachineWorkMs);
        QCOMPARE(image.size(), QSize(8400, 8200));
        QVERIFY(!store().memoryCache().contains(
            MacImageStore::cacheKey(apiImage(QStringLiteral("img/original.jpg")), {}, 16384)));
    }

    // A few bytes that declare a huge picture fail as a broken picture fails, without taking the
    // memory their size would: each is asked for as a 256-pixel thumbnail.
    void hugeDeclaredPicturesStayBounded_data() {
        QTest::addColumn<QByteArray>("bytes");
        for (const auto& [name, bytes] : hugeDeclaredPictures())
            QTest::newRow(qPrintable(name)) << bytes;
    }
    void hugeDeclaredPicturesStayBounded() {
        QFETCH(QByteArray, bytes);
        const QString path = QStringLiteral("img/huge-%1")
                                 .arg(QString::fromLatin1(QByteArray(QTest::currentDataTag()).toHex()));
        server->setReply("GET", path, imageReply(bytes));
        const qint64 before = resetPeakResidentKiB();
        QVERIFY2(statusKiB("VmHWM") - before < 16 * 1024, "the kernel's peak could not be reset");
        QElapsedTimer clock;
        clock.start();
        auto outcome = await(store().image(apiImage(path), std::nullopt, 256), kMachineWorkMs);
        const qint64 grownMiB = (statusKiB("VmHWM") - before) / 1024;
        qInfo("peak resident growth %lld MiB, %lld ms", grownMiB, qlonglong(clock.elapsed()));
        QVERIFY2(grownMiB < 64, qPrintable(QStringLiteral("%1 MiB").arg(grownMiB)));
        QVERIFY(outcome.value && outcome.value->isNull());
        QCOMPARE(store().memoryCache().count(), 0);
        QCOMPARE(store().pendingCount(), 0);
    }

    // A gallery page of 32 hostile thumbnails (pictures that take a decoder's memory, and pictures
    // that take its time) and 8 ordinary ones, through the store on 3 pool threads: the ordinary ones
    // show, and the memory of the client and its decoders together stays within the decodes' room.
    void hostilePageLeavesRoomForOrdinaryPictures() {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(3);
        const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
        endIdleDecoders();

        // 44 bytes: a text chunk that says it holds 2 GiB, cut short; libpng allocates it first.
        QByteArray textBomb("\x89PNG\r\n\x1a\n", 8);
        textBomb += pngChunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
        textBomb += QByteArray("\x7f\xff\xff\xfftEXt", 8) + QByteArray("a\0b", 3);
        // An ordinary-sized PNG whose image data inflates to 2 GiB past its rows, within what its rows
        // may take compressed.
        const QByteArray inflating = generatedPNG(QSize(1024, 1024), 8, 6, false, 2LL << 30);
        // A small JPEG whose header says 11000 x 12000: libjpeg decodes the whole of it from nothing,
        // its data ending in the first rows.
        QByteArray declared = jpeg(QSize(16, 16));
        const qsizetype frame = declared.indexOf(QByteArray("\xFF\xC0", 2));
        QVERIFY(frame > 0);
        declared[frame + 5] = char(12000 >> 8);
        declared[frame + 6] = char(12000 & 0xFF);
        declared[frame + 7] = char(11000 >> 8);
        declared[frame + 8] = char(11000 & 0xFF);
        // The 35-byte GIF of a 16000 x 16000 screen.
        const QList<QByteArray> hostile{textBomb, inflating, declared, hugeDeclaredPictures().at(0).second};
        const QByteArray ordinary = jpeg(QSize(1600, 1067));

        QList<std::shared_ptr<Load>> ordinaryLoads;
        QList<std::shared_ptr<Load>> all;
        for (int i = 0; i < 40; ++i) {
            const bool isOrdinary = i % 5 == 4;
            const QString path = QStringLiteral("img/page-%1").arg(i);
            server->setReply("GET", path, imageReply(isOrdinary ? ordinary : hostile.at(i % hostile.size())));
            all.append(startLoad(apiImage(path), std::nullopt, 256));
            if (isOrdinary)
                ordinaryLoads.append(all.constLast());
        }
        // The client and its decoders, sampled while the page loads: a decoder's resident memory, and
        // the pages of the memfds the client keeps for the decoders (bytes in, pixels back), which no
        // process's resident memory shows until it maps them.
        const auto heldKiB = [](qint64 pid) {
            qint64 held = 0;
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray& line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        held += line.mid(6).trimmed().split(' ').first().toLongLong();
            return held;
        };
        const auto memfdKiB = [] {
            qint64 held = 0;
            const QDir fds(QStringLiteral("/proc/self/fd"));
            for (const QFileInfo& fd :
                 fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                struct stat about {};
                if (fd.symLinkTarget().contains(QLatin1String("memfd:skyvane")) &&
                    stat(QFile::encodeName(fd.filePath()).constData(), &about) == 0)
                    held += qint64(about.st_blocks) * 512 / 1024;
            }
            return held;
        };
        const qint64 before = statusKiB("VmRSS");
        qint64 peakKiB = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 ordinaryMs = -1;
        QVERIFY(QTest::qWaitFor(
            [&] {
                qint64 total = statusKiB("VmRSS") - before + memfdKiB();
                for (qint64 pid : decoderProcesses())
                    total += heldKiB(pid);
                peakKiB = std::max(peakKiB, total);
                if (ordinaryMs < 0 && std::all_of(ordinaryLoads.begin(), ordinaryLoads.end(),
                                                  [](const auto& l) { return l->done; }))
                    ordinaryMs = clock.elapsed();
                return std::all_of(all.begin(), all.end(), [](const auto& l) { return l->done; });
            },
            // Only a hang reaches it, and it stays inside CTest's time-out so that one is named.
            200'000));
        qInfo("the 8 ordinary thumbnails showed after %lld ms, the page after %lld ms; the client and its "
              "decoders grew by %lld MiB at most",
              ordinaryMs, qlonglong(clock.elapsed()), peakKiB / 1024);
        QVERIFY(std::none_of(ordinaryLoads.begin(), ordinaryLoads.end(),
                             [](const auto& l) { return l->image.isNull(); }));
        // None of the hostile ones shows: not even the small JPEG, whose data ends in its first rows.
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(!all.at(i)->image.isNull(), i % 5 == 4);
        QVERIFY2(peakKiB * 1024 <= serverDecodeMemoryCapBytes(),
                 qPrintable(QStringLiteral("%1 MiB").arg(peakKiB / 1024)));
    }

    void countLimitHolds() {
        const QByteArray tiny = jpeg(QSize(8, 8));
        server->setHandler(
            [tiny](const RecordedRequest&) { return std::optional<ScriptedReply>(imageReply(tiny)); });
        // The first one alone, so that it is the least recently used; the rest side by side.
        QVERIFY(!load(apiImage(QStringLiteral("img/n0.jpg"))).isNull());
        QList<std::shared_ptr<Load>> loads;
        for (int i = 1; i <= MacImageStore::kCountLimit; ++i)
            loads.append(startLoad(apiImage(QStringLiteral("img/n%1.jpg").arg(i)), std::nullopt, 960));
        QTRY_VERIFY(std::all_of(loads.begin(), loads.end(), [](const auto& l) { return l->done; }));
        QVERIFY(std::none_of(loads.begin(), loads.end(), [](const auto& l) { return l->image.isNull(); }));
        QCOMPARE(store().memoryCache().count(), MacImageStore::kCountLimit);
        // The least recently used went first.
        QVERIFY(!store().memoryCache().contains(
            MacImageStore::cacheKey(apiImage(QStringLiteral("img/n0.jpg")), {}, 960)));
        QVERIFY(store().memoryCache().contains(
            MacImageStore::cacheKey(apiImage(QStringLiteral("img/n1.jpg")), {}, 960)));
    }

    void costLimitHolds() {
        const QByteArray big = jpeg(QSize(1600, 1600));
        server->setHandler(
            [big](const RecordedRequest&) { return std::optional<ScriptedReply>(imageReply(big)); });
        const qint64 each = 1600LL * 1600 * 4;
        for (int i = 0; i < 22; ++i)
            QVERIFY(!load(apiImage(QStringLiteral("img/big%1.jpg").arg(i)), std::nullopt, 1600).isNull());
        QVERIFY(store().memoryCache().totalCost() <= MacImageStore::kTotalCostLimit);
        QCOMPARE(store().memoryCache().count(), int(MacImageStore::kTotalCostLimit / each));
        QCOMPARE(store().memoryCache().totalCost(), store().memoryCache().count() * each);
    }

    void memoryCacheEvictsLeastRecentlyUsed() {
        ImageMemoryCache cache(100, 3);
        QImage image(1, 1, QImage::Format_RGB32);
        cache.insert(QStringLiteral("a"), image, 40);
        cache.insert(QStringLiteral("b"), image, 40);
        QVERIFY(!cache.object(QStringLiteral("a")).isNull()); // a is now the most recent
        cache.insert(QStringLiteral("c"), image, 40);         // 120 > 100: b goes
        QVERIFY(cache.contains(QStringLiteral("a")) && !cache.contains(QStringLiteral("b")));
        QCOMPARE(cache.totalCost(), 80);
        cache.insert(QStringLiteral("d"), image, 1);
        cache.insert(QStringLiteral("e"), image, 1); // four entries > 3: a goes
        QCOMPARE(cache.count(), 3);
        QVERIFY(!cache.contains(QStringLiteral("a")));
        cache.insert(QStringLiteral("huge"), image,
                     101); // alone above the bound: not kept, nothing pushed out
        QVERIFY(!cache.contains(QStringLiteral("huge")));
        QCOMPARE(cache.count(), 3);
        QCOMPARE(cache.totalCost(), 42);
    }

    void clearEmptiesAndStopsDownloads() {
        server->setReply("GET", QStringLiteral("img/c1.jpg"), imageReply(jpeg(QSize(64, 48))));
        server->setReply("GET", QStringLiteral("img/c2.jpg"), imageReply(jpeg(QSize(64, 48))));
        QVERIFY(!load(apiImage(QStringLiteral("img/c1.jpg")), QStringLiteral("tok-1")).isNull());
        QVERIFY(!load(apiImage(QStringLiteral("img/c2.jpg"))).isNull());
        QCOMPARE(store().memoryCache().count(), 2);

        // Its reply never comes unless released: only the clear can end the load.
        server->setReply("GET", QStringLiteral("img/slow.jpg"), heldImageReply(jpeg(QSize(64, 48))));
        const auto running =
            startLoad(apiImage(QStringLiteral("img/slow.jpg")), QStringLiteral("tok-1"), 960);
        QVERIFY(QTest::qWaitFor([&] { return !server->requestsTo(QStringLiteral("img/slow.jpg")).isEmpty(); },
                                kHangMs));
        store().clear();
        QTRY_VERIFY(running->done);
        QVERIFY(running->image.isNull());
        server->releaseHeldReplies();
        QCOMPARE(store().memoryCache().count(), 0);
        QCOMPARE(store().memoryCache().totalCost(), 0);
        QCOMPARE(store().pendingCount(), 0);

        // Still usable, and nothing kept: the member's image is fetched anew.
        QVERIFY(!load(apiImage(QStringLiteral("img/c1.jpg")), QStringLiteral("tok-1")).isNull());
        QCOMPARE(server->requestsTo(QStringLiteral("img/c1.jpg")).size(), 2);
    }

    void publicLoadOutlivesClear() {
        // A view that reloaded for the signed-out state just before the session's clear.
        const QString path = QStringLiteral("img/public.jpg");
        server->enqueueReply("GET", path, heldImageReply(jpeg(QSize(64, 48))));
        server->setReply("GET", path, imageReply(jpeg(QSize(64, 48))));
        const auto running = startLoad(apiImage(path), std::nullopt, 960);
        QVERIFY(QTest::qWaitFor([&] { return !server->requestsTo(path).isEmpty(); }, kHangMs));
        store().clear();
        QTRY_VERIFY(running->done);
        server->releaseHeldReplies();
        QCOMPARE(running->image.size(), QSize(64, 48));
        QCOMPARE(server->requestsTo(path).size(), 2);
    }

    // The window's thread never holds a picture's bytes: every reply of the store's downloads lives,
    // ends and is read on the store's own download thread.
    void picturesAreDownloadedOffTheWindowsThread() {
        struct Seen {
            QThread* replyThread;
            QThread* finishedOn;
        };
        QList<Seen> seen;
        const QMetaObject::Connection watch = connect(
            store().downloadSession(), &QNetworkAccessManager::finished, store().downloadSession(),
            [&seen](QNetworkReply* reply) {
                seen.append(Seen{reply->thread(), QThread::currentThread()});
            },
            Qt::DirectConnection);
        const auto disconnect = qScopeGuard([&] { QObject::disconnect(watch); });
        for (int i = 0; i < 3; ++i)
            server->setReply("GET", QStringLiteral("img/off%1.jpg").arg(i), imageReply(jpeg(QSize(64, 48))));
        server->setReply("GET", QStringLiteral("img/missing.jpg"), ScriptedReply::json("{}", 404));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(load(apiImage(QStringLiteral("img/off%1.jpg").arg(i))).size(), QSize(64, 48));
        QVERIFY(load(apiImage(QStringLiteral("img/missing.jpg"))).isNull());
        QTRY_COMPARE(seen.size(), 4);
        for (const Seen& one : seen) {
            QVERIFY(one.replyThread != thread());
            QCOMPARE(one.finishedOn, one.replyThread);
        }
    }

    // A page's pictures download in the order they were asked for, at most kMostDownloads at once,
    // and the latest ones beside them in the lane of the pictures asked for last.
    void pageDownloadsInOrderBesideTheLane() {
        constexpr int kStarted = MacImageStore::kMostDownloads;
        constexpr int kAtOnce = kStarted - kLatestPictureDownloads;
        const int pageSize = 3 * kAtOnce + 2;
        const auto path = [](int i) { return QStringLiteral("img/page%1.jpg").arg(i); };
        for (int i = 0; i < pageSize; ++i)
            server->setReply("GET", path(i), heldImageReply(jpeg(QSize(64, 48))));
        CancellationSource page;
        QList<std::shared_ptr<Load>> loads;
        for (int i = 0; i < pageSize; ++i)
            loads.append(startLoad(apiImage(path(i)), std::nullopt, 256, page.token()));
        const auto started = [&](int from, int count) {
            QSet<QString> paths;
            for (int i = from; i < from + count; ++i)
                paths.insert(server->requests().at(i).path);
            return paths;
        };
        QVERIFY(server->waitForRequests(kStarted, kHangMs));
        const QSet<QString> firstBatch = started(0, kStarted);
        for (int i = 0; i < kAtOnce; ++i)
            QVERIFY2(firstBatch.contains(path(i)), qPrintable(path(i)));
        QList<int> waiting;
        for (int i = 0; i < pageSize; ++i) {
            if (!firstBatch.contains(path(i)))
                waiting.append(i);
        }
        server->releaseHeldReplies();
        // The page's backlog in order in the places that free, and its last ones in the lane.
        QVERIFY(server->waitForRequests(2 * kStarted, kHangMs));
        QSet<QString> secondBatch;
        for (int i = 0; i < kAtOnce; ++i)
            secondBatch.insert(path(waiting.at(i)));
        for (int i = 0; i < kLatestPictureDownloads; ++i)
            secondBatch.insert(path(waiting.at(waiting.size() - 1 - i)));
        QCOMPARE(started(kStarted, kStarted), secondBatch);
        page.cancel();
        QTRY_VERIFY(std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; }));
        server->releaseHeldReplies();
    }

    // The photo the member opens waits for no page's download: with every place taken by the page's
    // downloads, which get no answer or trickle, it takes the place of one of them, at high priority:
    // of those that have received no byte, the one started last. That one waits again in its place
    // and is asked for once more afterwards, also when the lane took it from behind a backlog of the
    // page's that still wait.
    void urgentPictureWaitsForNoPageDownload_data() {
        QTest::addColumn<bool>("trickling");
        QTest::addColumn<int>("backlog");
        QTest::newRow("page downloads that get no answer") << false << 0;
        QTest::newRow("page downloads that trickle") << true << 0;
        QTest::newRow("page downloads that get no answer, a backlog behind them") << false << 4;
    }
    void urgentPictureWaitsForNoPageDownload() {
        QFETCH(bool, trickling);
        QFETCH(int, backlog);
        constexpr int kStarted = MacImageStore::kMostDownloads;
        const int pageSize = kStarted + backlog;
        const auto path = [&](int i) {
            return QStringLiteral("img/stalled-%1-%2-%3.jpg")
                .arg(trickling ? u"trickled" : u"held")
                .arg(backlog)
                .arg(i);
        };
        ScriptedReply stalled = heldImageReply(jpeg(QSize(64, 48)));
        if (trickling) {
            stalled = imageReply({});
            stalled.trickling = true;
        }
        // With a backlog, the lane's first pictures come at once and it takes the page's last ones,
        // ahead of those that wait.
        const auto answeredAtOnce = [&](int i) {
            return backlog > 0 && i >= kStarted - kLatestPictureDownloads && i < kStarted;
        };
        for (int i = 0; i < pageSize; ++i)
            server->setReply("GET", path(i), answeredAtOnce(i) ? imageReply(jpeg(QSize(64, 48))) : stalled);
        const QString opened = QStringLiteral("img/opened-%1-%2.jpg").arg(trickling).arg(backlog);
        server->setReply("GET", opened, imageReply(jpeg(QSize(640, 480))));
        CancellationSource page;
        QList<std::shared_ptr<Load>> loads;
        for (int i = 0; i < pageSize; ++i)
            loads.append(startLoad(apiImage(path(i)), std::nullopt, 256, page.token()));
        const auto asked = [&] {
            QList<int> counts;
            for (int i = 0; i < pageSize; ++i)
                counts.append(int(server->requestsTo(path(i)).size()));
            return counts;
        };
        const auto askedAtAll = [&] {
            const QList<int> counts = asked();
            return int(std::count_if(counts.begin(), counts.end(), [](int count) { return count > 0; }));
        };
        QTRY_COMPARE(askedAtAll(), kStarted + (backlog > 0 ? kLatestPictureDownloads : 0));
        QElapsedTimer waited;
        waited.start();
        const auto photo = startLoad(apiImage(opened), std::nullopt, 4096, {}, true);
        QTRY_VERIFY(photo->done);
        qInfo("the photo came after %lld ms", waited.elapsed());
        QCOMPARE(photo->image.size(), QSize(640, 480));
        for (int i = 0; i < pageSize; ++i)
            QCOMPARE(loads.at(i)->done, answeredAtOnce(i));
        // The one put back starts again in a place the photo leaves.
        const auto askedAgain = [&] {
            int again = 0;
            for (int count : asked())
                again += std::max(count - 1, 0);
            return again;
        };
        QTRY_COMPARE(askedAgain(), 1);
        for (int count : asked())
            QVERIFY(count <= 2);
        QCOMPARE(server->requestsTo(opened).size(), 1);
        if (trickling) {
            page.cancel();
            QTRY_VERIFY(std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; }));
            return;
        }
        // The page loses nothing.
        QTRY_VERIFY([&] {
            server->releaseHeldReplies();
            return std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; });
        }());
        for (const auto& load : loads)
            QCOMPARE(load->image.size(), QSize(64, 48));
    }

    // A page's downloads wait while the bodies read and waiting for their decodes fill the store's
    // room for picture bytes: the room, the bodies of the downloads started below it and the lane's
    // allowance past it are all it holds, however many pictures the page asks for.
    void pageBytesWaitForRoom() {
        const auto path = [](int i) { return QStringLiteral("img/room%1.png").arg(i); };
        constexpr int kPage = 12;
        QByteArray body;
        for (int i = 0; i < kPage; ++i) {
            // Noise: a picture of its size in bytes.
            body = encode(QImage(patternedImage(QSize(300 + i, 300))), "PNG");
            server->setReply("GET", path(i), imageReply(body));
        }
        const qint64 room = 2 * body.size();
        const qint64 laneAllowance = body.size();
        store().setPictureBytesRoom(room, laneAllowance);
        const auto restore = qScopeGuard([&] { store().setPictureBytesRoom(pictureBytesRoomBytes()); });
        QList<std::shared_ptr<Load>> loads;
        for (int i = 0; i < kPage; ++i)
            loads.append(startLoad(apiImage(path(i)), std::nullopt, 256));
        QTRY_VERIFY(std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; }));
        for (const auto& load : loads)
            QVERIFY(!load->image.isNull());
        // Each download starts below the room, or in the lane of the pictures asked for last within
        // its allowance, and holds one body of at most 2 % more.
        const qint64 most =
            room + laneAllowance +
            (MacImageStore::kMostDownloads + kLatestPictureDownloads) * body.size() * 102 / 100;
        QVERIFY2(store().peakPictureBytes() <= most,
                 qPrintable(QStringLiteral("%1 > %2").arg(store().peakPictureBytes()).arg(most)));
        QVERIFY(store().peakPictureBytes() >= body.size());
    }

    // While the bodies that wait for their decodes fill the room, none of the page's downloads starts
    // (an urgent one does), and the lane of the pictures asked for last only within its own allowance
    // past the room: what the store holds is at most the room, one body for each place, the urgent
    // one's, and the lane's allowance with a body for each of its places.
    void laneStaysWithinItsAllowance() {
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        auto blocking = std::make_shared<DecodeDrop>();
        CancellationSource leave;
        // A page body still downloading when the photo comes may give it its place, and is asked
        // again (urgentPictureTakesThePlaceWithTheFewestBytes): whether one is, the machine's speed
        // decides.
        QMutex givenBackLock;
        int givenBack = 0;
        const QMetaObject::Connection watch = connect(
            store().downloadSession(), &QNetworkAccessManager::finished, store().downloadSession(),
            [&](QNetworkReply* reply) {
                const QMutexLocker locked(&givenBackLock);
                givenBack += reply->url().path().startsWith(u"/img/lane") &&
                             reply->url().path() != u"/img/laneopened.png" &&
                             reply->error() == QNetworkReply::OperationCanceledError;
            },
            Qt::DirectConnection);
        const auto restore = qScopeGuard([&] {
            QObject::disconnect(watch);
            blocking->drop();
            leave.cancel();
            store().setPictureBytesRoom(pictureBytesRoomBytes());
            setDecoderProgram({});
        });
        // Decodes that never end take every slot of the decode queue, or its room for light ones: the
        // page's bodies wait.
        const QByteArray hanging = withAttempt(generatedPNG(QSize(64, 64), 8, 2), "hang");
        for (int i = 0; i < decodeSlots(); ++i)
            queueServerPicture(hanging, 256, false, blocking);
        QTRY_VERIFY([] {
            const DecodeQueueState state = decodeQueueState();
            return state.running + state.waiting == decodeSlots() && state.sizedWaiting == state.waiting;
        }());

        const auto path = [](int i) { return QStringLiteral("img/lane%1.png").arg(i); };
        constexpr int kPage = 16;
        qint64 largest = 0;
        for (int i = 0; i < kPage; ++i) {
            // Noise: a picture of its size in bytes.
            const QByteArray body = encode(QImage(patternedImage(QSize(200 + i, 200))), "PNG");
            largest = std::max<qint64>(largest, body.size());
            server->setReply("GET", path(i), imageReply(body));
        }
        const QString opened = QStringLiteral("img/laneopened.png");
        const QByteArray openedBody = encode(QImage(patternedImage(QSize(300, 200))), "PNG");
        server->setReply("GET", opened, imageReply(openedBody));
        // Full with the first body that arrives, and so is the lane's allowance.
        const qint64 room = 1;
        const qint64 laneAllowance = 1;
        store().setPictureBytesRoom(room, laneAllowance);
        QList<std::shared_ptr<Load>> loads;
        for (int i = 0; i < kPage; ++i)
            loads.append(startLoad(apiImage(path(i)), std::nullopt, 256, leave.token()));
        const auto asked = [&] {
            int count = 0;
            for (int i = 0; i < kPage; ++i)
                count += int(server->requestsTo(path(i)).size());
            return count;
        };
        // The places start at once, with the room empty, until a body fills it.
        QTRY_VERIFY(store().peakPictureBytes() >= room);
        const auto photo = startLoad(apiImage(opened), std::nullopt, 256, leave.token(), true);
        QVERIFY(server->waitForRequest("GET", opened, kHangMs));
        QVERIFY2(asked() <= MacImageStore::kMostDownloads + kLatestPictureDownloads,
                 qPrintable(QString::number(asked())));

        // The decodes end: the page goes on within the room.
        blocking->drop();
        QTRY_VERIFY(std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; }));
        QTRY_VERIFY(photo->done);
        for (const auto& load : loads)
            QVERIFY(!load->image.isNull());
        QVERIFY(!photo->image.isNull());
        {
            const QMutexLocker locked(&givenBackLock);
            // Each asked for, once more at most for a place given back (whose first request may not
            // have reached the server).
            QVERIFY2(givenBack <= 1, qPrintable(QString::number(givenBack)));
            for (int i = 0; i < kPage; ++i)
                QVERIFY(!server->requestsTo(path(i)).isEmpty());
            QVERIFY2(asked() <= kPage + givenBack, qPrintable(QString::number(asked())));
        }
        // The urgent one's body beside them: it starts whatever the room holds, and the page's wait.
        const qint64 most = room + MacImageStore::kMostDownloads * largest + openedBody.size() +
                            laneAllowance + kLatestPictureDownloads * largest;
        QVERIFY2(store().peakPictureBytes() <= most,
                 qPrintable(QStringLiteral("%1 > %2").arg(store().peakPictureBytes()).arg(most)));
    }

    // The pictures the member asked for last show while the page asked for before them still holds
    // the store: its bodies waiting for decodes that do not end fill the room, or its large bodies
    // trickle in every place, the lane's too.
    void picturesAskedLastShowBehindThePage_data() {
        QTest::addColumn<bool>("roomFull");
        QTest::newRow("bodies waiting for their decodes fill the room") << true;
        QTest::newRow("large bodies trickle in every place") << false;
    }
    void picturesAskedLastShowBehindThePage() {
        QFETCH(bool, roomFull);
        HeldDecodes held;
        CancellationSource leave;
        const auto restore = qScopeGuard([&] {
            leave.cancel();
            held.release();
            store().setPictureBytesRoom(pictureBytesRoomBytes());
            setDecoderProgram({});
        });
        const auto path = [&](int i) { return QStringLiteral("img/ahead-%1-%2.png").arg(roomFull).arg(i); };
        ScriptedReply body;
        if (roomFull) {
            // Large decodes that never end take every slot a large one may have; the page's are large
            // too and wait behind them, their bodies in the room.
            setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
            QVERIFY(held.holdPage());
            store().setPictureBytesRoom(1);
            body = imageReply(withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "hang"));
        } else {
            body.contentType = "image/png";
            body.trickling = true;
            body.tricklingLength = kMaxImageBytes - 1;
        }
        constexpr int kPage = 8;
        for (int i = 0; i < kPage; ++i)
            server->setReply("GET", path(i), body);
        QList<std::shared_ptr<Load>> page;
        for (int i = 0; i < kPage; ++i)
            page.append(startLoad(apiImage(path(i)), std::nullopt, 256, leave.token()));
        QTRY_VERIFY([&] {
            int asked = 0;
            for (int i = 0; i < kPage; ++i)
                asked += int(server->requestsTo(path(i)).size());
            return asked >= MacImageStore::kMostDownloads;
        }());
        if (roomFull)
            QTRY_VERIFY(store().peakPictureBytes() >= 1);

        const auto latest = [&](int i) { return QStringLiteral("img/last-%1-%2.jpg").arg(roomFull).arg(i); };
        constexpr int kLatest = 8;
        for (int i = 0; i < kLatest; ++i)
            server->setReply("GET", latest(i), imageReply(jpeg(QSize(640, 480))));
        QList<std::shared_ptr<Load>> last;
        for (int i = 0; i < kLatest; ++i)
            last.append(startLoad(apiImage(latest(i)), std::nullopt, 256, leave.token()));
        QTRY_VERIFY(std::all_of(last.begin(), last.end(), [](const auto& load) { return load->done; }));
        for (const auto& load : last)
            QCOMPARE(load->image.size(), QSize(256, 192));
        QVERIFY(std::none_of(page.begin(), page.end(), [](const auto& load) { return load->done; }));
    }

    // An urgent download that the cap holds back behind a full room gives no page's body away for
    // nothing; once it may start, the page's body that has received the fewest bytes gives its place
    // and is downloaded again, not the one that started last.
    void urgentPictureTakesThePlaceWithTheFewestBytes() {
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        HeldDecodes held;
        CancellationSource leave;
        QMutex endedLock;
        QHash<QString, QNetworkReply::NetworkError> ended;
        const QMetaObject::Connection watch = connect(
            store().downloadSession(), &QNetworkAccessManager::finished, store().downloadSession(),
            [&](QNetworkReply* reply) {
                const QMutexLocker locked(&endedLock);
                if (reply->url().path().startsWith(u"/img/fewest-page"))
                    ended.insert(reply->url().path().mid(1), reply->error());
            },
            Qt::DirectConnection);
        const auto endedNow = [&] {
            const QMutexLocker locked(&endedLock);
            return ended;
        };
        const auto path = [](int i) { return QStringLiteral("img/fewest-page%1.png").arg(i); };
        const int starts[MacImageStore::kMostDownloads] = {96 << 10, 16 << 10, 64 << 10,
                                                           48 << 10, 80 << 10, 256 << 10};
        // The bytes the bodies given back had received, which are downloaded again.
        const auto givenBack = [&](const char* when) {
            const auto given = endedNow();
            qint64 bytes = 0;
            for (int i = 0; i < MacImageStore::kMostDownloads; ++i)
                bytes += given.contains(path(i)) ? starts[i] : 0;
            qInfo("%s: %lld bodies given back, %lld KiB received to be downloaded again", when,
                  qlonglong(given.size()), bytes >> 10);
            return given;
        };
        const auto restore = qScopeGuard([&] {
            QObject::disconnect(watch);
            leave.cancel();
            held.release();
            store().setPictureBytesRoom(pictureBytesRoomBytes());
            setDecoderProgram({});
        });
        store().setPictureBytesRoom(pictureBytesRoomBytes());
        // A body that waits for its decode behind large ones that never end.
        QVERIFY(held.holdPage());
        const QByteArray waitingBody = withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "hang");
        server->setReply("GET", QStringLiteral("img/fewest-waiting.png"), imageReply(waitingBody));
        const auto waiting =
            startLoad(apiImage(QStringLiteral("img/fewest-waiting.png")), std::nullopt, 256, leave.token());
        QTRY_VERIFY(store().peakPictureBytes() >= waitingBody.size());

        // Six large bodies in every place, each with a start of its own size received: the one that
        // started last has the most, the second the fewest.
        qint64 started = waitingBody.size();
        for (int i = 0; i < MacImageStore::kMostDownloads; ++i) {
            ScriptedReply trickling;
            trickling.contentType = "image/png";
            trickling.trickling = true;
            trickling.tricklingLength = kMaxImageBytes - 1;
            trickling.tricklingStart = QByteArray(starts[i], 'Z');
            server->setReply("GET", path(i), trickling);
            started += starts[i];
        }
        QList<std::shared_ptr<Load>> page;
        for (int i = 0; i < MacImageStore::kMostDownloads; ++i)
            page.append(startLoad(apiImage(path(i)), std::nullopt, 256, leave.token()));
        QTRY_VERIFY(store().peakPictureBytes() >= started);

        // The room full: no place is free, and giving one up would not let the photo start.
        store().setPictureBytesRoom(1);
        const QString opened = QStringLiteral("img/fewest-photo.jpg");
        server->setReply("GET", opened, imageReply(jpeg(QSize(640, 480))));
        const auto photo = startLoad(apiImage(opened), std::nullopt, 1024, leave.token(), true);
        // Once the downloads' thread has taken the photo in.
        bool seen = false;
        QMetaObject::invokeMethod(
            store().downloadSession(), [&seen] { seen = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(seen);
        QVERIFY(givenBack("while the cap holds the photo back").isEmpty());
        QVERIFY(server->requestsTo(opened).isEmpty());

        // The room back: the photo starts in the place of the body with the fewest bytes.
        store().setPictureBytesRoom(pictureBytesRoomBytes());
        QVERIFY(server->waitForRequest("GET", opened, kHangMs));
        QTRY_VERIFY(photo->done);
        QCOMPARE(photo->image.size(), QSize(640, 480));
        const auto given = givenBack("once the photo started");
        QCOMPARE(given.keys(), QList<QString>{path(1)});
        QCOMPARE(given.value(path(1)), QNetworkReply::OperationCanceledError);
        QVERIFY(std::none_of(page.begin(), page.end(), [](const auto& load) { return load->done; }));
        QVERIFY(!waiting->done);
    }

    // No body is started only to be ended after its headers: a page's pictures are each asked for
    // once, large ones among them, also when they come to the lane of the pictures asked for last
    // while the other places are taken.
    void eachPictureAskedForOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("thumbnails");
        QTest::addColumn<int>("photos");
        QTest::newRow("thumbnails that get no answer yet ahead of photos")
            << QStringLiteral("held") << 4 << 4;
        QTest::newRow("a page of 32 photos") << QStringLiteral("photos") << 0 << 32;
    }
    void eachPictureAskedForOnce() {
        QFETCH(QString, name);
        QFETCH(int, thumbnails);
        QFETCH(int, photos);
        const auto path = [&](int i) { return QStringLiteral("img/once-%1-%2.jpg").arg(name).arg(i); };
        // Larger than the lane's bodies; no picture, so that its decode ends at once.
        ScriptedReply photo;
        photo.contentType = "image/jpeg";
        photo.streamLength = kLatestPictureBytes + (64 << 10);
        photo.streamChunk = [](qint64, qint64 size) { return QByteArray(size, 'Z'); };
        const int page = thumbnails + photos;
        for (int i = 0; i < page; ++i)
            server->setReply("GET", path(i), i < thumbnails ? heldImageReply(jpeg(QSize(64, 48))) : photo);
        QList<std::shared_ptr<Load>> loads;
        for (int i = 0; i < page; ++i)
            loads.append(startLoad(apiImage(path(i)), std::nullopt, 256));
        QTRY_VERIFY(std::all_of(loads.begin() + thumbnails, loads.end(),
                                [](const auto& load) { return load->done; }));
        server->releaseHeldReplies();
        QTRY_VERIFY(std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; }));
        int asked = 0;
        for (int i = 0; i < page; ++i)
            asked += int(server->requestsTo(path(i)).size());
        qInfo("%d pictures, %d requests", page, asked);
        for (int i = 0; i < page; ++i)
            QCOMPARE(server->requestsTo(path(i)).size(), 1);
        for (int i = 0; i < thumbnails; ++i)
            QCOMPARE(loads.at(i)->image.size(), QSize(64, 48));
    }

    // An urgent picture dropped before the downloads' thread took it in (its view went at once) takes
    // no page's place: every place taken by the page, none of its bodies is given back to be
    // downloaded again for nothing.
    void droppedUrgentPictureTakesNoPlace() {
        constexpr int kStarted = MacImageStore::kMostDownloads;
        const auto path = [](int i) { return QStringLiteral("img/dropped-urgent-page%1.jpg").arg(i); };
        for (int i = 0; i < kStarted; ++i)
            server->setReply("GET", path(i), heldImageReply(jpeg(QSize(64, 48))));
        const QString opened = QStringLiteral("img/dropped-urgent-photo.jpg");
        server->setReply("GET", opened, imageReply(jpeg(QSize(640, 480))));
        CancellationSource page;
        const auto leave = qScopeGuard([&] { page.cancel(); });
        QList<std::shared_ptr<Load>> loads;
        for (int i = 0; i < kStarted; ++i)
            loads.append(startLoad(apiImage(path(i)), std::nullopt, 256, page.token()));
        QVERIFY(server->waitForRequests(kStarted, kHangMs));
        // Asked and dropped while the downloads' thread is busy: the drop is known before that thread
        // sees the photo.
        QSemaphore busy;
        QSemaphore goOn;
        QMetaObject::invokeMethod(
            store().downloadSession(),
            [&] {
                busy.release();
                goOn.acquire();
            },
            Qt::QueuedConnection);
        busy.acquire();
        {
            const auto resume = qScopeGuard([&] { goOn.release(); });
            CancellationSource gone;
            gone.cancel();
            const auto photo = startLoad(apiImage(opened), std::nullopt, 1024, gone.token(), true);
            QVERIFY(photo->done);
            QVERIFY(photo->cancelled);
        }
        bool seen = false;
        QMetaObject::invokeMethod(
            store().downloadSession(), [&seen] { seen = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(seen);
        QTRY_VERIFY([&] {
            server->releaseHeldReplies();
            return std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; });
        }());
        for (const auto& load : loads)
            QCOMPARE(load->image.size(), QSize(64, 48));
        for (int i = 0; i < kStarted; ++i)
            QCOMPARE(server->requestsTo(path(i)).size(), 1);
        QVERIFY(server->requestsTo(opened).isEmpty());
    }

    // The pictures the member asks for last show behind page downloads that never answer or
    // trickle in every place, the lane's too, and whether or not an urgent picture comes with them:
    // the lane's page downloads give their places once they have had their turn, not when Qt's
    // transfer time-out ends them. The pictures given back are asked for again, and show once the
    // server answers.
    void picturesAskedLastShowBehindStalledDownloads_data() {
        QTest::addColumn<bool>("trickling");
        QTest::addColumn<bool>("withUrgent");
        QTest::newRow("page downloads that get no answer") << false << false;
        QTest::newRow("page downloads that get no answer, an urgent picture beside") << false << true;
        QTest::newRow("page downloads that trickle") << true << false;
        QTest::newRow("page downloads that trickle, an urgent picture beside") << true << true;
    }
    void picturesAskedLastShowBehindStalledDownloads() {
        QFETCH(bool, trickling);
        QFETCH(bool, withUrgent);
        constexpr int kStarted = MacImageStore::kMostDownloads;
        const QString name = QStringLiteral("%1-%2").arg(trickling ? u"trickled" : u"held").arg(withUrgent);
        const auto path = [&](int i) { return QStringLiteral("img/stall-%1-%2.jpg").arg(name).arg(i); };
        ScriptedReply stalled = heldImageReply(jpeg(QSize(64, 48)));
        if (trickling) {
            // A thumbnail's size: the lane keeps it.
            stalled = imageReply({});
            stalled.trickling = true;
            stalled.tricklingLength = 512 << 10;
        }
        for (int i = 0; i < kStarted; ++i)
            server->setReply("GET", path(i), stalled);
        CancellationSource leave;
        const auto restore = qScopeGuard([&] {
            leave.cancel();
            server->releaseHeldReplies();
        });
        QList<std::shared_ptr<Load>> page;
        for (int i = 0; i < kStarted; ++i)
            page.append(startLoad(apiImage(path(i)), std::nullopt, 256, leave.token()));
        QTRY_VERIFY([&] {
            for (int i = 0; i < kStarted; ++i) {
                if (server->requestsTo(path(i)).isEmpty())
                    return false;
            }
            return true;
        }());
        // From now on the server answers what is asked again; those on their way still stall.
        for (int i = 0; i < kStarted; ++i)
            server->setReply("GET", path(i), imageReply(jpeg(QSize(64, 48))));
        // The member scrolls on a while after the page, as a member does.
        QTest::qWait(300);
        const QString opened = QStringLiteral("img/stall-photo-%1.jpg").arg(name);
        server->setReply("GET", opened, imageReply(jpeg(QSize(640, 480))));
        const auto last = askThumbnails(QStringLiteral("img/stall-last-%1-").arg(name), 4, leave.token());
        const auto photo = withUrgent ? startLoad(apiImage(opened), std::nullopt, 1024, leave.token(), true)
                                      : std::shared_ptr<Load>();
        QTRY_VERIFY(std::all_of(last.begin(), last.end(), [](const auto& load) { return load->done; }));
        QVERIFY(allShownAsThumbnails(last));
        if (photo) {
            QTRY_VERIFY(photo->done);
            QCOMPARE(photo->image.size(), QSize(640, 480));
        }
        // Not a time-out's doing: the page's downloads in its own places are still on.
        QVERIFY(std::any_of(page.begin(), page.end(), [](const auto& load) { return !load->done; }));

        // What was given back is asked for again and shows, and so does what still waited for its
        // answer once the server gives it.
        const auto givenBack = [&] {
            QList<int> again;
            for (int i = 0; i < kStarted; ++i) {
                if (server->requestsTo(path(i)).size() > 1)
                    again.append(i);
            }
            return again;
        };
        QTRY_VERIFY(!givenBack().isEmpty());
        if (!trickling) {
            QTRY_VERIFY([&] {
                server->releaseHeldReplies();
                return std::all_of(page.begin(), page.end(), [](const auto& load) { return load->done; });
            }());
            for (const auto& load : page)
                QCOMPARE(load->image.size(), QSize(64, 48));
        } else {
            // The bodies still trickling never end; those asked again show.
            for (int i : givenBack()) {
                QTRY_VERIFY(page.at(i)->done);
                QCOMPARE(page.at(i)->image.size(), QSize(64, 48));
            }
        }
    }

    // Behind a page whose pictures are large decodes in bodies of a thumbnail's size, the lane takes
    // none of them past the room for longer than its header: their bytes would hold the lane's
    // allowance until those decodes end, and the pictures the member asks for afterwards with it.
    void picturesAskedLastShowBehindLargeDecodesInTheLane() {
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        HeldDecodes held;
        CancellationSource leave;
        const auto restore = qScopeGuard([&] {
            leave.cancel();
            held.release();
            store().setPictureBytesRoom(pictureBytesRoomBytes());
            setDecoderProgram({});
        });
        // Large decodes that never end take every slot a large one may have: the page's wait.
        QVERIFY(held.holdPage());
        // Full with the first body that arrives, and so is the lane's allowance.
        store().setPictureBytesRoom(1, 1);
        const auto path = [](int i) { return QStringLiteral("img/largedecode-page%1.png").arg(i); };
        constexpr int kPage = 8;
        const QByteArray body = withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "hang");
        QVERIFY(body.size() < kLatestPictureBytes);
        for (int i = 0; i < kPage; ++i)
            server->setReply("GET", path(i), imageReply(body));
        QList<std::shared_ptr<Load>> page;
        for (int i = 0; i < kPage; ++i)
            page.append(startLoad(apiImage(path(i)), std::nullopt, 256, leave.token()));
        // The lane has gone past the room for the page's last one.
        QVERIFY(server->waitForRequest("GET", path(kPage - 1), kHangMs));

        const auto last = askThumbnails(QStringLiteral("img/largedecode-last"), 4, leave.token());
        QTRY_VERIFY(std::all_of(last.begin(), last.end(), [](const auto& load) { return load->done; }));
        QVERIFY(allShownAsThumbnails(last));
        QVERIFY(std::none_of(page.begin(), page.end(), [](const auto& load) { return load->done; }));
    }

    // A page left behind: once every caller that waited for a picture cancelled, its download is
    // aborted and nothing of it reaches the decode queue; a picture another view still waits for
    // goes on.
    void picturesNobodyWaitsForAreDropped() {
        // Earlier tests' downloads may still end meanwhile: only this page's count.
        QHash<QString, QNetworkReply::NetworkError> ended;
        const QMetaObject::Connection watch = connect(
            store().downloadSession(), &QNetworkAccessManager::finished, store().downloadSession(),
            [&ended](QNetworkReply* reply) {
                if (reply->url().path().startsWith(u"/img/left"))
                    ended.insert(reply->url().path(), reply->error());
            },
            Qt::DirectConnection);
        const auto disconnect = qScopeGuard([&] { QObject::disconnect(watch); });
        const auto path = [](int i) { return QStringLiteral("img/left%1.jpg").arg(i); };
        constexpr int kPage = 4;
        for (int i = 0; i < kPage; ++i)
            server->setReply("GET", path(i), heldImageReply(jpeg(QSize(64, 48))));
        CancellationSource page;
        CancellationSource otherView;
        QList<std::shared_ptr<Load>> loads;
        for (int i = 0; i < kPage; ++i)
            loads.append(startLoad(apiImage(path(i)), std::nullopt, 256, page.token()));
        // Another view shows the first picture too, and stays.
        const auto staying = startLoad(apiImage(path(0)), std::nullopt, 256, otherView.token());
        QVERIFY(server->waitForRequests(kPage, kHangMs));
        page.cancel();
        QTRY_VERIFY(std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; }));
        QTRY_COMPARE(ended.size(), kPage - 1);
        for (int i = 1; i < kPage; ++i)
            QCOMPARE(ended.value(u'/' + path(i), QNetworkReply::NoError),
                     QNetworkReply::OperationCanceledError);
        QCOMPARE(store().pendingCount(), 1);
        server->releaseHeldReplies();
        QTRY_VERIFY(staying->done);
        QCOMPARE(staying->image.size(), QSize(64, 48));
        QCOMPARE(store().memoryCache().count(), 1);
        QCOMPARE(decodeQueueState().waiting, 0);
    }

    // The application quits while a picture is in mid-decode, and the decode ends after the store's
    // downloads have gone with the quit: nothing of its answer, nor of what is asked later, reaches
    // them (the client scribbles over what it frees, so that a use of it ends the client), and its
    // caller still gets its answer.
    void quitInMidDecode() {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(SKYVANE_QUIT_MID_DECODE), QStringList());
        QVERIFY(client.waitForFinished(3 * kHangMs));
        const QByteArray said = client.readAll();
        QVERIFY2(client.exitStatus() == QProcess::NormalExit, said.constData());
        QVERIFY2(client.exitCode() == 0, said.constData());
        QVERIFY2(said.contains("ended: no image"), said.constData());
    }

    void cancelledWaiterLeavesTheDownload() {
        server->setReply("GET", QStringLiteral("img/w.jpg"), heldImageReply(jpeg(QSize(64, 48))));
        const QUrl url = apiImage(QStringLiteral("img/w.jpg"));
        CancellationSource source;
        const auto leaving = startLoad(url, std::nullopt, 960, source.token());
        const auto staying = startLoad(url, std::nullopt, 960);
        QVERIFY(QTest::qWaitFor([&] { return !server->requestsTo(QStringLiteral("img/w.jpg")).isEmpty(); },
                                kHangMs));
        source.cancel();
        // The download is held: only the cancellation can end the leaving caller's wait.
        QTRY_VERIFY(leaving->done);
        QVERIFY(leaving->cancelled);
        QVERIFY(!staying->done);
        server->releaseHeldReplies();
        QTRY_VERIFY(staying->done);
        QCOMPARE(staying->image.size(), QSize(64, 48));
        QCOMPARE(server->requestsTo(QStringLiteral("img/w.jpg")).size(), 1);
        QCOMPARE(store().memoryCache().count(), 1);
    }
};

SKYVANE_TEST_MAIN(TestImageStore)
#include "tst_imagestore.moc"
