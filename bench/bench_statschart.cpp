// Building and painting one statistics chart (340 x 200) with N points, against a bare QChart with
// one QLineSeries filled by replace() on a plain value axis, same N, same size, in the same run.
//   skyvane_bench_statschart
// Prints medians of 7 rounds and the growth of resident memory while the charts live.

#include "admin/MacStaffStatisticsContent.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace skyvane;

namespace {

double statsMedianMs(const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const int count : {1000, 10000, 100000}) {
        const QList<AdminStatsPoint> points = statsPoints(count);
        oursOnce(points);
        bareOnce(count);
        const double ours = statsMedianMs([&] { oursOnce(points); });
        const double bare = statsMedianMs([&] { bareOnce(count); });
        std::printf("N=%6d  ours %8.2f ms  bare %8.2f ms  ratio %.2f (limit 1.30)\n", count, ours, bare,
                    ours / bare);
        // Memory while one chart of each lives.
        const qint64 before = residentKiB();
        auto kept = std::make_unique<SVStatisticsChart>();
        kept->resize(340, 200);
        kept->setPoints(points, QStringLiteral("上传量"));
        paintView(*kept);
        const qint64 oursKiB = residentKiB() - before;
        kept.reset();
        const qint64 beforeBare = residentKiB();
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
        const qint64 bareKiB = residentKiB() - beforeBare;
        std::printf("         memory: ours +%lld KiB, bare +%lld KiB\n", static_cast<long long>(oursKiB),
                    static_cast<long long>(bareKiB));
    }
    return 0;
}
