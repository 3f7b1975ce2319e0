#pragma once

// Fixtures the upload tests share: a form that passes validation and a photo as picked bytes.

#include "model/UploadFormData.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace skyvane::test {

inline UploadFormData submittableUploadForm() {
    UploadFormData form;
    form.title = QStringLiteral("晨光");
    form.registrationNumber = QStringLiteral("B-6543");
    form.airline = QStringLiteral("中国国际航空");
    form.airport = QStringLiteral("ZBAA");
    form.aircraftType = QStringLiteral("A330");
    form.aircraftStatus = QStringLiteral("在役");
    form.selectedPhotoTypes = {UploadPhotoType::Airport};
    return form;
}

inline QByteArray uploadTestJPEG(const QImage& image, int quality = 92) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

} // namespace skyvane::test
