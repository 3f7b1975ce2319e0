/*
 * Builds the activity requests and hands them to the shared API client. Two private helpers give
 * most requests their form: a GET with everything in the query, or a form POST with the action in
 * the query and the other values in the body. The public functions choose the path, action and
 * reply type, then return the helper's task. The two uploads call the client's multipart routine
 * themselves and await its reply. The cancellation token is passed down to the client in each
 * case.
 */
#include "activities/ActivityEndpoints.h"

#include "model/MultipartRequest.h"
#include "net/APIClient.h"

namespace skyvane {

namespace {

// The string is built on first use and then shared. Callers that need their own QString copy it
// cheaply, since Qt shares the data until one side changes it.
const QString& activityPath() {
    static const QString path = QStringLiteral("api/activity.php");
    return path;
}

// Differs from the path above only by the plural. The list, eligibility and create actions go to
// this script, the other actions to the singular one, so mixing up the two helpers sends an action
// to the wrong script.
const QString& activitiesPath() {
    static const QString path = QStringLiteral("api/activities.php");
    return path;
}

// Starts a query with the action as its first item; callers append their own. For activity 42, the
// detail request ends up with action=detail and id=42. The action text is read as Latin-1, which
// suits the plain ASCII names used here.
QueryItems activityAction(const char* action) {
    return QueryItems{{QStringLiteral("action"), QString::fromLatin1(action)}};
}

// T cannot be deduced from the arguments, so each caller names its reply type. This is a plain
// function and not a coroutine: it moves its arguments into the client's call and returns that
// task directly.
template <class T> QCoro::Task<T> activityGet(QString path, QueryItems query, CancellationToken cancel) {
    return APIClient::shared().request<T>(std::move(path), QStringLiteral("GET"), std::move(query), {}, {},
                                          {}, std::move(cancel));
}

// The action pointer is read before this function returns, because it is not a coroutine, so the
// text need not outlive the call. Keep that in mind before adding a co_await here.
QCoro::Task<ActionMessageResponse> activityForm(const char* action, FormFields fields,
                                                CancellationToken cancel) {
    return APIClient::shared().postForm<ActionMessageResponse>(activityPath(), activityAction(action),
                                                               std::move(fields), std::move(cancel));
}

} // namespace

QCoro::Task<ActivityListResponse> fetchActivities(CancellationToken cancel) {
    return activityGet<ActivityListResponse>(activitiesPath(), activityAction("list"), std::move(cancel));
}

QCoro::Task<ActivityDetailResponse> fetchActivityDetail(qint64 activityID, CancellationToken cancel) {
    QueryItems query = activityAction("detail");
    // This action names the number "id", while the participants and chat requests name it
    // "activity_id".
    query.append({QStringLiteral("id"), QString::number(activityID)});
    return activityGet<ActivityDetailResponse>(activityPath(), std::move(query), std::move(cancel));
}

QCoro::Task<ActivityEligibilityResponse> fetchActivityEligibility(CancellationToken cancel) {
    return activityGet<ActivityEligibilityResponse>(activitiesPath(), activityAction("eligibility"),
                                                    std::move(cancel));
}

// Ids travel as decimal text in the form body: activity 42 is sent as activity_id=42.
QCoro::Task<ActionMessageResponse> joinActivity(qint64 activityID, CancellationToken cancel) {
    return activityForm("join", FormFields{{QStringLiteral("activity_id"), QString::number(activityID)}},
                        std::move(cancel));
}

QCoro::Task<ActivityDataListResponse<ActivityJoinRequestItem>> fetchJoinRequests(CancellationToken cancel) {
    return activityGet<ActivityDataListResponse<ActivityJoinRequestItem>>(
        activityPath(), activityAction("join_requests"), std::move(cancel));
}

// The decision word is sent exactly as given, so the caller must supply the spelling the server
// expects. The id is that of the request being decided, not of the activity.
QCoro::Task<ActionMessageResponse> decideJoinRequest(qint64 requestID, QString decision,
                                                     CancellationToken cancel) {
    return activityForm("decide_request",
                        FormFields{{QStringLiteral("request_id"), QString::number(requestID)},
                                   {QStringLiteral("decision"), decision}},
                        std::move(cancel));
}

QCoro::Task<ActivityDataListResponse<ActivityApplicationItem>> fetchMyApplications(CancellationToken cancel) {
    return activityGet<ActivityDataListResponse<ActivityApplicationItem>>(
        activityPath(), activityAction("my_applications"), std::move(cancel));
}

QCoro::Task<ActivityDataListResponse<ActivityItem>> fetchMyCreatedActivities(CancellationToken cancel) {
    return activityGet<ActivityDataListResponse<ActivityItem>>(activityPath(), activityAction("my_created"),
                                                               std::move(cancel));
}

QCoro::Task<ActivityDataListResponse<ActivityItem>> fetchMyJoinedActivities(CancellationToken cancel) {
    return activityGet<ActivityDataListResponse<ActivityItem>>(activityPath(), activityAction("my_joined"),
                                                               std::move(cancel));
}

// Returns its own reply type instead of the data list wrapper that the neighbouring list requests
// use.
QCoro::Task<ActivityParticipantsUserResponse> fetchActivityParticipants(qint64 activityID,
                                                                        CancellationToken cancel) {
    QueryItems query = activityAction("participants");
    query.append({QStringLiteral("activity_id"), QString::number(activityID)});
    return activityGet<ActivityParticipantsUserResponse>(activityPath(), std::move(query), std::move(cancel));
}

// Both ids are qint64, so swapped arguments would still compile: the activity comes first, then
// the member whose role changes. The role is sent as given.
QCoro::Task<ActionMessageResponse> updateActivityRole(qint64 activityID, qint64 userID, QString role,
                                                      CancellationToken cancel) {
    return activityForm("update_role",
                        FormFields{{QStringLiteral("user_id"), QString::number(userID)},
                                   {QStringLiteral("role"), role},
                                   {QStringLiteral("activity_id"), QString::number(activityID)}},
                        std::move(cancel));
}

QCoro::Task<ActionMessageResponse> disbandActivity(qint64 activityID, CancellationToken cancel) {
    return activityForm("disband", FormFields{{QStringLiteral("activity_id"), QString::number(activityID)}},
                        std::move(cancel));
}

QCoro::Task<ActivityDataListResponse<ActivityChatMessage>> fetchActivityChat(qint64 activityID,
                                                                             CancellationToken cancel) {
    QueryItems query = activityAction("chat_list");
    query.append({QStringLiteral("activity_id"), QString::number(activityID)});
    return activityGet<ActivityDataListResponse<ActivityChatMessage>>(activityPath(), std::move(query),
                                                                      std::move(cancel));
}

// A coroutine, so its parameters are taken by value: they are kept in the coroutine's frame while
// it is suspended, where a reference could outlive the caller's object.
QCoro::Task<ActionMessageResponse> sendActivityChatMessage(qint64 activityID, QString content,
                                                           std::optional<QByteArray> image,
                                                           CancellationToken cancel) {
    // The action travels in the path itself, not as a query item.
    QString path = QStringLiteral("api/activity.php?action=chat_send");
    FormFields fields{{QStringLiteral("activity_id"), QString::number(activityID)},
                      {QStringLiteral("content"), content}};
    // The file name and type are fixed labels. The bytes are neither inspected nor converted here,
    // so the caller must already hold a JPEG.
    auto posting = APIClient::shared().postMultipartForm<ActionMessageResponse>(
        std::move(path), std::move(fields), QStringLiteral("image"), std::move(image),
        QStringLiteral("chat.jpg"), QStringLiteral("image/jpeg"), std::move(cancel));
    // The task is a local of this coroutine, so it stays alive until the reply has arrived.
    co_return co_await std::move(posting);
}

// The form fields are sent as the caller assembled them; nothing is added to them or checked here.
// As with the chat message, the parameters are taken by value to last across the suspension.
QCoro::Task<ActivityCreateResponse> createActivity(FormFields fields, std::optional<QByteArray> cover,
                                                   CancellationToken cancel) {
    // The action travels in the path itself, not among the fields.
    QString path = QStringLiteral("api/activities.php?action=create");
    // Same form as the chat upload, but the file part is named "cover". The caller supplies JPEG
    // bytes here too.
    auto posting = APIClient::shared().postMultipartForm<ActivityCreateResponse>(
        std::move(path), std::move(fields), QStringLiteral("cover"), std::move(cover),
        QStringLiteral("cover.jpg"), QStringLiteral("image/jpeg"), std::move(cancel));
    co_return co_await std::move(posting);
}

} // namespace skyvane
