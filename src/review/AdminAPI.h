#pragma once

// The staff console's web API. Each call sends one request through APIClient::shared() and hands
// the decoded reply back whole, "success" false included: the calling page judges it. The request
// routine's errors (APIError, TransportError, CancelledError) pass through unchanged. Calls keep
// no state; several may be in flight at once. Call them on the main thread.

#include "review/AdminRecords.h"
#include "review/ReviewRecords.h"

#include "model/ActionMessageResponse.h"
#include "net/CancellationToken.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane::AdminAPI {

// ---- review ----------------------------------------------------------------------------------

// GET "api/get_photos.php": "status", then "queue" only when one is given (an empty one is sent).
QCoro::Task<AdminPhotosResponse> photos(QString status, std::optional<QString> queue,
                                        CancellationToken cancel = {});
// Form POST "api/admin.php" with "action" = "acquire_review_lock"; the same call renews a lock held.
QCoro::Task<ActionMessageResponse> acquireReviewLock(qint64 photoID, CancellationToken cancel = {});
QCoro::Task<ActionMessageResponse> releaseReviewLock(qint64 photoID, CancellationToken cancel = {});
// Form POST "api/delete_photo.php"; the reason travels unchanged.
QCoro::Task<ActionMessageResponse> deletePhoto(qint64 photoID, QString reason, CancellationToken cancel = {});
QCoro::Task<AppealsResponse> appeals(QString status, CancellationToken cancel = {});
// JSON POST "api/handle_appeal.php"; "reason" only when given.
QCoro::Task<ActionMessageResponse> handleAppeal(qint64 appealID, QString action,
                                                std::optional<QString> reason, CancellationToken cancel = {});
QCoro::Task<ActivitiesResponse> activities(QString status, CancellationToken cancel = {});
QCoro::Task<ActionMessageResponse> handleActivity(qint64 activityID, QString action,
                                                  CancellationToken cancel = {});
// JSON POST "api/handle_photo.php": the photo decision. PhotoReviewFlow sends it after renewing
// the review lock; nothing else should.
QCoro::Task<ActionMessageResponse> handlePhoto(HandlePhotoBody body, CancellationToken cancel = {});

// ---- administration --------------------------------------------------------------------------

QCoro::Task<ReviewTeamResponse> reviewTeam(CancellationToken cancel = {});
// Sends the member's version exactly as it was loaded. The password is sent in the body only.
QCoro::Task<ActionMessageResponse> updateReviewerAvailability(ReviewTeamMember member, QString availability,
                                                              QString adminPassword,
                                                              CancellationToken cancel = {});
QCoro::Task<AdminStatsHubResponse> statsHub(CancellationToken cancel = {});
QCoro::Task<AdminReviewDetailResponse> reviewDetail(CancellationToken cancel = {});
// range: "10d", "1m", "6m", "1y" or "all".
QCoro::Task<AdminSiteDetailResponse> siteDetail(QString range, CancellationToken cancel = {});
// GET "api/gallery.php": "for_featured", "limit", "offset", then "search" when it is not empty.
QCoro::Task<GalleryResponse> featuredCandidates(QString search, qint64 offset, qint64 limit,
                                                CancellationToken cancel = {});
QCoro::Task<FeaturedAdminResponse> publishedFeatured(CancellationToken cancel = {});
// "photo_ids" is the JSON text of the ids ("[1,2]"); mode "append" or "replace".
QCoro::Task<ActionMessageResponse> publishFeatured(QList<qint64> photoIDs, QString mode,
                                                   CancellationToken cancel = {});
QCoro::Task<ActionMessageResponse> removeFeatured(qint64 featuredID, CancellationToken cancel = {});
// GET "api/get_users.php" with "keyword" only when it is not empty (spaces are sent).
QCoro::Task<AdminUsersResponse> users(QString keyword, CancellationToken cancel = {});
QCoro::Task<ActionMessageResponse> unbanUser(qint64 userID, CancellationToken cancel = {});
QCoro::Task<ActionMessageResponse> unsuspendUpload(qint64 userID, CancellationToken cancel = {});
// The password is sent in the body only.
QCoro::Task<ActionMessageResponse> changeRole(qint64 userID, QString role, QString adminPassword,
                                              CancellationToken cancel = {});
QCoro::Task<ActivitiesAllResponse> allActivities(CancellationToken cancel = {});
QCoro::Task<AnnouncementResponse> announcement(CancellationToken cancel = {});
QCoro::Task<ActionMessageResponse> saveAnnouncement(QString bannerContent, QString popupContent,
                                                    bool showBanner, CancellationToken cancel = {});

// The "photo_ids" field of publishFeatured. Throws when the list cannot be written, so that a
// "replace" never goes out with an empty list in its place.
QString encodeFeaturedPhotoIDs(const QList<qint64>& photoIDs);

} // namespace skyvane::AdminAPI
