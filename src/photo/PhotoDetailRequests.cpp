#include "photo/PhotoDetailRequests.h"

#include "net/APIClient.h"
#include "net/APIRequest.h"

namespace skyvane {

QCoro::Task<PhotoDetailResponse> fetchPhotoDetail(qint64 photoID, CancellationToken cancel) {
    return APIClient::shared().request<PhotoDetailResponse>(
        QStringLiteral("api/get_photo_detail.php"), QStringLiteral("GET"),
        QueryItems{{QStringLiteral("id"), QString::number(photoID)}}, {}, {}, {}, std::move(cancel));
}

QCoro::Task<PhotoLikeResponse> togglePhotoLike(qint64 photoID) {
    return APIClient::shared().postForm<PhotoLikeResponse>(
        QStringLiteral("api/photo_like.php"), {},
        FormFields{{QStringLiteral("photo_id"), QString::number(photoID)}});
}

QCoro::Task<MacActionResponse> reportPhoto(qint64 photoID, QString content) {
    return APIClient::shared().postForm<MacActionResponse>(
        QStringLiteral("api/feedback.php"), {},
        FormFields{
            {QStringLiteral("action"), QStringLiteral("submit")},
            {QStringLiteral("feedback_type"), QStringLiteral("photo_report")},
            {QStringLiteral("photo_id"), QString::number(photoID)},
            {QStringLiteral("content"), content},
        });
}

} // namespace skyvane
