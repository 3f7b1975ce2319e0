/*
 * Carries one upload from a chosen file, a saved draft or an existing photo through to the
 * server's reply. An import decodes the file, renders a preview, installs the photo and then tries
 * to read a registration from it; a submission checks, renders, compresses, records its intent on
 * disk and sends. The long steps are coroutines that hold a copy of the lifetime token and test it
 * after waiting, because the model may have been destroyed meanwhile. busy_, importing_ and
 * succeeded_ keep these flows from overlapping, and uncertainSubmission_ blocks another send while
 * the outcome of an earlier one is unknown.
 */
#include "upload/MacUploadModel.h"

#include "model/ActionMessageResponse.h"
#include "model/PhotoDetail.h"
#include "net/APIClient.h"
#include "net/APIRequest.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "picture/PictureDecoder.h"
#include "ui/FeatureModule.h"
#include "upload/BackgroundJob.h"
#include "upload/RegistrationRecognizer.h"
#include "upload/UploadEndpoints.h"
#include "upload/UploadModules.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace skyvane {

namespace {

// Queue priorities of the model's worker jobs: what the member waits for goes first.
constexpr int kUserInitiatedJobPriority = 2;
// Used for decoding the photo of an opened draft, behind the jobs of an import or a submission.
constexpr int kDefaultJobPriority = 1;
// Used for text recognition, so a waiting preview or JPEG job is started ahead of it.
constexpr int kUtilityJobPriority = 0;

// Pause before the gallery is asked about a registration, so that a check overtaken by further
// typing can end without a request.
constexpr qint64 kAutomaticHotDelayMs = 450;
// Width divided by height, used when the wordmark image is missing or has no height.
constexpr double kFallbackWordmarkAspect = 4.7;

// Both a new upload and a re-upload send the JPEG under this name, whatever the chosen file was
// called.
const char* const kUploadFileName = "photo_processed.jpg";

// Runs the job on the global thread pool. Jobs passed in here capture copies and not the model,
// since the window may close while one is still running; for a QImage such a copy only shares the
// pixels.
template <class T, class Job> QCoro::Task<T> runUploadModelJob(int priority, Job job) {
    return runBackgroundJob<T>(QThreadPool::globalInstance(), priority, std::move(job));
}

// Brings both results of one worker job back together, so the photo is installed with a preview
// and histogram made from the same image.
struct RenderedPreview {
    QImage preview;
    std::optional<LocalPhotoHistogram> histogram;
};

// An exception_ptr does not reveal its type, so the error is thrown again and caught by type.
// Anything other than CancelledError counts as a real failure.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Stores a published field's new value; true when it changed, so the caller notifies.
template <class T, class V> bool replaceUploadField(T& field, V&& value) {
    if (field == value)
        return false;
    // The value is stored before the caller emits, so a slot that reads the model back, as the
    // form's sync() does, sees the new value.
    field = std::forward<V>(value);
    return true;
}

std::optional<qint64> signedInUserID() {
    return MacSession::shared().userID();
}

} // namespace

