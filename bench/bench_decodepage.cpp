// Every promise of the picture path, behind every kind of page, in one table. A gallery page goes
// through the image store over a local HTTPS server in a process of its own (its sending costs the
// client nothing), and while it loads the member does, one after the other:
// - scrolls on: 2 s after the page, 8 ordinary 1600 x 1067 photos are asked, each to a thumbnail of
//   256, as a view's cells ask; the figure is the time from their ask until all 8 have come back;
// - opens an intent's preview: a 1920 x 1080 photo at 640, urgent (a light decode), asked once the
//   thumbnails are back; the figure is the time from its ask until it shows;
// - opens the photo window: a 6000 x 4000 photo at 4096, urgent (a large decode), asked once the
//   preview shows; the same figure;
// - leaves the page: every cell's token cancelled, as a view's cells are when it goes.
// Beside them: the longest stall of the main thread (a 2 ms timer there: the longest gap between its
// ticks) from the page's ask until what it left has left the store and the queue; the most picture
// bytes the store held (bodies read and waiting for or in their decodes), against its room; and the
// peak of the process tree: the client and all its decoders, each one's resident memory without its
// shared pages, plus the pages of every memfd they hold open, each counted once (a memfd keeps its
// pages whether anyone maps them or not), past what the client held before the page, against the
// stated cap, serverDecodeMemoryCapBytes().
//
// The pages, 32 pictures each unless said:
// - jpeg10mb: photo-like 8660 x 5773 baseline JPEGs of about 10.5 MB (a gradient with noise);
// - png63mb: valid 5600 x 3750 PNGs of noise, about 63 MB each, under the 64 MiB download cap;
// - png16bit: 4000 x 2667 PNGs of 16-bit samples with a raw converter's grain, about 57 MB;
// - png8000: legitimate 8000 x 8000 PNGs of one grey;
// - grey99scans, the hostile page: grey arithmetic-coded progressive JPEGs of 99 scans declaring
//   11585 x 11585, a few seconds of decoding each (jpegtran);
// - mixed: four of each of the above, of 7.6 MB noise PNGs, of 50 Mpx progressive JPEGs and of
//   ordinary photos, in turn;
// - kept16: 16 pages of 8 noise PNGs of 1940 x 1300 (7.6 MB, light decodes), one asked every 100 ms
//   and all kept open, as pages kept in their windows are;
// - png63mbfast: png63mb with the server writing each body at once, at loopback speed;
// - kept16large: 16 pages of 8 PNGs of 6000 x 4000 (7.6 MB, large decodes), as kept16;
// - silent6, trickle6: 6 pictures whose server never answers, or sends 50 KB/s; with "urgent", the
//   light urgent picture is asked together with the thumbnails, not after them;
// - page time (whole63mb, lane1s, lane2s): png63mb waited for until all of it is back, with nothing
//   else asked, or beside a lane stream: a thumbnail asked every 1 s (2 s) whose server answers it
//   0.95 s (1.9 s) after its request; the table compares their page times with whole63mb's;
// and the baselines, the same timeline with nothing (nopage) or 32 ordinary photos (ordinary) first.
// Before the page, the client has shown a thumbnail on each of its decoders, which have then idled.
// With SKYVANE_BENCH_EXTRA_PAGES set, two more: jpeg50mpx (8660 x 5773 progressive JPEGs of a smooth
// picture, cjpeg) and cmyk99scans (CMYK arithmetic progressive JPEGs of 99 scans declaring
// 8882 x 14264: just under 1 GiB of coefficients).
//
// Each round of a page runs in a client process of its own, with a server of its own, so that a round
// that leaves the client worse off costs only itself. Each page runs SKYVANE_BENCH_PAGE_ROUNDS times
// (default 3), every round of every page in a random order (Google Benchmark's random interleaving,
// on unless --benchmark_enable_random_interleaving=false is given). Each wait is given up after
// SKYVANE_BENCH_WAIT_CAP_S seconds (default 10); the figure then says so. At the end the program
// prints the table, medians and ranges of the rounds, in Markdown, with the machine's processors and
// its load average as the run started and ended.
// scripts/setup installs cjpeg and jpegtran. The pictures are made once and kept in
// bench/decodepage-pictures/ of the build folder (or $SKYVANE_BENCH_PICTURES_DIR); delete it to make
// them anew. Only some pages: --benchmark_filter='/(nopage|png63mb)/'.

#include "net/CancellationToken.h"
#include "net/Errors.h"
#include "net/NetworkTrust.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeBudgets.h"
#include "picture/DecodeQueue.h"
#include "picture/DecoderProcess.h"
#include "picture/MacImageStore.h"
#include "picture/PictureDecoder.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "support/PictureWriters.h"
#include "support/ResidentMemory.h"

#include "BenchPhotos.h"
#include "BenchReport.h"
#include "BenchSupport.h"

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
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace skyvane;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kThumbnailLimit = 256;
// The ordinary photos the member scrolls to, asked this long after the page.
constexpr int kOrdinaryOnPage = 8;
constexpr int kOrdinaryAfterMs = 2000;
// The light and the large picture asked urgently, and the sizes they are asked at.
constexpr QSize kPreviewSize(1920, 1080);
constexpr int kPreviewLimit = 640;
constexpr QSize kPhotoSize(6000, 4000);
constexpr int kPhotoLimit = 4096;
// What the promise for the pictures asked last is, for the table's marks.
constexpr double kPromiseSeconds = 0.5;
// How long what a page left is given to leave the store and the queue.
constexpr int kLeavingSettleMs = 10'000;
constexpr int kStallTimerMs = 2;

// ---- the pictures ------------------------------------------------------------------------------

enum class Kind {
    Ordinary,
    FlatPng,
    ProgressiveJpeg,
    GreyScans,
    CmykScans,
    PhotoJpeg,
    NoisePng,
    Wide16Png,
    KeptPng,
    LargeKeptPng,
    Preview,
    Photo
};

struct PictureKind {
    Kind kind;
    const char* name; // of its file, and of its addresses on the server
    QSize size;
    const char* contentType;
};

