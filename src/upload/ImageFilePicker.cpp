/*
 * Lets someone choose a picture file and turns it into JPEG data. pickImageFile is a coroutine
 * that awaits four stages in turn: the dialog's answer, the reading, the decoding and the
 * encoding. preparePickedImage does the work after the dialog in one blocking call. Both pass the
 * decoded picture through pickedImageCanvas, which settles its size and pixel format before
 * compression.
 */
#include "upload/ImageFilePicker.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "picture/PictureDecoder.h"
#include "ui/FileDialogs.h"
#include "upload/BackgroundJob.h"
#include "upload/MacImageProcessor.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace skyvane {

namespace {

constexpr int kSquareSide = 512;
constexpr int kMaxWidth = 1600;

// Settles with the dialog's result, or with Rejected when the dialog goes away unanswered (its
// window closed under it), so the waiting pick always ends.
QFuture<int> dialogAnswer(QDialog* dialog) {
    // Shared by the two connections below, whose copies of settle keep the promise alive after
    // this function returns.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    const auto settle = [promise](int result) {
        // An answered dialog is destroyed later and settles a second time; the first result
        // stands.
        if (promise->future().isFinished())
            return;
        promise->addResult(result);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, settle);
    // This handler uses only the promise, since the dialog is already being torn down when it
    // runs.
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(QDialog::Rejected); });
    return promise->future();
}

} // namespace

QImage pickedImageCanvas(const QImage& image, bool square) {
    QImage drawn;
    if (square) {
        const int side = std::min(image.width(), image.height());
        // A 1000 × 600 picture gives a side of 600 cut at left 200, top 0. The cut is then scaled
        // to the fixed side, which enlarges smaller pictures.
        const QRect cut((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        drawn =
            image.copy(cut).scaled(kSquareSide, kSquareSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Narrower pictures are not enlarged: 4000 × 3000 becomes 1600 × 1200, while 800 × 600
        // stays as it is.
        const int width = std::min(image.width(), kMaxWidth);
        // The lower bound matters for extreme shapes: 4000 × 1 would otherwise round down to a
        // height of 0.
        const int height = std::max(1, int(double(width) * double(image.height()) / double(image.width())));
        drawn = QSize(width, height) == image.size()
                    ? image
                    : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage canvas = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A failed scaling or conversion shows up as a null image and is turned into an exception, so
    // callers never pass a null canvas on to the encoder.
    if (canvas.isNull())
        throw MacImageProcessor::Failure(MacImageProcessor::Failure::Kind::Invalid);
    return canvas;
}

QByteArray preparePickedImage(const QString& path, bool square) {
    const MacImageProcessor::Imported imported = MacImageProcessor::importFile(path);
    return MacImageProcessor::compressJPEG(pickedImageCanvas(imported.image, square));
}

QString imageNameFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    patterns.removeDuplicates();
    return localizedText(QStringLiteral("图片")) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QCoro::Task<std::optional<QByteArray>> pickImageFile(QWidget* parent, bool square) {
    // A pick is its member's: one who signs out before it ends gets nothing from it, and its picture
    // is decoded for nobody else.
    const int session = decoderSession();
    // The dialog can be destroyed together with its parent while the coroutine is suspended; the
    // QPointer then becomes null.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, localizedText(QStringLiteral("选择图片")));
    dialog->setObjectName(QStringLiteral("imageFilePicker"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(imageNameFilter());
    prepareFileDialog(dialog);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Connected before the dialog opens, so no answer can be missed.
    QFuture<int> answer = dialogAnswer(dialog);
    dialog->open();
    const int result = co_await answer;

    QString path;
    // If the dialog is gone, the path stays empty and the pick ends without a picture.
    if (dialog) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            path = files.constFirst();
        dialog->deleteLater();
    }
    if (path.isEmpty())
        co_return std::nullopt;

    // The file is read and the picture encoded on the shared pool; its decode waits in the client's
    // decode queue, holding no thread.
    QThreadPool* pool = QThreadPool::globalInstance();
    // The path is captured by value because the job runs on even if this coroutine is destroyed.
    auto reading =
        runBackgroundJob<QByteArray>(pool, 0, [path] { return MacImageProcessor::readFile(path); });
    QByteArray data = co_await std::move(reading);
    QImage image;
    try {
        auto decoding =
            MacImageProcessor::decodeQueued(std::move(data), QFileInfo(path).fileName(), 0, session);
        image = (co_await std::move(decoding)).image;
    } catch (const CancelledError&) {
        // A cancelled decode counts as no pick; other errors pass through to the awaiting caller.
        co_return std::nullopt;
    }
    // Copying the QImage into the job shares its pixels rather than duplicating them.
    auto encoding = runBackgroundJob<QByteArray>(pool, 0, [image, square] {
        return MacImageProcessor::compressJPEG(pickedImageCanvas(image, square));
    });
    QByteArray encoded = co_await std::move(encoding);
    // The session may have changed while the encoding ran, after the decode queue had its last
    // say, so it is compared once more before the data is handed out.
    if (decoderSession() != session)
        co_return std::nullopt;
    co_return encoded;
}

} // namespace skyvane
