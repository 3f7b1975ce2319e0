#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace skyvane {

// Asks the person for one picture and gives it back as a JPEG ready to upload: a 512 × 512 square
// cut from the middle (`square`, for avatars) or the whole picture at most 1600 pixels wide.
// None when the dialog is cancelled, or the member signs out before the pick ends. A picture that
// cannot be read or encoded throws the image
// processor's error. The dialog is window-modal to `parent`; the work runs off the main thread.
QCoro::Task<std::optional<QByteArray>> pickImageFile(QWidget* parent, bool square);
// The dialog's filter: every image format the reader knows.
QString imageNameFilter();

// The picture as the picker sends it, before JPEG encoding.
QImage pickedImageCanvas(const QImage& image, bool square);

// Import, resize and encode, as a pick does once its file is chosen, waited for on the caller's
// own thread (never the shared pool's). Throws like pickImageFile.
QByteArray preparePickedImage(const QString& path, bool square);

} // namespace skyvane