const PictureKind kPictureKinds[] = {
    {Kind::Ordinary, "ordinary", QSize(1600, 1067), "image/jpeg"},
    {Kind::FlatPng, "png8000", QSize(8000, 8000), "image/png"},
    {Kind::ProgressiveJpeg, "jpeg50mpx", QSize(8660, 5773), "image/jpeg"},
    {Kind::GreyScans, "grey99scans", QSize(11585, 11585), "image/jpeg"},
    {Kind::CmykScans, "cmyk99scans", QSize(8882, 14264), "image/jpeg"},
    {Kind::PhotoJpeg, "jpeg10mb", QSize(8660, 5773), "image/jpeg"},
    {Kind::NoisePng, "png63mb", QSize(5600, 3750), "image/png"},
    {Kind::Wide16Png, "png16bit", QSize(4000, 2667), "image/png"},
    {Kind::KeptPng, "png7mb", QSize(1940, 1300), "image/png"},
    {Kind::LargeKeptPng, "png6000", QSize(6000, 4000), "image/png"},
    {Kind::Preview, "preview", kPreviewSize, "image/jpeg"},
    {Kind::Photo, "photo", kPhotoSize, "image/jpeg"},
};

const PictureKind& pictureKind(Kind kind) {
    for (const PictureKind& known : kPictureKinds)
        if (known.kind == kind)
            return known;
    qFatal("no such kind of picture");
}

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

