// The activities page at 5,000 activities: one search keystroke through the page's table model,
// against a bare case-insensitive QString::contains pass over the same titles and places, in the
// same run. The model folds its texts once per list, so a keystroke is one pass of plain contains.

#include "BenchProcessMemory.h"
#include "BenchReport.h"
#include "activities/MacActivitiesView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace skyvane;

namespace {

constexpr int kActivitiesBenchCount = 5000;

const QList<ActivityItem>& activitiesBenchItems() {
    // The list is built once, on first use, and shared by the benchmarks here, so the baseline and
    // the model search exactly the same texts.
    static const QList<ActivityItem> items = [] {
        QList<ActivityItem> list;
        list.reserve(kActivitiesBenchCount);
        for (int i = 0; i < kActivitiesBenchCount; ++i) {
            ActivityItem item;
            item.id = i + 1;
            // Every thirteenth item (i = 0, 13, … 4,992, 385 in all) keeps no title, so
            // displayTitle() must supply the text that is searched for it.
            if (i % 13 != 0)
                item.title = QStringLiteral("周末拍机聚会 %1 · Café Runway Spotting").arg(i);
            item.location = QStringLiteral("上海虹桥国际机场 36R 跑道尽头 Zürich %1").arg(i % 97);
            item.startTime = QStringLiteral("2027-01-09 07:00:00");
            list.append(item);
        }
        return list;
    }();
    return items;
}

const QStringList& activitiesBenchQueries() {
    // QString::contains ignores case but not accents: in the bare pass "zurich 4" does not match
    // the place "Zürich 4", so both texts of such an item are scanned to their end.
    static const QStringList queries{QStringLiteral("跑道 1"), QStringLiteral("CAFE 12"),
                                     QStringLiteral("zurich 4"), QStringLiteral("#13")};
    return queries;
}

void BM_ActivitiesSearchKeystroke_Baseline(benchmark::State& state) {
    const QList<ActivityItem>& items = activitiesBenchItems();
    QStringList titles;
    // The titles are resolved before the timed loop, so the baseline pays for searching alone.
    for (const ActivityItem& item : items)
        titles.append(item.displayTitle());
    qsizetype turn = 0;
    for (auto _ : state) {
        const QString& query = activitiesBenchQueries().at(turn++ % activitiesBenchQueries().size());
        int hits = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // A title that matches spares the search of the place, and an item that matches in
            // both counts once.
            if (titles.at(i).contains(query, Qt::CaseInsensitive) ||
                items.at(i).location.value_or(QString()).contains(query, Qt::CaseInsensitive))
                ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_ActivitiesSearchKeystroke_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ActivitiesSearchKeystroke(benchmark::State& state) {
    ActivityTableModel model;
    model.setItems(activitiesBenchItems());
    qsizetype turn = 0;
    for (auto _ : state) {
        // The four queries take turns, so two keystrokes in a row never carry the same text and
        // each one changes the filter.
        model.setQuery(activitiesBenchQueries().at(turn++ % activitiesBenchQueries().size()));
        benchmark::DoNotOptimize(model.rowCount());
    }
    bench::setBound(state, 2.0);
}
BENCHMARK(BM_ActivitiesSearchKeystroke)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Loading the list: folding every title and place once, and the dates.
void BM_ActivitiesSetItems(benchmark::State& state) {
    ActivityTableModel model;
    for (auto _ : state) {
        // The same model is loaded again each time, so from the second pass on the cost includes
        // replacing a full list.
        model.setItems(activitiesBenchItems());
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ActivitiesSetItems)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Qt reads the platform when the application is constructed, so this must come first; a
    // platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The peak is reset once Qt is up, so it covers the benchmarks and their shared list but not
    // the start of the application.
    const qint64 before = bench::resetPeakKiB();
    benchmark::RunSpecifiedBenchmarks();
    std::fprintf(stderr, "rss before: %lld KiB, peak: %lld KiB, after: %lld KiB\n", qlonglong(before),
                 qlonglong(bench::statusKiB("VmHWM")), qlonglong(bench::statusKiB("VmRSS")));
    benchmark::Shutdown();
    return 0;
}
