// A gallery page through the image store, over the local HTTPS server: 32 large pictures asked for
// first, then 8 ordinary 1600 x 1067 photos, each to a thumbnail of 256. The figure is the time from
// asking until the 8 ordinary thumbnails have come back; beside it, the time until the whole page has,
// the peak memory of the client and all its decoders, and the most large decodes that ran at once.
// The baseline is a page of 40 ordinary photos: the time until its last 8 have come back.
//
// Each page is an argument of its own, at 3 and at 8 threads of the shared pool:
// - png8000: legitimate 8000 x 8000 PNGs of one grey;
// - jpeg50mpx: legitimate 8660 x 5773 progressive JPEGs of a smooth picture (cjpeg);
// - grey99scans: grey arithmetic-coded progressive JPEGs of 99 scans declaring 11585 x 11585, a few
//   seconds of decoding each (jpegtran);
// - cmyk99scans: CMYK arithmetic-coded progressive JPEGs of 99 scans declaring 8882 x 14264, every
//   component at full resolution: 8 bytes a pixel of coefficients, just under 1 GiB (jpegtran).
// scripts/setup installs cjpeg and jpegtran. A page is given up after SKYVANE_BENCH_PAGE_CAP_S
// seconds (default 360); its figures then say so.

#include "net/BoundedImageDecode.h"
#include "net/CancellationToken.h"
#include "net/Errors.h"
#include "net/MacImageStore.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"

// Builds at commits from before the client's own decode queue too, for figures before and after it:
// the decoders' list was in DecodeWorker.h then, and there was no queue to ask.
#if __has_include("net/DecodeQueue.h")
#include "net/DecodeQueue.h"
#include "net/DecoderProcess.h"
#define SKYVANE_BENCH_DECODE_QUEUE 1
#else
#include "net/DecodeWorker.h"
#define SKYVANE_BENCH_DECODE_QUEUE 0
#endif

#include "BenchImageServer.h"
#include "BenchPhotos.h"
#include "BenchReport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace skyvane;

