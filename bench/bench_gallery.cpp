// The gallery at 5,000 photos: painting one viewport of its grid and of its table while scrolling,
// against a bare icon-mode list view whose delegate draws as many same-size pixmaps; merging a page
// into the list, against building the set of its ids; and resident memory after scrolling through
// every photo with thumbnails served over loopback, against the image cache's bound.

#include "browse/GalleryPhotoModel.h"
#include "browse/GalleryViewModel.h"
#include "browse/MacGalleryView.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/MacImageStore.h"
#include "support/FakeServer.h"

#include "BenchImageServer.h"
#include "BenchReport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace skyvane;

namespace {

constexpr int kBenchPhotos = 5000;
const QSize kBenchPage(1100, 800);

QList<PhotoItem> benchPhotos(qint64 first, int count) {
    QList<PhotoItem> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        PhotoItem p;
        p.id = first + i;
        p.title = QStringLiteral("示例照片 %1 · 首都机场进近").arg(first + i);
        p.registrationNumber = QStringLiteral("B-%1").arg(1000 + i);
        p.username = QStringLiteral("spotter_%1").arg(i % 97);
        p.thumbnailURL = QStringLiteral("img/%1.jpg").arg(first + i);
        out.append(p);
    }
    return out;
}

test::FakeServer& benchServer() {
    return bench::benchImageServer();
}

// A page whose model holds `count` photos, all answered by one reply.
std::unique_ptr<MacGalleryView> benchPage(int count, bool table) {
    MacGalleryView::setMode(table ? QStringLiteral("list") : QStringLiteral("grid"));
    const QList<PhotoItem> photos = benchPhotos(1, count);
    auto model = std::make_unique<GalleryViewModel>(
        nullptr, [photos](QueryItems, CancellationToken) -> QCoro::Task<GalleryResponse> {
            GalleryResponse reply;
            reply.success = true;
            reply.photos = photos;
            reply.total = photos.size();
            co_return reply;
        });
    auto page = std::make_unique<MacGalleryView>(std::move(model));
    page->resize(kBenchPage);
    page->show();
    (void)QTest::qWaitForWindowExposed(page.get());
    (void)QTest::qWaitFor([&] { return page->photoModel()->rowCount() == count; }, 10000);
    return page;
}

// Scrolls through the first `span` pixels once so their thumbnails are loaded before measuring.
void warmThumbnails(QAbstractItemView* view, int span) {
    QScrollBar* bar = view->verticalScrollBar();
    for (int y = 0; y <= span; y += view->viewport()->height() / 2) {
        bar->setValue(y);
        QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view->viewport()->render(&frame);
        QTest::qWait(150);
    }
}

// One frame of scrolling: move by a third of a tile and paint the viewport into the window's
// backing store, as the screen would be updated.
void paintWhileScrolling(benchmark::State& state, QAbstractItemView* view, int span) {
    QScrollBar* bar = view->verticalScrollBar();
    const int step = 80;
    int y = 0;
    for (auto _ : state) {
        y = (y + step) % std::max(1, span);
        bar->setValue(y);
        view->viewport()->repaint();
    }
    state.counters["viewport_w"] = view->viewport()->width();
    state.counters["viewport_h"] = view->viewport()->height();
}

// Pixels scrolled through while measuring: about 60 tiles, within what the thumbnails keep loaded.
constexpr int kBenchSpan = 3000;

void BM_GalleryGridPaint(benchmark::State& state) {
    auto page = benchPage(kBenchPhotos, false);
    warmThumbnails(page->grid(), kBenchSpan + page->grid()->viewport()->height());
    paintWhileScrolling(state, page->grid(), kBenchSpan);
    state.counters["columns"] = page->columnCount();
    bench::setBound(state, 1.5);
}
BENCHMARK(BM_GalleryGridPaint)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_GalleryTablePaint(benchmark::State& state) {
    auto page = benchPage(kBenchPhotos, true);
    warmThumbnails(page->table(), kBenchSpan + page->table()->viewport()->height());
    paintWhileScrolling(state, page->table(), kBenchSpan);
    bench::setBound(state, 1.5, bench::BoundClock::Cpu);
}
BENCHMARK(BM_GalleryTablePaint)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The baseline: an icon-mode list view of as many items, the same cell size, whose delegate draws
// one pixmap of the tile's picture size per item.
class BareTileDelegate : public QStyledItemDelegate {
public:
    BareTileDelegate(QSize cell, QPixmap pixmap) : cell_(cell), pixmap_(std::move(pixmap)) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell_; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        painter->drawPixmap(option.rect.topLeft(), pixmap_);
    }

