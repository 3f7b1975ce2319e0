#pragma once

// The state behind one upload window: the form, the imported photo with its preview and histogram,
// the weekly quota, the busy flags, the duplicate-submission guard and the message the window
// shows. Lives on the main thread; decoding, rendering, recognition and compression run on worker
// threads and come back here, where the member and the form are checked again before anything is
// applied.

#include "model/UploadFormData.h"
#include "net/CancellationToken.h"
#include "upload/LocalPhotoHistogram.h"
#include "upload/MacDraftStore.h"
#include "upload/MacImageProcessor.h"
#include "upload/UploadRecords.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace skyvane {

// The first registration-like text ("B-1234", "9H-ABC") among recognised lines, in their order;
// only the matched part of a line counts.
std::optional<QString> firstRegistrationIn(const QStringList& lines);

// The watermark size bounds for a photo: the size slider's range.
struct WatermarkSizeBounds {
    double lower = 0;
    double upper = 0;
};
WatermarkSizeBounds watermarkSizeBounds(const QSize& photo, double wordmarkAspect);
// The wordmark's width over its height, 4.7 when the artwork cannot be had.
double wordmarkAspectRatio();

class MacUploadModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY succeededChanged)
    Q_PROPERTY(bool automaticHot READ automaticHot NOTIFY automaticHotChanged)
    Q_PROPERTY(bool showHistogramConfirmation READ showHistogramConfirmation WRITE
                   setShowHistogramConfirmation NOTIFY showHistogramConfirmationChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool uncertainSubmission READ uncertainSubmission WRITE setUncertainSubmission NOTIFY
                   uncertainSubmissionChanged)
    Q_PROPERTY(QUuid sourceRevision READ sourceRevision NOTIFY sourceRevisionChanged)

public:
    // The owner is the member signed in now, for the model's whole life.
    explicit MacUploadModel(std::optional<qint64> reuploadPhotoID = std::nullopt, QObject* parent = nullptr);
    ~MacUploadModel() override;

    std::optional<qint64> ownerID() const { return ownerID_; }
    std::optional<qint64> reuploadPhotoID() const { return reuploadPhotoID_; }
    const UploadFormData& form() const { return form_; }
    void setForm(const UploadFormData& form);
    const std::optional<MacImageProcessor::Imported>& source() const { return source_; }
    const std::optional<QImage>& basePreview() const { return basePreview_; }
    const std::optional<LocalPhotoHistogram>& histogram() const { return histogram_; }
    const std::optional<UploadQuotaStatus>& quota() const { return quota_; }
    bool busy() const { return busy_; }
    bool importing() const { return importing_; }
    bool succeeded() const { return succeeded_; }
    const std::optional<QString>& message() const { return message_; }
    void setMessage(std::optional<QString> message);
    bool automaticHot() const { return automaticHot_; }
    bool showHistogramConfirmation() const { return showHistogramConfirmation_; }
    void setShowHistogramConfirmation(bool value);
    double progress() const { return progress_; }
    // The photo readers an import wanted whose module is not to be had, so that the window can
    // say why the registration or the EXIF data stays empty. Once set, they stay set.
    bool recognitionUnavailable() const { return recognitionUnavailable_; }
    bool exifUnavailable() const { return exifUnavailable_; }
    bool uncertainSubmission() const { return uncertainSubmission_; }
    // The window sets it back to false once the member has granted the retry.
    void setUncertainSubmission(bool value);
    const QSet<QString>& suppressedHot() const { return suppressedHot_; }
    QUuid draftID() const { return draftID_; }
    QUuid sourceRevision() const { return sourceRevision_; }
    std::optional<QUuid> confirmationRevision() const { return confirmationRevision_; }

    // Whether a submission runs; cancelSubmission() is the window's "取消上传".
    bool hasSubmission() const { return submission_ != nullptr; }
    void cancelSubmission();

    // Import and recognition
    QCoro::Task<void> importFile(QString path, QString username);
    // Installs a photo. Throws the render's failure, or APIError::unauthorized when the member
    // changed (or the token was cancelled) meanwhile; nothing is installed then.
    // A recognition already running on the photo (see importFile) is used instead of a new one.
    QCoro::Task<void>
    applyImported(MacImageProcessor::Imported imported, QString username, CancellationToken cancel = {},
                  std::optional<QCoro::Task<std::optional<QString>>> recognizing = std::nullopt);
    static QCoro::Task<std::optional<QString>> recognizeRegistration(QImage image);
    // The same from the picture's file bytes.
    static QCoro::Task<std::optional<QString>> recognizeRegistrationInFile(QByteArray data, int session);
    QCoro::Task<void> lookupRegistration();
    // Waits 0.45 s, then proposes "hot" for a registration the gallery lacks; a cancelled token
    // (a newer registration) stops it silently.
    QCoro::Task<void> updateAutomaticHot(CancellationToken cancel = {});
    // For the window: cancels the running gallery check and starts one for the current
    // registration, so a burst of edits sends one check.
    void scheduleAutomaticHot();
    void suppressAutomaticHot();

    // Submission
    // Never throws; every outcome ends in message().
    QCoro::Task<void> submit(bool confirmedHistogram);
    QCoro::Task<void> loadQuota();

    // Drafts, recovery and re-upload
    MacDraftRecord makeRecord(qint64 ownerID) const;
    QCoro::Task<void> save(qint64 ownerID, bool recovery);
    QCoro::Task<void> openDraft(MacDraftRecord record, QString username);
    QCoro::Task<void> prefillReupload();

Q_SIGNALS:
    void reuploadPhotoIDChanged();
    void formChanged();
    void sourceChanged();
    void basePreviewChanged();
    void histogramChanged();
    void quotaChanged();
    void busyChanged();
    void importingChanged();
    void succeededChanged();
    void messageChanged();
    void automaticHotChanged();
    void showHistogramConfirmationChanged();
    void progressChanged();
    void uncertainSubmissionChanged();
    void sourceRevisionChanged();
    void unavailableReadersChanged();

private:
    QCoro::Task<void> runSubmission(bool confirmedHistogram, CancellationToken cancel,
                                    CancellationToken alive);
    void setReuploadPhotoID(std::optional<qint64> id);
    void setQuota(std::optional<UploadQuotaStatus> quota);
    void setBusy(bool value);
    void setImporting(bool value);
    void setSucceeded(bool value);
    void setAutomaticHot(bool value);
    void setProgress(double value);
    void noteUnavailableReaders();

    std::optional<qint64> ownerID_;
    std::optional<qint64> reuploadPhotoID_;
    UploadFormData form_;
    std::optional<MacImageProcessor::Imported> source_;
    std::optional<QImage> basePreview_;
    std::optional<LocalPhotoHistogram> histogram_;
    std::optional<UploadQuotaStatus> quota_;
    bool busy_ = false;
    bool importing_ = false;
    bool succeeded_ = false;
    std::optional<QString> message_;
    bool automaticHot_ = false;
    bool showHistogramConfirmation_ = false;
    double progress_ = 0;
    bool recognitionUnavailable_ = false;
    bool exifUnavailable_ = false;
    bool uncertainSubmission_ = false;
    std::shared_ptr<CancellationSource> submission_;
    QSet<QString> suppressedHot_;
    QUuid draftID_ = QUuid::createUuid();
    QUuid sourceRevision_ = QUuid::createUuid();
    std::optional<QUuid> confirmationRevision_;

    CancellationSource hotCheck_;
    // Cancelled when the model goes away: a coroutine still suspended then never touches it again.
    CancellationSource lifetime_;
};

} // namespace skyvane
