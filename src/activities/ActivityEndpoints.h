#pragma once

#include "activities/ActivityRecords.h"
#include "model/ActionMessageResponse.h"
#include "net/APIClient.h"
#include "net/CancellationToken.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

// The activity requests. Each sends one request through APIClient::shared() and hands back the
// reply whole, "success" false included: what a refusal means is the calling screen's to decide.
// Errors of the request routine pass through unchanged.

// GET "api/activities.php": action=list.
QCoro::Task<ActivityListResponse> fetchActivities(CancellationToken cancel = {});
// GET "api/activity.php": action=detail&id=<id>.
QCoro::Task<ActivityDetailResponse> fetchActivityDetail(qint64 activityID, CancellationToken cancel = {});
// GET "api/activities.php": action=eligibility.
QCoro::Task<ActivityEligibilityResponse> fetchActivityEligibility(CancellationToken cancel = {});
// Form POST "api/activity.php?action=join": activity_id.
QCoro::Task<ActionMessageResponse> joinActivity(qint64 activityID, CancellationToken cancel = {});
// GET "api/activity.php": action=join_requests (the signed-in organiser's).
QCoro::Task<ActivityDataListResponse<ActivityJoinRequestItem>>
fetchJoinRequests(CancellationToken cancel = {});
// Form POST "api/activity.php?action=decide_request": decision ("approve", "reject"), request_id.
QCoro::Task<ActionMessageResponse> decideJoinRequest(qint64 requestID, QString decision,
                                                     CancellationToken cancel = {});
// GET "api/activity.php": action=my_applications.
QCoro::Task<ActivityDataListResponse<ActivityApplicationItem>>
fetchMyApplications(CancellationToken cancel = {});
// GET "api/activity.php": action=my_created.
QCoro::Task<ActivityDataListResponse<ActivityItem>> fetchMyCreatedActivities(CancellationToken cancel = {});
// GET "api/activity.php": action=my_joined.
QCoro::Task<ActivityDataListResponse<ActivityItem>> fetchMyJoinedActivities(CancellationToken cancel = {});
// GET "api/activity.php": action=participants&activity_id=<id>.
QCoro::Task<ActivityParticipantsUserResponse> fetchActivityParticipants(qint64 activityID,
                                                                        CancellationToken cancel = {});
// Form POST "api/activity.php?action=update_role": activity_id, role ("admin", "participant"), user_id.
QCoro::Task<ActionMessageResponse> updateActivityRole(qint64 activityID, qint64 userID, QString role,
                                                      CancellationToken cancel = {});
// Form POST "api/activity.php?action=disband": activity_id.
QCoro::Task<ActionMessageResponse> disbandActivity(qint64 activityID, CancellationToken cancel = {});
// GET "api/activity.php": action=chat_list&activity_id=<id>.
QCoro::Task<ActivityDataListResponse<ActivityChatMessage>> fetchActivityChat(qint64 activityID,
                                                                             CancellationToken cancel = {});
// POST "api/activity.php?action=chat_send" with activity_id and content as typed: a form body, or
// with a picture a multipart body whose file part is "image" / "chat.jpg" / "image/jpeg".
QCoro::Task<ActionMessageResponse> sendActivityChatMessage(qint64 activityID, QString content,
                                                           std::optional<QByteArray> image,
                                                           CancellationToken cancel = {});

// POST "api/activities.php?action=create": the fields as a form body, or with a cover a multipart
// body whose file part is "cover" / "cover.jpg" / "image/jpeg".
QCoro::Task<ActivityCreateResponse> createActivity(FormFields fields, std::optional<QByteArray> cover,
                                                   CancellationToken cancel = {});

} // namespace skyvane
