// One frame of dragging the watermark over a 6000 × 4000 photo in the upload preview against a bare
// QPainter pass that draws the displayed preview pixmap at the same size, and how often the
// dust-spot view is computed while frames are drawn. Memory: the resident size the photo and the
// canvas's display copies take.

#include "BenchProcessMemory.h"
#include "BenchReport.h"
#include "model/User.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "upload/MacImageProcessor.h"
#include "upload/MacUploadModel.h"
#include "upload/MacUploadPreviewPane.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QSize kPhotoSize(6000, 4000);
// The canvas in a 1100-point window: the pane less the form and the padding.
const QSize kCanvasSize(692, skyvane::MacUploadPreviewCanvas::kHeight);

void runUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void awaitTaskDone(QCoro::Task<void>&& task) {
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            std::fprintf(stderr, "the photo could not be installed\n");
        }
        done = true;
    };
    auto running = runner();
    runUntil([&] { return done; }, 120000);
}

// A graded sky with specks, encoded as the file a member would pick.
skyvane::MacImageProcessor::Imported benchPhoto() {
    QImage image(kPhotoSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, kPhotoSize.width(), kPhotoSize.height());
    sky.setColorAt(0, QColor(40, 70, 120));
    sky.setColorAt(1, QColor(200, 215, 235));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 100, 120));
    for (int i = 0; i < 40; ++i)
        painter.drawEllipse(QPointF(150 + i * 140, 300 + (i * 617) % 3400), 6, 6);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return skyvane::MacImageProcessor::decode(bytes, QStringLiteral("bench.jpg"));
}

struct BenchPreview {
    std::unique_ptr<skyvane::MacUploadModel> model;
    std::unique_ptr<skyvane::MacUploadPreviewCanvas> canvas;
    QImage target;
    qint64 photoKiB = 0;
    // The canvas's own copies: the preview at the displayed size and, when on, the dust-spot view
    // (32-bit pixels). Counted from their sizes: they are too small for a resident-size delta.
    double displayCopiesKiB = 0;

    BenchPreview(bool grid, bool spot) {
        model = std::make_unique<skyvane::MacUploadModel>();
        const qint64 before = skyvane::bench::statusKiB("VmRSS");
        awaitTaskDone(model->applyImported(benchPhoto(), QStringLiteral("bench")));
        photoKiB = skyvane::bench::statusKiB("VmRSS") - before;
        canvas = std::make_unique<skyvane::MacUploadPreviewCanvas>(model.get());
        canvas->resize(kCanvasSize);
        canvas->setGrid(grid);
        canvas->setSpot(spot);
        canvas->show();
        canvas->repaint();
        runUntil([&] { return canvas->hasScaledPreview() && (!spot || canvas->hasSpotView()); });
        const QRectF frame = canvas->frameRect();
        const double pixelRatio = canvas->devicePixelRatioF();
        const double previewPixels = frame.width() * frame.height() * pixelRatio * pixelRatio;
        const double photoShare = double(kPhotoSize.height()) / model->basePreview()->height();
        displayCopiesKiB = previewPixels * 4.0 * (spot ? 1.0 + photoShare : 1.0) / 1024.0;
        const double ratio = canvas->devicePixelRatioF();
        target = QImage(kCanvasSize * ratio, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::transparent);
    }
};

// One drag frame: the pointer moves (the mark's point is written to the form) and the canvas draws.
void runDragFrames(benchmark::State& state, bool grid, bool spot) {
    BenchPreview bench(grid, spot);
    const QPointF grip = bench.canvas->markRectOnCanvas().center();
    const QPointF press = grip;
    {
        QMouseEvent down(QEvent::MouseButtonPress, press, press, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(bench.canvas.get(), &down);
    }
    long frames = 0;
    for (auto _ : state) {
        const QPointF at = press - QPointF(20 + (frames % 200), 10 + (frames % 100));
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bench.canvas.get(), &move);
        QPainter painter(&bench.target);
        bench.canvas->paint(painter);
        painter.end();
        benchmark::DoNotOptimize(bench.target.constBits());
        ++frames;
    }
    state.counters["spot_renditions"] = bench.canvas->spotRenditionCount();
    state.counters["photo_and_preview_KiB"] = double(bench.photoKiB);
    state.counters["display_copies_KiB"] = bench.displayCopiesKiB;
    state.counters["shown_w"] = bench.canvas->frameRect().width();
    state.counters["shown_h"] = bench.canvas->frameRect().height();
}

void BM_DragFrame(benchmark::State& state) {
    runDragFrames(state, false, false);
    skyvane::bench::setBound(state, 1.5);
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);

void BM_DragFrameGrid(benchmark::State& state) {
    runDragFrames(state, true, false);
    skyvane::bench::setBound(state, 1.6);
}
BENCHMARK(BM_DragFrameGrid)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);

void BM_DragFrameDustSpots(benchmark::State& state) {
    runDragFrames(state, false, true);
    skyvane::bench::setBound(state, 2.0);
}
BENCHMARK(BM_DragFrameDustSpots)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);

// The baseline: the displayed preview, already scaled, drawn once at the same place and size.
void bareDisplayedPreview(benchmark::State& state) {
    BenchPreview bench(false, false);
    const QRectF frame = bench.canvas->frameRect();
    const double ratio = bench.canvas->devicePixelRatioF();
    QPixmap shown = QPixmap::fromImage(
        bench.model->basePreview()
            ->scaled((frame.size() * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32));
    shown.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        QPainter painter(&bench.target);
        painter.drawPixmap(frame.topLeft(), shown);
        painter.end();
        benchmark::DoNotOptimize(bench.target.constBits());
    }
}

// The same baseline beside each of the three frames, so each alternates with its own.
void BM_DragFrame_Baseline(benchmark::State& state) {
    bareDisplayedPreview(state);
}
BENCHMARK(BM_DragFrame_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);

void BM_DragFrameGrid_Baseline(benchmark::State& state) {
    bareDisplayedPreview(state);
}
BENCHMARK(BM_DragFrameGrid_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);

void BM_DragFrameDustSpots_Baseline(benchmark::State& state) {
    bareDisplayedPreview(state);
}
BENCHMARK(BM_DragFrameDustSpots_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    skyvane::APIClient::setSharedCredentialBackend(std::make_shared<skyvane::MemoryCredentialBackend>());
    skyvane::LoginResponse login;
    login.success = true;
    login.token = QStringLiteral("bench-token");
    skyvane::User user;
    user.id = 7;
    user.username = QStringLiteral("bench");
    login.user = user;
    skyvane::MacSession::shared().applyLogin(login, std::nullopt);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
