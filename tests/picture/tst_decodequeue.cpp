#include "support/TestMain.h"

#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/DecoderProcess.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureHeader.h"
#include "standin-decoder/HeldDecodes.h"
#include "standin-decoder/StandInPictures.h"
#include "support/PictureFixtures.h"

#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A PNG whose header declares `pixels` (ten thousand a row) and whose data is a few bytes: what the
// client sizes its decode by, for a stand-in decoder that never decodes it.
QByteArray declaredPNG(qint64 pixels, const QByteArray& attempt) {
    QByteArray header(13, '\0');
    const auto be32 = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = char(value >> (24 - 8 * i));
    };
    be32(0, 10'000);
    be32(4, quint32(pixels / 10'000));
    header[8] = 8; // bit depth
    header[9] = 2; // colour
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
                           pngChunk("IDAT", zlibOfZeros(16)) + pngChunk("IEND", {});
    return withAttempt(png, attempt);
}

// The pixels whose first try at 256 is `bytes`.
qint64 pixelsOfFirstTry(qint64 bytes) {
    return (bytes - kDecodeFixedBytes - kReducedBytesPerPixel * 256 * 256) / kFirstTryBytesPerPixel;
}

// A server decode the test sizes itself, whose decoder never answers: light or large by `bytes`.
QueuedDecode hangingDecode(qint64 bytes, std::shared_ptr<DecodeDrop> drop) {
    QueuedDecode decode;
    decode.bytes = withAttempt(generatedPNG(QSize(64, 64), 8, 2), "hang");
    decode.format = "png";
    decode.limit = 256;
    decode.firstMemoryBytes = decode.fullMemoryBytes = bytes;
    decode.cpuMilliseconds = 1'000;
    decode.drop = std::move(drop);
    return decode;
}

// The member's photo, urgent and answered at once, given `bytes` of the light room.
QueuedDecode urgentPhoto(const QImage& source, qint64 bytes) {
    QueuedDecode photo;
    photo.bytes = encodedImage(source, "png");
    photo.format = "png";
    photo.limit = 256;
    photo.firstMemoryBytes = photo.fullMemoryBytes = bytes;
    photo.cpuMilliseconds = 1'000;
    photo.urgent = true;
    return photo;
}

// The same decode allowed more processor time than a short one: it takes one of the long ones' slots.
QueuedDecode longDecode(QueuedDecode decode) {
    decode.cpuMilliseconds = kLightDecodeCpuMs + 1'000;
    return decode;
}

bool allFinished(const QList<QFuture<DecodedPicture>>& decodes) {
    return std::all_of(decodes.begin(), decodes.end(), [](const auto& one) { return one.isFinished(); });
}

bool noneFinished(const QList<QFuture<DecodedPicture>>& decodes) {
    return std::none_of(decodes.begin(), decodes.end(), [](const auto& one) { return one.isFinished(); });
}

} // namespace

// The queue's order and its dropping, with a stand-in decoder whose large pictures never answer: what
// starts, and what leaves, is decided by the queue alone, however slow the machine.
class TestDecodeQueue : public QObject {
    Q_OBJECT

    // Large by its memory, whose decoder never answers.
    const QByteArray hanging_ = withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "hang");
    // As large, answered at once (the stand-in makes its pixels without decoding it).
    const QByteArray answered_ = withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "answer");
    int largeAtOnce_ = 0;

    // A page of hanging large pictures that fills the large slots, with more waiting behind them.
    QList<QFuture<DecodedPicture>> queuePage(const std::shared_ptr<DecodeDrop>& page) {
        QList<QFuture<DecodedPicture>> decodes;
        for (int i = 0; i < largeAtOnce_ + 3; ++i)
            decodes.append(queueServerPicture(hanging_, 256, false, page));
        [&] {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const DecodeQueueState state = decodeQueueState();
                    return state.runningLarge == largeAtOnce_ && state.waiting == 3;
                },
                kStandInHangMs));
        }();
        return decodes;
    }

    // Drops the page, and queues an ordinary picture so that its running decodes are ended too.
    void leave(const std::shared_ptr<DecodeDrop>& page, const QList<QFuture<DecodedPicture>>& decodes) {
        page->drop();
        const QImage source = patternedImage(QSize(40, 30));
        QFuture<DecodedPicture> next = queueServerPicture(encodedImage(source, "png"), 256);
        QVERIFY(QTest::qWaitFor([&] { return allFinished(decodes) && next.isFinished(); }, kStandInHangMs));
        QCOMPARE(next.result().image.convertToFormat(QImage::Format_RGB32), source);
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().running == 0; }, kStandInHangMs));
    }

    // Light long decodes hold every slot of the long ones; a large long one waits for one of them, and
    // a large short one queued after it, which would fit at once (on two slots, in the only large
    // slot), waits behind it.
    void waitingLongLargeDecodeKeepsItsPlace() {
        auto page = std::make_shared<DecodeDrop>();
        QList<QFuture<DecodedPicture>> longOnes;
        for (int i = 0; i < decodeSlots() - 1; ++i)
            longOnes.append(queueDecode(longDecode(hangingDecode(kDecodeFixedBytes / 4, page))));
        QVERIFY(
            QTest::qWaitFor([] { return decodeQueueState().running == decodeSlots() - 1; }, kStandInHangMs));
        auto held = std::make_shared<DecodeDrop>();
        QueuedDecode first = longDecode(hangingDecode(kLightDecodeBytes + (36LL << 20), held));
        first.bytes = withAttempt(generatedPNG(QSize(65, 64), 8, 2), "hang");
        const QByteArray firstBytes = first.bytes;
        QFuture<DecodedPicture> waiting = queueDecode(std::move(first));
        QVERIFY(QTest::qWaitFor([&] { return sizedDecodeWaits(firstBytes); }, kStandInHangMs));
        QueuedDecode answered = hangingDecode(kLightDecodeBytes + (36LL << 20), held);
        answered.bytes = answered_;
        QFuture<DecodedPicture> later = queueDecode(std::move(answered));
        QVERIFY(QTest::qWaitFor([&] { return decodeQueueState().sizedWaiting == 2 || later.isFinished(); },
                                kStandInHangMs));
        QVERIFY(!later.isFinished());
        QCOMPARE(decodeQueueState().runningLarge, 0);
        // The long ones go: the first takes its place before the later one.
        page->drop();
        QVERIFY(QTest::qWaitFor([&] { return !sizedDecodeWaits(firstBytes); }, kStandInHangMs));
        QVERIFY(!waiting.isFinished());
        if (decodeSlots() == 2)
            QVERIFY(!later.isFinished());
        leave(held, {waiting, later});
        QVERIFY(allFinished(longOnes));
    }

