// The pictures asked for last, behind a page of large bodies: 32 PNGs of noise of about 63 MB each
// (5600 x 3750, under the 64 MiB download cap) asked for at 0 s, then at 2 s 8 ordinary 1600 x 1067
// photos, each to a thumbnail of 256. The figure is the time from asking the 8 until all of them
// show, and beside it the most picture bytes the store held, against what the stated cap gives them
// (the room, a body of each download and the lane's allowance). The baseline, in rounds alternating
// with the measure, asks the same 8 with no page before them. The server runs in a process of its
// own (this program, started again with --serve-pictures), so that its sending costs the client
// nothing.

#include "net/CancellationToken.h"
#include "net/DownloadLimits.h"
#include "net/Errors.h"
#include "net/NetworkTrust.h"
#include "picture/DecodeBudgets.h"
#include "picture/DecodeQueue.h"
#include "picture/DecoderProcess.h"
#include "picture/MacImageStore.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"

#include "BenchPhotos.h"
#include "BenchReport.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace skyvane;

namespace {

constexpr int kPage = 32;
constexpr int kAskedLast = 8;
constexpr int kLimit = 256;
constexpr int kAskedLastAfterMs = 2000;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr char kServeArgument[] = "--serve-pictures";

// The server's process: "page/<run>/<i>.png" answers the noise PNG, "last/<run>/<i>.jpg" the
// ordinary photo, each a piece at a time as the connection drains. It prints its port.
int serve(const QString& authority) {
    QImage noise(5600, 3750, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.bytesPerLine() / 4);
    const QByteArray large = test::encodedImage(noise, "png");
    const QByteArray ordinary = bench::benchPhoto(QSize(1600, 1067), 7);
    const test::TestCertificates certificates = test::TestCertificates::keptIn(authority);
    test::FakeServer server(nullptr, 0, &certificates);
    server.setRecordingRequests(false);
    server.setHandler([&](const test::RecordedRequest& request) -> std::optional<test::ScriptedReply> {
        const bool isLarge = request.path.startsWith(QLatin1String("page/"));
        const QByteArray& bytes = isLarge ? large : ordinary;
        test::ScriptedReply reply;
        reply.contentType = isLarge ? "image/png" : "image/jpeg";
        reply.streamLength = bytes.size();
        reply.streamChunk = [&bytes](qint64 offset, qint64 size) { return bytes.mid(offset, size); };
        return reply;
    });
    std::printf("%d %lld %lld\n", int(server.port()), qlonglong(large.size()), qlonglong(ordinary.size()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

struct Run {
    QElapsedTimer clock;
    std::vector<double> shownAt; // seconds since the run began; -1 until shown or failed
    double askedAt = -1;
    int failed = 0;
    QEventLoop* loop = nullptr;

    bool allShown() const {
        return std::none_of(shownAt.begin(), shownAt.end(), [](double at) { return at < 0; });
    }
};

QCoro::Task<void> fetch(QUrl url, CancellationToken cancel, std::shared_ptr<Run> run, int index) {
    QImage image;
    try {
        auto asked = MacImageStore::shared().image(url, std::nullopt, kLimit, cancel);
        image = co_await std::move(asked);
    } catch (const CancelledError&) {
        co_return;
    }
    if (index < 0)
        co_return;
    run->shownAt[size_t(index)] = double(run->clock.nsecsElapsed()) / 1e9;
    run->failed += image.isNull() ? 1 : 0;
    if (run->loop && run->allShown())
        run->loop->quit();
}

struct Figures {
    double allSeconds = 0;
    double peakHeldMiB = 0;
    int failed = 0;
};

// Waits until no decode runs or waits and no decoder is left: the next run starts from nothing.
void settle() {
    for (;;) {
        QCoreApplication::processEvents();
        const DecodeQueueState queue = decodeQueueState();
        endIdleDecoders();
        if (queue.running == 0 && queue.waiting == 0 && decoderProcesses().isEmpty())
            return;
        QThread::msleep(20);
    }
}

Figures measure(const QUrl& base, bool behindPage) {
    static int runs = 0;
    const int number = ++runs;
    MacImageStore& store = MacImageStore::shared();
    store.setPictureBytesRoom(pictureBytesRoomBytes()); // sets the peak back
    auto run = std::make_shared<Run>();
    run->shownAt.assign(kAskedLast, -1);
    CancellationSource page;
    run->clock.start();
    if (behindPage) {
        for (int i = 0; i < kPage; ++i) {
            auto asked = fetch(base.resolved(QUrl(QStringLiteral("page/%1/%2.png").arg(number).arg(i))),
                               page.token(), run, -1);
            Q_UNUSED(asked);
        }
    }
    QEventLoop loop;
    run->loop = &loop;
    QTimer::singleShot(behindPage ? kAskedLastAfterMs : 0, Qt::PreciseTimer, [&] {
        run->askedAt = double(run->clock.nsecsElapsed()) / 1e9;
        for (int i = 0; i < kAskedLast; ++i) {
            auto asked = fetch(base.resolved(QUrl(QStringLiteral("last/%1/%2.jpg").arg(number).arg(i))),
                               page.token(), run, i);
            Q_UNUSED(asked);
        }
    });
    QTimer::singleShot(300'000, &loop, &QEventLoop::quit);
    loop.exec();
    run->loop = nullptr;
    Figures figures;
    for (double at : run->shownAt) {
        const double took = at < 0 ? 300 : at - run->askedAt;
        figures.allSeconds = std::max(figures.allSeconds, took);
    }
    figures.failed = run->failed;
    figures.peakHeldMiB = double(store.peakPictureBytes()) / kMiB;
    page.cancel();
    store.clear();
    settle();
    return figures;
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0))
                                          : QString();
}

QUrl& serverBase() {
    static QUrl base;
    return base;
}

constexpr int kRounds = 4;

// Rounds of its own, each the 8 alone and then behind the page, so that both meet the same load.
void BM_LaneBehindPage(benchmark::State& state) {
    std::vector<double> alone;
    std::vector<double> behind;
    double heldMiB = 0;
    int failed = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const bool behindPage : {false, true}) {
                const Figures figures = measure(serverBase(), behindPage);
                (behindPage ? behind : alone).push_back(figures.allSeconds * 1000);
                if (behindPage)
                    heldMiB = std::max(heldMiB, figures.peakHeldMiB);
                failed += figures.failed;
                std::printf(
                    "%s: the 8 asked last all shown %.0f ms after their ask (%d failed), bytes held at "
                    "most %.1f MiB (room %.0f MiB); load %s\n",
                    behindPage ? "behind the page" : "no page", figures.allSeconds * 1000, figures.failed,
                    figures.peakHeldMiB, double(pictureBytesRoomBytes()) / kMiB, qPrintable(loadAverage()));
                std::fflush(stdout);
            }
        }
        state.SetIterationTime(bench::median(behind) / 1000);
    }
    bench::setRoundMedians(state, bench::median(behind), bench::median(alone));
    // Within 0.5 s of their ask behind the page, where they take about 0.2 s alone.
    bench::setBound(state, 2.5);
    const qint64 heldBound = pictureBytesRoomBytes() + kMostPictureDownloads * kMaxImageBytes +
                             kLatestPicturesPastRoomBytes + kLatestPictureDownloads * kLatestPictureBytes;
    bench::setMemory(state, heldMiB, double(heldBound) / kMiB);
    state.counters["failed"] = failed;
}
BENCHMARK(BM_LaneBehindPage)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], kServeArgument) == 0) {
        QCoreApplication app(argc, argv);
        return serve(QString::fromLocal8Bit(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir authority;
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {QLatin1String(kServeArgument), authority.path()});
    if (!server.waitForStarted(60'000))
        qFatal("the pictures' server did not start");
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (!server.waitForReadyRead(600'000))
            qFatal("the pictures' server gave no port");
        line += server.readAll();
    }
    const QList<QByteArray> said = line.trimmed().split(' ');
    std::printf("page body %s bytes, picture asked last %s bytes\n", said.value(1).constData(),
                said.value(2).constData());
    NetworkTrust::addCaCertificates(QSslCertificate::fromPath(authority.filePath(QStringLiteral("ca.pem"))));
    serverBase() = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(said.value(0).toInt()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.kill();
    server.waitForFinished();
    return 0;
}