private:
    QSize cell_;
    QPixmap pixmap_;
};

void bareListViewPaint(benchmark::State& state) {
    // The same cell and picture sizes as the gallery grid at this page size.
    auto reference = benchPage(30, false);
    const int tile = reference->tileWidth();
    const QSize cell = reference->grid()->gridSize();
    const QSize viewport = reference->grid()->viewport()->size();
    reference.reset();

    QStandardItemModel items(kBenchPhotos, 1);
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setResizeMode(QListView::Adjust);
    view.setMovement(QListView::Static);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setGridSize(cell);
    QPixmap picture(tile, tile * 3 / 4);
    picture.fill(Qt::darkCyan);
    view.setItemDelegate(new BareTileDelegate(cell, picture));
    view.setModel(&items);
    view.resize(viewport + QSize(view.verticalScrollBar()->sizeHint().width(), 0));
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    paintWhileScrolling(state, &view, kBenchSpan);
}
// The same baseline beside each of the two paints, so each alternates with its own.
void BM_GalleryGridPaint_Baseline(benchmark::State& state) {
    bareListViewPaint(state);
}
BENCHMARK(BM_GalleryGridPaint_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_GalleryTablePaint_Baseline(benchmark::State& state) {
    bareListViewPaint(state);
}
BENCHMARK(BM_GalleryTablePaint_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_MergePageInto5000(benchmark::State& state) {
    QList<PhotoItem> list = benchPhotos(1, kBenchPhotos);
    const QList<PhotoItem> page = benchPhotos(kBenchPhotos - 10, 30); // 10 already listed
    for (auto _ : state) {
        mergeGalleryPage(list, page, false);
        benchmark::DoNotOptimize(list.size());
        list.resize(kBenchPhotos); // back to 5,000 for the next round
    }
    bench::setBound(state, 2.0);
}
BENCHMARK(BM_MergePageInto5000)->Unit(benchmark::kMicrosecond);

void BM_MergePageInto5000_Baseline(benchmark::State& state) {
    const QList<PhotoItem> list = benchPhotos(1, kBenchPhotos);
    for (auto _ : state) {
        QSet<qint64> ids;
        for (const PhotoItem& p : list)
            ids.insert(p.id);
        benchmark::DoNotOptimize(ids.size());
    }
}
BENCHMARK(BM_MergePageInto5000_Baseline)->Unit(benchmark::kMicrosecond);

// Resident memory before the list is shown, and after scrolling through all 5,000 photos with
// every visible thumbnail loaded.
void BM_MemoryAfterScrollingAll(benchmark::State& state) {
    for (auto _ : state) {
        MacImageStore::shared().clear();
        const qint64 before = bench::statusKiB();
        auto page = benchPage(kBenchPhotos, false);
        QListView* grid = page->grid();
        QScrollBar* bar = grid->verticalScrollBar();
        int loaded = 0;
        for (int y = 0;; y += grid->viewport()->height()) {
            bar->setValue(std::min(y, bar->maximum()));
            grid->viewport()->repaint();
            // Until the visible thumbnails have arrived.
            (void)QTest::qWaitFor([&] { return MacImageStore::shared().pendingCount() == 0; }, 5000);
            QCoreApplication::processEvents();
            ++loaded;
            if (bar->value() >= bar->maximum())
                break;
        }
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
        state.counters["screens"] = loaded;
    }
}
BENCHMARK(BM_MemoryAfterScrollingAll)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    benchServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
