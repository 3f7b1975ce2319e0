#pragma once

// Fixtures the upload tests share: a form that passes validation, a photo as picked bytes and
// empty draft folders.

#include "model/UploadFormData.h"
#include "support/Await.h"
#include "upload/MacDraftStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>

#include <sys/mount.h>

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

// The folder made read-only where it stands, by a read-only bind mount of itself: every change
// under it fails with EROFS, root's too, as on a read-only file system. mounted() is false when
// this process may not mount (not root, or no such right in its container).
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const QString& folder) : path_(QFile::encodeName(folder)) {
        if (::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) != 0)
            return;
        bound_ = true;
        mounted_ =
            ::mount(nullptr, path_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyMount() {
        if (bound_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray path_;
    bool bound_ = false;
    bool mounted_ = false;
};

} // namespace skyvane::test
