// The notification list at 5,000 notifications: loading them into the shown list and scrolling
// it from top to bottom page by page, against a bare QListView over a QStringListModel of the same
// contents as plain strings; resident memory before and after.

#include "BenchProcessMemory.h"
#include "BenchReport.h"
#include "community/MacNotificationsModel.h"
#include "community/MacNotificationsView.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

using namespace skyvane;

namespace {

constexpr int kBenchNotices = 5000;

QList<MessageItem> benchNotices() {
    static const char* const types[] = {"approve", "comment", "like", "system", "odd"};
    QList<MessageItem> out;
    out.reserve(kBenchNotices);
    for (int i = 0; i < kBenchNotices; ++i) {
        MessageItem item;
        item.id = i + 1;
        item.type = QString::fromLatin1(types[i % 5]);
        item.content = QStringLiteral("你的作品「跑道尽头 %1」收到了新的互动，快去看看吧。").arg(i);
        item.isRead = i % 3 == 0 ? 1 : 0;
        item.createdAt = QStringLiteral("2026-12-01 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
        out.append(item);
    }
    return out;
}

// Pages down to the end, painting each page as the screen would and letting events run between
// pages as they do on screen, so a view that lays its rows out in batches keeps laying them out.
// Says whether the last row was reached: a harness that stops early measures nothing.
bool benchScrollThrough(QListView& view) {
    QScrollBar* bar = view.verticalScrollBar();
    const QModelIndex last = view.model()->index(view.model()->rowCount() - 1, 0);
    bar->setValue(0);
    for (int idle = 0; idle < 10000;) {
        view.viewport()->repaint();
        QApplication::processEvents();
        if (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            continue;
        }
        // At the end of what is laid out so far: done once that is the last row.
        if (view.viewport()->rect().intersects(view.visualRect(last)))
            return true;
        ++idle;
    }
    return false;
}

void BM_NotificationsLoadAndScroll(benchmark::State& state) {
    const QList<MessageItem> items = benchNotices();
    const qint64 before = bench::statusKiB("VmRSS");
    for (auto _ : state) {
        MacNotificationsView view;
        view.resize(700, 800);
        view.show();
        view.model()->setItems(items);
        QApplication::processEvents();
        if (!benchScrollThrough(*view.list()))
            state.SkipWithError("the list stopped before its last row");
    }
    state.counters["rss_before_MiB"] = double(before) / 1024.0;
    state.counters["rss_after_MiB"] = double(bench::statusKiB("VmRSS")) / 1024.0;
    bench::setBound(state, 3.0);
}
BENCHMARK(BM_NotificationsLoadAndScroll)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_NotificationsLoadAndScroll_Baseline(benchmark::State& state) {
    QStringList texts;
    for (const MessageItem& item : benchNotices())
        texts.append(item.typeTitle() + u'\n' + item.content.value_or(QString()) + u'\n' +
                     item.createdAt.value_or(QString()));
    for (auto _ : state) {
        QListView view;
        QStringListModel model;
        view.setModel(&model);
        view.resize(700, 800);
        view.show();
        model.setStringList(texts);
        QApplication::processEvents();
        if (!benchScrollThrough(view))
            state.SkipWithError("the list stopped before its last row");
    }
}
BENCHMARK(BM_NotificationsLoadAndScroll_Baseline)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
