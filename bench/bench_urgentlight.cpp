// An urgent light picture behind a page's light backlog, with as many decode slots as the machine has
// processors (8 where the figures are asked for), from asking until decoded:
// - a 600-px decode of a 1600 x 1200 photo (an intent preview's size) behind a page of 96 and of 300
//   ordinary thumbnails (photo-like 1600 x 1200 JPEGs at 256, whose first tries fill the light room
//   seven at a time on 8 slots, and one of which ending frees less than the photo needs), and the
//   photo window's 1920 x 1080 photo at 4096 behind 150, with the real decoder;
// - a light decode given the 600-px photo's memory behind a page of 56 light decodes that each spend
//   their whole processor allowance (2352 x 1764 JPEGs at 256: 2 s), with the tests' stand-in
//   decoder, which spins on those; its own picture is a small PNG, as the stand-in decodes only
//   small pictures in its sandbox.
// The baseline is the same urgent decode alone, its decoders warm; alone and behind alternate,
// `repetitions` times (default 5; at most 3 for the spinning page). The page is asked first and the
// urgent picture once the page's first decodes run. Each row gives the medians (min–max), their
// ratio and how many of the page's decodes had finished when the urgent one had; then the load
// average and the process's peak resident memory.
//   skyvane_bench_urgentlight [repetitions]

#include "BenchPhotos.h"
#include "BenchQueuedPage.h"
#include "BenchSupport.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/DecoderProcess.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureHeader.h"
#include "support/PictureFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace skyvane;

namespace {

constexpr int kThumbnailLimit = 256;
constexpr int kPreviewLimit = 600;
constexpr int kPhotoLimit = 4096;

std::optional<PictureHeader> headerOf(const QByteArray& picture) {
    const std::optional<PictureHeader> header = readPictureHeader(picture);
    if (!header)
        qFatal("a picture of the benchmark has no header");
    return header;
}

qint64 firstTryBytes(const QByteArray& picture, int limit) {
    return decodeFirstTryBytes(*headerOf(picture), limit);
}

double mib(qint64 bytes) {
    return double(bytes) / (1 << 20);
}

// The urgent decode of a row: as the client queues it, or given `bytes` of memory outright.
struct Urgent {
    QByteArray picture;
    int limit = 0;
    qint64 bytes = 0;

    double seconds() const {
        QElapsedTimer clock;
        clock.start();
        QFuture<DecodedPicture> decoding;
        if (bytes == 0) {
            decoding = queueServerPicture(picture, limit, true);
        } else {
            QueuedDecode decode;
            decode.bytes = picture;
            decode.format = headerOf(picture)->format;
            decode.limit = limit;
            decode.firstMemoryBytes = decode.fullMemoryBytes = bytes;
            decode.cpuMilliseconds = 1'000;
            decode.urgent = true;
            decoding = queueDecode(std::move(decode));
        }
        decoding.waitForFinished();
        if (decoding.result().image.isNull())
            qFatal("the urgent picture was not decoded");
        return double(clock.nsecsElapsed()) / 1e9;
    }
};

// A JPEG that the stand-in decoder spins on: a comment naming its attempt, right after the SOI.
QByteArray spinningJpeg(const QByteArray& jpeg) {
    const QByteArray text("standin:spin;");
    QByteArray comment("\xFF\xFE", 2);
    comment.append(char((text.size() + 2) >> 8)).append(char((text.size() + 2) & 0xFF)).append(text);
    return jpeg.first(2) + comment + jpeg.mid(2);
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

struct Row {
    const char* what;
    Urgent urgent;
    QByteArray page;
    int pageSize;
    bool standIn;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QByteArray thumbnail = bench::benchJpeg(bench::benchPhotoImage(QSize(1600, 1200), 1));
    const QByteArray preview = bench::benchJpeg(bench::benchPhotoImage(QSize(1600, 1200), 20));
    const QByteArray window = bench::benchJpeg(bench::benchPhotoImage(QSize(1920, 1080), 21));
    const QByteArray spinning = spinningJpeg(bench::benchJpeg(bench::benchPhotoImage(QSize(2352, 1764), 22)));
    const QByteArray small = test::encodedImage(test::patternedImage(QSize(40, 30)), "png");
    const qint64 previewBytes = firstTryBytes(preview, kPreviewLimit);
    std::printf(
        "%d decode slots, light room %.0f MiB; first tries: thumbnail %.1f MiB, 600-px photo %.1f MiB, "
        "photo window's %.1f MiB; a spinning decode's allowance %lld ms\n",
        decodeSlots(), mib(lightDecodeRoomBytes()), mib(firstTryBytes(thumbnail, kThumbnailLimit)),
        mib(previewBytes), mib(firstTryBytes(window, kPhotoLimit)),
        static_cast<long long>(decodeCpuMilliseconds(2352 * 1764)));
    std::printf("load average at the start: %s\n", qPrintable(loadAverage()));

    const Row rows[] = {
        {"600-px photo behind 96 thumbnails", {preview, kPreviewLimit}, thumbnail, 96, false},
        {"600-px photo behind 300 thumbnails", {preview, kPreviewLimit}, thumbnail, 300, false},
        {"photo window's 1920×1080 photo behind 150 thumbnails",
         {window, kPhotoLimit},
         thumbnail,
         150,
         false},
        {"the 600-px photo's memory behind 56 decodes that spend their 2 s",
         {small, kPreviewLimit, previewBytes},
         spinning,
         56,
         true},
    };
    std::printf(
        "\n| urgent picture | alone | behind the page | ratio | page's decodes finished when it was |\n"
        "|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        setDecoderProgram(row.standIn ? QStringLiteral(SKYVANE_STANDIN_DECODER) : QString());
        // Its decoders started, as on a page already shown.
        row.urgent.seconds();
        std::vector<double> alone;
        std::vector<double> behind;
        std::vector<double> finished;
        for (int i = 0; i < (row.standIn ? std::min(repetitions, 3) : repetitions); ++i) {
            alone.push_back(row.urgent.seconds());
            bench::QueuedPage page(row.page, row.pageSize);
            behind.push_back(row.urgent.seconds());
            finished.push_back(page.finished());
        }
        const auto [aloneLeast, aloneMost] = std::minmax_element(alone.begin(), alone.end());
        const auto [behindLeast, behindMost] = std::minmax_element(behind.begin(), behind.end());
        std::printf("| %s | %.3f s (%.3f–%.3f) | %.3f s (%.3f–%.3f) | %.1f× | %.0f of %d |\n", row.what,
                    bench::median(alone), *aloneLeast, *aloneMost, bench::median(behind), *behindLeast,
                    *behindMost, bench::median(behind) / bench::median(alone), bench::median(finished),
                    row.pageSize);
        std::fflush(stdout);
    }
    setDecoderProgram({});
    std::printf("\nload average at the end: %s; peak resident memory of the client %.0f MiB\n",
                qPrintable(loadAverage()), double(bench::statusKiB("VmHWM")) / 1024);
    return 0;
}
