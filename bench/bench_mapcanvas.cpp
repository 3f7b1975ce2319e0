// Painting cost of the map canvas with 5,000 airport markers in view against a bare QPainter pass
// that draws the same 5,000 icon pixmaps at precomputed points (labels off in both), and the heap
// a camera move allocates.

#include "browse/MapCanvas.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Counts heap allocations while armed, so a camera move's allocations can be reported.
std::atomic<bool> benchCounting{false};
std::atomic<long> benchAllocations{0};

constexpr int kMarkers = 5000;

// Bytes malloc has handed out and not taken back, large blocks (mapped on their own) included.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
const QSize kViewSize(1280, 800);

QList<skyvane::AirportMapItem> benchAirports(int count = kMarkers) {
    QList<skyvane::AirportMapItem> airports;
    quint32 state = 7;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const double u = (state >> 8) / double(1 << 24);
        state = state * 1664525u + 1013904223u;
        const double v = (state >> 8) / double(1 << 24);
        skyvane::AirportMapItem item;
        item.id = i + 1;
        item.airportName = QStringLiteral("机场 %1").arg(i);
        item.latitude = 27.5 + u * 7.4; // inside the default region's view
        item.longitude = 117.5 + v * 7.8;
        airports.append(item);
    }
    return airports;
}

struct BenchCanvas {
    skyvane::MapCanvas canvas;
    QImage target{kViewSize, QImage::Format_ARGB32_Premultiplied};
    explicit BenchCanvas(int count = kMarkers) {
        canvas.setLabelsVisible(false);
        canvas.resize(kViewSize);
        canvas.show();
        canvas.fitRegion(skyvane::kDefaultMapRegion);
        QApplication::processEvents();
        canvas.setAirports(benchAirports(count));
    }
};

void BM_MapCanvasPaint(benchmark::State& state) {
    BenchCanvas bench;
    // The heap a canvas takes for 5,000 markers: their drawing records and its own share of the
    // airport list (the names are shared with the list, not copied).
    {
        const QList<skyvane::AirportMapItem> airports = benchAirports();
        skyvane::MapCanvas fresh;
        const size_t before = heapInUse();
        fresh.setAirports(airports);
        const size_t after = heapInUse();
        state.counters["marker_heap_KiB"] = double(after - before) / 1024.0;
    }
    for (auto _ : state) {
        QPainter painter(&bench.target);
        bench.canvas.paintMap(painter);
        painter.end();
        benchmark::DoNotOptimize(bench.target.constBits());
    }
    state.counters["markers"] = bench.canvas.markerCount();
    skyvane::bench::setBound(state, 1.5);
}
BENCHMARK(BM_MapCanvasPaint)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The fixed part of a frame: background, graticule, north arrow and scale bar, no markers.
void BM_MapCanvasPaintEmpty(benchmark::State& state) {
    BenchCanvas bench;
    bench.canvas.setAirports({});
    for (auto _ : state) {
        QPainter painter(&bench.target);
        bench.canvas.paintMap(painter);
        painter.end();
        benchmark::DoNotOptimize(bench.target.constBits());
    }
}
BENCHMARK(BM_MapCanvasPaintEmpty)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The baseline: the same pixmap at the same 5,000 points, nothing else.
void BM_MapCanvasPaint_Baseline(benchmark::State& state) {
    BenchCanvas bench;
    const QPixmap icon = bench.canvas.markerPixmap();
    std::vector<QPointF> points;
    for (const auto& airport : benchAirports()) {
        const QPointF world = skyvane::MapCanvas::project(*airport.latitude, *airport.longitude);
        const skyvane::CoordinateRegion region = bench.canvas.visibleRegion();
        const QPointF centre = skyvane::MapCanvas::project(region.latitude, region.longitude);
        points.push_back((world - centre) * bench.canvas.scale() +
                         QPointF(kViewSize.width() / 2.0, kViewSize.height() / 2.0) - QPointF(9, 9));
    }
    for (auto _ : state) {
        QPainter painter(&bench.target);
        for (const QPointF& point : points)
            painter.drawPixmap(point, icon);
        painter.end();
        benchmark::DoNotOptimize(bench.target.constBits());
    }
}
BENCHMARK(BM_MapCanvasPaint_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A camera move (zoom step) followed by a paint, with 500 and with 5,000 markers: the allocations
// per move must not grow with the number of markers.
void BM_CameraMoveAllocations(benchmark::State& state) {
    BenchCanvas bench(int(state.range(0)));
    QPainter warm(&bench.target);
    bench.canvas.paintMap(warm);
    warm.end();
    long allocations = 0;
    long iterations = 0;
    for (auto _ : state) {
        benchAllocations = 0;
        benchCounting = true;
        bench.canvas.zoomBy(iterations % 2 == 0 ? 0.25 : -0.25);
        QPainter painter(&bench.target);
        bench.canvas.paintMap(painter);
        painter.end();
        benchCounting = false;
        allocations += benchAllocations;
        ++iterations;
    }
    state.counters["allocs_per_move"] = double(allocations) / double(iterations);
    state.counters["markers"] = bench.canvas.markerCount();
}
BENCHMARK(BM_CameraMoveAllocations)->Arg(500)->Arg(kMarkers)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

void* operator new(std::size_t size) {
    if (benchCounting.load(std::memory_order_relaxed))
        benchAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
