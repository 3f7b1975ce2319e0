// The member's own pictures behind a page of hostile pictures, with the real decoder: the official
// group's code in its view (a 2000 x 2000 PNG over local HTTPS, from asking until it shows) and the
// check of a downloaded photo of about 17 MB, baseline and progressive (from asking until its answer,
// which the photo download waits for before it puts the file in place), each alone and then behind a
// page of 32 grey
// arithmetic-coded progressive JPEGs of 99 scans declaring 11585 x 11585, a few seconds of decoding
// each, queued to a thumbnail of 256 as a page queues them. The page is dropped after each figure.
//   skyvane_bench_urgentchecks
// scripts/setup installs jpegtran. A figure is given up after SKYVANE_BENCH_PAGE_CAP_S seconds
// (default 300).

#include "BenchPhotos.h"
#include "BenchQueuedPage.h"
#include "campaign/OfficialGroupQRView.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureSize.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace skyvane;

namespace {

double capSeconds() {
    const double cap = qEnvironmentVariable("SKYVANE_BENCH_PAGE_CAP_S").toDouble();
    return cap > 0 ? cap : 300;
}

QByteArray written(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return bytes;
}

// An empty grey JPEG of 11585 x 11585 rewritten by jpegtran into 99 arithmetic-coded scans.
QByteArray hostilePicture() {
    QTemporaryDir folder;
    written(folder, QStringLiteral("in.jpg"),
            test::generatedJPEG(QSize(11585, 11585), 1, QSize(1, 1), test::JPEGScans::Interleaved));
    QString script = QStringLiteral("0: 0-0, 0, 1;\n0: 0-0, 1, 0;\n");
    for (int k = 1; k <= 63; ++k)
        script += QStringLiteral("0: %1-%1, 0, 1;\n").arg(k);
    for (int k = 1; k <= 33; ++k)
        script += QStringLiteral("0: %1-%1, 1, 0;\n").arg(k);
    written(folder, QStringLiteral("scans.txt"), (script + QStringLiteral("0: 34-63, 1, 0;\n")).toLatin1());
    QProcess tool;
    tool.setWorkingDirectory(folder.path());
    tool.start(QStringLiteral("jpegtran"),
               {QStringLiteral("-arithmetic"), QStringLiteral("-scans"), QStringLiteral("scans.txt"),
                QStringLiteral("-outfile"), QStringLiteral("out.jpg"), QStringLiteral("in.jpg")});
    QFile out(folder.filePath(QStringLiteral("out.jpg")));
    if (!tool.waitForFinished(600'000) || tool.exitCode() != 0 || !out.open(QIODevice::ReadOnly))
        qFatal("jpegtran failed (scripts/setup installs libjpeg-turbo-progs)");
    return out.readAll();
}

// A camera's photo of 8660 x 5773 as a JPEG of about 17 MB: benchPhotoImage()'s gradient with this
// much noise, baseline or progressive (whose decode holds every coefficient of the picture).
QByteArray largePhoto(bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(bench::benchPhotoImage(QSize(8660, 5773), 5, 16)))
        qFatal("cannot write the photo");
    return bytes;
}

// The code: black and white modules of 40 pixels.
QByteArray codePicture() {
    QImage code(2000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            code.setPixel(x, y, ((x / 40) * 7 + (y / 40) * 13) % 3 == 0 ? 0xFF000000 : 0xFFFFFFFF);
    return test::encodedImage(code, "png");
}

// The check the photo download asks for, as it asks for it (urgently, where the client takes it).
template <class Path> auto photoCheck(const Path& path, int) -> decltype(queuePictureFileSize(path, true)) {
    return queuePictureFileSize(path, true);
}
template <class Path> QFuture<std::optional<QSize>> photoCheck(const Path& path, long) {
    return queuePictureFileSize(path);
}

// Seconds until `done`, the event loop running; negative when given up.
double secondsUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    const bool ended = QTest::qWaitFor(done, int(capSeconds() * 1000));
    return ended ? double(clock.elapsed()) / 1000 : -1;
}

QString shown(double seconds) {
    return seconds < 0 ? QStringLiteral("> %1 s (given up)").arg(capSeconds())
                       : QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    test::FakeServer server;
    server.useAsApiBase();
    server.setReply("GET", QStringLiteral("images/code.png"),
                    test::ScriptedReply::bytes(codePicture(), "image/png"));
    QTemporaryDir folder;
    const QString photoPaths[] = {folder.filePath(QStringLiteral("photo.jpg")),
                                  folder.filePath(QStringLiteral("progressive.jpg"))};
    written(folder, QStringLiteral("photo.jpg"), largePhoto(false));
    written(folder, QStringLiteral("progressive.jpg"), largePhoto(true));
    const QByteArray hostile = hostilePicture();
    std::printf(
        "photos %.1f MB (baseline) and %.1f MB (progressive), hostile picture %lld bytes, %d decode slots\n",
        double(QFileInfo(photoPaths[0]).size()) / 1e6, double(QFileInfo(photoPaths[1]).size()) / 1e6,
        qlonglong(hostile.size()), decodeSlots());

    const auto codeShown = [&] {
        OfficialGroupQRView view(OfficialGroupQRView::Look{});
        view.showURL(QUrl(server.baseUrl().toString() + QStringLiteral("/images/code.png")));
        const double seconds =
            secondsUntil([&] { return view.state() != OfficialGroupQRView::State::Loading; });
        if (view.state() != OfficialGroupQRView::State::Loaded && seconds >= 0)
            qFatal("the code did not show");
        return seconds;
    };
    const auto photoChecked = [&](const QString& path) {
        QFuture<std::optional<QSize>> check = photoCheck(path, 0);
        const double seconds = secondsUntil([&] { return check.isFinished(); });
        if (seconds >= 0 && !check.result())
            qFatal("the photo was refused");
        return seconds;
    };
    struct Row {
        const char* what;
        std::function<double()> measure;
        double alone = 0;
        double behind = 0;
        int pageDone = 0;
    };
    Row rows[] = {
        {"QR view of a 2000² PNG, to shown", codeShown},
        {"17 MB baseline photo download's check, to its answer", [&] { return photoChecked(photoPaths[0]); }},
        {"17 MB progressive photo download's check, to its answer",
         [&] { return photoChecked(photoPaths[1]); }},
    };
    // Alone, once to start the decoders and once measured; then behind a page of its own.
    for (Row& row : rows) {
        row.measure();
        row.alone = row.measure();
        bench::QueuedPage page(hostile, 32);
        row.behind = row.measure();
        row.pageDone = page.finished();
    }
    std::printf("| | alone | behind the hostile page | page's pictures done by then |\n|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %s | %s | %d of 32 |\n", row.what, qPrintable(shown(row.alone)),
                    qPrintable(shown(row.behind)), row.pageDone);
    return 0;
}
