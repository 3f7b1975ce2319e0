/*
 * Reads the member's own photos with their counters, and decides from the status texts which
 * actions a rejected photo still offers. The reply converts its lists through the item overload
 * and then settles on one list in data. The action checks work only on the stored texts, so they
 * must be asked again after a fresh reading.
 */
#include "model/MyPhotos.h"

#include "model/ImageAddress.h"
#include "model/JsonRead.h"

namespace skyvane {

// The upload's own filePath is what the candidates are compared with; the choice itself is made by
// the shared distinctImage.
std::optional<QUrl> MyPhotoItem::distinctImageURL(const QList<std::optional<QString>>& candidates) const {
    return distinctImage(candidates, filePath);
}

bool MyPhotoItem::canReupload() const {
    // An absent status also differs from "rejected", so a photo without one can be neither
    // re-uploaded nor appealed.
    if (status != QStringLiteral("rejected"))
        return false;
    // Only these three texts block. An absent status becomes an empty text and permits a
    // re-upload, and so does any value not named here, such as "expired".
    const QString reupload = reuploadStatus.value_or(QString());
    return reupload != u"pending" && reupload != u"rejected" && reupload != u"approved";
}

bool MyPhotoItem::canAppeal() const {
    if (status != QStringLiteral("rejected"))
        return false;
    // Whatever text the appeal status holds blocks a further appeal, whether it is still open or
    // decided; the exact word does not matter.
    return !isNonEmpty(appealStatus);
}

void from_json(const nlohmann::json& json, MyPhotoItem& out) {
    json::requireObject(json);
    // An id that reads as none becomes 0, so 0 does not identify a photo.
    out.id = json::intOrText(json, "id").value_or(0);
    out.title = json::orDefault<QString>(json, "title", {});
    out.status = json::optional<QString>(json, "status");
    out.filePath = json::optional<QString>(json, "file_path");
    out.mediumURL = json::optional<QString>(json, "medium_url");
    out.thumbnailURL = json::optional<QString>(json, "thumbnail_url");
    out.largeURL = json::optional<QString>(json, "large_url");
    out.createdAt = json::optional<QString>(json, "created_at");
    out.rejectReasonDisplay = json::optional<QString>(json, "reject_reason_display");
    out.secondRejectReason = json::optional<QString>(json, "second_reject_reason");
    out.reuploadStatus = json::optional<QString>(json, "reupload_status");
    out.reviewerUsername = json::optional<QString>(json, "reviewer_username");
    out.secondReviewerName = json::optional<QString>(json, "second_reviewer_name");
    out.reviewedByUserID = json::intOrText(json, "reviewed_by_user_id");
    out.secondReviewerID = json::intOrText(json, "second_reviewer_id");
    out.appealStatus = json::optional<QString>(json, "appeal_status");
    out.appealReason = json::optional<QString>(json, "appeal_reason");
    out.appealReviewComment = json::optional<QString>(json, "appeal_review_comment");
    out.queueAheadCount = json::intOrText(json, "queue_ahead_count");
    out.queueProgressPercent = json::intOrText(json, "queue_progress_percent");
    // Flags such as this one and is_pinned stay optional numbers: test for a value and for
    // non-zero, because a present 0 also makes the optional true.
    out.reviewInProgress = json::intOrText(json, "review_in_progress");
    out.reviewQueueAheadCount = json::intOrText(json, "review_queue_ahead_count");
    out.reviewWaitSeconds = json::intOrText(json, "review_wait_seconds");
    out.reviewProgressUpdatedAt = json::intOrText(json, "review_progress_updated_at");
    out.expectedWaitSeconds = json::intOrText(json, "expected_wait_seconds");
    out.elapsedSeconds = json::intOrText(json, "elapsed_seconds");
    out.avgReviewTimeSeconds = json::intOrText(json, "avg_review_time_seconds");
    out.isPinned = json::intOrText(json, "is_pinned");
    out.isHot = json::intOrText(json, "is_hot");
    out.hotReason = json::optional<QString>(json, "hot_reason");
    out.allowSocialSharing = json::intOrText(json, "allow_social_sharing");
}

void from_json(const nlohmann::json& json, MyPhotosStats& out) {
    json::requireObject(json);
    out.approvedCount = json::intOrText(json, "approved_count");
    out.rejectedCount = json::intOrText(json, "rejected_count");
    out.pendingCount = json::intOrText(json, "pending_count");
    out.totalCount = json::intOrText(json, "total_count");
    // The rates are read as real numbers so that a fraction such as 87.5 is kept; the counts
    // beside them are whole.
    out.passRate = json::realOrIntOrText(json, "pass_rate");
    out.appealCount = json::intOrText(json, "appeal_count");
    out.appealApprovedCount = json::intOrText(json, "appeal_approved_count");
    out.appealPassRate = json::realOrIntOrText(json, "appeal_pass_rate");
}

void from_json(const nlohmann::json& json, MyPhotosResponse& out) {
    json::requireObject(json);
    out.success = json::orDefault<bool>(json, "success", false);
    // Both keys are tried, and an unreadable list becomes none instead of failing the reply, which
    // lets the fallback below run.
    out.photos = json::optionalOrNone<QList<MyPhotoItem>>(json, "photos");
    out.data = json::optionalOrNone<QList<MyPhotoItem>>(json, "data");
    // Only none triggers the fallback. If "data" is [] and "photos" holds three items, data stays
    // empty; if "data" holds an unreadable item, the three from "photos" are used.
    if (!out.data)
        out.data = out.photos;
    // Read without the tolerance given to the lists, so counters that cannot be read fail the
    // whole reply.
    out.stats = json::optional<MyPhotosStats>(json, "stats");
    out.avgReviewTime = json::intOrText(json, "avg_review_time");
    out.message = json::optional<QString>(json, "message");
}

} // namespace skyvane
