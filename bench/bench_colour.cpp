// The photo window's decode of a camera's 6000 x 4000 JPEG tagged Adobe RGB, at 4096, through the
// client's decode queue and a sandboxed decoder: the decoder turns its values into sRGB. The
// baseline is the same photo untagged, the same decode otherwise. Memory: the decoder's peak
// resident size for the picture (its own report), the median of the measure's.

#include "net/BoundedImageDecode.h"
#include "net/PictureDecoder.h"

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

void decodePhoto(benchmark::State& state, const QByteArray& bytes) {
    std::vector<double> peaksMiB;
    for (auto _ : state) {
        const QImage shown = skyvane::decodeBoundedImage(bytes, kPhotoLimit);
        if (shown.width() != kPhotoLimit) {
            state.SkipWithError("the photo did not show");
            return;
        }
        peaksMiB.push_back(double(skyvane::lastDecodeReport().peakResidentKiB) / 1024);
        benchmark::DoNotOptimize(shown.constBits());
    }
    std::nth_element(peaksMiB.begin(), peaksMiB.begin() + long(peaksMiB.size() / 2), peaksMiB.end());
    skyvane::bench::setMemory(state, peaksMiB[peaksMiB.size() / 2]);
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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Made before the run, so that no measure pays for its picture.
    (void)taggedPhoto();
    (void)untaggedPhoto();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
