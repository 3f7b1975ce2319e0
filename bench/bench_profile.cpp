// A member's profile of 3,000 photos: opening the page (the reply over loopback HTTPS, the header
// and the lazily built grid) and scrolling it to the end, against a bare icon-mode QListView
// scrolling the same 3,000 titles; and resident memory after scrolling through every photo with
// its thumbnail loaded, against the image cache's bound.

#include "account/LazyPhotoGrid.h"
#include "account/MacPublicProfile.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/MacImageStore.h"
#include "ui/MacPhotoTile.h"

#include "BenchImageServer.h"
#include "BenchReport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace skyvane;

namespace {

constexpr int kProfileBenchPhotos = 3000;
const QSize kProfileBenchWindow(1000, 760);

QByteArray profileBenchReply() {
    QByteArray photos;
    photos.reserve(kProfileBenchPhotos * 80);
    for (int n = 1; n <= kProfileBenchPhotos; ++n) {
        if (n > 1)
            photos += ',';
        photos += R"({"id":)" + QByteArray::number(n) + R"(,"title":"示例照片 )" + QByteArray::number(n) +
                  R"( · 首都机场进近")" +
                  (qEnvironmentVariableIsSet("PROFILE_BENCH_NO_IMAGES")
                       ? QByteArray("}")
                       : R"(,"thumbnail_url":"img/)" + QByteArray::number(n) + R"(.jpg"})");
    }
    return R"({"success":true,"user":{"id":2,"username":"spotter","created_at":"2022-07-01 08:30:00"},)"
           R"("stats":{"approved_count":3000,"pass_rate":91.5},"photos":[)" +
           photos + "]}";
}

test::FakeServer& profileBenchServer() {
    static const QByteArray reply = profileBenchReply();
    return bench::benchImageServer(
        [](const test::RecordedRequest& request) -> std::optional<test::ScriptedReply> {
            if (request.path == u"api/mobile/user_profile.php")
                return test::ScriptedReply::json(reply);
            return std::nullopt;
        });
}

// Scrolls a scroll area from the top to the end a viewport at a time, painting every step as
// the screen would be updated. `settle` runs after each step (nothing while timing).
int scrollToTheEnd(QAbstractScrollArea* area, const std::function<void()>& settle = {}) {
    QScrollBar* bar = area->verticalScrollBar();
    int steps = 0;
    for (int y = 0;; y += area->viewport()->height()) {
        bar->setValue(std::min(y, bar->maximum()));
        area->viewport()->repaint();
        if (settle)
            settle();
        ++steps;
        if (bar->value() >= bar->maximum())
            break;
    }
    return steps;
}

std::unique_ptr<MacPublicProfile> openProfileBenchPage() {
    auto page = std::make_unique<MacPublicProfile>(2);
    page->resize(kProfileBenchWindow);
    page->show();
    (void)QTest::qWaitFor(
        [&] { return page->photoGrid() && page->scrollArea()->verticalScrollBar()->maximum() > 0; }, 20000);
    return page;
}

void BM_ProfileOpenAndScrollToEnd(benchmark::State& state) {
    int steps = 0;
    double openMs = 0;
    double scrollMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto page = openProfileBenchPage();
        openMs += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        steps = scrollToTheEnd(page->scrollArea());
        scrollMs += double(clock.nsecsElapsed()) / 1e6;
        state.counters["tile_widgets"] = page->photoGrid()->tileWidgetCount();
    }
    state.counters["open_ms"] = openMs / double(state.iterations());
    state.counters["scroll_ms"] = scrollMs / double(state.iterations());
    state.counters["steps"] = steps;
    bench::setBound(state, 3.0);
}
BENCHMARK(BM_ProfileOpenAndScrollToEnd)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// The baseline: an icon-mode list of the same titles in cells of the grid's tile pitch and a
// viewport of the page's, scrolled the same way.
void BM_ProfileOpenAndScrollToEnd_Baseline(benchmark::State& state) {
    auto reference = openProfileBenchPage();
    const QRect tile = reference->photoGrid()->placedTiles().first()->geometry();
    const QSize cell(tile.width() + MacPublicProfile::kGridSpacing,
                     tile.height() + MacPublicProfile::kGridSpacing);
    const QSize viewport = reference->scrollArea()->viewport()->size();
    reference.reset();
    int steps = 0;
    for (auto _ : state) {
        QStandardItemModel items;
        for (int n = 1; n <= kProfileBenchPhotos; ++n)
            items.appendRow(new QStandardItem(QStringLiteral("示例照片 %1 · 首都机场进近").arg(n)));
        QListView view;
        view.setViewMode(QListView::IconMode);
        view.setResizeMode(QListView::Adjust);
        view.setMovement(QListView::Static);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setGridSize(cell);
        view.setModel(&items);
        view.resize(viewport + QSize(view.verticalScrollBar()->sizeHint().width(), 0));
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        steps = scrollToTheEnd(&view);
    }
    state.counters["steps"] = steps;
    state.counters["cell_w"] = cell.width();
    state.counters["cell_h"] = cell.height();
}
BENCHMARK(BM_ProfileOpenAndScrollToEnd_Baseline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// Resident memory before the page opens, and after scrolling through all 3,000 photos with every
// visible thumbnail loaded.
void BM_ProfileMemoryAfterScrollingAll(benchmark::State& state) {
    for (auto _ : state) {
        MacImageStore::shared().clear();
        QTest::qWait(100);
        const qint64 before = bench::statusKiB();
        auto page = openProfileBenchPage();
        const int steps = scrollToTheEnd(page->scrollArea(), [] {
            (void)QTest::qWaitFor([] { return MacImageStore::shared().pendingCount() == 0; }, 5000);
            QCoreApplication::processEvents();
        });
        QTest::qWait(200);
        const qint64 after = bench::statusKiB();
        const double limitKiB = double(MacImageStore::kTotalCostLimit) / 1024.0;
        state.counters["rss_before_MiB"] = double(before) / 1024.0;
        state.counters["rss_after_MiB"] = double(after) / 1024.0;
        state.counters["growth_MiB"] = double(after - before) / 1024.0;
        // Resident memory afterwards, against what was resident before plus the cache's limit.
        bench::setMemory(state, double(after) / 1024.0, (double(before) + limitKiB) * 1.15 / 1024.0);
        state.counters["cache_MiB"] =
            double(MacImageStore::shared().memoryCache().totalCost()) / (1024.0 * 1024.0);
        state.counters["steps"] = steps;
        state.counters["tile_widgets"] = page->photoGrid()->tileWidgetCount();
    }
}
BENCHMARK(BM_ProfileMemoryAfterScrollingAll)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    profileBenchServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