// A valid PNG of `size` whose rows are noise, `noiseRows` of every `band` (the others one grey): a
// noise row keeps about 3 bytes a pixel. With 4 of every 39, 7.6 MB at 6000 x 4000: a large decode in
// a body under the lane's 8 MiB.
QByteArray noisePng(QSize size, int band = 1, int noiseRows = 1) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(128, 128, 128));
    quint32 state = 12345u;
    for (int y = 0; y < size.height(); ++y) {
        if (y % band >= noiseRows)
            continue;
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

// A raw converter's 16-bit export: a photograph's detail, with grain in the low byte of each sample.
QByteArray wide16Png(QSize size) {
    const QByteArray bytes = test::qtWritten(test::photoLike(size, QImage::Format_RGBX64), "png");
    if (bytes.isEmpty())
        qFatal("cannot write the 16-bit PNG");
    return bytes;
}

QByteArray madePicture(Kind kind) {
    const QSize size = pictureKind(kind).size;
    switch (kind) {
    case Kind::Ordinary:
        return bench::benchPhoto(size, 7);
    case Kind::FlatPng:
        return oneGreyPng(size);
    case Kind::ProgressiveJpeg:
        return smoothProgressiveJpeg(size);
    case Kind::GreyScans:
        return emptyJpegRewritten(size, 1, greyScanScript());
    case Kind::CmykScans:
        return emptyJpegRewritten(size, 4, cmykScanScript());
    case Kind::PhotoJpeg:
        return photoJpeg(size, 10'500'000);
    case Kind::NoisePng:
    case Kind::KeptPng:
        return noisePng(size);
    case Kind::Wide16Png:
        return wide16Png(size);
    case Kind::LargeKeptPng:
        return noisePng(size, 39, 4);
    case Kind::Preview:
        return bench::benchPhoto(size, 13);
    case Kind::Photo:
        return bench::benchPhoto(size, 11);
    }
    return {};
}

// Where the pictures are kept between runs: making the large ones takes a while.
QString picturesFolder() {
    const QString chosen = qEnvironmentVariable("SKYVANE_BENCH_PICTURES_DIR");
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/decodepage-pictures")
                            : chosen;
}

// The bytes of a kind, made on the first run and read from the pictures' folder after that.
QByteArray picture(Kind kind) {
    const QString path = picturesFolder() + u'/' + QLatin1String(pictureKind(kind).name);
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

// How the server sends a picture: the mode's name is the address's first part.
// - page: a piece at a time as the connection drains;
// - fast: the whole body written at once, at loopback speed;
// - silent: never answered;
// - trickle: a piece every 100 ms, at kTrickleBytesPerSecond;
// - delay<ms>: the whole body written at once, that long after the request.
constexpr qint64 kTrickleBytesPerSecond = 50'000;

// "<mode>/<run>/<index>.<kind>": a distinct address for every picture of every page, so that the
// store shares no download and keeps no thumbnail from one page to the next. Streamed bytes are made
// as they go, so that the server holds each kind once however many it sends.
std::optional<test::ScriptedReply> pageRoute(const test::RecordedRequest& request) {
    const QString mode = request.path.section(u'/', 0, 0);
    const QString name = request.path.section(u'.', -1);
    for (const PictureKind& kind : kPictureKinds) {
        if (name != QLatin1String(kind.name))
            continue;
        const QByteArray& bytes = servedPicture(kind.kind);
        test::ScriptedReply reply;
        reply.contentType = kind.contentType;
        if (mode == u"fast" || mode == u"silent" || mode.startsWith(u"delay")) {
            reply.body = bytes;
            reply.held = mode == u"silent";
            reply.delayMs = mode.startsWith(u"delay") ? mode.mid(5).toInt() : 0;
            return reply;
        }
        if (mode != u"page" && mode != u"trickle")
            return std::nullopt;
        reply.streamLength = bytes.size();
        reply.streamChunk = [bytes](qint64 offset, qint64 size) { return bytes.mid(offset, size); };
        reply.streamBytesPerSecond = mode == u"trickle" ? kTrickleBytesPerSecond : 0;
        return reply;
    }
    return std::nullopt;
}

// ---- the server, in a process of its own --------------------------------------------------------

constexpr char kServeArgument[] = "--serve-pictures";

// The server's process: every picture the client made for its pages read once, then the port on
// standard output.
int serve() {
    for (const PictureKind& kind : kPictureKinds)
        if (QFile::exists(picturesFolder() + u'/' + QLatin1String(kind.name)))
            servedPicture(kind.kind);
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

// The client and its decoders: each one's resident memory without its shared pages, and the pages of
// every memfd they hold open once each (a memfd's pages are shared pages where they are mapped, and
// in no resident set where they are not).
qint64 treeBytes(const QList<qint64>& decoders) {
    QList<qint64> pids{qint64(getpid())};
    pids += decoders;
    qint64 kib = test::memfdKiB(pids, QByteArray());
    for (qint64 pid : pids)
        kib += std::max<qint64>(0, test::statusKiBOf(pid, "VmRSS") - test::statusKiBOf(pid, "RssShmem"));
    return kib * 1024;
}

// Samples, every 20 ms on a thread of its own, the process tree's memory, what the decode queue holds
// for its decodes, and how many decoders and large decodes there are.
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
    qint64 peakDecodeBytes() const { return peakDecodeBytes_; }
    int mostDecoders() const { return mostDecoders_; }
    int mostLarge() const { return mostLarge_; }

private:
    void run() {
        while (!stopping_) {
            const QList<qint64> decoders = decoderProcesses();
            peakBytes_ = std::max(peakBytes_.load(), treeBytes(decoders));
            mostDecoders_ = std::max(mostDecoders_.load(), int(decoders.size()));
            const DecodeQueueState queue = decodeQueueState();
            mostLarge_ = std::max(mostLarge_.load(), queue.runningLarge);
            peakDecodeBytes_ = std::max(peakDecodeBytes_.load(), queue.heldBytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> stopping_{false};
    std::atomic<qint64> peakBytes_{0};
    std::atomic<qint64> peakDecodeBytes_{0};
    std::atomic<int> mostDecoders_{0};
    std::atomic<int> mostLarge_{0};
    std::thread thread_;
};

// The longest gap between the ticks of a 2 ms timer on the main thread: how long the window's
// thread was kept from anything else it had to do.
class StallMeter : public QObject {
public:
    explicit StallMeter(const QElapsedTimer& clock) : clock_(clock) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kStallTimerMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        since_.start();
        timer_.start();
    }
    // The longest gap since the start or the last call, and when (on `clock`) it ended.
    double takeLongestMs() {
        tick();
        const qint64 longest = std::exchange(longestNs_, 0);
        return double(longest) / 1e6;
    }
    double longestEndedAtSeconds() const { return longestEndedAt_; }

private:
    void tick() {
        const qint64 gap = since_.nsecsElapsed();
        if (gap > longestNs_) {
            longestNs_ = gap;
            longestEndedAt_ = clock_.isValid() ? double(clock_.nsecsElapsed()) / 1e9 : 0;
        }
        since_.start();
    }

    const QElapsedTimer& clock_;
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
    double longestEndedAt_ = 0;
};

// ---- a page ------------------------------------------------------------------------------------

// How a page is served and what the member does beside it.
struct PageServer {
    const char* mode = "page"; // pageRoute()
    // Only the page's time: the member asks no thumbnails or urgent pictures, the page is waited for
    // until all of it is back (kWholePageCapMs at most); beside it, a lane stream when laneEveryMs is
    // set: an ordinary photo at 256 asked every laneEveryMs from the page's ask, each answered
    // laneTakesMs after its request.
    bool wholePage = false;
    int laneEveryMs = 0;
    int laneTakesMs = 0;
    // The light urgent picture asked at once with the thumbnails asked last, not after them.
    bool urgentWithThumbnails = false;
};

struct PageKind {
    const char* name;
    const char* label; // for the table
    // The pictures of a page, in turn.
    std::vector<Kind> pictures;
    int pages = 1;
    int perPage = 32;
    // How long after the one before each page is asked.
    int pageIntervalMs = 0;
    bool baseline = false;
    bool extra = false; // only with SKYVANE_BENCH_EXTRA_PAGES
    PageServer server = {};
};

constexpr int kWholePageCapMs = 60'000;

const PageKind kPages[] = {
    {"nopage", "no page (baseline)", {}, 0, 0, 0, true},
    {"ordinary", "32 ordinary photos (baseline)", {Kind::Ordinary}, 1, 32, 0, true},
    {"jpeg10mb", "photo-like JPEGs, 10.5 MB 8660×5773", {Kind::PhotoJpeg}},
    {"png63mb", "noise PNGs, 63 MB 5600×3750", {Kind::NoisePng}},
    {"png16bit", "16-bit PNGs, 57 MB 4000×2667", {Kind::Wide16Png}},
    {"png8000", "flat PNGs 8000²", {Kind::FlatPng}},
    {"grey99scans", "hostile: grey arithmetic 99 scans 11585²", {Kind::GreyScans}},
    {"mixed",
     "mixed (4 of each)",
     {Kind::PhotoJpeg, Kind::NoisePng, Kind::Wide16Png, Kind::FlatPng, Kind::GreyScans, Kind::KeptPng,
      Kind::ProgressiveJpeg, Kind::Ordinary}},
    {"kept16", "16 kept pages of 8 × 7.6 MB PNGs", {Kind::KeptPng}, 16, 8, 100},
    {"png63mbfast",
     "noise PNGs, 63 MB, server at loopback speed",
     {Kind::NoisePng},
     1,
     32,
     0,
     false,
     false,
     {"fast"}},
    {"kept16large", "16 kept pages of 8 × 7.6 MB 6000×4000 PNGs", {Kind::LargeKeptPng}, 16, 8, 100},
    {"silent6", "6 page downloads never answered", {Kind::KeptPng}, 1, 6, 0, false, false, {"silent"}},
    {"silent6urgent",
     "6 never answered, urgent light with the thumbnails",
     {Kind::KeptPng},
     1,
     6,
     0,
     false,
     false,
     {"silent", false, 0, 0, true}},
    {"trickle6",
     "6 page downloads trickling at 50 KB/s",
     {Kind::KeptPng},
     1,
     6,
     0,
     false,
     false,
     {"trickle"}},
    {"trickle6urgent",
     "6 trickling, urgent light with the thumbnails",
     {Kind::KeptPng},
     1,
     6,
     0,
     false,
     false,
     {"trickle", false, 0, 0, true}},
    {"whole63mb", "page time: 63 MB PNGs, no lane", {Kind::NoisePng}, 1, 32, 0, false, false, {"page", true}},
    {"lane1s",
     "page time: 63 MB PNGs, a thumbnail every 1 s taking 0.95 s",
     {Kind::NoisePng},
     1,
     32,
     0,
     false,
     false,
     {"page", true, 1000, 950}},
    {"lane2s",
     "page time: 63 MB PNGs, a thumbnail every 2 s taking 1.9 s",
     {Kind::NoisePng},
     1,
     32,
     0,
     false,
     false,
     {"page", true, 2000, 1900}},
    {"jpeg50mpx", "progressive JPEGs 8660×5773", {Kind::ProgressiveJpeg}, 1, 32, 0, false, true},
    {"cmyk99scans", "hostile: CMYK arithmetic 99 scans 8882×14264", {Kind::CmykScans}, 1, 32, 0, false, true},
};

bool extraPagesWanted() {
    return !qEnvironmentVariableIsEmpty("SKYVANE_BENCH_EXTRA_PAGES");
}

double secondsSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

double waitCapSeconds() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("SKYVANE_BENCH_WAIT_CAP_S").toDouble(&ok);
    return ok && seconds > 0 ? seconds : 10;
}

int pageRounds() {
    bool ok = false;
    const int rounds = qEnvironmentVariable("SKYVANE_BENCH_PAGE_ROUNDS").toInt(&ok);
    return ok && rounds > 0 ? rounds : 3;
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

// One of the member's waits: asked at `asked` seconds of the page's clock, `seconds` after that
// until every picture of it came back (-1 while one has not), how many showed.
struct Wait {
    int count = 0;
    double asked = -1;
    int resolved = 0;
    int shown = 0;
    double seconds = -1;

    bool done() const { return count > 0 && resolved == count; }
};

struct PageProgress {
    QElapsedTimer clock;
    int pageAsked = 0;
    int pageTotal = 0; // of every page, asked or not yet
    int pageResolved = 0;
    int pageShown = 0;
    double pageSeconds = -1;
    Wait thumbnails;
    Wait preview;
    Wait photo;
    Wait lane; // the lane stream's thumbnails
};

// A picture asked as a view's cell, the preview or the photo window asks it; `wait` counts it.
QCoro::Task<void> fetch(QUrl url, int limit, bool urgent, CancellationToken cancel,
                        std::shared_ptr<PageProgress> progress, Wait PageProgress::*wait) {
    QImage image;
    try {
        // Named: g++ 12 destroys temporaries of a co_await expression twice.
        auto asked = MacImageStore::shared().image(url, std::nullopt, limit, cancel, urgent);
        image = co_await std::move(asked);
    } catch (const CancelledError&) {
        co_return; // the page was left
    }
    const double now = secondsSince(progress->clock);
    if (!wait) {
        progress->pageShown += image.isNull() ? 0 : 1;
        if (++progress->pageResolved == progress->pageTotal)
            progress->pageSeconds = now;
        co_return;
    }
    Wait& counted = (*progress).*wait;
    counted.shown += image.isNull() ? 0 : 1;
    if (++counted.resolved == counted.count)
        counted.seconds = now - counted.asked;
}

// Runs the main thread's events until `until` holds or `ms` have passed.
void runEventsUntil(const std::function<bool()>& until, qint64 ms) {
    if (until() || ms <= 0)
        return;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (until())
            loop.quit();
    });
    check.start();
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

struct PageFigures {
    double load = 0;
    Wait thumbnails;
    Wait preview;
    Wait photo;
    Wait lane;
    double capSeconds = 0;
    int pageAsked = 0;
    int pageShownWhenLeft = 0;
    double pageSeconds = -1; // -1: the page was left before all of it came back
    double leftAtSeconds = 0;
    double longestStallMs = 0;        // the page open
    double longestStallAtSeconds = 0; // when it ended
    double longestStallLeavingMs = 0; // from leaving until what it left was cleared
    int leavingPending = 0;           // in the store as the page was left
    int leavingWaiting = 0;           // in the decode queue
    double clearedSeconds = -1;       // after leaving; -1: not within kLeavingSettleMs
    double treeBeforeMiB = 0;
    double treePeakMiB = 0;
    double heldPeakMiB = 0;
    double decodesPeakMiB = 0;
    int mostLarge = 0;
    int mostDecoders = 0;

    bool failed = false; // the round's process ended without its figures

    double longestStall() const { return std::max(longestStallMs, longestStallLeavingMs); }
};

// Calls `visit(name, field)` for every figure, to carry them from a round's process to the run's.
template <class Visit> void visitFigures(PageFigures& f, Visit visit) {
    visit("load", f.load);
    for (auto [name, wait] : {std::pair{"thumbnails", &f.thumbnails}, std::pair{"preview", &f.preview},
                              std::pair{"photo", &f.photo}, std::pair{"lane", &f.lane}}) {
        const std::string prefix = std::string(name) + '.';
        visit((prefix + "count").c_str(), wait->count);
        visit((prefix + "asked").c_str(), wait->asked);
        visit((prefix + "resolved").c_str(), wait->resolved);
        visit((prefix + "shown").c_str(), wait->shown);
        visit((prefix + "seconds").c_str(), wait->seconds);
    }
    visit("capSeconds", f.capSeconds);
    visit("pageAsked", f.pageAsked);
    visit("pageShownWhenLeft", f.pageShownWhenLeft);
    visit("pageSeconds", f.pageSeconds);
    visit("leftAtSeconds", f.leftAtSeconds);
    visit("longestStallMs", f.longestStallMs);
    visit("longestStallAtSeconds", f.longestStallAtSeconds);
    visit("longestStallLeavingMs", f.longestStallLeavingMs);
    visit("leavingPending", f.leavingPending);
    visit("leavingWaiting", f.leavingWaiting);
    visit("clearedSeconds", f.clearedSeconds);
    visit("treeBeforeMiB", f.treeBeforeMiB);
    visit("treePeakMiB", f.treePeakMiB);
    visit("heldPeakMiB", f.heldPeakMiB);
    visit("decodesPeakMiB", f.decodesPeakMiB);
    visit("mostLarge", f.mostLarge);
    visit("mostDecoders", f.mostDecoders);
}

constexpr char kFiguresPrefix[] = "figures:";

QByteArray figuresLine(PageFigures f) {
    QByteArray line = kFiguresPrefix;
    visitFigures(f, [&](const char* name, auto& value) {
        line += ' ' + QByteArray(name) + '=' + QByteArray::number(double(value), 'g', 12);
    });
    return line + '\n';
}

PageFigures figuresFrom(const QByteArray& output) {
    PageFigures f;
    f.failed = true;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith(kFiguresPrefix))
            continue;
        QHash<QByteArray, double> values;
        for (const QByteArray& part : line.mid(int(strlen(kFiguresPrefix))).split(' ')) {
            const qsizetype equals = part.indexOf('=');
            if (equals > 0)
                values.insert(part.left(equals), part.mid(equals + 1).toDouble());
        }
        visitFigures(f, [&](const char* name, auto& value) {
            value = static_cast<std::remove_reference_t<decltype(value)>>(values.value(name));
        });
        f.failed = false;
    }
    return f;
}

// A client in use: its decoders started by a thumbnail each, and then idle long enough to give back
// their kept buffers, so that a page's figures are not those of the client's first pictures.
void warmUp(const QUrl& base) {
    auto progress = std::make_shared<PageProgress>();
    progress->clock.start();
    progress->thumbnails.count = decodeSlots();
    progress->thumbnails.asked = 0;
    for (int i = 0; i < decodeSlots(); ++i) {
        auto fetching = fetch(base.resolved(QUrl(QStringLiteral("page/warm/%1.ordinary").arg(i))),
                              kThumbnailLimit, false, {}, progress, &PageProgress::thumbnails);
        Q_UNUSED(fetching);
    }
    runEventsUntil([&] { return progress->thumbnails.done(); }, 60'000);
    MacImageStore::shared().clear();
    runEventsUntil([] { return false; }, 1000);
}

PageFigures loadPage(const QUrl& base, const PageKind& page) {
    static int runs = 0;
    const int run = ++runs;
    PageFigures figures;
    figures.load = loadAverage();
    figures.capSeconds = waitCapSeconds();
    figures.treeBeforeMiB = double(treeBytes(decoderProcesses())) / kMiB;
    const auto addressAs = [&](const QString& mode, const QString& picture, Kind kind) {
        return base.resolved(QUrl(QStringLiteral("%1/%2/%3.%4")
                                      .arg(mode)
                                      .arg(run)
                                      .arg(picture, QLatin1String(pictureKind(kind).name))));
    };
    const auto address = [&](const QString& picture, Kind kind) {
        return addressAs(QStringLiteral("page"), picture, kind);
    };

    auto progress = std::make_shared<PageProgress>();
    progress->pageTotal = page.pages * page.perPage;
    // A cell's own token each, as each cell of a view has; the preview's and the photo window's are
    // their own.
    std::vector<std::unique_ptr<CancellationSource>> cells;
    CancellationSource preview;
    CancellationSource photoWindow;
    const auto ask = [&](const QUrl& url, Wait PageProgress::*wait) {
        cells.push_back(std::make_unique<CancellationSource>());
        auto fetching = fetch(url, kThumbnailLimit, false, cells.back()->token(), progress, wait);
        Q_UNUSED(fetching);
    };
    const auto askPage = [&](int index) {
        for (int i = 0; i < page.perPage; ++i) {
            const int n = index * page.perPage + i;
            const Kind kind = page.pictures[size_t(n) % page.pictures.size()];
            ++progress->pageAsked;
            ask(addressAs(QLatin1String(page.server.mode), QString::number(n), kind), nullptr);
        }
    };
    const auto askWait = [&](Wait PageProgress::*wait, int count) {
        Wait& w = (*progress).*wait;
        w.count = count;
        w.asked = secondsSince(progress->clock);
    };
    const qint64 capMs = qint64(figures.capSeconds * 1000);

    TreeSampler sampler;
    progress->clock.start();
    StallMeter stalls(progress->clock);
    std::vector<std::unique_ptr<QTimer>> pageTimers;
    for (int p = 0; p < page.pages; ++p) {
        if (p == 0 || page.pageIntervalMs == 0) {
            askPage(p);
            continue;
        }
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [&askPage, p] { askPage(p); });
        timer->start(p * page.pageIntervalMs);
        pageTimers.push_back(std::move(timer));
    }
    if (page.server.wholePage) {
        // The lane stream beside the page until all of it is back, then only the page's time.
        QTimer laneAsked;
        laneAsked.setTimerType(Qt::PreciseTimer);
        const auto askLane = [&] {
            const int n = progress->lane.count++;
            ask(addressAs(QStringLiteral("delay%1").arg(page.server.laneTakesMs),
                          QStringLiteral("lane%1").arg(n), Kind::Ordinary),
                &PageProgress::lane);
        };
        QObject::connect(&laneAsked, &QTimer::timeout, askLane);
        if (page.server.laneEveryMs > 0) {
            askLane();
            laneAsked.start(page.server.laneEveryMs);
        }
        runEventsUntil([&] { return progress->pageSeconds >= 0; }, kWholePageCapMs);
        laneAsked.stop();
    }
    // The member scrolls on.
    QTimer ordinaryAsked;
    ordinaryAsked.setSingleShot(true);
    ordinaryAsked.setTimerType(Qt::PreciseTimer); // a coarse one may fire 5 % early
    QObject::connect(&ordinaryAsked, &QTimer::timeout, [&] {
        askWait(&PageProgress::thumbnails, kOrdinaryOnPage);
        for (int i = 0; i < kOrdinaryOnPage; ++i)
            ask(address(QStringLiteral("last%1").arg(i), Kind::Ordinary), &PageProgress::thumbnails);
    });
    // The preview, urgent: asked as the intents ask theirs.
    const auto askPreview = [&] {
        askWait(&PageProgress::preview, 1);
        auto fetching = fetch(address(QStringLiteral("preview"), Kind::Preview), kPreviewLimit, true,
                              preview.token(), progress, &PageProgress::preview);
        Q_UNUSED(fetching);
    };
    if (page.server.urgentWithThumbnails)
        QObject::connect(&ordinaryAsked, &QTimer::timeout, askPreview);
    if (!page.server.wholePage) {
        ordinaryAsked.start(kOrdinaryAfterMs);
        runEventsUntil([&] { return progress->thumbnails.done(); }, kOrdinaryAfterMs + capMs);
        if (!page.server.urgentWithThumbnails)
            askPreview();
        runEventsUntil([&] { return progress->preview.done(); }, capMs);
        // The photo window, urgent: asked as the window's canvas asks.
        askWait(&PageProgress::photo, 1);
        auto fetching = fetch(address(QStringLiteral("window"), Kind::Photo), kPhotoLimit, true,
                              photoWindow.token(), progress, &PageProgress::photo);
        Q_UNUSED(fetching);
        runEventsUntil([&] { return progress->photo.done(); }, capMs);
    }
    figures.longestStallMs = stalls.takeLongestMs();
    figures.longestStallAtSeconds = stalls.longestEndedAtSeconds();
    figures.leftAtSeconds = secondsSince(progress->clock);
    figures.pageShownWhenLeft = progress->pageShown;
    figures.pageSeconds = progress->pageSeconds;

    // The page is left: every cell's token cancelled, as a view's cells are when it goes, and the
    // preview and the photo window closed.
    for (auto& cell : cells)
        cell->cancel();
    preview.cancel();
    photoWindow.cancel();
    figures.leavingPending = MacImageStore::shared().pendingCount();
    figures.leavingWaiting = decodeQueueState().waiting;
    QElapsedTimer leaving;
    leaving.start();
    runEventsUntil(
        [] { return MacImageStore::shared().pendingCount() == 0 && decodeQueueState().waiting == 0; },
        kLeavingSettleMs);
    if (MacImageStore::shared().pendingCount() == 0 && decodeQueueState().waiting == 0)
        figures.clearedSeconds = double(leaving.nsecsElapsed()) / 1e9;
    figures.longestStallLeavingMs = stalls.takeLongestMs();
    sampler.stop();
    figures.treePeakMiB = double(sampler.peakBytes()) / kMiB;
    figures.decodesPeakMiB = double(sampler.peakDecodeBytes()) / kMiB;
    figures.mostLarge = sampler.mostLarge();
    figures.mostDecoders = sampler.mostDecoders();
    // The most the store held since it was made: in this round's process, for this page.
    figures.heldPeakMiB = double(MacImageStore::shared().peakPictureBytes()) / kMiB;
    figures.pageAsked = progress->pageAsked;
    figures.thumbnails = progress->thumbnails;
    figures.preview = progress->preview;
    figures.photo = progress->photo;
    figures.lane = progress->lane;
    return figures;
}

// ---- the figures -------------------------------------------------------------------------------

// Every round's figures, by page, in the order the pages are registered.
std::map<std::string, std::vector<PageFigures>>& roundsOf() {
    static std::map<std::string, std::vector<PageFigures>> rounds;
    return rounds;
}

// A wait's seconds, or the cap when it was given up.
double waitSeconds(const Wait& wait, double cap) {
    return wait.done() ? wait.seconds : cap;
}

QString waitText(const Wait& wait, double cap) {
    if (wait.count == 0)
        return QStringLiteral("-");
    QString text = wait.done() ? QString::number(wait.seconds, 'f', 2) + QStringLiteral(" s")
                               : QStringLiteral("> %1 s").arg(cap, 0, 'f', 0);
    if (wait.resolved > 0 && wait.shown < wait.count)
        text += QStringLiteral(" (%1/%2 shown)").arg(wait.shown).arg(wait.count);
    return text;
}

void printRound(const PageKind& page, const PageFigures& f) {
    const double cap = f.capSeconds;
    std::printf(
        "%s: thumbnails asked last %s, urgent light %s, urgent large %s; longest stall %.0f ms open (ending "
        "at "
        "%.2f s), %.0f ms leaving; page %d/%d shown when left at %.2f s%s; bytes held peak %.0f MiB, "
        "decodes' room held %.0f "
        "MiB, tree %.0f MiB (before %.0f), most large at once %d, decoders %d; as it was left %d pending, %d "
        "decodes waiting, %s; asked at %.2f s, %.2f s, %.2f s; load %.2f\n",
        page.name, qPrintable(waitText(f.thumbnails, cap)), qPrintable(waitText(f.preview, cap)),
        qPrintable(waitText(f.photo, cap)), f.longestStallMs, f.longestStallAtSeconds,
        f.longestStallLeavingMs, f.pageShownWhenLeft, f.pageAsked, f.leftAtSeconds,
        f.pageSeconds >= 0 ? qPrintable(QStringLiteral(" (all back at %1 s)").arg(f.pageSeconds, 0, 'f', 2))
                           : "",
        f.heldPeakMiB, f.decodesPeakMiB, f.treePeakMiB, f.treeBeforeMiB, f.mostLarge, f.mostDecoders,
        f.leavingPending, f.leavingWaiting,
        f.clearedSeconds >= 0
            ? qPrintable(QStringLiteral("cleared in %1 s").arg(f.clearedSeconds, 0, 'f', 2))
            : qPrintable(QStringLiteral("not cleared in %1 s").arg(kLeavingSettleMs / 1000)),
        f.thumbnails.asked, f.preview.asked, f.photo.asked, f.load);
    std::fflush(stdout);
}

constexpr char kPageArgument[] = "--page";

// One round of a page, in a client process of its own (with a server of its own): a round that
// leaves the client worse off (a thread that spins, memory that is not given back) costs only itself.
PageFigures pageRound(const PageKind& page) {
    QProcess round;
    round.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    round.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(kPageArgument), QLatin1String(page.name)});
    // Three waits, the page's asking and what leaving it takes, with a margin.
    const int boundMs = int(waitCapSeconds() * 3000) + kOrdinaryAfterMs + kLeavingSettleMs + 120'000;
    if (!round.waitForFinished(boundMs)) {
        round.kill();
        round.waitForFinished();
    }
    return figuresFrom(round.readAllStandardOutput());
}

