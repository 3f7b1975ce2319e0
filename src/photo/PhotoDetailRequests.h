#pragma once

#include "model/PhotoDetail.h"
#include "net/CancellationToken.h"
#include "net/MacActionResponse.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace skyvane {

// GET "api/get_photo_detail.php" with "id".
QCoro::Task<PhotoDetailResponse> fetchPhotoDetail(qint64 photoID, CancellationToken cancel = {});
// Form POST "api/photo_like.php": the same request likes and unlikes; the server decides.
QCoro::Task<PhotoLikeResponse> togglePhotoLike(qint64 photoID);
// Form POST "api/feedback.php" (action "submit", feedback type "photo_report"), the content as typed.
QCoro::Task<MacActionResponse> reportPhoto(qint64 photoID, QString content);

} // namespace skyvane
