// The upload's costs against their bare baselines, each pair alternating through the run: JPEG
// compression against an in-process TurboJPEG encode at the same quality, the bounded decode against
// a bare scaled QImageReader, the histogram against a bare fast scale and count, recognition against
// a bare tesseract run, the draft store's recovery write against a bare Base64 QSaveFile write, and
// the upload model's whole import against the sum of the bare decode, histogram and tesseract runs.
//
//   skyvane_bench_upload [benchmark flags]   (files go to $SKYVANE_BENCH_UPLOAD_DIR, else a temp folder)
//
// Peak memory figures are measured in a child process of this program (the "--mem-*" modes), from
// a reset high-water mark, so that what earlier rounds left in the allocator does not hide them.

#include "BenchProcessMemory.h"
#include "BenchReport.h"
#include "model/User.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "upload/LocalPhotoHistogram.h"
#include "upload/MacDraftStore.h"
#include "upload/MacImageProcessor.h"
#include "upload/MacUploadModel.h"
#include "upload/RegistrationRecognizer.h"
#include "upload/UploadEndpoints.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <turbojpeg.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace skyvane;

namespace {

using skyvane::bench::resetPeakKiB;
using skyvane::bench::statusKiB;

volatile qint64 benchSink = 0;

// A smooth sky with a painted aircraft and fine grain: about as much detail as a photo.
QImage photoLike(const QSize& size, int grainEvery = 40) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 110, 170));
    sky.setColorAt(1, QColor(200, 215, 230));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(230, 232, 235));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(
        QRect(size.width() / 8, size.height() * 2 / 5, size.width() * 3 / 4, size.height() / 6),
        size.height() / 14, size.height() / 14);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(size.height() / 16);
    painter.setFont(font);
    painter.setPen(QColor(25, 30, 40));
    painter.drawText(QRect(0, size.height() * 2 / 5, size.width(), size.height() / 6), Qt::AlignCenter,
                     QStringLiteral("B-6543"));
    painter.end();
    QRandomGenerator grain(3);
    for (qint64 i = 0; i < qint64(size.width()) * size.height() / grainEvery; ++i) {
        const int x = int(grain.bounded(size.width()));
        const int y = int(grain.bounded(size.height()));
        QRgb& p = reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        const int d = int(grain.bounded(9)) - 4;
        p = qRgb(std::clamp(qRed(p) + d, 0, 255), std::clamp(qGreen(p) + d, 0, 255),
                 std::clamp(qBlue(p) + d, 0, 255));
    }
    return image;
}

QByteArray jpegOf(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", quality);
    return bytes;
}

template <class T> T awaitTask(QCoro::Task<T>&& task) {
    std::optional<T> value;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        value.emplace(co_await std::move(task));
        loop.quit();
    };
    auto started = runner();
    if (!value)
        loop.exec();
    return std::move(*value);
}

void awaitVoidTask(QCoro::Task<void>&& task) {
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto started = runner();
    if (!done)
        loop.exec();
}

MacDraftRecord recoveryRecord(qint64 owner, QByteArray photo) {
    MacDraftRecord record;
    record.id = QUuid::createUuid();
    record.ownerID = owner;
    record.date = QDateTime::currentDateTimeUtc();
    record.form.title = QStringLiteral("bench");
    record.data = std::move(photo);
    record.filename = QStringLiteral("IMG_0001.jpg");
    return record;
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QStringList bareTesseract(const QImage& grey) {
    QStringList lines;
    tesseract::TessBaseAPI engine;
    engine.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY);
    engine.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    engine.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    engine.SetSourceResolution(300);
    engine.Recognize(nullptr);
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text)
                lines << QString::fromUtf8(text.get());
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    return lines;
}

// A bare scaled read of JPEG bytes.
QImage bareDecode(const QByteArray& jpeg, const QSize& scaled) {
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setScaledSize(scaled);
    return reader.read();
}

