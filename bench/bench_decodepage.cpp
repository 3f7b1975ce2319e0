// A gallery page through the image store, over a local HTTPS server in a process of its own (its
// sending costs the client nothing): 32 large pictures asked for first, then, 2 s later, 8 ordinary
// 1600 x 1067 photos, each to a thumbnail of 256, and with them the photo window's 6000 x 4000 photo
// at 4096. The figure is the time from asking until the 8 ordinary thumbnails have come back; beside
// it, the photo window's time, the longest stall of the main thread (a 2 ms timer there: the longest
// gap between its ticks), the peak memory of the client and all its decoders against the cap the
// queue states, and the most large decodes that ran at once. Once the ordinary thumbnails are back,
// the page is left as a view leaves it (every cell's token cancelled; the photo window stays open
// until its photo shows), and what the store still has pending (downloading or waiting for its
// decode) and what waits in the decode queue are counted then and 30 s later.
// The baseline is a page of 40 ordinary photos: the time until its last 8 have come back. The photo
// window asks as the window does: urgently, ahead of the page (one line in fetchPhoto()).
//
// Each page is an argument of its own, at 3 and at 8 threads of the shared pool:
// - png8000: legitimate 8000 x 8000 PNGs of one grey;
// - jpeg50mpx: legitimate 8660 x 5773 progressive JPEGs of a smooth picture (cjpeg);
// - grey99scans: grey arithmetic-coded progressive JPEGs of 99 scans declaring 11585 x 11585, a few
//   seconds of decoding each (jpegtran);
// - cmyk99scans: CMYK arithmetic-coded progressive JPEGs of 99 scans declaring 8882 x 14264, every
//   component at full resolution: 8 bytes a pixel of coefficients, just under 1 GiB (jpegtran);
// - jpeg10mb: photo-like 8660 x 5773 baseline JPEGs of about 10.5 MB (a gradient with noise);
// - png63mb: valid 5600 x 3750 PNGs of noise, about 63 MB each, under the 64 MiB download cap.
// scripts/setup installs cjpeg and jpegtran. The pictures are made once and kept in
// bench/decodepage-pictures/ of the build folder (or $SKYVANE_BENCH_PICTURES_DIR); delete it to make
// them anew. A page is given up after SKYVANE_BENCH_PAGE_CAP_S seconds (default 360); its figures
// then say so. Only the pages wanted: --benchmark_filter='BM_DecodePage/(jpeg10mb|png63mb)/pool:3/'.

#include "net/BoundedImageDecode.h"
#include "net/CancellationToken.h"
#include "net/Errors.h"
#include "net/MacImageStore.h"
#include "net/NetworkTrust.h"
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
// Before the decoder's client side was named PictureDecoder.h, its calls said "worker".
#if !__has_include("net/PictureDecoder.h")
#define decoderProcesses decodeWorkerProcesses
#define endIdleDecoders endIdleDecodeWorkers
#endif

#include "BenchPhotos.h"
#include "BenchReport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QSslCertificate>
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
#include <functional>
#include <malloc.h>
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
// The ordinary pictures and the photo are asked this long after the page's first ones.
constexpr int kOrdinaryAfterMs = 2000;
// The photo window's picture and the size it asks for.
constexpr QSize kPhotoSize(6000, 4000);
constexpr int kPhotoLimit = 4096;
// How long after the page is left what is still queued is counted.
constexpr int kAfterLeavingMs = 30'000;
constexpr int kStallTimerMs = 2;

enum class Kind { Ordinary, Png, ProgressiveJpeg, GreyScans, CmykScans, PhotoJpeg, NoisePng, Photo };
const Kind kAllKinds[] = {Kind::Ordinary,  Kind::Png,       Kind::ProgressiveJpeg, Kind::GreyScans,
                          Kind::CmykScans, Kind::PhotoJpeg, Kind::NoisePng,        Kind::Photo};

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
    {"jpeg10mb", Kind::PhotoJpeg, QSize(8660, 5773)},
    {"png63mb", Kind::NoisePng, QSize(5600, 3750)},
};
const PageKind kOrdinaryPage{"ordinary", Kind::Ordinary, QSize(1600, 1067)};
const PageKind kPhotoWindow{"photo", Kind::Photo, kPhotoSize};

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

