#pragma once

// Fixtures the upload tests share: a form that passes validation, a photo as picked bytes and
// empty draft folders.

#include "model/UploadFormData.h"
#include "support/Await.h"
#include "upload/MacDraftStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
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

// Removes every draft and recovery record, once the store has written all it was given. An upload
// window saves its work as it closes, on the store's own thread: a folder cleared before that
// write lands gets the record back, and the next test finds the previous one's work on offer. The
// store works in order, so its answer to a later request means every earlier write is done.
inline void clearDraftFolders() {
    (void)await(MacDraftStore::shared().list(0), 60000);
    QDir(MacDraftStore::rootFolder()).removeRecursively();
}

} // namespace skyvane::test
