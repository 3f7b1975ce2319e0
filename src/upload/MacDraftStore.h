#pragma once

// Drafts and recovery records of the upload window, one folder per member under the application's
// data folder. Every operation runs on the store's one worker thread, one at a time in the order
// received, and resumes its caller on the main thread.

#include "model/UploadFormData.h"
#include "net/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QThreadPool;

namespace skyvane {

struct MacDraftRecord {
    QUuid id;
    qint64 ownerID = 0;
    QDateTime date; // when the record was built
    UploadFormData form;
    std::optional<QByteArray> data; // the imported file as read; none without a photo
    std::optional<QString> filename;
    std::optional<qint64> reuploadPhotoID;
    std::optional<bool> submissionPending;

    friend bool operator==(const MacDraftRecord&, const MacDraftRecord&) = default;
};

// A record read without its photo bytes: what the drafts list needs.
struct MacDraftIndex {
    QUuid id;
    qint64 ownerID = 0;
    QDateTime date;
    UploadFormData form;
    std::optional<QString> filename;
    std::optional<qint64> reuploadPhotoID;
    std::optional<bool> submissionPending;
};

// "recovery.json" for a new upload, "recovery-<photo id>.json" for a re-upload.
QString recoveryFileName(std::optional<qint64> reuploadPhotoID);
// A recovery record is offered during the 15 minutes after it was written; one dated after `now`
// (a clock set back since) is not.
bool isRecoveryCurrent(const QDateTime& written, const QDateTime& now);

// The file form of a record, as the store writes it ("date" in seconds since 2001-01-01 UTC, "data"
// in Base64). Decoding is strict: throws DecodeError.
QByteArray encodeDraftRecord(const MacDraftRecord& record);
MacDraftRecord decodeDraftRecord(const QByteArray& bytes);
// Reads the record's fields but not its photo: the "data" text is stepped over, never decoded.
MacDraftIndex decodeDraftIndex(const char* bytes, qsizetype size);

class MacDraftStore {
public:
    static MacDraftStore& shared();
    MacDraftStore();
    ~MacDraftStore();
    MacDraftStore(const MacDraftStore&) = delete;
    MacDraftStore& operator=(const MacDraftStore&) = delete;

    // The member's folder, created when missing. Throws DraftStoreError when it cannot be made.
    QCoro::Task<QString> directory(qint64 ownerID);
    // Writes the record atomically: as a draft named by its id, or as the recovery record of its
    // upload. Throws DraftStoreError or DecodeError-free encoding failures.
    QCoro::Task<void> write(MacDraftRecord record, bool recovery);
    // The draft with its photo. Throws DraftStoreError when it cannot be read, DecodeError when it
    // is not a record, APIError::unauthorized when it belongs to someone else or names another id.
    QCoro::Task<MacDraftRecord> load(QUuid draftID, qint64 ownerID);
    // The member's recovery record when it is younger than 15 minutes; an expired one is deleted.
    // Never fails.
    QCoro::Task<std::optional<MacDraftRecord>> loadRecovery(qint64 ownerID,
                                                            std::optional<qint64> reuploadPhotoID);
    QCoro::Task<void> deleteRecovery(qint64 ownerID, std::optional<qint64> reuploadPhotoID);
    // The member's drafts without their photos, newest first; a file that cannot be read or decoded
    // is left out. Throws DraftStoreError when the member's folder is refused (a link, another
    // user's, or one that cannot be made private).
    QCoro::Task<QList<MacDraftRecord>> list(qint64 ownerID);

    // Where the members' folders live: the application's data folder + "SkyvaneNative/Drafts".
    static QString rootFolder();

private:
    std::unique_ptr<QThreadPool> worker_;
};

// A folder or file of the draft store that could not be made, read or written.
class DraftStoreError : public Error {
public:
    explicit DraftStoreError(QString detail) : detail_(std::move(detail)) {}
    const QString& detail() const { return detail_; }
    QString description() const override;

private:
    QString detail_;
};

} // namespace skyvane