private Q_SLOTS:
    void initTestCase() {
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const std::optional<PictureHeader> header = readPictureHeader(hanging_);
        QVERIFY(header);
        QVERIFY(decodeMemoryBytes(*header, 256) > kLightDecodeBytes);
        largeAtOnce_ = int(std::min<qint64>(decodeSlots() - 1,
                                            largestServerDecodeBytes() / decodeFirstTryBytes(*header, 256)));
        QVERIFY(largeAtOnce_ >= 1);
    }
    void cleanupTestCase() { setDecoderProgram({}); }
    void cleanup() { QVERIFY(waitForIdleDecodeQueue()); }

    // A page left behind leaves the queue: what waits at once, what runs as soon as another picture
    // waits for a slot. None of it gives an image.
    void droppedPageLeavesTheQueue() {
        auto page = std::make_shared<DecodeDrop>();
        const QList<QFuture<DecodedPicture>> decodes = queuePage(page);
        const int droppedBefore = decodeQueueState().dropped;
        page->drop();
        const DecodeQueueState left = decodeQueueState();
        QCOMPARE(left.waiting, 0);
        QCOMPARE(left.dropped - droppedBefore, int(decodes.size()));
        QTRY_COMPARE(int(std::count_if(decodes.begin(), decodes.end(),
                                       [](const auto& one) { return one.isFinished(); })),
                     int(decodes.size()) - largeAtOnce_);
        leave(page, decodes);
        for (const auto& one : decodes)
            QVERIFY(one.result().image.isNull());
        // Dropped before it was queued: it never waits.
        QFuture<DecodedPicture> late = queueServerPicture(hanging_, 256, false, page);
        QVERIFY(late.isFinished());
        QCOMPARE(decodeQueueState().waiting, 0);
    }

    // A decode dropped while a runner sizes it, neither waiting nor running then, leaves as one dropped
    // waiting does: counted once, and no image.
    void droppedWhileSizedIsCounted() {
        auto drop = std::make_shared<DecodeDrop>();
        QueuedDecode decode = hangingDecode(kDecodeFixedBytes, drop);
        auto sizing = std::make_shared<QSemaphore>();
        auto sized = std::make_shared<QSemaphore>();
        decode.size = [sizing, sized](QueuedDecode&) {
            sizing->release();
            sized->acquire();
            return true;
        };
        const int droppedBefore = decodeQueueState().dropped;
        QFuture<DecodedPicture> decoding = queueDecode(std::move(decode));
        QVERIFY(sizing->tryAcquire(1, kStandInHangMs));
        drop->drop();
        sized->release();
        QTRY_VERIFY(decoding.isFinished());
        QVERIFY(decoding.result().image.isNull());
        QCOMPARE(decodeQueueState().dropped, droppedBefore + 1);
        QCOMPARE(decodeQueueState().waiting, 0);
    }

    // The waiting decodes of a page left behind are finished and freed, their bytes with them, on a
    // thread of the queue's: never on the one that leaves the page, the window's. How many have
    // finished by the time the waiting ones have is not asked: a running one whose decoder ends
    // meanwhile (a busy machine's start that fails, say) finishes too, on a thread of the queue's.
    void droppedDecodesAreFreedOffTheDroppingThread() {
        auto page = std::make_shared<DecodeDrop>();
        const QList<QFuture<DecodedPicture>> decodes = queuePage(page);
        // Run where each future finishes, just before its decode and bytes are freed there.
        QThread* const dropping = QThread::currentThread();
        auto finishedHere = std::make_shared<std::atomic<int>>(0);
        QList<QFuture<void>> seen;
        for (const QFuture<DecodedPicture>& one : decodes)
            seen.append(QFuture<DecodedPicture>(one).then(QtFuture::Launch::Sync, [=](const DecodedPicture&) {
                *finishedHere += QThread::currentThread() == dropping;
            }));
        page->drop();
        QTRY_VERIFY(int(std::count_if(decodes.begin(), decodes.end(), [](const auto& one) {
                        return one.isFinished();
                    })) >= int(decodes.size()) - largeAtOnce_);
        QCOMPARE(finishedHere->load(), 0);
        leave(page, decodes);
        for (QFuture<void>& one : seen)
            one.waitForFinished();
        QCOMPARE(finishedHere->load(), 0);
    }

    // An urgent light picture that lacks what the page's large decodes do not hold gains nothing
    // from them: they run on, and no decoder is ended and started again while it waits. It lacks
    // the light room beside light decodes (which needs three slots), or, on any number of slots, a
    // slot of the long ones beside urgent long decodes, which no urgent one ends. It starts once what
    // it lacks is freed.
    void urgentLightPictureEndsNothingItCannotUse_data() {
        QTest::addColumn<bool>("longSlots");
        QTest::newRow("the light room") << false;
        QTest::newRow("the long slots") << true;
    }
    void urgentLightPictureEndsNothingItCannotUse() {
        QFETCH(bool, longSlots);
        if (!longSlots && decodeSlots() < 3)
            QSKIP("two slots: a large decode and the light ones that fill the light room take them all");
        endIdleDecoders();
        // Beside the long ones every other slot is the page's: its large decodes, short, take them all.
        const int large = longSlots ? 1 : std::min(2, decodeSlots() - 2);
        const int light = longSlots ? decodeSlots() - 1 : 2;
        auto page = std::make_shared<DecodeDrop>();
        QList<QFuture<DecodedPicture>> pageDecodes;
        for (int i = 0; i < large; ++i)
            pageDecodes.append(queueDecode(hangingDecode(kLightDecodeBytes + (36LL << 20), page)));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return decodeQueueState().runningLarge == large && decoderProcesses(true).size() == large;
            },
            kStandInHangMs));
        const QList<qint64> largeDecoders = decoderProcesses(true);
        // Light ones that leave less of the light room than the photo is given, or that hold every
        // slot of the long ones and are urgent themselves.
        const qint64 photoBytes = kDecodeFixedBytes;
        const qint64 lightEach =
            longSlots ? kDecodeFixedBytes / 4 : (lightDecodeRoomBytes() - photoBytes) / 2 + (1LL << 20);
        QVERIFY(lightEach <= kLightDecodeBytes &&
                (!longSlots || light * lightEach + photoBytes <= lightDecodeRoomBytes()));
        auto lightDrop = std::make_shared<DecodeDrop>();
        QList<QFuture<DecodedPicture>> lightDecodes;
        for (int i = 0; i < light; ++i) {
            QueuedDecode decode = hangingDecode(lightEach, lightDrop);
            if (longSlots) {
                decode = longDecode(std::move(decode));
                decode.urgent = true;
            }
            lightDecodes.append(queueDecode(std::move(decode)));
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                return decodeQueueState().running == large + light &&
                       decoderProcesses(true).size() == large + light;
            },
            kStandInHangMs));
        const int startedBefore = decodersStarted();
        const int endedBefore = decodeQueueState().endedForUrgent;

        const QImage source = patternedImage(QSize(40, 30));
        QueuedDecode photo = urgentPhoto(source, photoBytes);
        QFuture<DecodedPicture> shown =
            queueDecode(longSlots ? longDecode(std::move(photo)) : std::move(photo));
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().sizedWaiting == 1; }, kStandInHangMs));
        // A while for a loop of ends and starts to show; what is asserted does not depend on how long.
        QTest::qWait(2'000);
        const int startedWhileWaiting = decodersStarted() - startedBefore;
        const int endedWhileWaiting = decodeQueueState().endedForUrgent - endedBefore;
        QVERIFY(!shown.isFinished());

        lightDrop->drop();
        QVERIFY(
            QTest::qWaitFor([&] { return shown.isFinished() && allFinished(lightDecodes); }, kStandInHangMs));
        QCOMPARE(shown.result().image.convertToFormat(QImage::Format_RGB32), source);
        qInfo("an urgent light picture waited for %s beside %d large decodes: %d decoders "
              "started and %d decodes ended for it meanwhile; %d started for it once it was freed",
              longSlots ? "a long slot" : "the light room", large, startedWhileWaiting, endedWhileWaiting,
              decodersStarted() - startedBefore - startedWhileWaiting);
        QCOMPARE(startedWhileWaiting, 0);
        QCOMPARE(endedWhileWaiting, 0);
        // The page's large decodes ran all the while in their first decoders.
        QVERIFY(noneFinished(pageDecodes));
        for (qint64 pid : largeDecoders)
            QVERIFY(decoderProcesses(true).contains(pid));
        leave(page, pageDecodes);
    }

    // An urgent light picture that lacks the light room is not passed by the page's light decodes
    // queued behind it, which would take the room it waits for as soon as some is freed, and so hold
    // it behind the page's whole light backlog: it starts as soon as the light decodes that run have
    // freed enough. What it does not lack, the page still takes: a large decode starts beside it.
    void urgentLightPictureGoesAheadOfTheLightBacklog() {
        if (decodeSlots() < 3)
            // No light decode holds more than half the light room: on two slots an urgent one
            // lacks it only while light ones hold both slots, and none behind it can start either.
            QSKIP("two slots: the light decodes that fill the light room take them all");
        // Two light decodes leave a thumbnail's room, less than the photo is given.
        const qint64 thumbnailBytes = kDecodeFixedBytes;
        const qint64 photoBytes = thumbnailBytes + (8LL << 20);
        const qint64 lightEach = (lightDecodeRoomBytes() - thumbnailBytes) / 2;
        QVERIFY(lightEach <= kLightDecodeBytes && lightEach + photoBytes <= lightDecodeRoomBytes());
        auto running = std::make_shared<DecodeDrop>();
        QList<QFuture<DecodedPicture>> runningDecodes;
        for (int i = 0; i < 2; ++i)
            runningDecodes.append(queueDecode(hangingDecode(lightEach, running)));
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().running == 2; }, kStandInHangMs));

        const QImage source = patternedImage(QSize(40, 30));
        QFuture<DecodedPicture> shown = queueDecode(urgentPhoto(source, photoBytes));
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().sizedWaiting == 1; }, kStandInHangMs));
        auto page = std::make_shared<DecodeDrop>();
        QList<QFuture<DecodedPicture>> pageDecodes{
            queueDecode(hangingDecode(kLightDecodeBytes + (36LL << 20), page))};
        constexpr int kBacklog = 3;
        for (int i = 0; i < kBacklog; ++i)
            pageDecodes.append(queueDecode(hangingDecode(thumbnailBytes, page)));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const DecodeQueueState state = decodeQueueState();
                return state.runningLarge == 1 && state.sizedWaiting == state.waiting &&
                       state.running + state.waiting == 2 + 1 + int(pageDecodes.size());
            },
            kStandInHangMs));
        const DecodeQueueState waiting = decodeQueueState();
        qInfo("an urgent light picture that lacks the light room beside 2 light decodes: %d of the %d "
              "light decodes queued behind it started meanwhile",
              waiting.running - 3, kBacklog);
        QCOMPARE(waiting.running, 3);
        QCOMPARE(waiting.waiting, 1 + kBacklog);
        QVERIFY(!shown.isFinished());

        running->drop();
        QVERIFY(QTest::qWaitFor([&] { return shown.isFinished() && allFinished(runningDecodes); },
                                kStandInHangMs));
        QCOMPARE(shown.result().image.convertToFormat(QImage::Format_RGB32), source);
        QVERIFY(noneFinished(pageDecodes));
        leave(page, pageDecodes);
    }

    // A large decode that waits for room, as a retry with its whole budget does, is not passed by
    // large ones queued after it that would fit: it starts first once the room is freed. So too one
    // that waits for a slot of the long ones, on any number of slots.
    void waitingLargeDecodeKeepsItsPlace_data() {
        QTest::addColumn<bool>("longSlots");
        QTest::newRow("the large room") << false;
        QTest::newRow("the long slots") << true;
    }
    void waitingLargeDecodeKeepsItsPlace() {
        QFETCH(bool, longSlots);
        if (!longSlots && decodeSlots() < 3)
            QSKIP("one slot for large decodes: none can pass another");
        if (longSlots)
            return waitingLongLargeDecodeKeepsItsPlace();
        const qint64 largest = largestServerDecodeBytes();
        auto page = std::make_shared<DecodeDrop>();
        auto held = std::make_shared<DecodeDrop>();
        QFuture<DecodedPicture> running =
            queueServerPicture(declaredPNG(pixelsOfFirstTry(largest * 6 / 10), "hang"), 256, false, page);
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().runningLarge == 1; }, kStandInHangMs));
        // Fits once the first has gone, not beside it.
        QFuture<DecodedPicture> waiting =
            queueServerPicture(declaredPNG(pixelsOfFirstTry(largest * 5 / 10), "hang"), 256, false, held);
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().sizedWaiting == 1; }, kStandInHangMs));
        // Fits beside the first.
        QFuture<DecodedPicture> later = queueServerPicture(answered_, 256);
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().sizedWaiting == 2; }, kStandInHangMs));
        QVERIFY(!later.isFinished());
        QCOMPARE(decodeQueueState().runningLarge, 1);
        page->drop();
        QVERIFY(QTest::qWaitFor([&] { return later.isFinished(); }, kStandInHangMs));
        QCOMPARE(later.result().image.size(), QSize(256, 256));
        QVERIFY(running.isFinished());
        QVERIFY(!waiting.isFinished());
        leave(held, {waiting});
    }

    // The member's photo starts before the page's backlog, and before the page's running large
    // decodes end by themselves: as many of those as it needs are ended and go back to their place.
    void urgentPictureGoesAheadOfThePage() {
        auto page = std::make_shared<DecodeDrop>();
        const QList<QFuture<DecodedPicture>> decodes = queuePage(page);
        QFuture<DecodedPicture> photo = queueServerPicture(answered_, 256, true);
        QVERIFY(QTest::qWaitFor([&] { return photo.isFinished(); }, kStandInHangMs));
        QCOMPARE(photo.result().image.size(), QSize(256, 256));
        // None of the page failed for it: the ended ones start again.
        QVERIFY(noneFinished(decodes));
        QVERIFY(
            QTest::qWaitFor([&] { return decodeQueueState().runningLarge == largeAtOnce_; }, kStandInHangMs));
        leave(page, decodes);
    }
};

SKYVANE_TEST_MAIN(TestDecodeQueue)
#include "tst_decodequeue.moc"
