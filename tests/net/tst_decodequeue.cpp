#include "support/TestMain.h"

#include "net/BoundedImageDecode.h"
#include "net/DecodeQueue.h"
#include "net/DecodeWorker.h"
#include "net/DecoderProcess.h"
#include "net/PictureHeader.h"
#include "standin-decoder/StandInPictures.h"
#include "support/PictureFixtures.h"

#include <algorithm>

using namespace skyvane;
using namespace skyvane::test;

namespace {

bool allFinished(const QList<QFuture<WorkerDecode>>& decodes) {
    return std::all_of(decodes.begin(), decodes.end(), [](const auto& one) { return one.isFinished(); });
}

bool noneFinished(const QList<QFuture<WorkerDecode>>& decodes) {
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
    QList<QFuture<WorkerDecode>> queuePage(const std::shared_ptr<DecodeDrop>& page) {
        QList<QFuture<WorkerDecode>> decodes;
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
    void leave(const std::shared_ptr<DecodeDrop>& page, const QList<QFuture<WorkerDecode>>& decodes) {
        page->drop();
        const QImage source = patternedImage(QSize(40, 30));
        QFuture<WorkerDecode> next = queueServerPicture(encodedImage(source, "png"), 256);
        QVERIFY(QTest::qWaitFor([&] { return allFinished(decodes) && next.isFinished(); }, kStandInHangMs));
        QCOMPARE(next.result().image.convertToFormat(QImage::Format_RGB32), source);
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().running == 0; }, kStandInHangMs));
    }

private Q_SLOTS:
    void initTestCase() {
        setDecodeWorkerProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const std::optional<PictureHeader> header = readPictureHeader(hanging_);
        QVERIFY(header);
        QVERIFY(decodeMemoryBytes(*header, 256) > kLightDecodeBytes);
        largeAtOnce_ = int(std::min<qint64>(decodeSlots() - 1,
                                            largestServerDecodeBytes() / decodeFirstTryBytes(*header, 256)));
        QVERIFY(largeAtOnce_ >= 1);
    }
    void cleanupTestCase() { setDecodeWorkerProgram({}); }

    // A page left behind leaves the queue: what waits at once, what runs as soon as another picture
    // waits for a slot. None of it gives an image.
    void droppedPageLeavesTheQueue() {
        auto page = std::make_shared<DecodeDrop>();
        const QList<QFuture<WorkerDecode>> decodes = queuePage(page);
        const int droppedBefore = decodeQueueState().dropped;
        page->drop();
        const DecodeQueueState left = decodeQueueState();
        QCOMPARE(left.waiting, 0);
        QCOMPARE(left.dropped - droppedBefore, int(decodes.size()));
        QCOMPARE(int(std::count_if(decodes.begin(), decodes.end(),
                                   [](const auto& one) { return one.isFinished(); })),
                 int(decodes.size()) - largeAtOnce_);
        leave(page, decodes);
        for (const auto& one : decodes)
            QVERIFY(one.result().image.isNull());
        // Dropped before it was queued: it never waits.
        QFuture<WorkerDecode> late = queueServerPicture(hanging_, 256, false, page);
        QVERIFY(late.isFinished());
        QCOMPARE(decodeQueueState().waiting, 0);
    }

    // The member's photo starts before the page's backlog, and before the page's running large
    // decodes end by themselves: as many of those as it needs are ended and go back to their place.
    void urgentPictureGoesAheadOfThePage() {
        auto page = std::make_shared<DecodeDrop>();
        const QList<QFuture<WorkerDecode>> decodes = queuePage(page);
        QFuture<WorkerDecode> photo = queueServerPicture(answered_, 256, true);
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
