// The review queue at 5,000 photos: decoding the reply and resetting the table's model, against a
// bare nlohmann::json::parse of the same bytes; one search keystroke, against a bare
// case-insensitive QString::contains pass over the same titles and names; and scrolling the
// table, which must ask for the thumbnails of the rows on screen only.

#include "browse/GalleryPhotoModel.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "review/AdminPhotoListModel.h"
#include "review/MacAdminPhotos.h"
#include "review/ReviewRecords.h"
#include "support/FakeServer.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace skyvane;

namespace {

// Measures the pending queue's page, MacAdminPhotos, with one generated reply of 5,000 rows shared
// by all the benchmarks. The timed cases decode that reply into AdminPhotosResponse, hand its
// photos to the page and set a query; their baselines do only a parse or a substring scan over the
// same data. The scrolling case shows the page, notes which ids pass through the viewport and
// compares them with the ids in the local server's request log. That comparison works because a
// row's id is also the file name of its thumbnail. The server and the reply are built on first use
// and live until the process ends.
constexpr int kQueueBenchPhotos = 5000;

QByteArray queueBenchReply() {
    // The lambda runs on the first call only; later calls share the same buffer, so generating the
    // rows costs a benchmark nothing after that.
    static const QByteArray bytes = [] {
        nlohmann::ordered_json photos = nlohmann::ordered_json::array();
        for (int i = 0; i < kQueueBenchPhotos; ++i) {
            nlohmann::ordered_json row;
            // Ids start at 100000 and the thumbnail is named after the id, not the index: row 42
            // has id 100042 and "img/100042.jpg". The scrolling benchmark reads ids back out of
            // request paths, so the two must keep the same offset.
            row["id"] = 100000 + i;
            row["title"] = QStringLiteral("示例照片 %1 · 浦东机场进近 Café").arg(i).toStdString();
            row["username"] = QStringLiteral("spotter_%1").arg(i % 97).toStdString();
            row["file_path"] = QStringLiteral("uploads/photos/%1.jpg").arg(i).toStdString();
            row["thumbnail_url"] = QStringLiteral("img/%1.jpg").arg(100000 + i).toStdString();
            row["medium_url"] = QStringLiteral("uploads/photos/medium/%1.jpg").arg(i).toStdString();
            row["status"] = "pending";
            row["created_at"] = "2026-11-02 08:15:00";
            row["is_own_upload"] = false;
            // The flags come in several JSON forms: true or false, 0 or 1, and below "0" or "1" as
            // strings. The decoder therefore has to accept each of them for all 5,000 rows.
            row["review_locked_by_other"] = 0;
            row["wait_hours"] = 12.5 + i % 50;
            row["is_long_wait"] = i % 7 == 0 ? 1 : 0;
            row["is_high_quality_candidate"] = i % 5 == 0;
            row["is_pinned"] = i % 97 == 0 ? "1" : "0";
            row["review_queue"] = i % 20 == 0 ? "second" : "first";
            photos.push_back(row);
        }
        const nlohmann::ordered_json reply{{"success", true}, {"photos", photos}};
        return QByteArray::fromStdString(reply.dump());
    }();
    return bytes;
}

// Picks the number out of a line such as "VmRSS:   123456 kB": the six characters of the label are
// cut, the padding is trimmed and the part before the next space is parsed. Returns 0 where /proc
// is not available or the line is missing.
qint64 queueBenchResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

test::FakeServer& queueBenchServer() {
    // Allocated once and never deleted, so no destructor runs during static destruction, when the
    // QApplication of main is already gone.
    static test::FakeServer* server = [] {
        auto* s = new test::FakeServer();
        s->setHandler([](const test::RecordedRequest& request) -> std::optional<test::ScriptedReply> {
            if (!request.path.startsWith(QLatin1String("img/")))
                return std::nullopt;
            QImage image(64, 48, QImage::Format_RGB32);
            // Each photo gets a colour from its own id: "img/100042.jpg" yields 100042, and 100042
            // % 360 gives hue 322. The remainder keeps the hue within the 0 to 359 that fromHsv
            // accepts.
            image.fill(
                QColor::fromHsv(int(request.path.mid(4).section(u'.', 0, 0).toLongLong() % 360), 120, 200));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return test::ScriptedReply::bytes(bytes, "image/png");
        });
        s->useAsApiBase();
        return s;
    }();
    return *server;
}

// ---- decoding plus model reset, against a bare parse -------------------------------------------

void BM_DecodeAndModelReset_Baseline(benchmark::State& state) {
    // Fetched before the loop, so building the reply is not part of the timing.
    const QByteArray bytes = queueBenchReply();
    for (auto _ : state) {
        nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_DecodeAndModelReset_Baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each round decodes afresh and moves the photos into the same page, replacing the rows of the
// round before. The page is created outside the loop and never shown, so neither building its
// widgets nor painting the table is timed. Destroying the decoded reply falls inside the timed
// round.
void BM_DecodeAndModelReset(benchmark::State& state) {
    const QByteArray bytes = queueBenchReply();
    MacAdminPhotos page(QStringLiteral("pending"), QStringLiteral("first"));
    for (auto _ : state) {
        std::optional<AdminPhotosResponse> reply = json::decode<AdminPhotosResponse>(bytes);
        page.applyPhotos(std::move(reply->photos.value()));
        benchmark::DoNotOptimize(page.model()->rowCount());
    }
    state.counters["rows"] = page.model()->rowCount();
    bench::setBound(state, 2.0);
}
BENCHMARK(BM_DecodeAndModelReset)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- one search keystroke, against a bare contains pass ----------------------------------------

const QStringList& queueBenchQueries() {
    // The three queries exercise different scans. In the bare pass "spotter_4" hits the names
    // spotter_4 and spotter_40 to spotter_49, while the other two are contained in no title or
    // name, so both strings of every row are searched. Case-insensitive matching alone does not
    // make "CAFE" equal "Café".
    static const QStringList queries{QStringLiteral("进近 1"), QStringLiteral("spotter_4"),
                                     QStringLiteral("CAFE 12")};
    return queries;
}

void bareContainsPass(benchmark::State& state) {
    std::optional<AdminPhotosResponse> reply = json::decode<AdminPhotosResponse>(queueBenchReply());
    const QList<AdminPhotoItem> photos = reply->photos.value();
    qsizetype turn = 0;
    for (auto _ : state) {
        // The queries rotate 0, 1, 2, 0 and so on, as in BM_SearchKeystroke, so both sides average
        // over the same mix.
        const QString& query = queueBenchQueries().at(turn++ % queueBenchQueries().size());
        int hits = 0;
        for (const AdminPhotoItem& photo : photos) {
            // The name is searched only when the title misses, and a row without a name counts as
            // an empty one.
            if (photo.title.contains(query, Qt::CaseInsensitive) ||
                photo.username.value_or(QString()).contains(query, Qt::CaseInsensitive))
                ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
}

// The same baseline beside both keystroke measures, so each alternates with its own.
void BM_SearchKeystroke_Baseline(benchmark::State& state) {
    bareContainsPass(state);
}
BENCHMARK(BM_SearchKeystroke_Baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FirstKeystrokeAfterLoad_Baseline(benchmark::State& state) {
    bareContainsPass(state);
}
BENCHMARK(BM_FirstKeystrokeAfterLoad_Baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SearchKeystroke(benchmark::State& state) {
    std::optional<AdminPhotosResponse> reply = json::decode<AdminPhotosResponse>(queueBenchReply());
    MacAdminPhotos page(QStringLiteral("pending"), QStringLiteral("first"));
    page.applyPhotos(std::move(reply->photos.value()));
    qsizetype turn = 0;
    for (auto _ : state) {
        // Rotating also means that two successive calls never pass the same query, so no round
        // repeats the query already set.
        page.setQuery(queueBenchQueries().at(turn++ % queueBenchQueries().size()));
        benchmark::DoNotOptimize(page.model()->rowCount());
    }
    bench::setBound(state, 3.0);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first keystroke after a load: the fold happened with the load, so it costs what any other does.
void BM_FirstKeystrokeAfterLoad(benchmark::State& state) {
    std::optional<AdminPhotosResponse> reply = json::decode<AdminPhotosResponse>(queueBenchReply());
    const QList<AdminPhotoItem> photos = reply->photos.value();
    MacAdminPhotos page(QStringLiteral("pending"), QStringLiteral("first"));
    for (auto _ : state) {
        state.PauseTiming();
        // The query is emptied before the rows are loaded, so the timed call always goes from no
        // query to "进近 1" on fresh rows. The list is passed from a const copy because it is needed
        // again in the next round.
        page.setQuery(QString());
        page.applyPhotos(photos);
        state.ResumeTiming();
        page.setQuery(QStringLiteral("进近 1"));
        benchmark::DoNotOptimize(page.model()->rowCount());
    }
    bench::setBound(state, 3.0);
}
// Each timed keystroke follows an untimed load that costs far more: a short minimum time keeps a
// repetition to seconds rather than minutes.
BENCHMARK(BM_FirstKeystrokeAfterLoad)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// ---- scrolling asks for the rows on screen only ------------------------------------------------

void BM_ScrollLoadsOnScreenThumbnailsOnly(benchmark::State& state) {
    // Requests logged by earlier activity would count as off screen, so the log is emptied before
    // the page exists.
    queueBenchServer().clearRequests();
    std::optional<AdminPhotosResponse> reply = json::decode<AdminPhotosResponse>(queueBenchReply());
    MacAdminPhotos page(QStringLiteral("pending"), QStringLiteral("first"));
    page.applyPhotos(std::move(reply->photos.value()));
    page.resize(1300, 800);
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    QTableView* table = page.table();
    QScrollBar* bar = table->verticalScrollBar();
    QSet<qint64> onScreen;
    const auto noteVisibleRows = [&] {
        // rowAt gives -1 where no row lies. At the bottom edge that means the rows end above it,
        // so the last row of the model is taken; at the top it is clamped to 0.
        const int top = table->rowAt(0);
        int bottom = table->rowAt(table->viewport()->height() - 1);
        if (bottom < 0)
            bottom = page.model()->rowCount() - 1;
        for (int row = std::max(0, top); row <= bottom; ++row)
            onScreen.insert(page.model()->photoAt(row).id);
    };
    for (auto _ : state) {
        for (int step = 0; step < 40; ++step) {
            // The 40 steps cover 0 to 39/40 of the range: with a maximum of 4000 the bar goes 0,
            // 100, up to 3900. The repaint is immediate and the rows are noted at that same
            // position, before the wait lets events run.
            bar->setValue(bar->maximum() * step / 40);
            table->viewport()->repaint();
            noteVisibleRows();
            QTest::qWait(5);
        }
    }
    // Gives requests still on their way time to reach the server's log before it is read.
    QTest::qWait(500);
    int offScreen = 0;
    QSet<qint64> requested;
    for (const test::RecordedRequest& request : queueBenchServer().requests()) {
        if (!request.path.startsWith(QLatin1String("img/")))
            continue;
        const qint64 id = request.path.mid(4).section(u'.', 0, 0).toLongLong();
        requested.insert(id);
        // Counts requests rather than photos: one id asked for twice off screen adds two here but
        // one to the requested set.
        if (!onScreen.contains(id))
            ++offScreen;
    }
    state.counters["rows"] = page.model()->rowCount();
    state.counters["rows_on_screen"] = onScreen.size();
    state.counters["thumbnails_requested"] = requested.size();
    state.counters["requested_off_screen"] = offScreen;
    state.counters["loaders_kept"] = page.thumbnails()->loaderCount();
    state.counters["rss_kib"] = double(queueBenchResidentKiB());
}
// Held to one iteration because the id sets and the request log cover a single pass; the counters
// are the result, as the time includes at least 200 ms of waiting.
BENCHMARK(BM_ScrollLoadsOnScreenThumbnailsOnly)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The platform is chosen while QApplication is constructed, so the variable has to be set
    // before it. A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    queueBenchServer();
    // Written to stderr so that the benchmark report on stdout stays parseable.
    std::fprintf(stderr, "reply bytes: %lld, rss before: %lld KiB\n", qlonglong(queueBenchReply().size()),
                 qlonglong(queueBenchResidentKiB()));
    benchmark::RunSpecifiedBenchmarks();
    std::fprintf(stderr, "rss after: %lld KiB\n", qlonglong(queueBenchResidentKiB()));
    benchmark::Shutdown();
    return 0;
}
