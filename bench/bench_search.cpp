// The search sheet's first screen for a reply of 600 photos, 200 photographers and 200 activities:
// from the decoded reply to the painted first screen of the results, against a bare icon-mode
// QListView of uniform items over a QStringListModel of the same 600 photo titles, shown and
// painted the same way, in the same run. The images of the tiles come from a local server; the
// run reports how many tiles asked for one (only those on screen should) and the resident memory.

#include "BenchProcessMemory.h"
#include "BenchReport.h"
#include "intents/MacSearchResultsView.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/MacImageStore.h"
#include "support/FakeServer.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QStringListModel>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace skyvane;

namespace {

constexpr int kSearchBenchPhotos = 600;
constexpr int kSearchBenchPeople = 200;
constexpr int kSearchBenchEvents = 200;
const QSize kSearchBenchViewport(760, 560);

test::FakeServer& searchBenchServer() {
    static test::FakeServer* server = [] {
        auto* s = new test::FakeServer();
        s->useAsApiBase();
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        s->setHandler([jpeg](const test::RecordedRequest& request) -> std::optional<test::ScriptedReply> {
            if (request.path.startsWith(u"uploads/"))
                return test::ScriptedReply::bytes(jpeg, "image/jpeg");
            return std::nullopt;
        });
        return s;
    }();
    return *server;
}

const MacSearchResult& searchBenchResult() {
    static const MacSearchResult result = [] {
        MacSearchResult r;
        r.success = true;
        r.photos.emplace();
        r.users.emplace();
        r.events.emplace();
        for (int i = 1; i <= kSearchBenchPhotos; ++i) {
            MacSearchEntry e;
            e.id = i;
            e.title = QStringLiteral("南航 A330-300 B-%1 广州白云 晨光降落").arg(6000 + i);
            e.mediumURL = QStringLiteral("uploads/medium/%1.jpg").arg(i);
            r.photos->append(e);
        }
        for (int i = 1; i <= kSearchBenchPeople; ++i) {
            MacSearchEntry e;
            e.id = 1000 + i;
            e.username = QStringLiteral("spotter_%1").arg(i);
            e.avatar = QStringLiteral("uploads/avatars/%1.png").arg(i);
            e.city = QStringLiteral("广州");
            r.users->append(e);
        }
        for (int i = 1; i <= kSearchBenchEvents; ++i) {
            MacSearchEntry e;
            e.id = 2000 + i;
            e.title = QStringLiteral("白云机场周末拍机聚会 %1").arg(i);
            r.events->append(e);
        }
        return r;
    }();
    return result;
}

int searchBenchImageRequests() {
    int count = 0;
    for (const test::RecordedRequest& request : searchBenchServer().requests())
        count += request.path.startsWith(u"uploads/") ? 1 : 0;
    return count;
}

void BM_SearchFirstScreen(benchmark::State& state) {
    MacSearchResultsView view;
    view.resize(kSearchBenchViewport);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    int built = 0;
    for (auto _ : state) {
        view.present(false, std::nullopt, searchBenchResult());
        view.viewport()->repaint();
        state.PauseTiming();
        built = view.builtCount(QStringLiteral("photo"));
        view.present(false, std::nullopt, std::nullopt); // empty again, outside the timing
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tiles_built"] = built;
    bench::setBound(state, 1.5);
}
BENCHMARK(BM_SearchFirstScreen)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The baseline: the same titles in an icon-mode list that knows its items all have one size, as
// the results' tiles do, so it measures one item and lays the others out on a grid: the same work
// as the tiles' grid, with the fewest steps Qt's list takes for it.
void BM_SearchFirstScreen_Baseline(benchmark::State& state) {
    QStringList titles;
    for (const MacSearchEntry& e : *searchBenchResult().photos)
        titles.append(*e.title);
    QListView view;
    view.setUniformItemSizes(true);
    view.setViewMode(QListView::IconMode);
    view.setResizeMode(QListView::Adjust);
    view.setMovement(QListView::Static);
    view.setWordWrap(true);
    view.resize(kSearchBenchViewport);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    for (auto _ : state) {
        QStringListModel model(titles);
        view.setModel(&model);
        view.doItemsLayout();
        view.viewport()->repaint();
        state.PauseTiming();
        view.setModel(nullptr);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchFirstScreen_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// Which tiles asked for their image on the first screen, and what the shown reply holds in memory.
void BM_SearchImagesAndMemory(benchmark::State& state) {
    for (auto _ : state) {
        MacImageStore::shared().clear();
        searchBenchServer().clearRequests();
        const qint64 before = bench::statusKiB("VmRSS");
        MacSearchResultsView view;
        view.resize(kSearchBenchViewport);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        view.present(false, std::nullopt, searchBenchResult());
        QApplication::processEvents();
        QTest::qWait(1500);
        state.counters["tiles_built"] = view.builtCount(QStringLiteral("photo"));
        state.counters["image_requests"] = searchBenchImageRequests();
        state.counters["rss_growth_MiB"] = double(bench::statusKiB("VmRSS") - before) / 1024.0;
    }
}
BENCHMARK(BM_SearchImagesAndMemory)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    searchBenchServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
