#pragma once

// The member's own photos with their review state, and the review counters beside them.

#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct MyPhotoItem {
    qint64 id = 0;
    QString title;
    std::optional<QString> status;
    std::optional<QString> filePath;
    std::optional<QString> mediumURL;
    std::optional<QString> thumbnailURL;
    std::optional<QString> largeURL;
    std::optional<QString> createdAt;
    std::optional<QString> rejectReasonDisplay;
    std::optional<QString> secondRejectReason;
    std::optional<QString> reuploadStatus;
    std::optional<QString> reviewerUsername;
    std::optional<QString> secondReviewerName;
    std::optional<qint64> reviewedByUserID;
    std::optional<qint64> secondReviewerID;
    std::optional<QString> appealStatus;
    std::optional<QString> appealReason;
    std::optional<QString> appealReviewComment;
    std::optional<qint64> queueAheadCount;
    std::optional<qint64> queueProgressPercent;
    std::optional<qint64> reviewInProgress;
    std::optional<qint64> reviewQueueAheadCount;
    std::optional<qint64> reviewWaitSeconds;
    std::optional<qint64> reviewProgressUpdatedAt;
    std::optional<qint64> expectedWaitSeconds;
    std::optional<qint64> elapsedSeconds;
    std::optional<qint64> avgReviewTimeSeconds;
    std::optional<qint64> isPinned;
    std::optional<qint64> isHot;
    std::optional<QString> hotReason;
    std::optional<qint64> allowSocialSharing;

    // The first candidate, in the caller's order, that is another file than the upload itself.
    std::optional<QUrl> distinctImageURL(const QList<std::optional<QString>>& candidates) const;
    // A rejected photo may be uploaded again unless a re-upload is pending or already decided.
    bool canReupload() const;
    // A rejected photo may be appealed once.
    bool canAppeal() const;

    friend bool operator==(const MyPhotoItem&, const MyPhotoItem&) = default;
};

struct MyPhotosStats {
    std::optional<qint64> approvedCount;
    std::optional<qint64> rejectedCount;
    std::optional<qint64> pendingCount;
    std::optional<qint64> totalCount;
    std::optional<double> passRate;
    std::optional<qint64> appealCount;
    std::optional<qint64> appealApprovedCount;
    std::optional<double> appealPassRate;
};

// The own-photo list. A list with one unreadable photo is dropped whole; "data" falls back to
// "photos", so `data` holds the page's photos whichever key the server used.
struct MyPhotosResponse {
    bool success = false;
    std::optional<QList<MyPhotoItem>> photos;
    std::optional<QList<MyPhotoItem>> data;
    std::optional<MyPhotosStats> stats;
    std::optional<qint64> avgReviewTime;
    std::optional<QString> message;
};

void from_json(const nlohmann::json& json, MyPhotoItem& out);
void from_json(const nlohmann::json& json, MyPhotosStats& out);
void from_json(const nlohmann::json& json, MyPhotosResponse& out);

} // namespace skyvane
