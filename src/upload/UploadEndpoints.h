#pragma once

// The upload's requests: the weekly quota and its reset cards, the upload itself and the
// registration database. Each goes once through the shared APIClient and hands the reply back
// whole, "success" false included; the request routine's errors pass through unchanged.

#include "net/APIClient.h"
#include "net/CancellationToken.h"
#include "upload/UploadRecords.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

struct UploadFormData;

// GET "api/upload_quota.php".
QCoro::Task<UploadQuotaResponse> fetchUploadQuota(CancellationToken cancel = {});
// POST {"action": "use_reset_card", "request_id": requestID} to "api/upload_quota.php".
QCoro::Task<UploadQuotaResponse> useUploadResetCard(QString requestID, CancellationToken cancel = {});
// A fresh request id for one use of a reset card: an upper-case UUID with hyphens.
QString makeUploadRequestID();

// The text fields of a new upload, before sorting: the trimmed form texts, the photo types as
// compact JSON, the hot proposal, the watermark fields and the client's processing flags.
QMap<QString, QString> uploadFields(const UploadFormData& form, const std::optional<QString>& exifJSON,
                                    int previewWidth, int previewHeight);
// The multipart POST of a processed JPEG to "api/upload.php". Progress reports the fraction sent
// and then 1.0 exactly once after the reply was read.
QCoro::Task<UploadResponse> uploadPhoto(QByteArray imageData, QString fileName, UploadFormData form,
                                        std::optional<QString> exifJSON, int previewWidth, int previewHeight,
                                        ProgressFunction progress = {}, CancellationToken cancel = {});

// GET "api/registration_database.php" with "action" = "lookup" and "q" = the text unchanged.
QCoro::Task<RegistrationLookupResponse> lookupRegistration(QString registration,
                                                           CancellationToken cancel = {});
// Whether the gallery already holds a photo of this registration, compared in normalised form.
// Pages through "api/gallery.php" 50 at a time, reading at most kGalleryCheckPageLimit pages;
// beyond that, or on a reply with "success" false, throws APIError::server.
QCoro::Task<bool> registrationExistsInGallery(QString registration, CancellationToken cancel = {});
inline constexpr int kGalleryCheckPageLimit = 20;

// Upper-cased, with only the letters and numbers kept: "b-6543 " and "B 6543" compare equal.
QString normalizedRegistration(const QString& text);

} // namespace skyvane
