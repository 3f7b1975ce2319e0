/*
 * Turns each action of the staff pages into a request with a typed reply. Reads collect query
 * items and go through getAdminRecord; writes build form fields for postAdminForm or a JSON body
 * for postAdminJSON, and these three helpers are where the shared client is added. Most calls are
 * plain functions that return the helper's task, so their arguments are built during the call
 * itself; publishFeatured is a coroutine and builds them inside its task. Several calls share one
 * path and differ only in an "action" value, which has to stay paired with the reply type named
 * beside it.
 */
#include "review/AdminAPI.h"

#include "net/APIRequest.h"

#include <nlohmann/json.hpp>

namespace skyvane::AdminAPI {

namespace {

// g++ 12 destroys temporaries inside a co_await expression twice: every call builds its
// arguments as named locals and awaits its task by name.

template <class T> QCoro::Task<T> getAdminRecord(QString path, QueryItems query, CancellationToken cancel) {
    // The parameters are taken by value, so the coroutine's frame owns them and callers may pass
    // locals that end as soon as the task is returned.
    auto requesting =
        getRecord<T>(&APIClient::shared(), std::move(path), std::move(query), std::move(cancel));
    co_return co_await std::move(requesting);
}

// The query goes with the address and the fields go in the body. Most callers pass an empty query;
// saveAnnouncement uses both.
QCoro::Task<ActionMessageResponse> postAdminForm(QString path, QueryItems query, FormFields fields,
                                                 CancellationToken cancel) {
    auto posting = postFormRecord<ActionMessageResponse>(
        &APIClient::shared(), std::move(path), std::move(query), std::move(fields), std::move(cancel));
    co_return co_await std::move(posting);
}

// An ordered_json keeps its keys in the order they were inserted, where plain nlohmann::json would
// sort them.
QCoro::Task<ActionMessageResponse> postAdminJSON(QString path, nlohmann::ordered_json body,
                                                 CancellationToken cancel) {
    auto posting = postJSONRecord<ActionMessageResponse>(&APIClient::shared(), std::move(path),
                                                         std::move(body), std::move(cancel));
    co_return co_await std::move(posting);
}

// No escaping is done here: the value is passed on as it is. The name is read as Latin-1, so it
// must stay plain ASCII.
QueryItem adminQueryItem(const char* name, const QString& value) {
    return {QString::fromLatin1(name), value};
}

} // namespace

// ---- review ----------------------------------------------------------------------------------

QCoro::Task<AdminPhotosResponse> photos(QString status, std::optional<QString> queue,
                                        CancellationToken cancel) {
    // The local is moved into the helper's by-value parameter, so it may end here while the
    // request is still running. With status "pending" and no queue, the query holds the single
    // item status=pending.
    QueryItems query{adminQueryItem("status", status)};
    if (queue)
        query.append(adminQueryItem("queue", *queue));
    return getAdminRecord<AdminPhotosResponse>(QStringLiteral("api/get_photos.php"), std::move(query),
                                               std::move(cancel));
}

// The reply is not read here, so a task that finishes without an error does not yet mean the lock
// was granted; the caller has to look at the reply.
QCoro::Task<ActionMessageResponse> acquireReviewLock(qint64 photoID, CancellationToken cancel) {
    FormFields fields{{QStringLiteral("action"), QStringLiteral("acquire_review_lock")},
                      {QStringLiteral("photo_id"), QString::number(photoID)}};
    return postAdminForm(QStringLiteral("api/admin.php"), {}, std::move(fields), std::move(cancel));
}

// Nothing here pairs this with acquireReviewLock or calls it when a task is cancelled; whoever
// took the lock must send the release with the same photo id.
QCoro::Task<ActionMessageResponse> releaseReviewLock(qint64 photoID, CancellationToken cancel) {
    FormFields fields{{QStringLiteral("action"), QStringLiteral("release_review_lock")},
                      {QStringLiteral("photo_id"), QString::number(photoID)}};
    return postAdminForm(QStringLiteral("api/admin.php"), {}, std::move(fields), std::move(cancel));
}

// This path takes no "action" field. The reason is sent even when it is empty.
QCoro::Task<ActionMessageResponse> deletePhoto(qint64 photoID, QString reason, CancellationToken cancel) {
    FormFields fields{{QStringLiteral("photo_id"), QString::number(photoID)},
                      {QStringLiteral("reason"), reason}};
    return postAdminForm(QStringLiteral("api/delete_photo.php"), {}, std::move(fields), std::move(cancel));
}

// The status is sent in every case, an empty one included, unlike the optional filters of photos
// and users.
QCoro::Task<AppealsResponse> appeals(QString status, CancellationToken cancel) {
    return getAdminRecord<AppealsResponse>(QStringLiteral("api/get_appeals.php"),
                                           {adminQueryItem("status", status)}, std::move(cancel));
}

QCoro::Task<ActionMessageResponse> handleAppeal(qint64 appealID, QString action,
                                                std::optional<QString> reason, CancellationToken cancel) {
    // The values fill the record by position, so their order must follow its fields. toJSON runs
    // before the return, so the task holds its own JSON and not a reference to this local.
    const AppealHandleBody body{appealID, std::move(action), std::move(reason)};
    return postAdminJSON(QStringLiteral("api/handle_appeal.php"), body.toJSON(), std::move(cancel));
}

QCoro::Task<ActivitiesResponse> activities(QString status, CancellationToken cancel) {
    return getAdminRecord<ActivitiesResponse>(QStringLiteral("api/get_activities.php"),
                                              {adminQueryItem("status", status)}, std::move(cancel));
}

// Takes no reason, unlike handleAppeal; the body carries only the id and the action.
QCoro::Task<ActionMessageResponse> handleActivity(qint64 activityID, QString action,
                                                  CancellationToken cancel) {
    const ActivityHandleBody body{activityID, std::move(action)};
    return postAdminJSON(QStringLiteral("api/handle_activity.php"), body.toJSON(), std::move(cancel));
}

// The body goes out as the caller filled it; neither its contents nor the review lock is checked
// here.
QCoro::Task<ActionMessageResponse> handlePhoto(HandlePhotoBody body, CancellationToken cancel) {
    return postAdminJSON(QStringLiteral("api/handle_photo.php"), body.toJSON(), std::move(cancel));
}

// ---- administration --------------------------------------------------------------------------

QCoro::Task<ReviewTeamResponse> reviewTeam(CancellationToken cancel) {
    // The same path serves both directions: read here with a GET, written by
    // updateReviewerAvailability with a JSON POST.
    return getAdminRecord<ReviewTeamResponse>(QStringLiteral("api/admin_review_team.php"), {},
                                              std::move(cancel));
}

// Takes the whole member so that id and version come from one loaded record and cannot be mixed.
// The availability and the password are both QString: swapping them at a call would still compile,
// and would send the password as the availability.
QCoro::Task<ActionMessageResponse> updateReviewerAvailability(ReviewTeamMember member, QString availability,
                                                              QString adminPassword,
                                                              CancellationToken cancel) {
    const Body body{member.id, std::move(availability), member.version, std::move(adminPassword)};
    return postAdminJSON(QStringLiteral("api/admin_review_team.php"), body.toJSON(), std::move(cancel));
}

// statsHub, reviewDetail and siteDetail read one path, and "action" alone picks the answer. Each
// has its own record type, so an action and its template argument must be changed together.
QCoro::Task<AdminStatsHubResponse> statsHub(CancellationToken cancel) {
    return getAdminRecord<AdminStatsHubResponse>(QStringLiteral("api/admin_stats_dashboard.php"),
                                                 {adminQueryItem("action", QStringLiteral("hub"))},
                                                 std::move(cancel));
}

QCoro::Task<AdminReviewDetailResponse> reviewDetail(CancellationToken cancel) {
    return getAdminRecord<AdminReviewDetailResponse>(
        QStringLiteral("api/admin_stats_dashboard.php"),
        {adminQueryItem("action", QStringLiteral("review_detail"))}, std::move(cancel));
}

// The range is passed on unchecked; a value outside the ones the header names is sent all the
// same.
QCoro::Task<AdminSiteDetailResponse> siteDetail(QString range, CancellationToken cancel) {
    QueryItems query{adminQueryItem("action", QStringLiteral("site_detail")), adminQueryItem("range", range)};
    return getAdminRecord<AdminSiteDetailResponse>(QStringLiteral("api/admin_stats_dashboard.php"),
                                                   std::move(query), std::move(cancel));
}

// The offset comes before the limit in the parameters but after it in the query, and both are
// qint64, so a swapped call compiles. For example, an empty search with offset 40 and limit 20
// sends for_featured=1, limit=20, offset=40 and no "search".
QCoro::Task<GalleryResponse> featuredCandidates(QString search, qint64 offset, qint64 limit,
                                                CancellationToken cancel) {
    QueryItems query{adminQueryItem("for_featured", QStringLiteral("1")),
                     adminQueryItem("limit", QString::number(limit)),
                     adminQueryItem("offset", QString::number(offset))};
    if (!search.isEmpty())
        query.append(adminQueryItem("search", search));
    return getAdminRecord<GalleryResponse>(QStringLiteral("api/gallery.php"), std::move(query),
                                           std::move(cancel));
}

QCoro::Task<FeaturedAdminResponse> publishedFeatured(CancellationToken cancel) {
    return getAdminRecord<FeaturedAdminResponse>(QStringLiteral("api/featured.php"),
                                                 {adminQueryItem("action", QStringLiteral("published"))},
                                                 std::move(cancel));
}

// Order and duplicates are kept as given: the ids 12, 7, 12 become "[12,7,12]".
QString encodeFeaturedPhotoIDs(const QList<qint64>& photoIDs) {
    // Starts as an explicit array: a default-constructed json is null, and an empty list would
    // then be written as "null" instead of "[]".
    nlohmann::json list = nlohmann::json::array();
    for (qint64 id : photoIDs)
        list.push_back(id);
    return QString::fromStdString(list.dump());
}

// An empty list is no error here: it encodes to "[]" and is sent with the mode like any other.
QCoro::Task<ActionMessageResponse> publishFeatured(QList<qint64> photoIDs, QString mode,
                                                   CancellationToken cancel) {
    // A coroutine, so that a list that cannot be written fails the awaited call, before sending.
    FormFields fields{{QStringLiteral("photo_ids"), encodeFeaturedPhotoIDs(photoIDs)},
                      {QStringLiteral("mode"), mode}};
    auto posting =
        postAdminForm(QStringLiteral("api/publish_featured.php"), {}, std::move(fields), std::move(cancel));
    co_return co_await std::move(posting);
}

// The id goes out as "featured_id", not as the "photo_id" other calls use. Both kinds are qint64,
// so the compiler does not catch one passed for the other.
QCoro::Task<ActionMessageResponse> removeFeatured(qint64 featuredID, CancellationToken cancel) {
    FormFields fields{{QStringLiteral("featured_id"), QString::number(featuredID)}};
    return postAdminForm(QStringLiteral("api/delete_featured.php"), {}, std::move(fields), std::move(cancel));
}

// A null or empty keyword leaves the query empty, so the request carries no filter. The keyword is
// not trimmed.
QCoro::Task<AdminUsersResponse> users(QString keyword, CancellationToken cancel) {
    QueryItems query;
    if (!keyword.isEmpty())
        query.append(adminQueryItem("keyword", keyword));
    return getAdminRecord<AdminUsersResponse>(QStringLiteral("api/get_users.php"), std::move(query),
                                              std::move(cancel));
}

// Shares "api/admin.php" with the review lock calls; "action" tells them apart, and the id travels
// as "user_id" instead of "photo_id".
QCoro::Task<ActionMessageResponse> unbanUser(qint64 userID, CancellationToken cancel) {
    FormFields fields{{QStringLiteral("action"), QStringLiteral("unban_user")},
                      {QStringLiteral("user_id"), QString::number(userID)}};
    return postAdminForm(QStringLiteral("api/admin.php"), {}, std::move(fields), std::move(cancel));
}

QCoro::Task<ActionMessageResponse> unsuspendUpload(qint64 userID, CancellationToken cancel) {
    FormFields fields{{QStringLiteral("action"), QStringLiteral("unsuspend_upload")},
                      {QStringLiteral("user_id"), QString::number(userID)}};
    return postAdminForm(QStringLiteral("api/admin.php"), {}, std::move(fields), std::move(cancel));
}

// The role and the password are neighbouring QString parameters, so a swapped call compiles and
// would send the password as the role.
QCoro::Task<ActionMessageResponse> changeRole(qint64 userID, QString role, QString adminPassword,
                                              CancellationToken cancel) {
    const ChangeRoleBody body{userID, std::move(role), std::move(adminPassword)};
    return postAdminJSON(QStringLiteral("api/change_user_role.php"), body.toJSON(), std::move(cancel));
}

// Unlike activities, this uses a path of its own, has no status to filter by and decodes into a
// different record.
QCoro::Task<ActivitiesAllResponse> allActivities(CancellationToken cancel) {
    return getAdminRecord<ActivitiesAllResponse>(QStringLiteral("api/admin_activity_manage.php"),
                                                 {adminQueryItem("action", QStringLiteral("list_all"))},
                                                 std::move(cancel));
}

QCoro::Task<AnnouncementResponse> announcement(CancellationToken cancel) {
    return getAdminRecord<AnnouncementResponse>(QStringLiteral("api/announcement.php"),
                                                {adminQueryItem("action", QStringLiteral("get"))},
                                                std::move(cancel));
}

// Both texts are sent on every save, empty ones included; there is no way to leave one out, so a
// caller that edits one must pass the other as well. "action" travels in the query here, while the
// rest is form data, with the flag written as "1" or "0".
QCoro::Task<ActionMessageResponse> saveAnnouncement(QString bannerContent, QString popupContent,
                                                    bool showBanner, CancellationToken cancel) {
    FormFields fields{{QStringLiteral("mode"), QStringLiteral("replace")},
                      {QStringLiteral("banner_content"), bannerContent},
                      {QStringLiteral("popup_content"), popupContent},
                      {QStringLiteral("show_banner"), showBanner ? QStringLiteral("1") : QStringLiteral("0")},
                      {QStringLiteral("use_popup_for_banner"), QStringLiteral("0")}};
    return postAdminForm(QStringLiteral("api/announcement.php"),
                         {adminQueryItem("action", QStringLiteral("save"))}, std::move(fields),
                         std::move(cancel));
}

} // namespace skyvane::AdminAPI
