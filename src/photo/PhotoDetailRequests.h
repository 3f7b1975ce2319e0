#pragma once

#include "model/PhotoDetail.h"
#include "model/PhotoItem.h"
#include "net/CancellationToken.h"
#include "net/MacActionResponse.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

// The reply of "api/photo_related.php", read strictly: "success" must be a flag,
// "source_photo_id" is required, and one list element that is no photo fails the whole reply.
// A missing or null list counts as empty.
struct MacRelatedResponse {
    bool success = false;
    qint64 sourcePhotoID = 0;
    QList<PhotoItem> recommended;
    QList<PhotoItem> aircraft;
    QList<PhotoItem> photographer;
};
void from_json(const nlohmann::json& json, MacRelatedResponse& out);

// GET "api/get_photo_detail.php" with "id".
QCoro::Task<PhotoDetailResponse> fetchPhotoDetail(qint64 photoID, CancellationToken cancel = {});
// Form POST "api/photo_like.php": the same request likes and unlikes; the server decides.
QCoro::Task<PhotoLikeResponse> togglePhotoLike(qint64 photoID);
// Form POST "api/feedback.php" (action "submit", feedback type "photo_report"), the content as typed.
QCoro::Task<MacActionResponse> reportPhoto(qint64 photoID, QString content);
// GET "api/photo_related.php" with "id", "context_version" = "2" and "personalized", in that order.
QCoro::Task<MacRelatedResponse> fetchRelatedPhotos(qint64 photoID, bool personalized,
                                                   CancellationToken cancel = {});

} // namespace skyvane