// A camera's photo of `size` as a JPEG of about `targetBytes`: benchPhoto()'s gradient with more
// noise, its amplitude found on a picture of a sixteenth of the area, where the bytes a pixel are
// about the same.
QByteArray photoJpeg(QSize size, qint64 targetBytes) {
    const double bytesPerPixel = double(targetBytes) / (double(size.width()) * size.height());
    const QSize sample(size.width() / 4, size.height() / 4);
    int low = 0, high = 128;
    while (low < high) {
        const int middle = (low + high) / 2;
        const QByteArray made = bench::benchJpeg(bench::benchPhotoImage(sample, 5, middle));
        if (double(made.size()) / (double(sample.width()) * sample.height()) < bytesPerPixel)
            low = middle + 1;
        else
            high = middle;
    }
    return bench::benchJpeg(bench::benchPhotoImage(size, 5, low));
}

// A valid PNG of `size` whose every pixel is noise: it keeps about 3 bytes a pixel.
QByteArray noisePng(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    quint32 state = 12345u;
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width() * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = uchar(state >> 24);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        qFatal("cannot write the PNG");
    return bytes;
}

const char* kindName(Kind kind);

// Where the pictures are kept between runs: making the large ones takes a while.
QString picturesFolder() {
    const QString chosen = qEnvironmentVariable("SKYVANE_BENCH_PICTURES_DIR");
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/decodepage-pictures")
                            : chosen;
}

QByteArray madePicture(Kind kind) {
    switch (kind) {
    case Kind::Ordinary:
        return bench::benchPhoto(kOrdinaryPage.declared, 7);
    case Kind::Png:
        return oneGreyPng(kPages[0].declared);
    case Kind::ProgressiveJpeg:
        return smoothProgressiveJpeg(kPages[1].declared);
    case Kind::GreyScans:
        return emptyJpegRewritten(kPages[2].declared, 1, greyScanScript());
    case Kind::CmykScans:
        return emptyJpegRewritten(kPages[3].declared, 4, cmykScanScript());
    case Kind::PhotoJpeg:
        return photoJpeg(kPages[4].declared, 10'500'000);
    case Kind::NoisePng:
        return noisePng(kPages[5].declared);
    case Kind::Photo:
        return bench::benchPhoto(kPhotoSize, 11);
    }
    return {};
}

// The bytes of a kind, made on the first run and read from the pictures' folder after that.
QByteArray picture(Kind kind) {
    const QString path = picturesFolder() + u'/' + QLatin1String(kindName(kind));
    QFile kept(path);
    if (kept.open(QIODevice::ReadOnly))
        return kept.readAll();
    const QByteArray bytes = madePicture(kind);
    QDir().mkpath(picturesFolder());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qFatal("cannot write %s", qPrintable(path));
    return bytes;
}

// The bytes of each kind, held once in the server's process.
const QByteArray& servedPicture(Kind kind) {
    static QHash<int, QByteArray> held;
    auto found = held.find(int(kind));
    if (found == held.end())
        found = held.insert(int(kind), picture(kind));
    return found.value();
}

const char* kindName(Kind kind) {
    for (const PageKind& page : kPages)
        if (page.kind == kind)
            return page.name;
    return kind == Kind::Photo ? kPhotoWindow.name : kOrdinaryPage.name;
}

// "page/<run>/<index>.<kind>": a distinct address for every picture of every page, so that the store
// shares no download and keeps no thumbnail from one page to the next. The bytes go out a piece at a
// time as the connection drains, so that the server holds each kind once however many it sends.
std::optional<test::ScriptedReply> pageRoute(const test::RecordedRequest& request) {
    if (!request.path.startsWith(QLatin1String("page/")))
        return std::nullopt;
    const QString name = request.path.section(u'.', -1);
    for (Kind kind : kAllKinds) {
        if (name != QLatin1String(kindName(kind)))
            continue;
        const QByteArray& bytes = servedPicture(kind);
        test::ScriptedReply reply;
        reply.contentType = kind == Kind::Png || kind == Kind::NoisePng ? "image/png" : "image/jpeg";
        reply.streamLength = bytes.size();
        reply.streamChunk = [bytes](qint64 offset, qint64 size) { return bytes.mid(offset, size); };
        return reply;
    }
    return std::nullopt;
}

