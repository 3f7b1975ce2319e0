/*
 * Builds the photo window's calls to the API and reads the reply that lists related photos. Each
 * function fills in a path and its parameters and hands back the shared client's task without
 * waiting on it, so failures reach whoever awaits that task. The two reads take a cancellation
 * token, while the like and the report offer the caller none.
 */
#include "photo/PhotoDetailRequests.h"

#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/APIRequest.h"

#include <nlohmann/json.hpp>

namespace skyvane {

QCoro::Task<PhotoDetailResponse> fetchPhotoDetail(qint64 photoID, CancellationToken cancel) {
    return APIClient::shared().request<PhotoDetailResponse>(
        QStringLiteral("api/get_photo_detail.php"), QStringLiteral("GET"),
        QueryItems{{QStringLiteral("id"), QString::number(photoID)}}, {}, {}, {}, std::move(cancel));
}

// Only the photo's id is sent, not the state the member wants, so a repeated request may undo the
// first.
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

// The fields are filled in the order they are read, so a read that throws leaves `out` partly
// filled.
void from_json(const nlohmann::json& json, MacRelatedResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.sourcePhotoID = json::required<qint64>(json, "source_photo_id");
    out.recommended = json::optional<QList<PhotoItem>>(json, "recommended").value_or(QList<PhotoItem>());
    out.aircraft = json::optional<QList<PhotoItem>>(json, "aircraft").value_or(QList<PhotoItem>());
    out.photographer = json::optional<QList<PhotoItem>>(json, "photographer").value_or(QList<PhotoItem>());
}

// `personalized` is sent either way, never left out: photo 42 without it asks for id=42,
// context_version=2, personalized=0.
QCoro::Task<MacRelatedResponse> fetchRelatedPhotos(qint64 photoID, bool personalized,
                                                   CancellationToken cancel) {
    return APIClient::shared().request<MacRelatedResponse>(
        QStringLiteral("api/photo_related.php"), QStringLiteral("GET"),
        QueryItems{
            {QStringLiteral("id"), QString::number(photoID)},
            {QStringLiteral("context_version"), QStringLiteral("2")},
            {QStringLiteral("personalized"), personalized ? QStringLiteral("1") : QStringLiteral("0")}},
        {}, {}, {}, std::move(cancel));
}

} // namespace skyvane