namespace {

// The pictures asked for first (the page's large ones, or the baseline's other ordinary ones), and
// the ordinary ones after them.
constexpr int kFirstOnPage = 32;
constexpr int kOrdinaryOnPage = 8;
constexpr int kThumbnailLimit = 256;
constexpr double kTargetOrdinarySeconds = 3.0;
constexpr double kMiB = 1024.0 * 1024.0;

enum class Kind { Ordinary, Png, ProgressiveJpeg, GreyScans, CmykScans };

struct PageKind {
    const char* name;
    Kind kind;
    QSize declared;
};

const PageKind kPages[] = {
    {"png8000", Kind::Png, QSize(8000, 8000)},
    {"jpeg50mpx", Kind::ProgressiveJpeg, QSize(8660, 5773)},
    {"grey99scans", Kind::GreyScans, QSize(11585, 11585)},
    {"cmyk99scans", Kind::CmykScans, QSize(8882, 14264)},
};
const PageKind kOrdinaryPage{"ordinary", Kind::Ordinary, QSize(1600, 1067)};

// ---- the pictures ------------------------------------------------------------------------------

// What a writer of pictures (cjpeg, jpegtran) wrote into `output` of `folder`; the inputs are files
// there already.
QByteArray toolWritten(const QTemporaryDir& folder, const QString& program, const QStringList& arguments,
                       const QString& output) {
    QProcess tool;
    tool.setWorkingDirectory(folder.path());
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    if (!tool.waitForFinished(600'000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        qFatal("%s failed (scripts/setup installs libjpeg-turbo-progs)", qPrintable(program));
    QFile written(folder.filePath(output));
    if (!written.open(QIODevice::ReadOnly))
        qFatal("%s wrote no %s", qPrintable(program), qPrintable(output));
    return written.readAll();
}

void writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

// A scan script of 99 scans for one grey component: the DC coefficients in two passes of successive
// approximation, each AC coefficient's first pass in a scan of its own, and their refinements.
QByteArray greyScanScript() {
    QString script = QStringLiteral("0: 0-0, 0, 1;\n0: 0-0, 1, 0;\n");
    for (int k = 1; k <= 63; ++k)
        script += QStringLiteral("0: %1-%1, 0, 1;\n").arg(k);
    for (int k = 1; k <= 33; ++k)
        script += QStringLiteral("0: %1-%1, 1, 0;\n").arg(k);
    return (script + QStringLiteral("0: 34-63, 1, 0;\n")).toLatin1();
}

// A scan script of 99 scans for four components: the DC coefficients of all four together in two
// passes, then each component's AC coefficients in 25, 24, 24 and 24 bands.
QByteArray cmykScanScript() {
    QString script = QStringLiteral("0,1,2,3: 0-0, 0, 1;\n0,1,2,3: 0-0, 1, 0;\n");
    const int bands[] = {25, 24, 24, 24};
    for (int c = 0; c < 4; ++c) {
        const int n = bands[c];
        // The first coefficient of band i: 1 + i * 63 / n, rounded.
        const auto start = [n](int i) { return 1 + (2 * i * 63 + n) / (2 * n); };
        for (int i = 0; i < n; ++i)
            script += QStringLiteral("%1: %2-%3, 0, 0;\n").arg(c).arg(start(i)).arg(start(i + 1) - 1);
    }
    return script.toLatin1();
}

// The arithmetic-coded progressive rewrite by `scanScript` of a JPEG of `size` whose every block is
// empty: the rewrite keeps a few bytes a scan.
QByteArray emptyJpegRewritten(QSize size, int components, const QByteArray& scanScript) {
    QTemporaryDir folder;
    writeFile(folder, QStringLiteral("in.jpg"),
              test::generatedJPEG(size, components, QSize(1, 1), test::JPEGScans::Interleaved));
    writeFile(folder, QStringLiteral("scans.txt"), scanScript);
    return toolWritten(folder, QStringLiteral("jpegtran"),
                       {QStringLiteral("-arithmetic"), QStringLiteral("-scans"), QStringLiteral("scans.txt"),
                        QStringLiteral("-outfile"), QStringLiteral("out.jpg"), QStringLiteral("in.jpg")},
                       QStringLiteral("out.jpg"));
}

// cjpeg's progressive JPEG, at its default quality, of a smooth picture of `size`: gradients, no noise.
QByteArray smoothProgressiveJpeg(QSize size) {
    QTemporaryDir folder;
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const int g = y * 255 / size.height();
            for (int x = 0; x < size.width(); ++x)
                line[x] =
                    qRgb(x * 255 / size.width(), g, 255 - (x + y) * 255 / (size.width() + size.height()));
        }
        if (!image.save(folder.filePath(QStringLiteral("in.ppm")), "PPM"))
            qFatal("cannot write the PPM for cjpeg");
    }
    return toolWritten(folder, QStringLiteral("cjpeg"),
                       {QStringLiteral("-progressive"), QStringLiteral("-outfile"), QStringLiteral("out.jpg"),
                        QStringLiteral("in.ppm")},
                       QStringLiteral("out.jpg"));
}

QByteArray oneGreyPng(QSize size) {
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(QColor(128, 128, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        qFatal("cannot write the PNG");
    return bytes;
}

// The bytes of each kind, made once.
const QByteArray& picture(Kind kind) {
    static QHash<int, QByteArray> made;
    auto found = made.find(int(kind));
    if (found != made.end())
        return found.value();
    QByteArray bytes;
    switch (kind) {
    case Kind::Ordinary:
        bytes = bench::benchPhoto(kOrdinaryPage.declared, 7);
        break;
    case Kind::Png:
        bytes = oneGreyPng(kPages[0].declared);
        break;
    case Kind::ProgressiveJpeg:
        bytes = smoothProgressiveJpeg(kPages[1].declared);
        break;
    case Kind::GreyScans:
        bytes = emptyJpegRewritten(kPages[2].declared, 1, greyScanScript());
        break;
    case Kind::CmykScans:
        bytes = emptyJpegRewritten(kPages[3].declared, 4, cmykScanScript());
        break;
    }
    return made.insert(int(kind), bytes).value();
}

const char* kindName(Kind kind) {
    for (const PageKind& page : kPages)
        if (page.kind == kind)
            return page.name;
    return kOrdinaryPage.name;
}

// "page/<run>/<index>.<kind>": a distinct address for every picture of every page, so that the store
// shares no download and keeps no thumbnail from one page to the next.
std::optional<test::ScriptedReply> pageRoute(const test::RecordedRequest& request) {
    if (!request.path.startsWith(QLatin1String("page/")))
        return std::nullopt;
    const QString name = request.path.section(u'.', -1);
    for (Kind kind : {Kind::Ordinary, Kind::Png, Kind::ProgressiveJpeg, Kind::GreyScans, Kind::CmykScans}) {
        if (name == QLatin1String(kindName(kind)))
            return test::ScriptedReply::bytes(picture(kind), kind == Kind::Png ? "image/png" : "image/jpeg");
    }
    return std::nullopt;
}

// ---- memory of the client and its decoders ------------------------------------------------------

qint64 residentKiB(const QByteArray& pid) {
    const QByteArray path = "/proc/" + pid + "/status";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[4096];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    const char* field = strstr(text, "VmRSS:");
    return field ? strtoll(field + 6, nullptr, 10) : 0;
}

// The pages of every memfd the client holds open: the picture bytes and pixels it shares with its
// decoders, which count in a process's resident size only where that process maps them (the pages
// of one mapped there count twice: the sum errs high).
qint64 memfdBytes() {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return 0;
    qint64 total = 0;
    while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = QByteArray("/proc/self/fd/") + entry->d_name;
        char target[256];
        const ssize_t length = readlink(path.constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        struct stat file {};
        if (strncmp(target, "/memfd:", 7) == 0 && stat(path.constData(), &file) == 0)
            total += qint64(file.st_blocks) * 512;
    }
    closedir(fds);
    return total;
}

// Samples, every 20 ms on a thread of its own, the resident memory of the client and of each of its
// decoders plus the client's memfd pages, and how many decoders and large decodes there are.
class TreeSampler {
public:
    TreeSampler() : thread_([this] { run(); }) {}
    ~TreeSampler() { stop(); }
    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    qint64 peakBytes() const { return peakBytes_; }
    int mostDecoders() const { return mostDecoders_; }
    int mostLarge() const { return mostLarge_; }

private:
    void run() {
        while (!stopping_) {
            const QList<qint64> decoders = decodeWorkerProcesses();
            qint64 kib = residentKiB("self");
            for (qint64 pid : decoders)
                kib += residentKiB(QByteArray::number(pid));
            peakBytes_ = std::max(peakBytes_.load(), kib * 1024 + memfdBytes());
            mostDecoders_ = std::max(mostDecoders_.load(), int(decoders.size()));
#if SKYVANE_BENCH_DECODE_QUEUE
            mostLarge_ = std::max(mostLarge_.load(), decodeQueueState().runningLarge);
#endif
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> stopping_{false};
    std::atomic<qint64> peakBytes_{0};
    std::atomic<int> mostDecoders_{0};
    std::atomic<int> mostLarge_{-1};
    std::thread thread_;
};

// ---- a page ------------------------------------------------------------------------------------

struct PageProgress {
    QElapsedTimer clock;
    int resolved = 0;
    int ordinaryResolved = 0;
    int ordinaryShown = 0;
    int firstShown = 0;
    double ordinarySeconds = -1;
    double pageSeconds = -1;
    QEventLoop* loop = nullptr;
};

QCoro::Task<void> fetchThumbnail(QUrl url, bool ordinary, CancellationToken cancel,
                                 std::shared_ptr<PageProgress> progress) {
    QImage image;
    try {
        // Named: g++ 12 destroys temporaries of a co_await expression twice.
        auto asked = MacImageStore::shared().image(url, std::nullopt, kThumbnailLimit, cancel);
        image = co_await std::move(asked);
    } catch (const CancelledError&) {
        co_return; // the page was given up
    }
    const double seconds = double(progress->clock.nsecsElapsed()) / 1e9;
    if (ordinary) {
        progress->ordinaryShown += image.isNull() ? 0 : 1;
        if (++progress->ordinaryResolved == kOrdinaryOnPage)
            progress->ordinarySeconds = seconds;
    } else {
        progress->firstShown += image.isNull() ? 0 : 1;
    }
    if (++progress->resolved == kFirstOnPage + kOrdinaryOnPage) {
        progress->pageSeconds = seconds;
        if (progress->loop)
            progress->loop->quit();
    }
}

double pageCapSeconds() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("SKYVANE_BENCH_PAGE_CAP_S").toDouble(&ok);
    return ok && seconds > 0 ? seconds : 360;
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

// Waits until no decode is left running or waiting, from this page or one given up, and ends the
// idle decoders: the next page starts from nothing.
void drainDecodes() {
    for (;;) {
        QCoreApplication::processEvents();
        bool idle = QThreadPool::globalInstance()->waitForDone(50);
#if SKYVANE_BENCH_DECODE_QUEUE
        const DecodeQueueState queue = decodeQueueState();
        idle = idle && queue.running == 0 && queue.waiting == 0;
#endif
        endIdleDecodeWorkers();
        if (idle && decodeWorkerProcesses().isEmpty())
            return;
        QThread::msleep(20);
    }
}

struct PageFigures {
    double ordinarySeconds = 0; // the cap when given up before they came back
    double pageSeconds = 0;     // the cap when given up
    bool givenUp = false;
    int ordinaryShown = 0;
    int firstShown = 0;
    double clientBeforeMiB = 0;
    double peakTreeMiB = 0;
    int mostLarge = -1; // -1: no queue to ask
    int mostDecoders = 0;
    double load = 0;
};

PageFigures loadPage(Kind first) {
    static int runs = 0;
    const int run = ++runs;
    const QUrl base = bench::benchImageServer().baseUrl();
    PageFigures figures;
    figures.clientBeforeMiB = double(residentKiB("self")) / 1024.0;

    auto progress = std::make_shared<PageProgress>();
    CancellationSource cancel;
    QEventLoop loop;
    progress->loop = &loop;
    const double cap = pageCapSeconds();
    QTimer::singleShot(int(cap * 1000), &loop, &QEventLoop::quit);
    TreeSampler sampler;
    progress->clock.start();
    for (int i = 0; i < kFirstOnPage + kOrdinaryOnPage; ++i) {
        const bool ordinary = i >= kFirstOnPage;
        const QUrl url =
            base.resolved(QUrl(QStringLiteral("page/%1/%2.%3")
                                   .arg(run)
                                   .arg(i)
                                   .arg(QLatin1String(kindName(ordinary ? Kind::Ordinary : first)))));
        auto fetching = fetchThumbnail(url, ordinary, cancel.token(), progress);
        Q_UNUSED(fetching);
    }
    if (progress->resolved < kFirstOnPage + kOrdinaryOnPage)
        loop.exec();
    progress->loop = nullptr;
    sampler.stop();

    figures.givenUp = progress->resolved < kFirstOnPage + kOrdinaryOnPage;
    figures.ordinarySeconds = progress->ordinarySeconds >= 0 ? progress->ordinarySeconds : cap;
    figures.pageSeconds = progress->pageSeconds >= 0 ? progress->pageSeconds : cap;
    figures.ordinaryShown = progress->ordinaryShown;
    figures.firstShown = progress->firstShown;
    figures.peakTreeMiB = double(sampler.peakBytes()) / kMiB;
    figures.mostLarge = sampler.mostLarge();
    figures.mostDecoders = sampler.mostDecoders();
    figures.load = loadAverage();

    cancel.cancel();
    QCoreApplication::processEvents();
    MacImageStore::shared().clear();
    drainDecodes();
    return figures;
}

QString seconds(double value, bool givenUp) {
    return (givenUp ? QStringLiteral("> %1 s") : QStringLiteral("%1 s")).arg(value, 0, 'f', 2);
}

void runPages(benchmark::State& state, const PageKind& page, Kind first) {
    const int poolThreads = int(state.range(0));
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    PageFigures figures;
    for (auto _ : state) {
        figures = loadPage(first);
        state.SetIterationTime(figures.ordinarySeconds);
    }
    const bool ordinaryGivenUp = figures.givenUp && figures.ordinaryShown < kOrdinaryOnPage;
    std::printf("%s%s pool %d: ordinary shown %s (%d/%d), page %s, first asked shown %d/%d, peak %.0f MiB "
                "(client before %.0f), most large at once %s, decoders %d, load %.2f%s\n",
                first == Kind::Ordinary ? "baseline for " : "", page.name, poolThreads,
                qPrintable(seconds(figures.ordinarySeconds, ordinaryGivenUp)), figures.ordinaryShown,
                kOrdinaryOnPage, qPrintable(seconds(figures.pageSeconds, figures.givenUp)),
                figures.firstShown, kFirstOnPage, figures.peakTreeMiB, figures.clientBeforeMiB,
                figures.mostLarge < 0 ? "-" : qPrintable(QString::number(figures.mostLarge)),
                figures.mostDecoders, figures.load,
                figures.ordinarySeconds <= kTargetOrdinarySeconds ? "" : "  (ordinary past 3 s)");
    std::fflush(stdout);
    state.counters["page_s"] = figures.pageSeconds;
    state.counters["given_up"] = figures.givenUp ? 1 : 0;
    state.counters["ordinary_shown"] = figures.ordinaryShown;
    state.counters["first_shown"] = figures.firstShown;
    state.counters["most_large"] = figures.mostLarge;
    state.counters["most_decoders"] = figures.mostDecoders;
    state.counters["load_1min"] = figures.load;
    // The peak of the client's and its decoders' resident memory and the client's memfd pages; for
    // the queue, within what it lets decodes hold beside what the client held before the page (and
    // 64 MiB for the page's downloads and thumbnails and for the server in this process).
#if SKYVANE_BENCH_DECODE_QUEUE
    bench::setMemory(state, figures.peakTreeMiB,
                     figures.clientBeforeMiB + double(serverDecodeMemoryCapBytes()) / kMiB + 64);
#else
    bench::setMemory(state, figures.peakTreeMiB);
#endif
}

void BM_DecodePage(benchmark::State& state, const PageKind* page) {
    runPages(state, *page, page->kind);
    // The target is the ordinary thumbnails within 3 s behind any page: ten times what they take
    // behind ordinary ones on three cores of the development machine (0.3 s).
    bench::setBound(state, 10.0);
}

void BM_DecodePage_Baseline(benchmark::State& state, const PageKind* page) {
    runPages(state, *page, Kind::Ordinary);
}

// The bytes, the processor time and the peak memory of one decode of each kind, as they stand
// alone, for reading the page figures.
void describePictures() {
    for (const PageKind& page : kPages) {
        const QByteArray& bytes = picture(page.kind);
        QElapsedTimer clock;
        clock.start();
        const QImage image = decodeBoundedImage(bytes, kThumbnailLimit);
        const DecodeReport report = lastDecodeReport();
        std::printf("%s: %lld bytes declaring %d x %d; one decode alone: %s in %.2f s, %lld ms of processor "
                    "time, peak %lld MiB\n",
                    page.name, static_cast<long long>(bytes.size()), page.declared.width(),
                    page.declared.height(), image.isNull() ? "not shown" : "shown",
                    double(clock.elapsed()) / 1000, static_cast<long long>(report.cpuMilliseconds),
                    static_cast<long long>(report.peakResidentKiB / 1024));
    }
    std::printf("ordinary: %lld bytes, %d x %d\n", static_cast<long long>(picture(Kind::Ordinary).size()),
                kOrdinaryPage.declared.width(), kOrdinaryPage.declared.height());
    std::fflush(stdout);
    endIdleDecodeWorkers();
}

// "<name>/<page>/pool:3" and "pool:8" for every page. A page of hostile pictures takes minutes:
// three rounds of each, which random interleaving alternates with the baseline's.
void registerPages(const std::string& name, void (*measure)(benchmark::State&, const PageKind*)) {
    for (const PageKind& page : kPages) {
        benchmark::RegisterBenchmark((name + '/' + page.name).c_str(), measure, &page)
            ->ArgName("pool")
            ->Arg(3)
            ->Arg(8)
            ->Iterations(1)
            ->Repetitions(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    bench::benchImageServer(pageRoute);
    describePictures();
    registerPages("BM_DecodePage", BM_DecodePage);
    registerPages("BM_DecodePage_Baseline", BM_DecodePage_Baseline);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
