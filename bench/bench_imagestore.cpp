// Decoding cost of the image store against a bare scaled QImageReader decode of the same photo,
// and the store's memory bound after many distinct images.

#include "picture/BoundedImageDecode.h"
#include "picture/MacImageStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include "BenchPhotos.h"
#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <vector>

using skyvane::decodeBoundedImage;
using skyvane::ImageMemoryCache;
using skyvane::MacImageStore;

namespace {

// Both decode benchmarks take their source from here before their timed loops start, so making the
// 6000 x 4000 photo is never timed. The static keeps the bytes alive behind the returned
// reference.
const QByteArray& largePhoto() {
    static const QByteArray bytes = skyvane::bench::benchPhoto(QSize(6000, 4000), 1);
    return bytes;
}

// What a caller would write without the store.
QImage bareDecode(const QByteArray& data, int limit) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before read(), so that the decoder can scale as it goes. KeepAspectRatio fits
    // the longer side and truncates the other: 6000 x 4000 at limit 1600 gives 1600 x 1066.
    reader.setScaledSize(reader.size().scaled(limit, limit, Qt::KeepAspectRatio));
    return reader.read();
}

void BM_StoreDecode(benchmark::State& state) {
    const QByteArray& data = largePhoto();
    const int limit = int(state.range(0));
    QSize decoded;
    for (auto _ : state) {
        QImage image = decodeBoundedImage(data, limit);
        // Keeps the compiler from dropping an unused decode; constBits() reads the pixels without
        // the detach that bits() could cause.
        benchmark::DoNotOptimize(image.constBits());
        decoded = image.size();
    }
    // The size of the last decode, reported here and in the baseline so a reader can check that
    // both produced the same picture size.
    state.counters["width"] = decoded.width();
    state.counters["height"] = decoded.height();
    skyvane::bench::setBound(state, 1.1);
}
BENCHMARK(BM_StoreDecode)->Arg(960)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop matches BM_StoreDecode except for the decode call, and the Arg values must stay the
// same in both for the times to compare.
void BM_StoreDecode_Baseline(benchmark::State& state) {
    const QByteArray& data = largePhoto();
    const int limit = int(state.range(0));
    QSize decoded;
    for (auto _ : state) {
        QImage image = bareDecode(data, limit);
        benchmark::DoNotOptimize(image.constBits());
        decoded = image.size();
    }
    state.counters["width"] = decoded.width();
    state.counters["height"] = decoded.height();
}
BENCHMARK(BM_StoreDecode_Baseline)->Arg(960)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 distinct photos of varying size and orientation, decoded at 960 or 1600 and kept with the
// store's own bounds: the total never passes the cost limit.
void BM_CacheBoundAfter500Images(benchmark::State& state) {
    constexpr int kImages = 500;
    static const std::vector<QByteArray> sources = [] {
        std::vector<QByteArray> out;
        for (int i = 0; i < kImages; ++i) {
            // Gives long sides from 1700 to 2599, all above 1600, so either limit has to shrink
            // the photo. For i = 25, 925 % 900 = 25 gives 1725 x 1150.
            const int longSide = 1700 + (i * 37) % 900;
            const int shortSide = longSide * 2 / 3;
            out.push_back(skyvane::bench::benchPhoto(
                i % 3 == 0 ? QSize(shortSide, longSide) : QSize(longSide, shortSide), quint32(i + 2)));
        }
        return out;
    }();
    for (auto _ : state) {
        ImageMemoryCache cache(MacImageStore::kTotalCostLimit, MacImageStore::kCountLimit);
        qint64 peak = 0;
        for (int i = 0; i < kImages; ++i) {
            const int limit = i % 2 == 0 ? 1600 : 960;
            const QImage image = decodeBoundedImage(sources[size_t(i)], limit);
            // The URL carries i, so each insert brings a new picture instead of asking again for
            // an earlier one.
            const QString key = MacImageStore::cacheKey(
                QUrl(QStringLiteral("https://img.test/%1.jpg").arg(i)), std::nullopt, limit);
            cache.insert(key, image, MacImageStore::cost(image));
            // Sampled after every insert, because the final total alone would hide an earlier high
            // point.
            peak = std::max(peak, cache.totalCost());
        }
        // SkipWithError marks the run as failed but does not return, so the figures below are
        // still set.
        if (peak > MacImageStore::kTotalCostLimit)
            state.SkipWithError("the cache passed its cost limit");
        // The cache's largest total cost, against its limit.
        skyvane::bench::setMemory(state, double(peak) / (1024 * 1024),
                                  double(MacImageStore::kTotalCostLimit) / (1024 * 1024));
        state.counters["final_MiB"] = double(cache.totalCost()) / (1024 * 1024);
        state.counters["limit_MiB"] = double(MacImageStore::kTotalCostLimit) / (1024 * 1024);
        state.counters["entries"] = cache.count();
    }
}
BENCHMARK(BM_CacheBoundAfter500Images)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Takes the benchmark flags out of argv before Qt reads it.
    benchmark::Initialize(&argc, argv);
    // The JPEG decoder is a Qt image plugin.
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