// A bare fast scale and count of the four histograms.
void bareHistogram(const QImage& image) {
    const QImage small = image
                             .scaled(LocalPhotoHistogram::sampleSize(image.size()), Qt::IgnoreAspectRatio,
                                     Qt::FastTransformation)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    std::array<qint64, 256> r{}, g{}, b{}, l{};
    for (int y = 0; y < small.height(); ++y) {
        const uchar* p = small.constScanLine(y);
        for (int x = 0; x < small.width(); ++x, p += 4) {
            ++r[p[0]];
            ++g[p[1]];
            ++b[p[2]];
            ++l[std::clamp(int(std::round(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2])), 0, 255)];
        }
    }
    // The counts leave the loop, so the compiler keeps it.
    benchSink = r[17] + g[17] + b[17] + l[17];
}

QString uploadBenchDir() {
    static const QString dir = [] {
        const QString chosen = qEnvironmentVariable("SKYVANE_BENCH_UPLOAD_DIR");
        const QString path =
            chosen.isEmpty() ? QDir::tempPath() + QStringLiteral("/skyvane-bench-upload") : chosen;
        QDir().mkpath(path);
        return path;
    }();
    return dir;
}

void signInBenchMember() {
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    LoginResponse login;
    login.success = true;
    login.token = QStringLiteral("bench");
    User member;
    member.id = 7;
    member.username = QStringLiteral("bench");
    login.user = member;
    MacSession::shared().applyLogin(login, std::nullopt);
}

// The 6000x4000 photo of the import, written once.
const QString& importPhotoPath() {
    static const QString path = [] {
        const QString file = uploadBenchDir() + QStringLiteral("/6000x4000.jpg");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(jpegOf(photoLike(QSize(6000, 4000)), 90));
        return file;
    }();
    return path;
}

const QByteArray& decodePhoto() {
    static const QByteArray jpeg = [] {
        QByteArray bytes = jpegOf(photoLike(QSize(8000, 6000)), 90);
        QFile out(uploadBenchDir() + QStringLiteral("/8000x6000.jpg"));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return bytes;
    }();
    return jpeg;
}

QString importOnce() {
    MacUploadModel model;
    awaitVoidTask(model.importFile(importPhotoPath(), QStringLiteral("bench")));
    return model.form().registrationNumber;
}