// ---- the server, in a process of its own --------------------------------------------------------

constexpr char kServeArgument[] = "--serve-pictures";

// The server's process: every picture read once, then the port on standard output.
int serve() {
    for (Kind kind : kAllKinds)
        servedPicture(kind);
    const test::TestCertificates certificates =
        test::TestCertificates::keptIn(picturesFolder() + QStringLiteral("/authority"));
    test::FakeServer server(nullptr, 0, &certificates);
    server.setRecordingRequests(false);
    server.setHandler(pageRoute);
    std::printf("%d\n", int(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Starts the server's process and points the client at it, trusting its authority.
QUrl startServer(QProcess& process) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QLatin1String(kServeArgument)});
    if (!process.waitForStarted(60'000))
        qFatal("the pictures' server did not start");
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (!process.waitForReadyRead(600'000))
            qFatal("the pictures' server gave no port");
        line += process.readAll();
    }
    const QList<QSslCertificate> authority =
        QSslCertificate::fromPath(picturesFolder() + QStringLiteral("/authority/ca.pem"));
    if (authority.isEmpty())
        qFatal("no authority of the pictures' server");
    NetworkTrust::addCaCertificates(authority);
    const QUrl base(QStringLiteral("https://127.0.0.1:%1/").arg(line.trimmed().toInt()));
    qputenv("SKYVANE_API_BASE", base.toString().toUtf8());
    return base;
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
            const QList<qint64> decoders = decoderProcesses();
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
    double ordinaryAskedSeconds = -1;
    double ordinarySeconds = -1; // from when they were asked
    double pageSeconds = -1;
    bool photoShown = false;
    double photoSeconds = -1; // from when it was asked
    // Ended once `until` holds.
    QEventLoop* loop = nullptr;
    std::function<bool()> until;

    void settle() {
        if (loop && until && until())
            loop->quit();
    }
};

double secondsSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

QCoro::Task<void> fetchThumbnail(QUrl url, bool ordinary, CancellationToken cancel,
                                 std::shared_ptr<PageProgress> progress) {
    QImage image;
    try {
        // Named: g++ 12 destroys temporaries of a co_await expression twice.
        auto asked = MacImageStore::shared().image(url, std::nullopt, kThumbnailLimit, cancel);
        image = co_await std::move(asked);
    } catch (const CancelledError&) {
        co_return; // the page was left
    }
    const double seconds = secondsSince(progress->clock);
    if (ordinary) {
        progress->ordinaryShown += image.isNull() ? 0 : 1;
        if (++progress->ordinaryResolved == kOrdinaryOnPage) {
            progress->ordinarySeconds = seconds - progress->ordinaryAskedSeconds;
            progress->settle();
        }
    } else {
        progress->firstShown += image.isNull() ? 0 : 1;
    }
    if (++progress->resolved == kFirstOnPage + kOrdinaryOnPage)
        progress->pageSeconds = seconds;
}

// The photo window's picture, asked as the window asks it.
QCoro::Task<void> fetchPhoto(QUrl url, CancellationToken cancel, std::shared_ptr<PageProgress> progress) {
    const double asked = secondsSince(progress->clock);
    QImage image;
    try {
        // Urgent, as the window's canvas asks: the photo goes ahead of the page's backlog.
        auto fetching =
            MacImageStore::shared().image(url, std::nullopt, kPhotoLimit, cancel, /*urgent=*/true);
        image = co_await std::move(fetching);
    } catch (const CancelledError&) {
        co_return;
    }
    progress->photoShown = !image.isNull();
    progress->photoSeconds = secondsSince(progress->clock) - asked;
    progress->settle();
}

// The longest gap between the ticks of a 2 ms timer on the main thread: how long the window's
// thread was kept from anything else it had to do.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kStallTimerMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            longestNs_ = std::max(longestNs_, since_.nsecsElapsed());
            since_.start();
        });
        since_.start();
        timer_.start();
    }
    // The longest gap since the start or the last call.
    double takeLongestMs() {
        const qint64 longest = std::max(longestNs_, since_.nsecsElapsed());
        longestNs_ = 0;
        return double(longest) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
};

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
        endIdleDecoders();
        if (idle && decoderProcesses().isEmpty()) {
            // What the page's heap freed goes back too: the next page's peak is its own.
            malloc_trim(0);
            return;
        }
        QThread::msleep(20);
    }
}

