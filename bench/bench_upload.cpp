// The upload's costs against their bare baselines: JPEG compression against `vips jpegsave`, the
// bounded decode against a bare scaled QImageReader, the histogram against a bare fast scale and
// count, recognition against a bare tesseract run, and the draft store's recovery write and list
// against a bare Base64 QSaveFile write, and the upload model's whole import against the sum of the
// bare decode, histogram and tesseract runs, with their peak memory.
//
//   skyvane_bench_upload [WORKDIR]   (needs `vips` from scripts/bench-setup)
//   skyvane_bench_upload --import-only [WORKDIR]   (the model's import alone)
//
// Every figure is the median of 7 runs. Memory figures are measured in a child process of this
// program (the "--mem-*" modes), from a reset high-water mark.

#include "BenchProcessMemory.h"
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
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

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

constexpr int kRuns = 7;
volatile qint64 benchSink = 0;

double medianMs(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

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

void report(const char* name, double ours, double baseline, double limit) {
    std::printf("%-34s ours %9.1f ms  baseline %9.1f ms  ratio %.2f (limit %.2f)\n", name, ours, baseline,
                ours / baseline, limit);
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

// From choosing a 6000x4000 JPEG to the upload model's `importing` false (read, decode, preview
// render, histogram, recognition and the lookup, which here fails at once against a closed port),
// against the sum of the bare decode, histogram and tesseract runs on the same picture.
void benchModelImport(const QString& dir) {
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    qputenv("SKYVANE_API_BASE", "https://127.0.0.1:9");
    LoginResponse login;
    login.success = true;
    login.token = QStringLiteral("bench");
    User member;
    member.id = 7;
    member.username = QStringLiteral("bench");
    login.user = member;
    MacSession::shared().applyLogin(login, std::nullopt);

    const QString path = dir + QStringLiteral("/6000x4000.jpg");
    const QByteArray jpeg = jpegOf(photoLike(QSize(6000, 4000)), 90);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(jpeg);
    out.close();

    QString recognised;
    const auto importOnce = [&] {
        MacUploadModel model;
        awaitVoidTask(model.importFile(path, QStringLiteral("bench")));
        recognised = model.form().registrationNumber;
    };
    // One unmeasured round of each side first: tesseract's data, the thread pools and the
    // allocator are then warm for both.
    const QImage warmImage = bareDecode(jpeg, QSize(6000, 4000));
    importOnce();
    (void)bareTesseract(recognitionImage(warmImage));
    const double ours = medianMs(importOnce);
    const double readOnly = medianMs([&] { (void)MacImageProcessor::importFile(path); });
    const MacImageProcessor::Imported imported = MacImageProcessor::importFile(path);
    UploadFormData form;
    form.watermarkOpacity = 0;
    const double render =
        medianMs([&] { (void)MacImageProcessor::renderWatermark(imported.image, form, "b"); });
    const double greyMs = medianMs([&] { (void)recognitionImage(imported.image); });
    const double lookupMs = medianMs([&] {
        awaitVoidTask([]() -> QCoro::Task<void> {
            try {
                auto looking = lookupRegistration(QStringLiteral("B-6543"));
                co_await std::move(looking);
            } catch (...) {
            }
        }());
    });
    std::printf(
        "parts of ours: file import %.1f ms, preview render %.1f ms, grey copy %.1f ms, failed lookup "
        "%.1f ms\n",
        readOnly, render, greyMs, lookupMs);
    const double decode = medianMs([&] { (void)bareDecode(jpeg, QSize(6000, 4000)); });
    const QImage image = bareDecode(jpeg, QSize(6000, 4000));
    const double histogram = medianMs([&] { bareHistogram(image); });
    const QImage grey = recognitionImage(image);
    const double recognition = medianMs([&] { (void)bareTesseract(grey); });
    std::printf("bare decode %.1f ms + histogram %.1f ms + tesseract %.1f ms; recognised \"%s\"\n", decode,
                histogram, recognition, qPrintable(recognised));
    report("model import vs bare sum", ours, decode + histogram + recognition, 1.3);
    const qint64 before = resetPeakKiB();
    importOnce();
    std::printf("model import: peak +%.1f MiB resident (decoded picture %.1f MiB)\n",
                (statusKiB("VmHWM:") - before) / 1024.0, image.sizeInBytes() / 1048576.0);
}

int childMemory(const QString& mode, const QString& dir) {
    if (mode == u"--mem-decode") {
        QFile file(dir + QStringLiteral("/8000x6000.jpg"));
        file.open(QIODevice::ReadOnly);
        const qint64 before = resetPeakKiB();
        QByteArray bytes = file.readAll();
        const qsizetype fileSize = bytes.size();
        const auto imported = MacImageProcessor::decode(std::move(bytes), QStringLiteral("x.jpg"));
        const qint64 peak = statusKiB("VmHWM:") - before;
        const double budget = 1.15 * (double(imported.image.sizeInBytes()) + double(fileSize)) / 1024.0;
        std::printf("decode 8000x6000 -> %dx%d: peak +%.1f MiB, budget (result + file + 15%%) %.1f MiB\n",
                    imported.image.width(), imported.image.height(), peak / 1024.0, budget / 1024.0);
        return 0;
    }
    if (mode == u"--mem-write") {
        MacDraftStore store;
        MacDraftRecord record = recoveryRecord(1, randomBytes(50 * 1024 * 1024));
        const qint64 before = resetPeakKiB();
        awaitVoidTask(store.write(std::move(record), true));
        const qint64 peak = statusKiB("VmHWM:") - before;
        std::printf("recovery write of 50 MiB: peak +%.1f MiB beyond the photo, limit 2 x photo = 100 MiB\n",
                    peak / 1024.0);
        return 0;
    }
    if (mode == u"--mem-list") {
        MacDraftStore store;
        const qint64 before = resetPeakKiB();
        const auto drafts = awaitTask(store.list(2));
        const qint64 peak = statusKiB("VmHWM:") - before;
        const qint64 fileSize = QFileInfo(QDir(MacDraftStore::rootFolder() + QStringLiteral("/2"))
                                              .entryInfoList({QStringLiteral("*.json")})
                                              .first())
                                    .size();
        std::printf("list of %lld drafts of 30 MiB: peak +%.1f MiB, budget (one file + 15%%) %.1f MiB\n",
                    qlonglong(drafts.size()), peak / 1024.0, 1.15 * double(fileSize) / 1024.0 / 1024.0);
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString dir = arguments.size() > 2 ? arguments.at(2)
                        : arguments.size() > 1 && !arguments.at(1).startsWith(u"--")
                            ? arguments.at(1)
                            : QDir::tempPath() + QStringLiteral("/skyvane-bench-upload");
    qputenv("XDG_DATA_HOME", (dir + QStringLiteral("/data")).toUtf8());
    if (arguments.size() > 1 && arguments.at(1).startsWith(u"--mem-"))
        return childMemory(arguments.at(1), dir);
    QDir().mkpath(dir);
    if (arguments.contains(QStringLiteral("--import-only"))) {
        benchModelImport(dir);
        return 0;
    }

    // JPEG compression against vips at the same quality, on the same pixels.
    {
        const QImage image = photoLike(QSize(6000, 4000));
        const QByteArray first = MacImageProcessor::compressJPEG(image);
        std::printf("6000x4000 at quality 92: %.2f MiB (fits: %s)\n", first.size() / 1048576.0,
                    first == jpegOf(image, 92) ? "yes, first quality" : "NO");
        image.convertToFormat(QImage::Format_RGB888).save(dir + QStringLiteral("/photo.ppm"));
        QProcess::execute(QStringLiteral("vips"), {QStringLiteral("copy"), dir + QStringLiteral("/photo.ppm"),
                                                   dir + QStringLiteral("/photo.v")});
        const double ours = medianMs([&] { (void)MacImageProcessor::compressJPEG(image); });
        const double vips = medianMs([&] {
            QProcess::execute(QStringLiteral("vips"),
                              {QStringLiteral("jpegsave"), dir + QStringLiteral("/photo.v"),
                               dir + QStringLiteral("/vips.jpg"), QStringLiteral("--Q"),
                               QStringLiteral("92")});
        });
        report("compressJPEG vs vips jpegsave", ours, vips, 1.5);
    }

    // Decoding an 8000x6000 photo against a bare scaled reader.
    {
        const QByteArray jpeg = jpegOf(photoLike(QSize(8000, 6000)), 90);
        QFile out(dir + QStringLiteral("/8000x6000.jpg"));
        out.open(QIODevice::WriteOnly);
        out.write(jpeg);
        out.close();
        const double ours = medianMs([&] { (void)MacImageProcessor::decode(jpeg, QStringLiteral("x.jpg")); });
        const double bare = medianMs([&] { (void)bareDecode(jpeg, QSize(6000, 4500)); });
        report("decode 8000x6000 vs bare reader", ours, bare, 1.1);
        QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--mem-decode"), dir});
    }

    // The histogram against a bare fast scale and count.
    {
        const QImage image = photoLike(QSize(6000, 4500));
        const double ours = medianMs([&] { benchSink = LocalPhotoHistogram::compute(image)->peakLuminance; });
        const double bare = medianMs([&] { bareHistogram(image); });
        report("histogram vs bare scale and count", ours, bare, 1.5);
    }

    // Recognition against a bare tesseract run on the same reduced grey image.
    {
        const QImage photo = photoLike(QSize(6000, 4000));
        const QImage grey = recognitionImage(photo);
        const double ours = medianMs([&] { (void)recognizeTextLines(photo); });
        const double bare = medianMs([&] { (void)bareTesseract(grey); });
        std::printf("recognised: %s\n", qPrintable(recognizeTextLines(photo).join(u'|')));
        report("recognition vs bare tesseract", ours, bare, 1.1);
    }

    // A recovery record with a 50 MiB photo against a bare Base64 QSaveFile write.
    {
        MacDraftStore store;
        const QByteArray photo = randomBytes(50 * 1024 * 1024);
        const double ours = medianMs([&] { awaitVoidTask(store.write(recoveryRecord(1, photo), true)); });
        const double bare = medianMs([&] {
            QSaveFile file(dir + QStringLiteral("/bare.json"));
            file.open(QIODevice::WriteOnly);
            file.write(photo.toBase64());
            file.commit();
        });
        report("recovery write vs bare Base64 write", ours, bare, 1.5);
        QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--mem-write"), dir});

        // Twenty drafts of 30 MiB for the list.
        QDir(MacDraftStore::rootFolder() + QStringLiteral("/2")).removeRecursively();
        const QByteArray draftPhoto = randomBytes(30 * 1024 * 1024);
        for (int i = 0; i < 20; ++i)
            awaitVoidTask(store.write(recoveryRecord(2, draftPhoto), false));
        QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--mem-list"), dir});
    }
    benchModelImport(dir);
    return 0;
}
