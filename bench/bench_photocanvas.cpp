// The photo canvas drawing a 6000×4000 photo in a 1600×1000 view, against a bare QPainter::drawImage
// of the same part of the picture into the same place of a 1600×1000 image; the cost of switching the
// dust-spot view on against one bare pass of its two formulas; and resident memory.
//
// Every case measures the canvas and its baseline interleaved, frame by frame, in one run, and
// reports both medians and their ratio, so the machine's load weighs on both alike.

#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/MacImageStore.h"
#include "support/FakeServer.h"
#include "ui/MacPhotoCanvas.h"

#include "BenchReport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

using namespace skyvane;

namespace {

// Frames are timed in wall time, what a member waits for (Qt spreads a smooth drawImage over worker
// threads, so the main thread's own CPU time would undercount both sides), and in the process's
// CPU time, which a shared, busy machine disturbs less.
double wallMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double cpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

constexpr QSize kPhotoSize(6000, 4000);
constexpr QSize kViewport(1600, 1000);

// A smooth gradient with a little noise, so the JPEG holds about as much detail as a photo.
QByteArray canvasBenchPhoto() {
    QImage image(kPhotoSize, QImage::Format_RGB32);
    quint32 state = 2654435761u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            line[x] =
                qRgb(std::clamp(x * 255 / image.width() + noise, 0, 255),
                     std::clamp(y * 255 / image.height() + noise, 0, 255), std::clamp(90 + noise, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

test::FakeServer& canvasBenchServer() {
    static test::FakeServer* server = [] {
        auto* s = new test::FakeServer();
        const QByteArray jpeg = canvasBenchPhoto();
        s->setReply("GET", QStringLiteral("img/preview.jpg"), test::ScriptedReply::bytes(jpeg, "image/jpeg"));
        s->setReply("GET", QStringLiteral("img/original.jpg"),
                    test::ScriptedReply::bytes(jpeg, "image/jpeg"));
        s->useAsApiBase();
        return s;
    }();
    return *server;
}

// A canvas of exactly 1600×1000 view pixels with its picture loaded in the given mode.
std::unique_ptr<MacPhotoCanvas> loadedCanvas(bool actualPixels) {
    const QUrl base = canvasBenchServer().baseUrl();
    auto canvas = std::make_unique<MacPhotoCanvas>(base.resolved(QUrl(QStringLiteral("img/preview.jpg"))),
                                                   base.resolved(QUrl(QStringLiteral("img/original.jpg"))));
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setActualPixels(actualPixels);
    canvas->resize(kViewport);
    canvas->show();
    // Checked below: a canvas that did not get its picture is no canvas to measure.
    (void)QTest::qWaitFor([&] { return canvas->state() != MacPhotoCanvas::State::Loading; }, 120'000);
    if (canvas->viewport()->size() != kViewport || canvas->state() != MacPhotoCanvas::State::Ready)
        return nullptr;
    return canvas;
}

// One view the frames step through: a zoom and a scroll position given as fractions of the range.
struct CanvasStep {
    double zoom;
    double scrollX;
    double scrollY;
};

std::vector<CanvasStep> canvasSteps() {
    std::vector<CanvasStep> steps;
    for (int z = 0; z <= 10; ++z) {
        const double zoom = 0.5 + 0.25 * z;
        for (double fx : {0.0, 0.5, 1.0})
            steps.push_back({zoom, fx, 0.5});
        steps.push_back({zoom, 0.5, 0.0});
        steps.push_back({zoom, 0.5, 1.0});
    }
    return steps;
}

void applyStep(MacPhotoCanvas& canvas, const CanvasStep& step) {
    canvas.setZoom(step.zoom);
    canvas.horizontalScrollBar()->setValue(
        int(std::lround(canvas.horizontalScrollBar()->maximum() * step.scrollX)));
    canvas.verticalScrollBar()->setValue(
        int(std::lround(canvas.verticalScrollBar()->maximum() * step.scrollY)));
}

// The baseline: the part of the picture the canvas shows, drawn by one bare drawImage call.
void baselineFrame(QImage& frame, const MacPhotoCanvas& canvas, const QImage& picture) {
    const double s = canvas.scale();
    const QPointF origin = canvas.imageOrigin() - QPointF(canvas.horizontalScrollBar()->value(),
                                                          canvas.verticalScrollBar()->value());
    const QRectF target(origin, canvas.displayedSize());
    const QRectF visible = target & QRectF(QPointF(0, 0), QSizeF(kViewport));
    const QRectF from((visible.left() - target.left()) / s, (visible.top() - target.top()) / s,
                      visible.width() / s, visible.height() / s);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(visible, picture, from);
}

enum class Overlay { None, Grid, Spot };

// Frames after every zoom and scroll step, the canvas's and the baseline's in turn.
void BM_CanvasFrames(benchmark::State& state) {
    const bool actualPixels = state.range(0) != 0;
    const auto overlay = Overlay(state.range(1));
    auto canvas = loadedCanvas(actualPixels);
    if (!canvas) {
        state.SkipWithError("the canvas did not load its picture");
        return;
    }
    canvas->setGrid(overlay == Overlay::Grid);
    canvas->setSpot(overlay == Overlay::Spot);
    if (overlay == Overlay::Spot && !QTest::qWaitFor([&] { return canvas->hasSpotRendition(); }, 120'000)) {
        state.SkipWithError("no dust-spot rendition");
        return;
    }
    const QImage& picture = overlay == Overlay::Spot ? canvas->spotRendition() : canvas->source();
    QSignalSpy stateChanges(canvas.get(), &MacPhotoCanvas::stateChanged);
    QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
    const std::vector<CanvasStep> steps = canvasSteps();
    std::vector<double> ours;
    std::vector<double> bare;
    std::vector<double> oursCPU;
    std::vector<double> bareCPU;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            for (const CanvasStep& step : steps) {
                double started = wallMicroseconds();
                double startedCPU = cpuMicroseconds();
                applyStep(*canvas, step);
                canvas->viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
                ours.push_back(wallMicroseconds() - started);
                oursCPU.push_back(cpuMicroseconds() - startedCPU);
                benchmark::DoNotOptimize(frame.constBits());

                started = wallMicroseconds();
                startedCPU = cpuMicroseconds();
                baselineFrame(frame, *canvas, picture);
                bare.push_back(wallMicroseconds() - started);
                bareCPU.push_back(cpuMicroseconds() - startedCPU);
                benchmark::DoNotOptimize(frame.constBits());
            }
        }
    }
    const double oursMedian = bench::median(ours);
    const double bareMedian = bench::median(bare);
    bench::setRoundMedians(state, oursMedian / 1000, bareMedian / 1000);
    bench::setBound(state, overlay == Overlay::None ? 1.5 : overlay == Overlay::Grid ? 1.6 : 2.0);
    state.counters["cpu_ratio"] = bench::median(oursCPU) / std::max(1.0, bench::median(bareCPU));
    state.counters["frames"] = double(ours.size());
    // Zoom and scroll steps never load: no state change means no trip to the store.
    state.counters["loads"] = double(stateChanges.count());
}
BENCHMARK(BM_CanvasFrames)
    ->ArgNames({"actual", "overlay"})
    ->ArgsProduct({{0, 1}, {int(Overlay::None), int(Overlay::Grid), int(Overlay::Spot)}})
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two formulas once over the picture proper, written as plainly as they read.
QImage bareSpotPass(const QImage& image, QRect rect) {
    QImage out(rect.size(), QImage::Format_RGB32);
    const auto clamp01 = [](double c) { return std::clamp(c, 0.0, 1.0); };
    for (int y = 0; y < rect.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(rect.top() + y)) + rect.left();
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < rect.width(); ++x) {
            double r = clamp01((qRed(in[x]) / 255.0 - 0.5) * 4 + 0.5);
            double g = clamp01((qGreen(in[x]) / 255.0 - 0.5) * 4 + 0.5);
            double b = clamp01((qBlue(in[x]) / 255.0 - 0.5) * 4 + 0.5);
            const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            r = clamp01(luminance + 4 * (r - luminance));
            g = clamp01(luminance + 4 * (g - luminance));
            b = clamp01(luminance + 4 * (b - luminance));
            line[x] = qRgb(int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)));
        }
    }
    return out;
}

