// Building and painting one statistics chart (340 x 200) with N points, against a bare QChart with
// one QLineSeries filled by replace() on a plain value axis, same N, same size, in the same run;
// and the growth of resident memory while one chart of each lives.

#include "BenchReport.h"
#include "admin/MacStaffStatisticsContent.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

using namespace skyvane;

namespace {

// Heap in use, in KiB: after the rounds the allocator reuses freed pages, so resident memory would
// not show what a chart holds.
qint64 heapKiB() {
    return qint64(mallinfo2().uordblks / 1024);
}

QList<AdminStatsPoint> statsPoints(int count) {
    QList<AdminStatsPoint> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append({QStringLiteral("d%1").arg(i), std::optional<double>(50 + (i * 37) % 41)});
    return points;
}

void paintView(QWidget& view) {
    // Qt Charts lays the scene out from posted events: without them nothing of the series is drawn.
    view.show();
    QApplication::processEvents();
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter painter(&target);
    view.render(&painter);
}

void oursOnce(const QList<AdminStatsPoint>& points) {
    SVStatisticsChart chart;
    chart.resize(340, 200);
    chart.setPoints(points, QStringLiteral("上传量"));
    paintView(chart);
}

void bareOnce(int count) {
    QChartView view;
    view.resize(340, 200);
    view.setRenderHint(QPainter::Antialiasing);
    auto* series = new QLineSeries();
    QList<QPointF> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(QPointF(i, 50 + (i * 37) % 41));
    series->replace(values);
    view.chart()->addSeries(series);
    auto* x = new QValueAxis();
    auto* y = new QValueAxis();
    view.chart()->addAxis(x, Qt::AlignBottom);
    view.chart()->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    x->setRange(0, count - 1);
    y->setRange(0, 100);
    view.chart()->legend()->hide();
    paintView(view);
}

// Heap while one chart of each lives, ours against 1.5 times the bare chart's.
void statsMemory(benchmark::State& state, const QList<AdminStatsPoint>& points) {
    const int count = int(points.size());
    const qint64 before = heapKiB();
    auto kept = std::make_unique<SVStatisticsChart>();
    kept->resize(340, 200);
    kept->setPoints(points, QStringLiteral("上传量"));
    paintView(*kept);
    const qint64 oursKiB = heapKiB() - before;
    kept.reset();
    const qint64 beforeBare = heapKiB();
    QChartView bareView;
    bareView.resize(340, 200);
    auto* series = new QLineSeries();
    QList<QPointF> values;
    for (int i = 0; i < count; ++i)
        values.append(QPointF(i, 50 + (i * 37) % 41));
    series->replace(values);
    bareView.chart()->addSeries(series);
    bareView.chart()->createDefaultAxes();
    paintView(bareView);
    const qint64 bareKiB = heapKiB() - beforeBare;
    bench::setMemory(state, double(oursKiB) / 1024, 1.5 * double(std::max<qint64>(bareKiB, 1)) / 1024);
    state.counters["bare_memory_MiB"] = double(bareKiB) / 1024;
}

void BM_StatsChart(benchmark::State& state) {
    const QList<AdminStatsPoint> points = statsPoints(int(state.range(0)));
    for (auto _ : state)
        oursOnce(points);
    bench::setBound(state, 1.3);
    statsMemory(state, points);
}
BENCHMARK(BM_StatsChart)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsChart_Baseline(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state)
        bareOnce(count);
}
BENCHMARK(BM_StatsChart_Baseline)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // One chart of each first: Qt Charts' own first-use costs fall on neither side.
    oursOnce(statsPoints(1000));
    bareOnce(1000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