// The round's process: the page loaded once, its figures on standard output.
int runRound(const QString& name) {
    for (const PageKind& page : kPages) {
        if (name != QLatin1String(page.name))
            continue;
        QProcess server;
        const QUrl base = startServer(server);
        warmUp(base);
        const QByteArray line = figuresLine(loadPage(base, page));
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        server.kill();
        server.waitForFinished();
        // Whatever the client still holds or runs ends with it; its decoders end with it too.
        _exit(0);
    }
    return 2;
}

void BM_DecodePage(benchmark::State& state, const PageKind* page) {
    PageFigures figures;
    for (auto _ : state) {
        figures = pageRound(*page);
        state.SetIterationTime(page->server.wholePage ? (figures.pageSeconds >= 0 ? figures.pageSeconds
                                                                                  : kWholePageCapMs / 1000.0)
                                                      : waitSeconds(figures.thumbnails, waitCapSeconds()));
    }
    roundsOf()[page->name].push_back(figures);
    if (figures.failed) {
        std::printf("%s: the round's process gave no figures\n", page->name);
        state.SkipWithError("the round's process gave no figures");
        return;
    }
    printRound(*page, figures);
    state.counters["thumbnails_shown"] = figures.thumbnails.shown;
    state.counters["preview_s"] = waitSeconds(figures.preview, figures.capSeconds);
    state.counters["photo_s"] = waitSeconds(figures.photo, figures.capSeconds);
    state.counters["longest_stall_ms"] = figures.longestStall();
    state.counters["held_MiB"] = figures.heldPeakMiB;
    state.counters["page_shown_when_left"] = figures.pageShownWhenLeft;
    state.counters["load_1min"] = figures.load;
    // What the process tree held past what the client held before the page, within the stated cap.
    bench::setMemory(state, figures.treePeakMiB - figures.treeBeforeMiB,
                     double(serverDecodeMemoryCapBytes()) / kMiB);
}

