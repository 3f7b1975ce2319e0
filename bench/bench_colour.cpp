// The photo window's decode of a camera's 6000 x 4000 JPEG tagged Adobe RGB, at 4096, through the
// client's decode queue and a sandboxed decoder: the decoder turns its values into sRGB. The
// baseline is the same photo untagged, the same decode otherwise. The same for a grey photo
// tagged with a grey profile of gamma 2.2, whose values the decoder turns through a table. Memory:
// the decoder's peak resident size for the picture (its own report), the median of the measure's.
// And a 1 x 1 16-bit grey PNG tagged with a grey profile as a thumbnail, against the same untagged:
// the decoder's turn of its one value is all that differs.

#include "picture/BoundedImageDecode.h"
#include "picture/PictureDecoder.h"
#include "support/IccProfiles.h"
#include "support/PictureFixtures.h"

#include "BenchPhotos.h"
#include "BenchReport.h"

#include <QColorSpace>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr QSize kPhotoSize(6000, 4000);
constexpr int kPhotoLimit = 4096;

const QImage& photoPixels() {
    static const QImage pixels = skyvane::bench::benchPhotoImage(kPhotoSize, 7);
    return pixels;
}

QByteArray photo(bool tagged) {
    QImage image = photoPixels();
    if (tagged)
        image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    return skyvane::bench::benchJpeg(image);
}

const QByteArray& taggedPhoto() {
    static const QByteArray bytes = photo(true);
    return bytes;
}

const QByteArray& untaggedPhoto() {
    static const QByteArray bytes = photo(false);
    return bytes;
}

const QByteArray& untaggedGreyPhoto() {
    static const QByteArray bytes =
        skyvane::bench::benchJpeg(photoPixels().convertToFormat(QImage::Format_Grayscale8));
    return bytes;
}

const QByteArray& greyTaggedPhoto() {
    static const QByteArray bytes =
        skyvane::test::jpegWithProfileSegment(untaggedGreyPhoto(), skyvane::test::greyProfile(2.2));
    return bytes;
}

QByteArray deepGreyPixel(bool tagged) {
    QImage pixel(1, 1, QImage::Format_Grayscale16);
    pixel.fill(QColor::fromRgba64(qRgba64(4096, 4096, 4096, 65535)));
    const QByteArray png = skyvane::test::encodedImage(pixel, "png");
    if (!tagged)
        return png;
    // Right after the header chunk, as an editor writes it.
    constexpr int kAfterHeader = 8 + 12 + 13;
    const QByteArray profile = skyvane::test::greyProfile(2.2);
    return png.left(kAfterHeader) +
           skyvane::test::pngChunk("iCCP", QByteArray("grey", 5) + '\0' + qCompress(profile).mid(4)) +
           png.mid(kAfterHeader);
}

const QByteArray& taggedDeepGreyPixel() {
    static const QByteArray bytes = deepGreyPixel(true);
    return bytes;
}

const QByteArray& untaggedDeepGreyPixel() {
    static const QByteArray bytes = deepGreyPixel(false);
    return bytes;
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void decodePhoto(benchmark::State& state, const QByteArray& bytes) {
    std::vector<double> peaksMiB;
    std::vector<double> processorMs;
    for (auto _ : state) {
        const QImage shown = skyvane::decodeBoundedImage(bytes, kPhotoLimit);
        if (shown.width() != kPhotoLimit) {
            state.SkipWithError("the photo did not show");
            return;
        }
        peaksMiB.push_back(double(skyvane::lastDecodeReport().peakResidentKiB) / 1024);
        processorMs.push_back(double(skyvane::lastDecodeReport().cpuMilliseconds));
        benchmark::DoNotOptimize(shown.constBits());
    }
    skyvane::bench::setMemory(state, median(peaksMiB));
    // The decoder's processor time for the picture, all its threads: Qt converts a large picture
    // on several, which the wall time of a busy machine hides.
    state.counters["decoder_cpu_ms"] = median(processorMs);
}

void BM_TaggedPhoto(benchmark::State& state) {
    decodePhoto(state, taggedPhoto());
    skyvane::bench::setBound(state, 1.3);
}
BENCHMARK(BM_TaggedPhoto)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_TaggedPhoto_Baseline(benchmark::State& state) {
    decodePhoto(state, untaggedPhoto());
}
BENCHMARK(BM_TaggedPhoto_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GreyTaggedPhoto(benchmark::State& state) {
    decodePhoto(state, greyTaggedPhoto());
    skyvane::bench::setBound(state, 1.2);
}
BENCHMARK(BM_GreyTaggedPhoto)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GreyTaggedPhoto_Baseline(benchmark::State& state) {
    decodePhoto(state, untaggedGreyPhoto());
}
BENCHMARK(BM_GreyTaggedPhoto_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void decodePixel(benchmark::State& state, const QByteArray& bytes) {
    for (auto _ : state) {
        const QImage shown = skyvane::decodeBoundedImage(bytes, 256);
        if (shown.width() != 1) {
            state.SkipWithError("the pixel did not show");
            return;
        }
        benchmark::DoNotOptimize(shown.constBits());
    }
}

void BM_TaggedDeepGreyPixel(benchmark::State& state) {
    decodePixel(state, taggedDeepGreyPixel());
    skyvane::bench::setBound(state, 1.2);
}
BENCHMARK(BM_TaggedDeepGreyPixel)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

void BM_TaggedDeepGreyPixel_Baseline(benchmark::State& state) {
    decodePixel(state, untaggedDeepGreyPixel());
}
BENCHMARK(BM_TaggedDeepGreyPixel_Baseline)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Made before the run, so that no measure pays for its picture.
    (void)taggedPhoto();
    (void)untaggedPhoto();
    (void)greyTaggedPhoto();
    (void)taggedDeepGreyPixel();
    (void)untaggedDeepGreyPixel();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