// Runs the main thread's events until `until` holds (checked as the page progresses) or `ms` have
// passed.
void runEventsUntil(PageProgress& progress, std::function<bool()> until, qint64 ms) {
    if (until() || ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    progress.loop = &loop;
    progress.until = std::move(until);
    loop.exec();
    progress.loop = nullptr;
    progress.until = {};
}

struct PageFigures {
    double ordinarySeconds = 0; // the cap when given up before they came back
    double pageSeconds = -1;    // -1: the page was left before all of it came back
    bool givenUp = false;
    int ordinaryShown = 0;
    int firstShown = 0;
    double photoSeconds = 0; // the cap when given up
    bool photoShown = false;
    double longestStallMs = 0; // until the page was left
    double leftAtSeconds = 0;
    double longestStallAfterMs = 0; // in the 30 s after
    double clientBeforeMiB = 0;
    double peakTreeMiB = 0;
    int mostLarge = -1; // -1: no queue to ask
    int mostDecoders = 0;
    double load = 0;
    // As the page was left, and 30 s after.
    int leavingPending = 0;
    int leavingWaiting = -1;
    int leftPending = 0;
    int leftWaiting = -1;
    int leftRunning = -1;
    double leftHeldMiB = -1;
    bool photoWaitingWhenCounted = false; // the photo window's picture was among them
};

PageFigures loadPage(const QUrl& base, Kind first) {
    static int runs = 0;
    const int run = ++runs;
    PageFigures figures;
    figures.clientBeforeMiB = double(residentKiB("self")) / 1024.0;
    const auto address = [&](const QString& picture, Kind kind) {
        return base.resolved(
            QUrl(QStringLiteral("page/%1/%2.%3").arg(run).arg(picture, QLatin1String(kindName(kind)))));
    };

    auto progress = std::make_shared<PageProgress>();
    // A cell's own token each, as each cell of a view has; the photo window's is its own.
    std::vector<std::unique_ptr<CancellationSource>> cells;
    CancellationSource photoWindow;
    const qint64 capMs = qint64(pageCapSeconds() * 1000);
    TreeSampler sampler;
    StallMeter stalls;
    progress->clock.start();
    const auto remainingMs = [&] { return capMs - qint64(secondsSince(progress->clock) * 1000); };
    for (int i = 0; i < kFirstOnPage; ++i) {
        cells.push_back(std::make_unique<CancellationSource>());
        auto fetching =
            fetchThumbnail(address(QString::number(i), first), false, cells.back()->token(), progress);
        Q_UNUSED(fetching);
    }
    QTimer ordinaryAsked;
    ordinaryAsked.setSingleShot(true);
    ordinaryAsked.setTimerType(Qt::PreciseTimer); // a coarse one may fire 5 % early
    QObject::connect(&ordinaryAsked, &QTimer::timeout, [&] {
        progress->ordinaryAskedSeconds = secondsSince(progress->clock);
        for (int i = kFirstOnPage; i < kFirstOnPage + kOrdinaryOnPage; ++i) {
            cells.push_back(std::make_unique<CancellationSource>());
            auto fetching = fetchThumbnail(address(QString::number(i), Kind::Ordinary), true,
                                           cells.back()->token(), progress);
            Q_UNUSED(fetching);
        }
        auto photo =
            fetchPhoto(address(QStringLiteral("window"), Kind::Photo), photoWindow.token(), progress);
        Q_UNUSED(photo);
    });
    ordinaryAsked.start(kOrdinaryAfterMs);
    // The member looks at the page until its ordinary thumbnails show, then moves on.
    runEventsUntil(
        *progress, [&] { return progress->ordinarySeconds >= 0; }, remainingMs());
    figures.longestStallMs = stalls.takeLongestMs();
    figures.leftAtSeconds = secondsSince(progress->clock);
    figures.pageSeconds = progress->pageSeconds;
    figures.firstShown = progress->firstShown;

    // The page is left: every cell's token cancelled, as a view's cells are when it goes. The photo
    // window stays open.
    for (auto& cell : cells)
        cell->cancel();
    figures.leavingPending = MacImageStore::shared().pendingCount();
#if SKYVANE_BENCH_DECODE_QUEUE
    figures.leavingWaiting = decodeQueueState().waiting;
#endif
    runEventsUntil(
        *progress, [] { return false; }, std::min<qint64>(kAfterLeavingMs, remainingMs()));
    figures.longestStallAfterMs = stalls.takeLongestMs();
    figures.leftPending = MacImageStore::shared().pendingCount();
#if SKYVANE_BENCH_DECODE_QUEUE
    const DecodeQueueState queue = decodeQueueState();
    figures.leftWaiting = queue.waiting;
    figures.leftRunning = queue.running;
    figures.leftHeldMiB = double(queue.heldBytes) / kMiB;
#endif
    figures.photoWaitingWhenCounted = progress->photoSeconds < 0;
    runEventsUntil(
        *progress, [&] { return progress->photoSeconds >= 0; }, remainingMs());
    sampler.stop();
    figures.peakTreeMiB = double(sampler.peakBytes()) / kMiB;
    figures.mostLarge = sampler.mostLarge();
    figures.mostDecoders = sampler.mostDecoders();
    figures.load = loadAverage();

    const double cap = double(capMs) / 1000;
    const double asked = std::max(progress->ordinaryAskedSeconds, 0.0);
    figures.givenUp = progress->ordinarySeconds < 0 || progress->photoSeconds < 0;
    figures.ordinarySeconds = progress->ordinarySeconds >= 0 ? progress->ordinarySeconds : cap - asked;
    figures.ordinaryShown = progress->ordinaryShown;
    figures.photoSeconds = progress->photoSeconds >= 0 ? progress->photoSeconds : cap - asked;
    figures.photoShown = progress->photoShown;

    photoWindow.cancel();
    MacImageStore::shared().clear();
    drainDecodes();
    return figures;
}

QString seconds(double value, bool givenUp) {
    return (givenUp ? QStringLiteral("> %1 s") : QStringLiteral("%1 s")).arg(value, 0, 'f', 2);
}

QUrl& serverBase() {
    static QUrl base;
    return base;
}

double decodeCapMiB() {
#if SKYVANE_BENCH_DECODE_QUEUE
    return double(serverDecodeMemoryCapBytes()) / kMiB;
#else
    return 0;
#endif
}

void runPages(benchmark::State& state, const PageKind& page, Kind first) {
    const int poolThreads = int(state.range(0));
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    PageFigures figures;
    for (auto _ : state) {
        figures = loadPage(serverBase(), first);
        state.SetIterationTime(figures.ordinarySeconds);
    }
    const bool ordinaryGivenUp = figures.givenUp && figures.ordinaryShown < kOrdinaryOnPage;
    const bool photoGivenUp = figures.givenUp && !figures.photoShown;
    std::printf(
        "%s%s pool %d: ordinary shown %s (%d/%d), photo window %s (%s), longest stall %.0f ms, page left "
        "at %.2f s (%s, first asked shown %d/%d), peak %.0f MiB against a cap of %.0f (client before %.0f), "
        "most large at once %s, decoders %d; as it was left: %d pending in the store, %d decodes waiting; "
        "30 s after: %d pending, %d decodes waiting, %d running%s, %.0f MiB held, longest stall %.0f ms; "
        "load %.2f%s\n",
        first == Kind::Ordinary ? "baseline for " : "", page.name, poolThreads,
        qPrintable(seconds(figures.ordinarySeconds, ordinaryGivenUp)), figures.ordinaryShown, kOrdinaryOnPage,
        qPrintable(seconds(figures.photoSeconds, photoGivenUp)), figures.photoShown ? "shown" : "not shown",
        figures.longestStallMs, figures.leftAtSeconds,
        figures.pageSeconds >= 0
            ? qPrintable(QStringLiteral("all back in ") + seconds(figures.pageSeconds, false))
            : "not all back",
        figures.firstShown, kFirstOnPage, figures.peakTreeMiB, decodeCapMiB(), figures.clientBeforeMiB,
        figures.mostLarge < 0 ? "-" : qPrintable(QString::number(figures.mostLarge)), figures.mostDecoders,
        figures.leavingPending, figures.leavingWaiting, figures.leftPending, figures.leftWaiting,
        figures.leftRunning, figures.photoWaitingWhenCounted ? " (the photo window's among them)" : "",
        figures.leftHeldMiB, figures.longestStallAfterMs, figures.load,
        figures.ordinarySeconds <= kTargetOrdinarySeconds ? "" : "  (ordinary past 3 s)");
    std::fflush(stdout);
    state.counters["page_s"] = figures.pageSeconds;
    state.counters["given_up"] = figures.givenUp ? 1 : 0;
    state.counters["ordinary_shown"] = figures.ordinaryShown;
    state.counters["first_shown"] = figures.firstShown;
    state.counters["photo_s"] = figures.photoSeconds;
    state.counters["photo_shown"] = figures.photoShown ? 1 : 0;
    state.counters["longest_stall_ms"] = figures.longestStallMs;
    state.counters["longest_stall_after_ms"] = figures.longestStallAfterMs;
    state.counters["leaving_pending"] = figures.leavingPending;
    state.counters["leaving_waiting"] = figures.leavingWaiting;
    state.counters["most_large"] = figures.mostLarge;
    state.counters["most_decoders"] = figures.mostDecoders;
    state.counters["left_pending"] = figures.leftPending;
    state.counters["left_waiting"] = figures.leftWaiting;
    state.counters["left_running"] = figures.leftRunning;
    state.counters["load_1min"] = figures.load;
    // The peak of the client's and its decoders' resident memory and the client's memfd pages; for
    // the queue, within what it lets decodes hold beside what the client held before the page (and
    // 64 MiB for the page's downloads and thumbnails).
#if SKYVANE_BENCH_DECODE_QUEUE
    bench::setMemory(state, figures.peakTreeMiB, figures.clientBeforeMiB + decodeCapMiB() + 64);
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
    const auto describe = [](const PageKind& page, int limit) {
        const QByteArray bytes = picture(page.kind);
        QElapsedTimer clock;
        clock.start();
        const QImage image = decodeBoundedImage(bytes, limit);
        const DecodeReport report = lastDecodeReport();
        std::printf("%s: %lld bytes declaring %d x %d; one decode alone at %d: %s in %.2f s, %lld ms of "
                    "processor time, peak %lld MiB\n",
                    page.name, static_cast<long long>(bytes.size()), page.declared.width(),
                    page.declared.height(), limit, image.isNull() ? "not shown" : "shown",
                    double(clock.elapsed()) / 1000, static_cast<long long>(report.cpuMilliseconds),
                    static_cast<long long>(report.peakResidentKiB / 1024));
    };
    for (const PageKind& page : kPages)
        describe(page, kThumbnailLimit);
    describe(kPhotoWindow, kPhotoLimit);
    std::printf("ordinary: %lld bytes, %d x %d; stated cap of what decodes hold: %.0f MiB\n",
                static_cast<long long>(picture(Kind::Ordinary).size()), kOrdinaryPage.declared.width(),
                kOrdinaryPage.declared.height(), decodeCapMiB());
    std::fflush(stdout);
    endIdleDecoders();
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
    if (argc > 1 && std::strcmp(argv[1], kServeArgument) == 0) {
        QCoreApplication app(argc, argv);
        return serve();
    }
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    // Every picture made (or read) before the server starts, so that it starts at once.
    for (Kind kind : kAllKinds)
        picture(kind);
    QProcess server;
    serverBase() = startServer(server);
    describePictures();
    registerPages("BM_DecodePage", BM_DecodePage);
    registerPages("BM_DecodePage_Baseline", BM_DecodePage_Baseline);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.kill();
    server.waitForFinished();
    return 0;
}