// A round's figure; `atLeast` when it is only a bound (a wait given up before its pictures came).
struct Figure {
    double value = 0;
    bool atLeast = false;
};

Figure waitFigure(const Wait& wait) {
    return wait.done() ? Figure{wait.seconds} : Figure{waitCapSeconds(), true};
}

// Every round's figure of a wait the page's timeline has (none for the page-time rows).
void pushWait(std::vector<Figure>& figures, const Wait& wait) {
    if (wait.count > 0)
        figures.push_back(waitFigure(wait));
}

// The page's time until all of it was back: a bound for a page-time row still loading at its cap,
// none for a row left before it was back.
std::optional<Figure> pageFigure(const PageKind& page, const PageFigures& f) {
    if (f.pageSeconds >= 0)
        return Figure{f.pageSeconds};
    if (page.server.wholePage)
        return Figure{kWholePageCapMs / 1000.0, true};
    return std::nullopt;
}

double medianOf(std::vector<Figure> figures) {
    if (figures.empty())
        return -1;
    std::sort(figures.begin(), figures.end(),
              [](const Figure& a, const Figure& b) { return a.value < b.value; });
    return figures[(figures.size() - 1) / 2].value;
}

// "median (least–most)" of the rounds' figures, "> " before a bound.
QString cell(std::vector<Figure> figures, int decimals) {
    if (figures.empty())
        return QStringLiteral("-");
    std::sort(figures.begin(), figures.end(), [](const Figure& a, const Figure& b) {
        return a.value < b.value || (a.value == b.value && !a.atLeast && b.atLeast);
    });
    const auto text = [&](const Figure& f) {
        return (f.atLeast ? QStringLiteral("> ") : QString()) + QString::number(f.value, 'f', decimals);
    };
    const Figure& least = figures.front();
    const Figure& most = figures.back();
    const Figure& middle = figures[(figures.size() - 1) / 2];
    if (figures.size() == 1 || text(least) == text(most))
        return text(middle);
    return QStringLiteral("%1 (%2–%3)").arg(text(middle), text(least), text(most));
}