// One figure printed by a "--mem-*" child of this program: its last line, in KiB.
std::optional<double> childPeakKiB(const QString& mode) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode, uploadBenchDir()});
    if (!child.waitForFinished(600'000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    bool ok = false;
    const double value = lines.last().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// The median of a few children's peaks, in MiB; one child is one sample of the allocator's luck.
// Measured once per run of this program: repetitions of a benchmark reuse it.
std::optional<double> medianChildPeakMiB(const QString& mode, int children = 3) {
    static QHash<QString, std::optional<double>> measured;
    if (const auto known = measured.constFind(mode); known != measured.cend())
        return *known;
    std::vector<double> peaks;
    for (int i = 0; i < children; ++i) {
        if (const std::optional<double> peak = childPeakKiB(mode))
            peaks.push_back(*peak / 1024);
    }
    std::optional<double> peak;
    if (!peaks.empty()) {
        std::sort(peaks.begin(), peaks.end());
        peak = peaks[peaks.size() / 2];
    }
    measured.insert(mode, peak);
    return peak;
}

// ---- compressJPEG against an in-process encode at the same quality ----------------------------

const QImage& compressPhoto() {
    static const QImage image = photoLike(QSize(6000, 4000));
    return image;
}

void BM_CompressJPEG(benchmark::State& state) {
    const QImage& image = compressPhoto();
    QByteArray encoded;
    for (auto _ : state)
        encoded = MacImageProcessor::compressJPEG(image);
    // The photo fits at the first quality, so both sides encode once at 92.
    if (encoded != jpegOf(image, 92))
        state.SkipWithError("the photo did not fit at the first quality");
    state.counters["MiB"] = double(encoded.size()) / 1048576.0;
    bench::setBound(state, 1.5);
}
BENCHMARK(BM_CompressJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

// TurboJPEG straight from the image's pixels, 4:2:0 as Qt's writer subsamples, quality 92.
void BM_CompressJPEG_Baseline(benchmark::State& state) {
    const QImage& image = compressPhoto();
    tjhandle encoder = tjInitCompress();
    for (auto _ : state) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        if (tjCompress2(encoder, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                        TJPF_BGRX, &out, &size, TJSAMP_420, 92, 0) != 0) {
            state.SkipWithError("TurboJPEG could not encode");
            break;
        }
        benchmark::DoNotOptimize(out);
        tjFree(out);
    }
    tjDestroy(encoder);
}
BENCHMARK(BM_CompressJPEG_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- decoding an 8000x6000 photo against a bare scaled reader ---------------------------------

void BM_Decode8000x6000(benchmark::State& state) {
    const QByteArray& jpeg = decodePhoto();
    for (auto _ : state)
        benchmark::DoNotOptimize(MacImageProcessor::decode(jpeg, QStringLiteral("x.jpg")).image.constBits());
    bench::setBound(state, 1.1);
    // Peak growth of one decode, against the 6000x4500 result plus the file plus 15 %.
    const double budgetMiB = 1.15 * (6000.0 * 4500 * 4 + double(jpeg.size())) / 1048576.0;
    if (const std::optional<double> peak = medianChildPeakMiB(QStringLiteral("--mem-decode")))
        bench::setMemory(state, *peak, budgetMiB);
}
BENCHMARK(BM_Decode8000x6000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode8000x6000_Baseline(benchmark::State& state) {
    const QByteArray& jpeg = decodePhoto();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareDecode(jpeg, QSize(6000, 4500)).constBits());
}
BENCHMARK(BM_Decode8000x6000_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the histogram against a bare fast scale and count -----------------------------------------

const QImage& histogramPhoto() {
    static const QImage image = photoLike(QSize(6000, 4500));
    return image;
}

void BM_Histogram(benchmark::State& state) {
    for (auto _ : state)
        benchSink = LocalPhotoHistogram::compute(histogramPhoto())->peakLuminance;
    bench::setBound(state, 1.5);
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Histogram_Baseline(benchmark::State& state) {
    for (auto _ : state)
        bareHistogram(histogramPhoto());
}
BENCHMARK(BM_Histogram_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- recognition against a bare tesseract run on the same reduced grey image -------------------
// Both read the same reduced grey image; reducing the photo is the import's step and is measured
// there (the model reads its own reduced decode of the file rather than scaling the photo).

void BM_Recognition(benchmark::State& state) {
    const QImage grey = recognitionImage(compressPhoto());
    QStringList lines;
    for (auto _ : state)
        lines = recognizeTextLinesOfGrey(grey);
    if (!lines.join(u' ').contains(QStringLiteral("B-6543")))
        state.SkipWithError("the registration was not read");
    bench::setBound(state, 1.1);
}
BENCHMARK(BM_Recognition)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Recognition_Baseline(benchmark::State& state) {
    const QImage grey = recognitionImage(compressPhoto());
    for (auto _ : state)
        benchmark::DoNotOptimize(bareTesseract(grey));
}
BENCHMARK(BM_Recognition_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a recovery record with a 50 MiB photo against a bare Base64 QSaveFile write ---------------

const QByteArray& recoveryPhoto() {
    static const QByteArray photo = randomBytes(50 * 1024 * 1024);
    return photo;
}

void BM_RecoveryWrite(benchmark::State& state) {
    MacDraftStore store;
    for (auto _ : state)
        awaitVoidTask(store.write(recoveryRecord(1, recoveryPhoto()), true));
    bench::setBound(state, 1.5);
    // Peak growth beyond the photo, against twice the photo.
    if (const std::optional<double> peak = medianChildPeakMiB(QStringLiteral("--mem-write")))
        bench::setMemory(state, *peak, 100);
}
BENCHMARK(BM_RecoveryWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecoveryWrite_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        QSaveFile file(uploadBenchDir() + QStringLiteral("/bare.json"));
        file.open(QIODevice::WriteOnly);
        file.write(recoveryPhoto().toBase64());
        file.commit();
    }
}
BENCHMARK(BM_RecoveryWrite_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// Listing twenty drafts of 30 MiB: peak growth against one file plus 15 %.
void BM_DraftListMemory(benchmark::State& state) {
    for (auto _ : state) {
        MacDraftStore store;
        QDir(MacDraftStore::rootFolder() + QStringLiteral("/2")).removeRecursively();
        const QByteArray draftPhoto = randomBytes(30 * 1024 * 1024);
        for (int i = 0; i < 20; ++i)
            awaitVoidTask(store.write(recoveryRecord(2, draftPhoto), false));
        const qint64 fileSize = QFileInfo(QDir(MacDraftStore::rootFolder() + QStringLiteral("/2"))
                                              .entryInfoList({QStringLiteral("*.json")})
                                              .first())
                                    .size();
        if (const std::optional<double> peak = medianChildPeakMiB(QStringLiteral("--mem-list"), 1))
            bench::setMemory(state, *peak, 1.15 * double(fileSize) / 1048576.0);
    }
}
BENCHMARK(BM_DraftListMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the model's whole import against the sum of the bare steps --------------------------------
// From choosing a 6000x4000 JPEG to the upload model's `importing` false (read, decode, preview
// render, histogram, recognition and the lookup, which here fails at once against a closed port).

void BM_ModelImport(benchmark::State& state) {
    QString recognised;
    for (auto _ : state)
        recognised = importOnce();
    if (recognised != u"B-6543")
        state.SkipWithError("the import did not read the registration");
    bench::setBound(state, 1.3);
    // Peak growth of one import in a fresh process (after one unmeasured import there), beside the
    // decoded picture's size; no bound is set for it.
    if (const std::optional<double> peak = medianChildPeakMiB(QStringLiteral("--mem-import"), 5))
        bench::setMemory(state, *peak);
    state.counters["decoded_MiB"] = 6000.0 * 4000 * 4 / 1048576.0;
}
BENCHMARK(BM_ModelImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelImport_Baseline(benchmark::State& state) {
    const QByteArray jpeg = [] {
        QFile file(importPhotoPath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    for (auto _ : state) {
        const QImage image = bareDecode(jpeg, QSize(6000, 4000));
        bareHistogram(image);
        benchmark::DoNotOptimize(bareTesseract(recognitionImage(image)));
    }
}
BENCHMARK(BM_ModelImport_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// A child's figure: the peak growth in KiB on its last line of output.
int childMemory(const QString& mode) {
    if (mode == u"--mem-decode") {
        QFile file(uploadBenchDir() + QStringLiteral("/8000x6000.jpg"));
        file.open(QIODevice::ReadOnly);
        const qint64 before = resetPeakKiB();
        QByteArray bytes = file.readAll();
        const auto imported = MacImageProcessor::decode(std::move(bytes), QStringLiteral("x.jpg"));
        std::printf("%dx%d\n%lld\n", imported.image.width(), imported.image.height(),
                    qlonglong(statusKiB("VmHWM") - before));
        return 0;
    }
    if (mode == u"--mem-write") {
        MacDraftStore store;
        MacDraftRecord record = recoveryRecord(1, randomBytes(50 * 1024 * 1024));
        const qint64 before = resetPeakKiB();
        awaitVoidTask(store.write(std::move(record), true));
        std::printf("%lld\n", qlonglong(statusKiB("VmHWM") - before));
        return 0;
    }
    if (mode == u"--mem-list") {
        MacDraftStore store;
        const qint64 before = resetPeakKiB();
        const auto drafts = awaitTask(store.list(2));
        std::printf("%lld drafts\n%lld\n", qlonglong(drafts.size()), qlonglong(statusKiB("VmHWM") - before));
        return 0;
    }
    if (mode == u"--mem-import") {
        signInBenchMember();
        (void)importOnce(); // tesseract's data, the thread pools and the allocator, as in use
        const qint64 before = resetPeakKiB();
        const QString recognised = importOnce();
        std::printf("%s\n%lld\n", qPrintable(recognised), qlonglong(statusKiB("VmHWM") - before));
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The lookup after recognition fails at once against a closed port.
    qputenv("SKYVANE_API_BASE", "https://127.0.0.1:9");
    if (argc > 2 && qstrncmp(argv[1], "--mem-", 6) == 0)
        qputenv("SKYVANE_BENCH_UPLOAD_DIR", argv[2]);
    QGuiApplication app(argc, argv);
    qputenv("XDG_DATA_HOME", (uploadBenchDir() + QStringLiteral("/data")).toUtf8());
    if (argc > 1 && qstrncmp(argv[1], "--mem-", 6) == 0)
        return childMemory(QString::fromLocal8Bit(argv[1]));
    benchmark::Initialize(&argc, argv);
    signInBenchMember();
    // One unmeasured round of each side of the import first: tesseract's data, the thread pools and
    // the allocator are then warm for both.
    (void)importOnce();
    (void)bareTesseract(recognitionImage(compressPhoto()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
