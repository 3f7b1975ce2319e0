#include "picture/PictureSize.h"

#include "net/DownloadLimits.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeWire.h"

#include <QFile>
#include <QPromise>
#include <QThreadPool>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace skyvane {

namespace {

// The size a picture is decoded at to learn whether it is one: small, so that its pixels cost next
// to nothing; the decoder reads every row of the picture's data at any size.
constexpr int kPictureCheckLimit = 64;

// The bytes of the picture file at `path`, read into the client's own memory; empty for anything
// but a regular file of at most kMaxImageBytes.
QByteArray pictureFileBytes(const QString& path) {
    // Not blocking: a pipe or a device put in the file's place is refused, not waited on.
    const int file = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0)
        return {};
    QByteArray bytes;
    struct stat about {};
    if (fstat(file, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0 &&
        about.st_size <= kMaxImageBytes) {
        bytes.resize(qsizetype(about.st_size));
        // A file that changed its length meanwhile is refused: it is not the one that was looked at.
        char extra = 0;
        if (!decodewire::readWhole(file, bytes.data(), bytes.size()) ||
            pread(file, &extra, 1, about.st_size) != 0)
            bytes.clear();
    }
    close(file);
    return bytes;
}

std::optional<QSize> waitedForSize(QFuture<std::optional<QSize>> future) {
    future.waitForFinished();
    return future.resultCount() > 0 ? future.result() : std::nullopt;
}

} // namespace

QFuture<std::optional<QSize>> queuePictureSize(const QByteArray& bytes, PictureOrigin origin, bool urgent,
                                               std::shared_ptr<DecodeDrop> drop) {
    if (bytes.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<QSize>());
    // A member's pictures are decoded one at a time, outside the room of the server's: none of a
    // page's decodes is ahead of them.
    QFuture<DecodedPicture> decoding =
        origin == PictureOrigin::Member
            ? queuePickedPicture(bytes, kPictureCheckLimit)
            : queueServerPicture(bytes, kPictureCheckLimit, urgent, std::move(drop));
    // A decode the queue dropped unanswered is no picture either.
    return decoding
        .then([](const DecodedPicture& decoded) {
            return decoded.image.isNull() || decoded.decodedSize.isEmpty()
                       ? std::nullopt
                       : std::optional(decoded.decodedSize);
        })
        .onCanceled([] { return std::optional<QSize>(); });
}

std::optional<QSize> pictureSize(const QByteArray& bytes, PictureOrigin origin) {
    return waitedForSize(queuePictureSize(bytes, origin));
}

QFuture<std::optional<QSize>> queuePictureFileSize(const QString& path, bool urgent,
                                                   std::shared_ptr<DecodeDrop> drop) {
    auto promise = std::make_shared<QPromise<std::optional<QSize>>>();
    promise->start();
    QFuture<std::optional<QSize>> future = promise->future();
    const auto answer = [promise](std::optional<QSize> size) {
        promise->addResult(size);
        promise->finish();
    };
    // The file is read on the shared pool, which then holds nothing while the decode waits in the
    // queue; its bytes never pass through the caller's thread.
    QThreadPool::globalInstance()->start([path, answer, urgent, drop] {
        const QByteArray bytes = pictureFileBytes(path);
        if (bytes.isEmpty())
            return answer(std::nullopt);
        // A downloaded file is the server's picture.
        queuePictureSize(bytes, PictureOrigin::Server, urgent, drop).then(QtFuture::Launch::Sync, answer);
    });
    return future;
}

std::optional<QSize> pictureFileSize(const QString& path) {
    return waitedForSize(queuePictureFileSize(path));
}

} // namespace skyvane