// How many of a wait's pictures did not show, over the rounds: the figure's note.
QString notShown(const std::vector<PageFigures>& rounds, Wait PageFigures::*wait) {
    int missing = 0;
    for (const PageFigures& f : rounds) {
        const Wait& w = f.*wait;
        if (w.done())
            missing += w.count - w.shown;
    }
    return missing > 0 ? QStringLiteral(", %1 not shown").arg(missing) : QString();
}

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(sysconf(_SC_NPROCESSORS_ONLN));
}

void printTable(double loadStart, double loadEnd, double minutes) {
    const double room = double(pictureBytesRoomBytes()) / kMiB;
    const double most = double(pictureBytesMostBytes()) / kMiB;
    const double cap = double(serverDecodeMemoryCapBytes()) / kMiB;
    std::printf("\nPage bench: %d round(s) a page, in random order; %ld processors online, %d usable by the "
                "run, %d decode slots; load average (1 min) %.2f at the start, %.2f at the end; %.1f min.\n"
                "Thumbnails: 8 ordinary 1600×1067 at 256 asked 2 s after the page, until all 8 show "
                "(promise: within %.1f s). Then urgent, one after the other: light, a 1920×1080 photo at "
                "640; large, a 6000×4000 photo at 4096 (ask to shown). Stall: the main thread's longest "
                "gap, the page open and leaving it. Bytes held: the store's picture bytes (room %.0f MiB; "
                "bound, with a whole body for each of %d downloads and the lane's allowance, "
                "pictureBytesMostBytes() = %.0f). Tree: client and decoders, memfd pages once; growth "
                "over the client before the page, against serverDecodeMemoryCapBytes() = %.0f MiB. Each "
                "cell: median (least–most).\n\n",
                pageRounds(), sysconf(_SC_NPROCESSORS_ONLN), usableProcessors(), decodeSlots(), loadStart,
                loadEnd, minutes, kPromiseSeconds, room, kMostPictureDownloads, most, cap);
    std::printf("| page | longest stall, ms | thumbnails asked last, s | urgent light, s | urgent large, s | "
                "page all back, s | bytes held, MiB (room %.0f, bound %.0f) | tree peak, MiB | tree growth, "
                "MiB (cap %.0f) |\n",
                room, most, cap);
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    std::map<std::string, double> pageMedians;
    for (const PageKind& page : kPages) {
        const auto found = roundsOf().find(page.name);
        if (found == roundsOf().end())
            continue;
        const std::vector<PageFigures>& rounds = found->second;
        std::vector<Figure> stalls, thumbnails, preview, photo, whole, held, tree, growth;
        int laneAsked = 0, laneShown = 0;
        for (const PageFigures& f : rounds) {
            if (f.failed)
                continue;
            stalls.push_back({f.longestStall()});
            pushWait(thumbnails, f.thumbnails);
            pushWait(preview, f.preview);
            pushWait(photo, f.photo);
            if (const std::optional<Figure> back = pageFigure(page, f))
                whole.push_back(*back);
            laneAsked += f.lane.count;
            laneShown += f.lane.shown;
            held.push_back({f.heldPeakMiB});
            tree.push_back({f.treePeakMiB});
            growth.push_back({f.treePeakMiB - f.treeBeforeMiB});
        }
        const qsizetype failed =
            std::count_if(rounds.begin(), rounds.end(), [](const auto& f) { return f.failed; });
        const QString label =
            QString::fromUtf8(page.label) +
            (failed ? QStringLiteral(" (%1 of %2 rounds gave no figures)").arg(failed).arg(rounds.size())
                    : QString());
        const QString laneNote = laneAsked > 0
                                     ? QStringLiteral(" (lane: %1 of %2 shown)").arg(laneShown).arg(laneAsked)
                                     : QString();
        std::printf("| %s | %s | %s%s | %s%s | %s%s | %s%s | %s | %s | %s |\n", qPrintable(label),
                    qPrintable(cell(stalls, 0)), qPrintable(cell(thumbnails, 2)),
                    qPrintable(notShown(rounds, &PageFigures::thumbnails)), qPrintable(cell(preview, 2)),
                    qPrintable(notShown(rounds, &PageFigures::preview)), qPrintable(cell(photo, 2)),
                    qPrintable(notShown(rounds, &PageFigures::photo)), qPrintable(cell(whole, 2)),
                    qPrintable(laneNote), qPrintable(cell(held, 0)), qPrintable(cell(tree, 0)),
                    qPrintable(cell(growth, 0)));
        if (page.server.wholePage)
            pageMedians[page.name] = medianOf(whole);
    }
    // The page's time beside a lane stream against its time alone (promise: within 1.5 times).
    const auto alone = pageMedians.find("whole63mb");
    for (const auto& [name, seconds] : pageMedians) {
        if (alone == pageMedians.end() || name == alone->first || alone->second <= 0)
            continue;
        std::printf("\n%s: the page all back in %.2f s against %.2f s with no lane: %.2f× (bound 1.5×)",
                    name.c_str(), seconds, alone->second, seconds / alone->second);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// The bytes, the processor time and the peak memory of one decode of each kind the pages ask, as
// they stand alone, for reading the page figures.
void describePictures(const std::vector<Kind>& kinds) {
    for (Kind kind : kinds) {
        const PictureKind& about = pictureKind(kind);
        const int limit = kind == Kind::Photo     ? kPhotoLimit
                          : kind == Kind::Preview ? kPreviewLimit
                                                  : kThumbnailLimit;
        const QByteArray bytes = picture(kind);
        QElapsedTimer clock;
        clock.start();
        const QImage image = decodeBoundedImage(bytes, limit);
        const DecodeReport report = lastDecodeReport();
        std::printf("%s: %lld bytes, %d x %d; one decode alone at %d: %s in %.2f s, %lld ms of processor "
                    "time, peak %lld MiB\n",
                    about.name, static_cast<long long>(bytes.size()), about.size.width(), about.size.height(),
                    limit, image.isNull() ? "not shown" : "shown", double(clock.elapsed()) / 1000,
                    static_cast<long long>(report.cpuMilliseconds),
                    static_cast<long long>(report.peakResidentKiB / 1024));
    }
    std::fflush(stdout);
    endIdleDecoders();
}

// "BM_DecodePage/<page>", and the baselines' "BM_DecodePage_Baseline/<page>", each round on its own.
std::vector<Kind> registerPages() {
    std::vector<Kind> kinds;
    for (const PageKind& page : kPages) {
        if (page.extra && !extraPagesWanted())
            continue;
        const std::string name =
            std::string(page.baseline ? "BM_DecodePage_Baseline/" : "BM_DecodePage/") + page.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_DecodePage, &page)
            ->Iterations(1)
            ->Repetitions(pageRounds())
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (Kind kind : page.pictures)
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                kinds.push_back(kind);
    }
    for (Kind kind : {Kind::Ordinary, Kind::Preview, Kind::Photo})
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    return kinds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kServeArgument) == 0) {
        QCoreApplication app(argc, argv);
        return serve();
    }
    if (argc > 2 && std::strcmp(argv[1], kPageArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runRound(QString::fromLocal8Bit(argv[2]));
    }
    // Every round of every page in a random order, unless the command line says otherwise.
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleaving);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    QCoreApplication app(count, arguments.data());
    QElapsedTimer whole;
    whole.start();
    const std::vector<Kind> kinds = registerPages();
    // Every picture made before the rounds, whose servers read them at their start.
    for (Kind kind : kinds)
        picture(kind);
    describePictures(kinds);
    const double loadStart = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double loadEnd = loadAverage();
    printTable(loadStart, loadEnd, double(whole.elapsed()) / 60'000);
    return 0;
}
