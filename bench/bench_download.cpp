// Saving a 200 MB photo file from the in-process test server with the photo window's download
// (its own session, a temporary file beside the destination, the image check, the move into place)
// against a bare QNetworkAccessManager download of the same address written straight to a file.
// Both run alternately in one run; the report gives both medians, their ratio, and the peak growth
// of resident memory of each (the server streams its body, so its own memory stays small).

#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "net/NetworkTrust.h"
#include "photo/MacPhotoDetail.h"
#include "photo/PhotoDownload.h"
#include "support/FakeServer.h"

#include "BenchReport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace skyvane;

namespace {

constexpr qint64 kFileBytes = 200LL * 1000 * 1000;

// A small PNG at the head of the file, then zeros: an image to the reader, 200 MB on the wire.
const QByteArray& downloadBenchHead() {
    static const QByteArray head = [] {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return head;
}

QByteArray downloadBenchChunk(qint64 offset, qint64 size) {
    QByteArray chunk(size, '\0');
    const QByteArray& head = downloadBenchHead();
    if (offset < head.size())
        std::copy_n(head.constData() + offset, std::min<qint64>(size, head.size() - offset), chunk.data());
    return chunk;
}

test::FakeServer& downloadBenchServer() {
    static test::FakeServer* server = [] {
        auto* s = new test::FakeServer();
        s->setRecordingRequests(false);
        test::ScriptedReply reply;
        reply.contentType = "image/png";
        reply.streamLength = kFileBytes;
        reply.streamChunk = &downloadBenchChunk;
        s->setReply("GET", QStringLiteral("files/large.png"), reply);
        s->useAsApiBase();
        return s;
    }();
    return *server;
}

QUrl downloadBenchURL() {
    return downloadBenchServer().baseUrl().resolved(QUrl(QStringLiteral("files/large.png")));
}

// The bare way: one session, the reply written to the file as it arrives.
bool bareDownload(const QString& path) {
    QNetworkAccessManager session;
    QNetworkRequest request(downloadBenchURL());
    request.setSslConfiguration(NetworkTrust::configuration());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QNetworkReply* reply = session.get(request);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { file.write(reply->readAll()); });
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 600'000))
        reply->abort();
    file.write(reply->readAll());
    const bool ok = reply->error() == QNetworkReply::NoError;
    delete reply;
    return ok && file.size() == kFileBytes;
}

bool clientDownload(const QString& path) {
    bool done = false;
    bool ok = false;
    auto task = [&]() -> QCoro::Task<void> {
        try {
            auto transferring = MacPhotoDetail::downloadFile(
                photoDownloadRequest(downloadBenchURL(), std::nullopt),
                std::make_shared<MacTransferProgress>([](double) {}), path, 1, CancellationToken());
            co_await std::move(transferring);
            ok = true;
        } catch (...) {
        }
        done = true;
    };
    auto running = task();
    // The coroutine refers to this frame: it must end before the frame does.
    if (!QTest::qWaitFor([&] { return done; }, 600'000))
        qFatal("the client's download did not end");
    return ok && QFileInfo(path).size() == kFileBytes;
}

void BM_Download200MB(benchmark::State& state) {
    QTemporaryDir folder;
    std::vector<double> ours;
    std::vector<double> bare;
    qint64 oursPeakKiB = 0;
    qint64 barePeakKiB = 0;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const QString target = folder.filePath(QStringLiteral("photo.png"));
            qint64 before = bench::resetPeakResidentKiB();
            QElapsedTimer timer;
            timer.start();
            if (!clientDownload(target)) {
                state.SkipWithError("the client's download failed");
                return;
            }
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            oursPeakKiB = std::max(oursPeakKiB, bench::statusKiB("VmHWM") - before);
            QFile::remove(target);

            before = bench::resetPeakResidentKiB();
            timer.restart();
            if (!bareDownload(target)) {
                state.SkipWithError("the bare download failed");
                return;
            }
            bare.push_back(double(timer.nsecsElapsed()) / 1e6);
            barePeakKiB = std::max(barePeakKiB, bench::statusKiB("VmHWM") - before);
            QFile::remove(target);
        }
    }
    const double oursMedian = bench::median(ours);
    const double bareMedian = bench::median(bare);
    bench::setRoundMedians(state, oursMedian, bareMedian);
    bench::setBound(state, 1.2);
    // The client's peak growth, whatever the file's size.
    bench::setMemory(state, double(oursPeakKiB) / 1024, 32);
    state.counters["bare_peak_growth_MiB"] = double(barePeakKiB) / 1024;
}
BENCHMARK(BM_Download200MB)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    downloadBenchServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
