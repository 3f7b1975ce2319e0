/*
 * Builds the requests of the upload and decodes their replies into the upload records through the
 * shared APIClient. Each coroutine takes its arguments by value, so they live in the coroutine's
 * frame until the reply is in, whatever the caller does with its own. The upload itself goes from
 * the form to a field map, from there to a multipart body, and then out with a progress function.
 * The gallery check is the one that sends several requests in turn and judges the replies itself,
 * comparing registrations in normalised form.
 */
#include "upload/UploadEndpoints.h"

#include "model/MultipartFormBody.h"
#include "model/PhotoItem.h"
#include "model/UploadFormData.h"
#include "net/APIRequest.h"
#include "net/Localization.h"

#include <QUuid>

namespace skyvane {

namespace {

const QString& uploadQuotaPath() {
    static const QString path = QStringLiteral("api/upload_quota.php");
    return path;
}

QString galleryCheckFailedText() {
    return localizedText(QStringLiteral("无法检查注册号"));
}

} // namespace

QCoro::Task<UploadQuotaResponse> fetchUploadQuota(CancellationToken cancel) {
    QString path = uploadQuotaPath();
    QString method = QStringLiteral("GET");
    auto fetching = APIClient::shared().request<UploadQuotaResponse>(std::move(path), std::move(method),
                                                                     QueryItems{}, std::nullopt, std::nullopt,
                                                                     ProgressFunction{}, cancel);
    co_return co_await std::move(fetching);
}

// The quota is read with GET and a card is spent with POST on the same path. The reply has the
// same shape in both cases, so the caller gets the quota that came back with the card's use
// without a second decoder.
QCoro::Task<UploadQuotaResponse> useUploadResetCard(QString requestID, CancellationToken cancel) {
    QString path = uploadQuotaPath();
    nlohmann::ordered_json body;
    // An ordered_json keeps its keys in the order they are inserted, so "action" is written ahead
    // of "request_id".
    body["action"] = "use_reset_card";
    body["request_id"] = requestID.toStdString();
    auto using_ = APIClient::shared().postJSON<UploadQuotaResponse>(std::move(path), std::move(body), cancel);
    co_return co_await std::move(using_);
}

// Qt writes the hexadecimal digits of a UUID in lower case, hence toUpper(). Each call makes a new
// id, so a caller that wants to repeat a request under the same id must keep the string.
QString makeUploadRequestID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QMap<QString, QString> uploadFields(const UploadFormData& form, const std::optional<QString>& exifJSON,
                                    int previewWidth, int previewHeight) {
    // The sharing flag, the hot proposal and the watermark are those of a re-upload.
    QMap<QString, QString> fields = form.reuploadFields(previewWidth, previewHeight);
    // QMap::insert replaces the value of an existing key, so these win over anything
    // reuploadFields() put under the same name.
    fields.insert(QStringLiteral("title"), form.title.trimmed());
    fields.insert(QStringLiteral("registration_number"), form.registrationNumber.trimmed());
    fields.insert(QStringLiteral("airline"), form.airline.trimmed());
    fields.insert(QStringLiteral("airport"), form.airport.trimmed());
    fields.insert(QStringLiteral("aircraft_type"), form.aircraftType.trimmed());
    fields.insert(QStringLiteral("aircraft_status"), form.aircraftStatus.trimmed());
    // Walks the full list of types instead of the selection, so the array's order follows that
    // list and not the order of choosing. With nothing selected the field is still sent, as "[]".
    nlohmann::json types = nlohmann::json::array();
    for (const UploadPhotoType type : allUploadPhotoTypes()) {
        if (form.selectedPhotoTypes.contains(type))
            types.push_back(rawValue(type).toStdString());
    }
    fields.insert(QStringLiteral("photo_types"), QString::fromStdString(types.dump()));
    fields.insert(QStringLiteral("client_processed"), QStringLiteral("1"));
    fields.insert(QStringLiteral("client_compressed_max_mb"), QStringLiteral("5"));
    // Without EXIF data the key is left out altogether; it is not sent with an empty value.
    if (exifJSON && !exifJSON->isEmpty())
        fields.insert(QStringLiteral("client_exif_json"), *exifJSON);
    return fields;
}

QCoro::Task<UploadResponse> uploadPhoto(QByteArray imageData, QString fileName, UploadFormData form,
                                        std::optional<QString> exifJSON, int previewWidth, int previewHeight,
                                        ProgressFunction progress, CancellationToken cancel) {
    MultipartFormBody multipart =
        MultipartFormBody::build(uploadFields(form, exifJSON, previewWidth, previewHeight),
                                 QStringLiteral("photo"), fileName, QStringLiteral("image/jpeg"), imageData);
    imageData.clear(); // the body holds the only copy of the JPEG from here
    QString path = QStringLiteral("api/upload.php");
    QString method = QStringLiteral("POST");
    // The body can be large, so it is moved along and not copied; `multipart` must not be read
    // after these two lines.
    std::optional<QByteArray> body = std::move(multipart.data);
    std::optional<QString> contentType = std::move(multipart.contentType);
    auto uploading = APIClient::shared().request<UploadResponse>(std::move(path), std::move(method),
                                                                 QueryItems{}, std::move(body),
                                                                 std::move(contentType), progress, cancel);
    // If the request throws, the lines below are not reached and the final 1.0 is not reported. A
    // reply with "success" false does not throw here, so it still gets that report: 1 of 1 bytes.
    UploadResponse reply = co_await std::move(uploading);
    // Through the transfer's own queue, so it lands after every report of the bytes sent.
    MacTransferProgress(progress).bodyDataSent(0, 1, 1);
    co_return reply;
}

QCoro::Task<RegistrationLookupResponse> lookupRegistration(QString registration, CancellationToken cancel) {
    QString path = QStringLiteral("api/registration_database.php");
    QString method = QStringLiteral("GET");
    QueryItems query{{QStringLiteral("action"), QStringLiteral("lookup")},
                     {QStringLiteral("q"), registration}};
    auto looking = APIClient::shared().request<RegistrationLookupResponse>(
        std::move(path), std::move(method), std::move(query), std::nullopt, std::nullopt, ProgressFunction{},
        cancel);
    co_return co_await std::move(looking);
}

QCoro::Task<bool> registrationExistsInGallery(QString registration, CancellationToken cancel) {
    // The server is asked with the trimmed text, but the answer is decided by the normalised key.
    // Text such as "--" has an empty key, and so does a photo without a registration; going on
    // would make the two match, so the check ends before any request.
    const QString query = registration.trimmed();
    const QString key = normalizedRegistration(query);
    if (key.isEmpty())
        co_return false;

    qint64 offset = 0;
    for (int page = 0; page < kGalleryCheckPageLimit; ++page) {
        QString path = QStringLiteral("api/gallery.php");
        QString method = QStringLiteral("GET");
        QueryItems items{{QStringLiteral("search"), query},
                         {QStringLiteral("limit"), QStringLiteral("50")},
                         {QStringLiteral("offset"), QString::number(offset)}};
        auto loading = APIClient::shared().request<GalleryResponse>(std::move(path), std::move(method),
                                                                    std::move(items), std::nullopt,
                                                                    std::nullopt, ProgressFunction{}, cancel);
        const GalleryResponse reply = co_await std::move(loading);
        // A reply that arrives after the caller has cancelled must not be turned into an answer.
        cancel.throwIfCancelled();
        if (!reply.success)
            throw APIError::server(reply.message ? *reply.message : galleryCheckFailedText());

        // The list is taken from "photos" if present, otherwise from "data". With neither, the
        // page counts as empty and the search ends below with false.
        const QList<PhotoItem> photos = reply.photos ? *reply.photos
                                        : reply.data ? *reply.data
                                                     : QList<PhotoItem>{};
        for (const PhotoItem& photo : photos) {
            if (normalizedRegistration(photo.registrationNumber.value_or(QString())) == key)
                co_return true;
        }
        // An empty page would leave the offset where it is, and the next round would ask for the
        // same page again.
        if (photos.isEmpty())
            co_return false;
        // The offset advances by the photos received, not by the 50 asked for, so a short page
        // skips nothing. With a total of 120 and full pages, next is 50, 100, then 120, and the
        // third page is the last. Without a total, `end` is this page's own size, which next
        // always reaches, so one page is read.
        const qint64 next = offset + photos.size();
        const qint64 end = reply.total ? *reply.total : qint64(photos.size());
        if (next >= end)
            co_return false;
        offset = next;
    }
    // A server whose total keeps promising more pages is not followed forever; no answer is
    // better than a guess that would propose the photo as new.
    throw APIError::server(galleryCheckFailedText());
}

QString normalizedRegistration(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Upper-casing comes before filtering and works on the whole string, since it can change the
    // length ("ß" becomes "SS"). "b-6543 " ends as "B6543".
    const QString upper = text.toUpper();
    for (auto it = upper.cbegin(); it != upper.cend(); ++it) {
        char32_t code = it->unicode();
        // A character outside the basic plane takes two QChars, and neither half is a letter by
        // itself. The pair is joined to be classified, then kept or dropped as one; the extra ++it
        // steps over the second half. A lone surrogate falls through to the test below and is
        // dropped.
        if (it->isHighSurrogate() && it + 1 != upper.cend() && (it + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*it, *(it + 1));
            if (QChar::isLetterOrNumber(code))
                out.append(*it).append(*(it + 1));
            ++it;
            continue;
        }
        if (QChar::isLetterOrNumber(code))
            out.append(*it);
    }
    return out;
}

} // namespace skyvane