// Switching the dust-spot view on, until its rendition is there, against one bare pass.
void BM_SpotSwitch(benchmark::State& state) {
    auto canvas = loadedCanvas(true);
    if (!canvas) {
        state.SkipWithError("the canvas did not load its picture");
        return;
    }
    std::vector<double> ours;
    std::vector<double> bare;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            canvas->setSpot(false);
            // A fresh picture drops the rendition; the same picture again keeps the load cheap.
            canvas->setActualPixels(false);
            canvas->setActualPixels(true);
            if (!QTest::qWaitFor([&] { return canvas->state() == MacPhotoCanvas::State::Ready; }, 120'000)) {
                state.SkipWithError("the picture did not load again");
                return;
            }
            QElapsedTimer timer;
            timer.start();
            canvas->setSpot(true);
            while (!canvas->hasSpotRendition())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);

            timer.restart();
            const QImage pass = bareSpotPass(canvas->source(), canvas->photoRect());
            bare.push_back(double(timer.nsecsElapsed()) / 1e6);
            benchmark::DoNotOptimize(pass.constBits());
        }
    }
    bench::setRoundMedians(state, bench::median(ours), bench::median(bare));
    bench::setBound(state, 1.3);
}
BENCHMARK(BM_SpotSwitch)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory: the dust-spot view over the loaded state, then 1,000 frames.
void BM_CanvasMemory(benchmark::State& state) {
    for (auto _ : state) {
        auto canvas = loadedCanvas(true);
        if (!canvas) {
            state.SkipWithError("the canvas did not load its picture");
            return;
        }
        QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
        canvas->viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        const double decodedMiB = double(canvas->source().sizeInBytes()) / (1024 * 1024);
        const qint64 loaded = bench::statusKiB();
        canvas->setSpot(true);
        if (!QTest::qWaitFor([&] { return canvas->hasSpotRendition(); }, 120'000)) {
            state.SkipWithError("no dust-spot rendition");
            return;
        }
        canvas->viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        const qint64 withSpot = bench::statusKiB();
        const std::vector<CanvasStep> steps = canvasSteps();
        canvas->setGrid(true);
        for (int i = 0; i < 1000; ++i) {
            applyStep(*canvas, steps[size_t(i) % steps.size()]);
            canvas->viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        const qint64 after = bench::statusKiB();
        state.counters["decoded_MiB"] = decodedMiB;
        // Growth with the dust-spot view on, against 1.1 times the decoded picture.
        bench::setMemory(state, double(withSpot - loaded) / 1024, 1.1 * decodedMiB);
        state.counters["spot_growth_ratio"] = (double(withSpot - loaded) / 1024) / decodedMiB;
        state.counters["growth_1000_frames_MiB"] = double(after - withSpot) / 1024;
        state.counters["viewport_buffer_MiB"] = double(frame.sizeInBytes()) / (1024 * 1024);
    }
}
BENCHMARK(BM_CanvasMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    // One image pixel per view pixel at 100 %, whatever screen the run happens on.
    MacPhotoCanvas::setBackingScaleOverride(1.0);
    canvasBenchServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
