// The campaign window on a full ranking of 50,000 entries: first paint plus scrolling one screen,
// against a bare QListView (uniform item sizes) over a QStringListModel of the same 50,000 names,
// both measured in the same run; and what the window holds beyond the decoded report.

#include "BenchProcessMemory.h"
#include "BenchReport.h"
#include "campaign/SVNovemberCampaignDetail.h"
#include "campaign/SVNovemberCampaignStatus.h"
#include "campaign/SVNovemberRefreshLoop.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "ui/WindowPhaseWatcher.h"

#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>

using namespace skyvane;

namespace {

constexpr int kNovemberBenchEntries = 50'000;
constexpr QSize kNovemberBenchWindow(1000, 880);

const SVNovemberReport& novemberBenchReport() {
    static const SVNovemberReport report = [] {
        QByteArray body = R"({"success": true, "server_time": 1794000000, "starts_at": 1793462400,
                              "ends_at": 1796054400, "viewer_id": null, "rankings": [)";
        for (int i = 0; i < kNovemberBenchEntries; ++i) {
            if (i > 0)
                body += ',';
            body += R"({"id": )" + QByteArray::number(100000 + i) + R"(, "username": "spotter_)" +
                    QByteArray::number(i) + R"(", "avatar": "uploads/avatars/)" + QByteArray::number(i) +
                    R"(.jpg", "count": )" + QByteArray::number(kNovemberBenchEntries - i) + R"(, "rank": )" +
                    QByteArray::number(i + 1) + R"(, "tied": false})";
        }
        body += "]}";
        return *decodeNovemberReport(body);
    }();
    return report;
}

const QStringList& novemberBenchNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const SVNovemberRank& entry : novemberBenchReport().rankings)
            out.append(entry.username);
        return out;
    }();
    return names;
}

// The window's content with the ranking in place, not yet shown.
SVNovemberCampaignDetail* makeNovemberBenchWindow(bool withRanking = true) {
    auto* detail = new SVNovemberCampaignDetail(std::nullopt, std::nullopt);
    // No load: the report is handed to the list as the window does with a loaded one.
    detail->refreshLoop()->phaseWatcher()->overridePhase(ScenePhase::Background);
    const QList<SVNovemberRank> rankings =
        withRanking ? novemberBenchReport().rankings : QList<SVNovemberRank>();
    detail->list()->setEntries(rankings, novemberListIndexes(rankings, std::nullopt));
    detail->list()->show();
    detail->progress()->hide();
    detail->resize(kNovemberBenchWindow);
    return detail;
}

// Shows, paints, scrolls one screen down and paints again.
template <class Scrolled> void novemberBenchPaintAndScroll(QWidget* window, Scrolled* scrolled) {
    window->show();
    QCoreApplication::processEvents(); // layout and the first exposure
    window->repaint();
    QScrollBar* bar = scrolled->verticalScrollBar();
    bar->setValue(bar->value() + scrolled->viewport()->height());
    QCoreApplication::processEvents();
    window->repaint();
}

void BM_CampaignWindow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        SVNovemberCampaignDetail* window = makeNovemberBenchWindow();
        auto* scroll = window->findChild<QScrollArea*>();
        // Start at the ranking, as someone reading the list would.
        window->show();
        scroll->verticalScrollBar()->setValue(window->list()->mapTo(scroll->widget(), QPoint()).y());
        window->hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        novemberBenchPaintAndScroll(window, scroll);
        state.PauseTiming();
        // The rows the last paint drew (none would mean nothing was drawn).
        state.counters["rows_painted"] = window->list()->rowsPaintedLast();
        bench::setBound(state, 1.5);
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CampaignWindow)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_CampaignWindow_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* view = new QListView();
        view->setUniformItemSizes(true);
        auto* model = new QStringListModel(novemberBenchNames(), view);
        view->setModel(model);
        view->resize(kNovemberBenchWindow);
        // Shown once and hidden before the clock starts, as the campaign window is.
        view->show();
        view->hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        novemberBenchPaintAndScroll(view, view);
        state.PauseTiming();
        delete view;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CampaignWindow_Baseline)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Heap growth of a window over the decoded report, built, painted and scrolled: a window over the
// full ranking against one over an empty ranking, so the fixed cost of the page (its widgets, the
// backing store, font caches) drops out and what is left is the cost per entry.
qint64 novemberBenchHeapOf(bool withRanking) {
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    SVNovemberCampaignDetail* window = makeNovemberBenchWindow(withRanking);
    auto* scroll = window->findChild<QScrollArea*>();
    window->show();
    QCoreApplication::processEvents();
    scroll->verticalScrollBar()->setValue(window->list()->mapTo(scroll->widget(), QPoint()).y());
    novemberBenchPaintAndScroll(window, scroll);
    QTest::qWait(200);
    const qint64 grown = qint64(mallinfo2().uordblks) - qint64(before);
    delete window;
    QCoreApplication::processEvents();
    return grown;
}

void novemberBenchMemory() {
    novemberBenchReport();
    novemberBenchHeapOf(true); // warms the caches every window shares
    const qint64 empty = novemberBenchHeapOf(false);
    const qint64 full = novemberBenchHeapOf(true);
    std::fprintf(
        stderr,
        "window heap: %.1f KiB over an empty ranking, %.1f KiB over %d entries: %.1f bytes per entry\n",
        double(empty) / 1024, double(full) / 1024, kNovemberBenchEntries,
        double(full - empty) / kNovemberBenchEntries);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    // The avatars' host refuses at once: their requests leave and fail off the main thread, as
    // the server's replies would come, without a server in this process competing for its time.
    qputenv("SKYVANE_API_BASE", "https://127.0.0.1:9");
    novemberBenchNames();
    novemberBenchMemory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
