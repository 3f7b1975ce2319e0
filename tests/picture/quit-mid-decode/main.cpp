// Quits while the image store's picture is in mid-decode, then lets the decode end: the store's
// downloads ended with the quit, and nothing of the decode's answer may reach them, nor may the
// store's later calls (a view cancelling its load as the windows go). Freed objects are scribbled
// over and never reused, so that a use of one reads an address nothing maps and ends the program,
// checker or not; --no-scribble frees them, for a memory checker to see. Prints "ended: no image"
// and exits with 0 when the decode's caller got its answer.

#include "picture/DecodeQueue.h"
#include "picture/DecoderProcess.h"
#include "picture/MacImageStore.h"
#include "standin-decoder/StandInPictures.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <signal.h>

namespace {

bool scribbling = true;

void release(void* block) noexcept {
    if (!block)
        return;
    if (!scribbling) {
        std::free(block);
        return;
    }
    std::memset(block, 0xdb, malloc_usable_size(block));
}

} // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}

using namespace skyvane;
using namespace skyvane::test;

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        scribbling = scribbling && std::strcmp(argv[i], "--no-scribble") != 0;
    isolateUserDirectories();
    QCoreApplication app(argc, argv);
    setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
    FakeServer server;
    server.useAsApiBase();
    // Decoded by a stand-in decoder that never answers: the decode ends only when its decoder does.
    server.setReply(
        "GET", QStringLiteral("img/hang.png"),
        ScriptedReply::bytes(withAttempt(generatedPNG(QSize(64, 64), 8, 2), "hang"), "image/png"));
    const QUrl url(server.baseUrl().toString() + QStringLiteral("/img/hang.png"));

    bool answered = false;
    QImage image;
    auto loading = [](QUrl url, bool& answered, QImage& image) -> QCoro::Task<void> {
        image = co_await MacImageStore::shared().image(url, std::nullopt, 256);
        answered = true;
    }(url, answered, image);

    QTimer inFlight;
    inFlight.callOnTimeout([&] {
        if (!decoderProcesses(true).isEmpty())
            QCoreApplication::quit();
    });
    inFlight.start(10);
    QTimer::singleShot(kHangMs, [] { QCoreApplication::exit(2); });
    if (const int code = app.exec()) {
        std::puts("no decode started");
        return code;
    }
    // The store's downloads have ended with aboutToQuit. The decode ends now: its decoder is ended,
    // and so is the one of its retry.
    const QDeadlineTimer deadline(kHangMs);
    while (!answered && !deadline.hasExpired()) {
        for (const qint64 decoder : decoderProcesses(true))
            kill(pid_t(decoder), SIGKILL);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // What views still ask as the windows go gives no image, at once.
    MacImageStore::shared().clear();
    bool askedLate = false;
    auto late = [](QUrl url, bool& askedLate) -> QCoro::Task<void> {
        askedLate = (co_await MacImageStore::shared().image(url, std::nullopt, 128)).isNull();
    }(url, askedLate);
    if (!answered || !image.isNull() || !askedLate) {
        std::printf("answered %d, image %d, asked late %d\n", answered, !image.isNull(), askedLate);
        return 1;
    }
    std::puts("ended: no image");
    return 0;
}