// Takes the first match in the first line that has one. "B-1234" fits, while "ABCD-1234" and
// "B-123456" do not, because the word boundaries forbid taking just a part of a longer run.
// Lower-case text and numbers written without a hyphen are not recognized.
std::optional<QString> firstRegistrationIn(const QStringList& lines) {
    static const QRegularExpression pattern(QStringLiteral("\\b[A-Z0-9]{1,3}-[A-Z0-9]{3,5}\\b"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(0);
    }
    return std::nullopt;
}

// The size is the mark's width, so the height limit is turned into a width by the aspect. A 4000
// by 3000 photo with aspect 4.7 gives min(3680, 12972, 2400), so the bounds are 600 and 2400. A
// 500 by 400 photo gives 460 for both: the lower bound drops along with the upper one and never
// exceeds it.
WatermarkSizeBounds watermarkSizeBounds(const QSize& photo, double wordmarkAspect) {
    const double upper = std::min({0.92 * photo.width(), 0.92 * photo.height() * wordmarkAspect, 2400.0});
    return {std::min(upper, 600.0), upper};
}

double wordmarkAspectRatio() {
    const std::optional<QImage>& mask = MacImageProcessor::wordmarkMask();
    // The height test also keeps the division below from dividing by zero.
    if (!mask || mask->height() <= 0)
        return kFallbackWordmarkAspect;
    return double(mask->width()) / double(mask->height());
}

// The member signed in at construction becomes the owner. Importing, sending, saving and opening
// drafts compare against this ID, so a window left open across a change of account does nothing
// for the new member.
MacUploadModel::MacUploadModel(std::optional<qint64> reuploadPhotoID, QObject* parent)
    : QObject(parent), ownerID_(signedInUserID()), reuploadPhotoID_(reuploadPhotoID) {}

MacUploadModel::~MacUploadModel() {
    // Suspended coroutines hold their own copy of this token; on resuming they see it cancelled
    // and return before touching the destroyed model.
    lifetime_.cancel();
    hotCheck_.cancel();
    // A running upload is not stopped by the window closing: its guard record stays on disk and
    // its request may already be on the wire. Only the member's "取消上传" cancels it.
}

// The comparison also ends the circle with the form: an edit arrives here, emits once, and setting
// an equal record again emits nothing.
void MacUploadModel::setForm(const UploadFormData& form) {
    if (replaceUploadField(form_, form))
        Q_EMIT formChanged();
}

void MacUploadModel::setMessage(std::optional<QString> message) {
    if (replaceUploadField(message_, std::move(message)))
        Q_EMIT messageChanged();
}

void MacUploadModel::setShowHistogramConfirmation(bool value) {
    if (replaceUploadField(showHistogramConfirmation_, value))
        Q_EMIT showHistogramConfirmationChanged();
}

void MacUploadModel::setUncertainSubmission(bool value) {
    if (replaceUploadField(uncertainSubmission_, value))
        Q_EMIT uncertainSubmissionChanged();
}

void MacUploadModel::setReuploadPhotoID(std::optional<qint64> id) {
    if (replaceUploadField(reuploadPhotoID_, std::move(id)))
        Q_EMIT reuploadPhotoIDChanged();
}

void MacUploadModel::setQuota(std::optional<UploadQuotaStatus> quota) {
    if (replaceUploadField(quota_, std::move(quota)))
        Q_EMIT quotaChanged();
}

void MacUploadModel::setBusy(bool value) {
    if (replaceUploadField(busy_, value))
        Q_EMIT busyChanged();
}

void MacUploadModel::setImporting(bool value) {
    if (replaceUploadField(importing_, value))
        Q_EMIT importingChanged();
}

void MacUploadModel::setSucceeded(bool value) {
    if (replaceUploadField(succeeded_, value))
        Q_EMIT succeededChanged();
}

void MacUploadModel::setAutomaticHot(bool value) {
    if (replaceUploadField(automaticHot_, value))
        Q_EMIT automaticHotChanged();
}

void MacUploadModel::setProgress(double value) {
    // Clamped before the comparison, so repeated reports above 1 emit only once.
    value = std::clamp(value, 0.0, 1.0);
    if (progress_ == value)
        return;
    progress_ = value;
    Q_EMIT progressChanged();
}

void MacUploadModel::noteUnavailableReaders() {
    // The flags only ever go from false to true here: once a reader was found unavailable it stays
    // so for this model. A change of either or both gives a single signal.
    const bool recognition = recognitionUnavailable_ ||
                             FeatureModule::unavailable(QString::fromLatin1(kTextRecognitionModuleName));
    const bool exif = exifUnavailable_ || FeatureModule::unavailable(QString::fromLatin1(kExifModuleName));
    if (recognition == recognitionUnavailable_ && exif == exifUnavailable_)
        return;
    recognitionUnavailable_ = recognition;
    exifUnavailable_ = exif;
    Q_EMIT unavailableReadersChanged();
}

// Only raises the token; busy_ stays set until runSubmission() unwinds. A cancel noticed before
// the guard is set ends as a cancelled upload, a later one may end as an unconfirmed upload.
void MacUploadModel::cancelSubmission() {
    if (submission_)
        submission_->cancel();
}

// ---- Import and recognition ----

QCoro::Task<void> MacUploadModel::importFile(QString path, QString username) {
    // A second import would race the first for the source photo, and an import during a submission
    // would replace the photo being sent.
    if (importing_ || busy_)
        co_return;
    const std::optional<qint64> user = signedInUserID();
    if (!user || !ownerID_ || *ownerID_ != *user)
        co_return;
    const CancellationToken alive = lifetime_.token();
    // The decodes of the file are queued in the session the import started in: a sign-out while
    // the file is read ends them.
    const int session = decoderSession();
    // Stays set through recognition and the registration lookup it leads to, so submit() is
    // refused until the form has settled.
    setImporting(true);

    std::optional<MacImageProcessor::Imported> imported;
    try {
        auto reading = runUploadModelJob<QByteArray>(kUserInitiatedJobPriority,
                                                     [path] { return MacImageProcessor::readFile(path); });
        const QByteArray data = co_await std::move(reading);
        auto decoding = MacImageProcessor::decodeQueued(data, QFileInfo(path).fileName(),
                                                        kUserInitiatedJobPriority, session);
        imported.emplace(co_await std::move(decoding));
    } catch (...) {
        if (alive.isCancelled())
            co_return;
        // A changed decoder session means the member signed out while the file was read, so that
        // is reported instead of whatever error the ended decode produced.
        setMessage(decoderSession() != session ? APIError::unauthorized().description()
                                               : describeError(std::current_exception()));
    }
    if (alive.isCancelled())
        co_return;
    // The file was read for the member who chose it; another one signed in meanwhile gets nothing.
    if (imported && signedInUserID() != user) {
        imported.reset();
        setMessage(APIError::unauthorized().description());
    }
    if (imported) {
        // Recognition reads its own reduced decode of the file, so it runs beside the render instead
        // of after it; it is the longest step of an import. It is queued only now: a member's
        // pictures are decoded one at a time, and the photo's decode, which the preview waits for,
        // goes first.
        std::optional<QCoro::Task<std::optional<QString>>> recognizing;
        if (form_.registrationNumber.isEmpty())
            recognizing.emplace(recognizeRegistrationInFile(imported->data, session));
        try {
            // Passes on the recognition already started, so applyImported() does not start one of
            // its own.
            auto applying = applyImported(std::move(*imported), username, alive, std::move(recognizing));
            co_await std::move(applying);
        } catch (...) {
            if (alive.isCancelled())
                co_return;
            setMessage(describeError(std::current_exception()));
        }
    }
    if (alive.isCancelled())
        co_return;
    // Reached after success and after failure alike; only a destroyed model skips it.
    setImporting(false);
}

QCoro::Task<void>
MacUploadModel::applyImported(MacImageProcessor::Imported imported, QString username,
                              CancellationToken cancel,
                              std::optional<QCoro::Task<std::optional<QString>>> recognizing) {
    const CancellationToken alive = lifetime_.token();
    // Noted before the wait so that a change of account during the render can be detected.
    const std::optional<qint64> noted = signedInUserID();
    UploadFormData markless = form_;
    // The mark's opacity is set to 0 only in this copy. The form keeps its own value, and the
    // submission renders with that.
    markless.watermarkOpacity = 0;
    const QImage display = imported.image;
    // Recognition reads only the photo, so it starts now beside the render rather than after it;
    // its text is used only under the same conditions as before (an empty registration once the
    // photo is installed) and is dropped otherwise.
    if (!recognizing && form_.registrationNumber.isEmpty())
        recognizing.emplace(recognizeRegistration(display));
    auto rendering =
        runUploadModelJob<RenderedPreview>(kUserInitiatedJobPriority, [display, markless, username] {
            RenderedPreview out;
            out.preview = MacImageProcessor::renderWatermark(display, markless, username);
            out.histogram = LocalPhotoHistogram::compute(display);
            return out;
        });
    RenderedPreview rendered = co_await std::move(rendering);
    // The exception is for the caller, which finds the lifetime token cancelled and returns
    // without touching a member.
    if (alive.isCancelled())
        throw CancelledError();
    // This method has not written a field yet, so failing here leaves the previously installed
    // photo, preview and histogram in place.
    if (cancel.isCancelled() || signedInUserID() != noted)
        throw APIError::unauthorized();

    // Kept because the move on the next line empties imported, and the image is still needed for
    // the size bounds and perhaps for recognition.
    const QImage displayImage = imported.image;
    // The fields change one after another, each with its own signal. During sourceChanged the
    // preview and histogram still belong to the previous photo, so a slot that needs them should
    // listen to their signals.
    source_ = std::move(imported);
    Q_EMIT sourceChanged();
    basePreview_ = std::move(rendered.preview);
    Q_EMIT basePreviewChanged();
    histogram_ = std::move(rendered.histogram);
    Q_EMIT histogramChanged();
    // A fresh ID per installed photo ties a histogram confirmation to the photo it was given for.
    // Resetting confirmationRevision_ drops any earlier confirmation.
    sourceRevision_ = QUuid::createUuid();
    Q_EMIT sourceRevisionChanged();
    confirmationRevision_.reset();
    // submit() refuses while succeeded_ is set, so installing another photo is what allows sending
    // again.
    setSucceeded(false);

    // With bounds of 600 and 2400 a stored size of 3000 becomes 2400 and one of 100 becomes 600.
    // This changes the record itself, unlike the form's slider, and applies to opened drafts too.
    const WatermarkSizeBounds bounds = watermarkSizeBounds(displayImage.size(), wordmarkAspectRatio());
    UploadFormData clamped = form_;
    clamped.watermarkSize = std::min(std::max(clamped.watermarkSize, bounds.lower), bounds.upper);
    clamped.watermarkPosition = WatermarkPosition::Custom;
    setForm(clamped);
    // The photo's EXIF data has been read (or could not be) by now.
    noteUnavailableReaders();

    if (!form_.registrationNumber.isEmpty())
        co_return;
    // Still missing when the registration was filled in at the start but cleared during the
    // render.
    if (!recognizing)
        recognizing.emplace(recognizeRegistration(displayImage));
    const std::optional<QString> found = co_await std::move(*recognizing);
    if (alive.isCancelled())
        co_return;
    noteUnavailableReaders();
    // Tested again because the member may have typed a registration while recognition ran; typed
    // text wins over recognized text.
    if (!form_.registrationNumber.isEmpty() || !found)
        co_return;
    UploadFormData withRegistration = form_;
    withRegistration.registrationNumber = *found;
    setForm(withRegistration);
    // Runs after setForm(), since the lookup takes the registration from form_. It is awaited so
    // that the caller's importing_ covers it.
    auto looking = lookupRegistration();
    co_await std::move(looking);
}

namespace {
// Runs a recognition job; whatever goes wrong in it only means no registration was read.
template <class Read> QCoro::Task<std::optional<QString>> recognizeRegistrationBy(Read read) {
    try {
        auto reading = runUploadModelJob<QStringList>(kUtilityJobPriority, std::move(read));
        const QStringList lines = co_await std::move(reading);
        co_return firstRegistrationIn(lines);
    } catch (...) {
        co_return std::nullopt;
    }
}
} // namespace

QCoro::Task<std::optional<QString>> MacUploadModel::recognizeRegistration(QImage image) {
    return recognizeRegistrationBy([image] { return recognizeTextLines(image); });
}

// Works from the file's bytes with a decode of its own, so it does not have to wait for the full
// photo. The pool job starts only once the reduced image is ready.
QCoro::Task<std::optional<QString>> MacUploadModel::recognizeRegistrationInFile(QByteArray data,
                                                                                int session) {
    // Its decode waits in the client's decode queue, holding no thread of the pool.
    auto decoding = queueRecognitionImage(data, session);
    const QImage grey = co_await std::move(decoding);
    auto reading = recognizeRegistrationBy([grey] { return recognizeTextLinesOfGrey(grey); });
    co_return co_await std::move(reading);
}

// Fills in the airline and aircraft type for the current registration. A failed lookup is silent,
// because it is only a convenience and the member can type the fields.
QCoro::Task<void> MacUploadModel::lookupRegistration() {
    const QString registration = form_.registrationNumber;
    if (registration.trimmed().isEmpty())
        co_return;
    const CancellationToken alive = lifetime_.token();
    std::optional<RegistrationLookupResponse> reply;
    try {
        // The namespace is spelled out because this member function hides the free function of the
        // same name.
        auto looking = skyvane::lookupRegistration(registration, alive);
        reply.emplace(co_await std::move(looking));
    } catch (...) {
        co_return;
    }
    // An answer for a registration that has since been edited is dropped, or it would fill in
    // details of another aircraft.
    if (alive.isCancelled() || form_.registrationNumber != registration || !reply->result)
        co_return;
    UploadFormData filled = form_;
    // Only empty fields are filled, so what the member typed is kept, including anything typed
    // while the request ran.
    if (filled.airline.isEmpty())
        filled.airline = reply->result->airline.value_or(QString());
    if (filled.aircraftType.isEmpty())
        filled.aircraftType = reply->result->aircraftModel.value_or(QString());
    setForm(filled);
}

// Proposes hot when the registration is not found in the gallery and takes the proposal back when
// it is. Errors and overtaken checks leave the form and the flag as they were.
QCoro::Task<void> MacUploadModel::updateAutomaticHot(CancellationToken cancel) {
    const QString registration = form_.registrationNumber;
    // The normalized form is used only as the key for suppression; the request itself gets the
    // registration as typed.
    const QString key = normalizedRegistration(registration);
    if (key.isEmpty() || suppressedHot_.contains(key))
        co_return;
    const CancellationToken alive = lifetime_.token();
    bool found = false;
    try {
        auto waiting = Clock::shared().wait(kAutomaticHotDelayMs, cancel);
        co_await std::move(waiting);
        if (alive.isCancelled() || cancel.isCancelled())
            co_return;
        auto checking = registrationExistsInGallery(registration, cancel);
        found = co_await std::move(checking);
    } catch (...) {
        co_return;
    }
    // Repeated after the wait: the member may have edited the registration or switched hot off for
    // it while the gallery was being asked.
    if (alive.isCancelled() || cancel.isCancelled() || form_.registrationNumber != registration ||
        suppressedHot_.contains(key))
        co_return;
    UploadFormData next = form_;
    // Withdraws only what the model added. With NotInGallery as the sole reason hot goes off, but
    // with LiveryChanged also selected hot stays on for the member's own reason.
    if (automaticHot_) {
        next.selectedHotReasons.remove(UploadHotReason::NotInGallery);
        if (next.selectedHotReasons.isEmpty())
            next.isHot = false;
    }
    // Works on the same copy as the withdrawal above, so a proposal that still holds never shows
    // hot as off in between. The form would take such a moment as a switch-off and suppress
    // further proposals.
    if (!found) {
        next.isHot = true;
        next.selectedHotReasons.insert(UploadHotReason::NotInGallery);
    }
    setForm(next);
    setAutomaticHot(!found);
}

void MacUploadModel::scheduleAutomaticHot() {
    // Each check gets a token of its own, which it tests after the delay and again after the
    // request. The destructor cancels hotCheck_ as well, so a waiting check ends with the model.
    const CancellationToken token = hotCheck_.renew();
    auto checking = updateAutomaticHot(token);
    Q_UNUSED(checking);
}

// Remembers the current registration for as long as this model lives; a different registration can
// still be proposed. The hot switch and its reasons in the form are left as they are.
void MacUploadModel::suppressAutomaticHot() {
    suppressedHot_.insert(normalizedRegistration(form_.registrationNumber));
    setAutomaticHot(false);
}

// ---- Submission ----

QCoro::Task<void> MacUploadModel::submit(bool confirmedHistogram) {
    // succeeded_ stops the same photo from being sent twice after a success.
    if (busy_ || importing_ || succeeded_)
        co_return;
    const CancellationToken alive = lifetime_.token();
    // Shared ownership lets this coroutine hold the source even if the model is destroyed during
    // the upload.
    auto source = std::make_shared<CancellationSource>();
    submission_ = source;
    auto running = runSubmission(confirmedHistogram, source->token(), alive);
    co_await std::move(running);
    // Clears the member only if it still holds this submission's source, so another submission's
    // source is not taken from cancelSubmission().
    if (!alive.isCancelled() && submission_ == source)
        submission_.reset();
}

QCoro::Task<void> MacUploadModel::runSubmission(bool confirmedHistogram, CancellationToken cancel,
                                                CancellationToken alive) {
    // Checks: nothing leaves the machine and nothing changes unless a step says so.
    const std::optional<User> user = MacSession::shared().user();
    // These conditions end the submission silently, whereas the checks below tell the member what
    // is missing.
    if (!user || !ownerID_ || user->id != *ownerID_ || MacSession::shared().needsTermsConsent())
        co_return;
    if (uncertainSubmission_) {
        setMessage(localizedText(QStringLiteral("上次上传结果尚未确认，请先检查我的照片，避免重复提交。")));
        co_return;
    }
    if (const std::optional<QString> invalid = form_.validationMessage(source_.has_value())) {
        setMessage(*invalid);
        co_return;
    }
    if (!source_)
        co_return;
    const QList<SVHistogramIssue> issues = histogram_ ? histogram_->issues() : QList<SVHistogramIssue>();
    // The first call with histogram issues notes the photo's revision and asks. Only a later call
    // that carries the confirmation, for the same revision, goes on; a confirmation given for an
    // earlier photo asks again.
    if (!issues.isEmpty() && !(confirmedHistogram && confirmationRevision_ == sourceRevision_)) {
        confirmationRevision_ = sourceRevision_;
        setShowHistogramConfirmation(true);
        co_return;
    }

    setBusy(true);
    setProgress(0);
    // The token and the member are noted before the waits and compared again just before sending,
    // so a photo cannot go out under another sign-in.
    const std::optional<QString> token = APIClient::shared().token();
    const std::optional<qint64> reuploadID = reuploadPhotoID_;
    try {
        // The weekly quota is checked for new uploads only; a re-upload skips it.
        if (!reuploadID) {
            auto fetching = fetchUploadQuota(cancel);
            const UploadQuotaResponse reply = co_await std::move(fetching);
            if (alive.isCancelled())
                co_return;
            // Stored before the test below, so the quota display is current even when the upload
            // is refused.
            setQuota(reply.quota);
            if (!(reply.success && reply.quota && reply.quota->canUpload))
                throw APIError::server(
                    reply.message.value_or(localizedText(QStringLiteral("本周上传次数已用完"))));
        }

        // Photo and form are copied together here, so the rendered JPEG and the fields sent with
        // it describe the same state.
        const MacImageProcessor::Imported captured = *source_;
        const UploadFormData formCopy = form_;
        const QString username = user->username;
        // Not cancelled with the submission: a cancellation is noticed once it is back.
        auto preparing =
            runUploadModelJob<QByteArray>(kUserInitiatedJobPriority, [captured, formCopy, username] {
                const QImage marked = MacImageProcessor::renderWatermark(captured.image, formCopy, username);
                return MacImageProcessor::compressJPEG(marked);
            });
        const QByteArray jpeg = co_await std::move(preparing);
        if (alive.isCancelled())
            co_return;

        if (APIClient::shared().token() != token)
            throw APIError::unauthorized();
        const std::optional<qint64> now = signedInUserID();
        if (!now || *now != user->id)
            throw APIError::unauthorized();

        // Labels and values are QStrings, so the text is valid UTF-8; "replace" only guards it.
        nlohmann::ordered_json exif = nlohmann::ordered_json::object();
        // Only the new upload below sends this text; a re-upload passes no EXIF data.
        for (auto it = captured.exif.cbegin(); it != captured.exif.cend(); ++it)
            exif[it.key().toStdString()] = it.value().toStdString();
        const QString exifText = QString::fromStdString(
            exif.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        // The last point where a cancel ends plainly as cancelled. The render does not listen to
        // the token, so a cancel made during it is noticed here.
        cancel.throwIfCancelled();

        // From here a request may leave: the guard and its record go first.
        setUncertainSubmission(true);
        {
            // makeRecord() copies uncertainSubmission_, so the flag has to be set first. Waiting
            // for the write means that if the app dies during the request, the record on disk is
            // already marked as pending and openDraft() restores the block.
            auto writing = MacDraftStore::shared().write(makeRecord(user->id), true);
            co_await std::move(writing);
            if (alive.isCancelled())
                co_return;
        }

        const int width = captured.image.width();
        const int height = captured.image.height();
        bool accepted = false;
        std::optional<QString> replyMessage;
        if (!reuploadID) {
            // The progress callback may still be called after the window has closed; the QPointer
            // is null by then and the report is dropped.
            QPointer<MacUploadModel> self(this);
            auto uploading = uploadPhoto(
                jpeg, QString::fromLatin1(kUploadFileName), formCopy, exifText, width, height,
                [self](double fraction) {
                    if (self)
                        self->setProgress(fraction);
                },
                cancel);
            const UploadResponse reply = co_await std::move(uploading);
            if (alive.isCancelled())
                co_return;
            accepted = reply.success;
            replyMessage = reply.message;
        } else {
            auto reuploading = APIClient::shared().reuploadPhoto(
                *reuploadID, jpeg, QString::fromLatin1(kUploadFileName), formCopy, width, height,
                QStringLiteral("image/jpeg"), cancel);
            const ActionMessageResponse reply = co_await std::move(reuploading);
            if (alive.isCancelled())
                co_return;
            accepted = reply.success;
            replyMessage = reply.message;
        }
        // A reply, even a refusal, settles the outcome. The flag is cleared before the throw below
        // so that the handler shows the server's reason and not the unconfirmed message. If the
        // request throws instead, this line is skipped and the flag stays set.
        setUncertainSubmission(false);
        if (!accepted)
            throw APIError::server(replyMessage.value_or(
                localizedText(reuploadID ? QStringLiteral("操作失败") : QStringLiteral("上传失败"))));

        // Comes before the recovery record is deleted: save() refuses once succeeded_ is set, so a
        // save made during the deletion cannot put the record back.
        setSucceeded(true);
        {
            auto deleting = MacDraftStore::shared().deleteRecovery(user->id, reuploadPhotoID_);
            co_await std::move(deleting);
            if (alive.isCancelled())
                co_return;
        }
        setMessage(localizedText(QStringLiteral("上传成功")));
        auto reloading = loadQuota();
        co_await std::move(reloading);
        if (alive.isCancelled())
            co_return;
        setBusy(false);
        co_return;
    } catch (...) {
        if (alive.isCancelled())
            co_return;
        const std::exception_ptr error = std::current_exception();
        // Tested ahead of cancellation, because a cancel after the guard was set does not tell
        // whether the server received the photo.
        if (uncertainSubmission_)
            setMessage(localizedText(QStringLiteral("上传结果尚未确认，请先检查我的照片，避免重复提交。")));
        else if (isCancellation(error))
            setMessage(localizedText(QStringLiteral("上传已取消")));
        else
            setMessage(describeError(error));
    }
    setBusy(false);
}

// Refreshes the quota and handles its own errors, so a caller awaiting it after an upload does not
// see them as a failed upload.
QCoro::Task<void> MacUploadModel::loadQuota() {
    const CancellationToken alive = lifetime_.token();
    const std::optional<qint64> noted = signedInUserID();
    std::optional<UploadQuotaResponse> reply;
    try {
        auto fetching = fetchUploadQuota(alive);
        reply.emplace(co_await std::move(fetching));
    } catch (...) {
        if (!alive.isCancelled())
            setMessage(describeError(std::current_exception()));
        co_return;
    }
    // A reply fetched for one member must not be shown to another who signed in meanwhile.
    if (alive.isCancelled() || signedInUserID() != noted)
        co_return;
    // A refused request shows its message and leaves the last known quota in place.
    if (reply->success)
        setQuota(reply->quota);
    else
        setMessage(reply->message.value_or(localizedText(QStringLiteral("加载失败"))));
}

// ---- Drafts, recovery and re-upload ----

MacDraftRecord MacUploadModel::makeRecord(qint64 ownerID) const {
    // Takes a snapshot of the current state without changing the model. Reusing draftID_ keeps the
    // same identity across repeated saves and after a draft was opened.
    MacDraftRecord record;
    record.id = draftID_;
    record.ownerID = ownerID;
    record.date = Clock::shared().now();
    record.form = form_;
    if (source_) {
        // The imported data is stored rather than the decoded or marked image, so opening the
        // draft decodes it again. Without a photo both fields stay unset.
        record.data = source_->data;
        record.filename = source_->filename;
    }
    record.reuploadPhotoID = reuploadPhotoID_;
    record.submissionPending = uncertainSubmission_;
    return record;
}

QCoro::Task<void> MacUploadModel::save(qint64 ownerID, bool recovery) {
    // After a success there is nothing left to recover, and a record for another member must not
    // be written from this window.
    if (!ownerID_ || *ownerID_ != ownerID || succeeded_)
        co_return;
    // Nothing is saved without a photo or one of these five texts. A change to the aircraft status
    // or a check box alone does not count as content.
    if (!source_ && form_.title.isEmpty() && form_.registrationNumber.isEmpty() && form_.airline.isEmpty() &&
        form_.airport.isEmpty() && form_.aircraftType.isEmpty())
        co_return;
    const CancellationToken alive = lifetime_.token();
    // Taken before the wait, so edits made during the write do not end up in it.
    MacDraftRecord record = makeRecord(ownerID);
    std::exception_ptr failure;
    try {
        auto writing = MacDraftStore::shared().write(std::move(record), recovery);
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    // A recovery save stays silent on success and on failure; only a draft the member saved gets a
    // message.
    if (alive.isCancelled() || recovery)
        co_return;
    setMessage(failure ? describeError(failure) : localizedText(QStringLiteral("已保存")));
}

QCoro::Task<void> MacUploadModel::openDraft(MacDraftRecord record, QString username) {
    if (!ownerID_ || *ownerID_ != record.ownerID)
        co_return;
    const std::optional<qint64> user = signedInUserID();
    if (!user || *user != record.ownerID)
        co_return;
    const CancellationToken alive = lifetime_.token();
    // The form goes in before the photo so that applyImported() finds the draft's registration and
    // reads one from the photo only when the draft has none.
    setForm(record.form);
    draftID_ = record.id;
    setReuploadPhotoID(record.reuploadPhotoID);
    setUncertainSubmission(record.submissionPending.value_or(false));
    // A draft without a photo is complete at this point. If decoding fails below, the restored
    // form stays and only a message is added.
    if (!record.data)
        co_return;

    std::optional<MacImageProcessor::Imported> decoded;
    try {
        const QByteArray bytes = *record.data;
        const QString filename = record.filename.value_or(QStringLiteral("photo.jpg"));
        auto decoding = MacImageProcessor::decodeQueued(bytes, filename, kDefaultJobPriority);
        decoded.emplace(co_await std::move(decoding));
    } catch (...) {
        if (!alive.isCancelled())
            setMessage(describeError(std::current_exception()));
        co_return;
    }
    if (alive.isCancelled())
        co_return;
    try {
        // Passes no recognition task, so applyImported() starts its own when the registration is
        // empty.
        auto applying = applyImported(std::move(*decoded), username, alive);
        co_await std::move(applying);
    } catch (...) {
        if (!alive.isCancelled())
            setMessage(describeError(std::current_exception()));
    }
}

// Loads the details of the photo to be replaced into the form. The photo ID and owner are copied
// before the wait, so the reply is checked against what was asked for.
QCoro::Task<void> MacUploadModel::prefillReupload() {
    if (!reuploadPhotoID_ || !ownerID_)
        co_return;
    const qint64 id = *reuploadPhotoID_;
    const qint64 owner = *ownerID_;
    const CancellationToken alive = lifetime_.token();
    std::optional<PhotoDetailResponse> reply;
    try {
        auto loading = APIClient::shared().request<PhotoDetailResponse>(
            QStringLiteral("api/get_photo_detail.php"), QStringLiteral("GET"),
            QueryItems{{QStringLiteral("id"), QString::number(id)}}, std::nullopt, std::nullopt, {}, alive);
        reply.emplace(co_await std::move(loading));
    } catch (...) {
        if (!alive.isCancelled())
            setMessage(describeError(std::current_exception()));
        co_return;
    }
    if (alive.isCancelled())
        co_return;
    // The photo in the reply must be the requested one and belong to the owner, who must still be
    // signed in; a signed-out session compares unequal as well. Otherwise the form is left
    // untouched.
    const std::optional<qint64> user = signedInUserID();
    if (!reply->success || !reply->photo || reply->photo->id != id || reply->photo->userID != owner ||
        user != owner) {
        setMessage(APIError::unauthorized().description());
        co_return;
    }
    const PhotoDetail& photo = *reply->photo;
    // Overwrites the six text fields, with a missing detail becoming empty text. Photo types, hot,
    // watermark and sharing keep their values, and the single setForm() gives at most one signal.
    UploadFormData filled = form_;
    filled.title = photo.title;
    filled.registrationNumber = photo.registrationNumber.value_or(QString());
    filled.airline = photo.airline.value_or(QString());
    filled.aircraftType = photo.aircraftType.value_or(QString());
    filled.airport = photo.airport.value_or(QString());
    filled.aircraftStatus = photo.aircraftStatus.value_or(QString());
    setForm(filled);
}

} // namespace skyvane
