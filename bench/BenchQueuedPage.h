#pragma once

// A page's pictures queued for their thumbnails as a page queues them, for the benchmarks that ask for
// a picture behind a page: once made, the page's first decodes run and others wait behind them; once
// gone, the page is dropped and the queue runs none of its decodes.

#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "support/PictureFixtures.h"

#include <QList>
#include <QTest>

#include <algorithm>
#include <memory>

namespace skyvane::bench {

struct QueuedPage {
    std::shared_ptr<DecodeDrop> drop = std::make_shared<DecodeDrop>();
    QList<QFuture<DecodedPicture>> decodes;

    QueuedPage(const QByteArray& picture, int count, int limit = 256) {
        for (int i = 0; i < count; ++i)
            decodes.append(queueServerPicture(picture, limit, false, drop));
        if (!QTest::qWaitFor(
                [] { return decodeQueueState().running > 0 && decodeQueueState().sizedWaiting > 0; },
                600'000))
            qFatal("the page's decodes did not start");
    }
    QueuedPage(const QueuedPage&) = delete;
    QueuedPage& operator=(const QueuedPage&) = delete;
    int finished() const {
        return int(
            std::count_if(decodes.begin(), decodes.end(), [](const auto& one) { return one.isFinished(); }));
    }
    ~QueuedPage() {
        drop->drop();
        // A decode queued after the drop ends those of the page that still run.
        queueServerPicture(test::encodedImage(test::patternedImage(QSize(8, 8)), "png"), 8).waitForFinished();
        if (!QTest::qWaitFor([] { return decodeQueueState().running == 0; }, 600'000))
            qFatal("the page's decodes did not end");
    }
};

} // namespace skyvane::bench
