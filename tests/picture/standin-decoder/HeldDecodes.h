#pragma once

#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/PictureHeader.h"
#include "standin-decoder/StandInPictures.h"
#include "support/PictureFixtures.h"

#include <QList>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace skyvane::test {

// Decodes that the stand-in decoder never answers, held until the test lets them go, so that what
// it queues next waits in the client's queue for as long as the test looks at it. Urgent: no other
// urgent decode ends them for its room.
class HeldDecodes {
public:
    HeldDecodes() = default;
    HeldDecodes(const HeldDecodes&) = delete;
    HeldDecodes& operator=(const HeldDecodes&) = delete;
    ~HeldDecodes() { release(); }

    // Every slot of the server's pictures: large decodes in the large slots, light ones in the rest,
    // and one more of each waiting. False when the room cannot hold a decode in every slot.
    bool holdServerSlots() {
        const QByteArray large = withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "hang");
        const QByteArray light = withAttempt(generatedPNG(QSize(16, 16), 8, 2), "hang");
        const auto firstTry = [](const QByteArray& bytes) {
            const std::optional<PictureHeader> header = readPictureHeader(bytes);
            return header ? decodeFirstTryBytes(*header, 256) : 0;
        };
        const qint64 largeAtOnce =
            std::min<qint64>(decodeSlots() - 1, largestServerDecodeBytes() / firstTry(large));
        const qint64 lightAtOnce = decodeSlots() - largeAtOnce;
        if (lightAtOnce * firstTry(light) > lightDecodeRoomBytes())
            return false;
        for (qint64 i = 0; i <= largeAtOnce; ++i)
            decodes_.append(queueServerPicture(large, 256, true, drop_));
        for (qint64 i = 0; i <= lightAtOnce; ++i)
            decodes_.append(queueServerPicture(light, 256, true, drop_));
        return QTest::qWaitFor(
            [] {
                const DecodeQueueState state = decodeQueueState();
                return state.running == decodeSlots() && state.sizedWaiting == 2;
            },
            kStandInHangMs);
    }

    // A page's slow pictures, as a page queues them: large decodes in every large slot, more waiting
    // behind them. Each is long too, so that they hold every slot a long decode may take.
    bool holdPage() {
        const QByteArray large = withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "hang");
        const std::optional<PictureHeader> header = readPictureHeader(large);
        if (!header)
            return false;
        const int atOnce = int(std::min<qint64>(decodeSlots() - 1, largestServerDecodeBytes() /
                                                                       decodeFirstTryBytes(*header, 256)));
        for (int i = 0; i < atOnce + 3; ++i)
            decodes_.append(queueServerPicture(large, 256, false, drop_));
        return QTest::qWaitFor(
            [&] {
                const DecodeQueueState state = decodeQueueState();
                return state.runningLarge == atOnce && state.sizedWaiting == 3;
            },
            kStandInHangMs);
    }

    // How many of them have ended: none until they are let go.
    int ended() const {
        return int(std::count_if(decodes_.begin(), decodes_.end(),
                                 [](const auto& one) { return one.isFinished(); }));
    }

    // The member's turn: their pictures are decoded one at a time.
    bool holdMemberTurn() {
        QueuedDecode decode;
        decode.bytes = withAttempt(generatedPNG(QSize(16, 16), 8, 2), "hang");
        decode.limit = 64;
        decode.origin = PictureOrigin::Member;
        const DecodeLimits limits = pickedPictureLimits();
        decode.firstMemoryBytes = decode.fullMemoryBytes = limits.memoryBytes;
        decode.cpuMilliseconds = limits.cpuMilliseconds;
        decode.drop = drop_;
        const int running = decodeQueueState().running;
        decodes_.append(queueDecode(std::move(decode)));
        return QTest::qWaitFor([&] { return decodeQueueState().running > running; }, kStandInHangMs);
    }

    // Drops them: those that wait leave at once, those that run end once another decode waits,
    // which an ordinary picture queued now does.
    void release() {
        if (decodes_.isEmpty())
            return;
        drop_->drop();
        queueServerPicture(encodedImage(patternedImage(QSize(8, 8)), "png"), 8).waitForFinished();
        for (QFuture<DecodedPicture>& decode : decodes_)
            decode.waitForFinished();
        decodes_.clear();
        drop_ = std::make_shared<DecodeDrop>();
    }

private:
    std::shared_ptr<DecodeDrop> drop_ = std::make_shared<DecodeDrop>();
    QList<QFuture<DecodedPicture>> decodes_;
};

// Waits until the queue holds no decode, running or waiting, so that what one test function left
// (the decode of a view that went, a held one still ending) is gone before the next one counts what
// the queue does. Whoever drops a decode may do so on another thread, after it started, and a
// dropped one that runs ends once another is queued: while only running ones are left, an ordinary
// picture is queued beside them. For a test class's cleanup(); false when a decode never leaves.
inline bool waitForIdleDecodeQueue() {
    std::optional<QFuture<DecodedPicture>> ending;
    return QTest::qWaitFor(
        [&] {
            const bool endingDone = !ending || ending->isFinished();
            const DecodeQueueState state = decodeQueueState();
            if (state.running == 0 && state.waiting == 0)
                return endingDone;
            if (state.waiting == 0 && endingDone)
                ending = queueServerPicture(encodedImage(patternedImage(QSize(8, 8)), "png"), 8);
            return false;
        },
        kStandInHangMs);
}

} // namespace skyvane::test
