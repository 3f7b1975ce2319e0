// The endpoint calls of the core features: profile media, privacy, avatar frames, announcement,
// comments, statistics, leaderboard, own photos and push preferences.

#include "model/APIResponse.h"
#include "model/ActionMessageResponse.h"
#include "model/Announcement.h"
#include "model/Comment.h"
#include "model/CommunityStats.h"
#include "model/Leaderboard.h"
#include "model/MultipartFormBody.h"
#include "model/MyPhotos.h"
#include "model/ProfileRecords.h"
#include "model/PushPreferences.h"
#include "model/UploadFormData.h"
#include "net/APIRequest.h"
#include "net/Localization.h"

#include <nlohmann/json.hpp>

namespace skyvane {

namespace {

// Posts an already built multipart body and reads the reply as T. The arguments are taken by value
// so that they live in the coroutine while it is suspended; `client` is a bare pointer and has to
// outlive the task.
template <class T>
QCoro::Task<T> postMultipartRecord(APIClient* client, QString path, MultipartFormBody multipart,
                                   CancellationToken cancel) {
    // The bytes and the content type belong together, since a multipart content type names the
    // boundary that separates the parts in the body. Both are moved out here, so `multipart` must
    // not be read further down.
    std::optional<QByteArray> body = std::move(multipart.data);
    std::optional<QString> contentType = std::move(multipart.contentType);
    auto requesting = requestRecord<T>(client, std::move(path), QStringLiteral("POST"), QueryItems{},
                                       std::move(body), std::move(contentType), std::move(cancel));
    co_return co_await std::move(requesting);
}

// The payload of a privacy or push-preference reply, or the server error with the reply's
// message (also an empty one), else with the default text.
template <class Payload>
Payload payloadOrThrow(bool success, const std::optional<Payload>& payload,
                       const std::optional<QString>& message, const QString& defaultText) {
    // Both conditions are needed: a reply with success true but no payload also ends in the throw,
    // so a caller that gets a value has a real record from the server.
    if (success && payload)
        return *payload;
    // Only the default text goes through localizedText; a message from the server is passed on as
    // it came.
    throw APIError::server(message ? *message : localizedText(defaultText));
}

// The one-entry query that tells a script which operation to run. Comments do not use it: their
// list call adds a photo ID to the query, and their add call puts the action in the form.
QueryItems actionQuery(const QString& action) {
    return {{QStringLiteral("action"), action}};
}

// Reading and saving share this path and differ in the kind of request. The methods copy such a
// constant into a local before moving it on, so the constant itself stays intact.
const QString kPrivacyPath = QStringLiteral("api/mobile/profile_privacy.php");
const QString kPushPreferencesPath = QStringLiteral("api/mobile/push_preferences.php");
// One script lists, sets and removes frames; the action in the query tells the three calls apart.
const QString kAvatarFramesPath = QStringLiteral("api/avatar_frames.php");

} // namespace

// Sends the image under a fixed file name and as image/jpeg without looking at the bytes, so the
// caller has to hand over JPEG data. The reply is returned whole, without the payload check made
// for privacy and push preferences.
QCoro::Task<APIResponse<User>> APIClient::uploadProfileBackground(QByteArray imageData,
                                                                  CancellationToken cancel) {
    // The empty first argument means that the body has no text fields, only the file part named
    // "background".
    MultipartFormBody multipart =
        MultipartFormBody::build({}, QStringLiteral("background"), QStringLiteral("profile-background.jpg"),
                                 QStringLiteral("image/jpeg"), imageData);
    QString path = QStringLiteral("api/mobile/profile_background.php");
    auto task = postMultipartRecord<APIResponse<User>>(this, std::move(path), std::move(multipart), cancel);
    co_return co_await std::move(task);
}

// Unwraps the reply: the caller gets the bare privacy record, or an APIError when the server
// reports failure or leaves the record out.
QCoro::Task<SharedProfilePrivacy> APIClient::fetchProfilePrivacy(CancellationToken cancel) {
    QString path = kPrivacyPath;
    QueryItems query;
    auto task = getRecord<SharedProfilePrivacyResponse>(this, std::move(path), std::move(query), cancel);
    const SharedProfilePrivacyResponse reply = co_await std::move(task);
    co_return payloadOrThrow(reply.success, reply.privacy, reply.message, QStringLiteral("无法读取隐私设置"));
}

// Returns the record from the server's reply, not the argument, so a caller should go on with the
// result in case the two differ.
QCoro::Task<SharedProfilePrivacy> APIClient::saveProfilePrivacy(SharedProfilePrivacy privacy,
                                                                CancellationToken cancel) {
    QString path = kPrivacyPath;
    // The conversion uses the record's own JSON writer, and ordered_json keeps the keys in the
    // order in which that writer adds them.
    nlohmann::ordered_json body = privacy;
    auto task = postJSONRecord<SharedProfilePrivacyResponse>(this, std::move(path), std::move(body), cancel);
    const SharedProfilePrivacyResponse reply = co_await std::move(task);
    co_return payloadOrThrow(reply.success, reply.privacy, reply.message, QStringLiteral("无法保存隐私设置"));
}

// Sends the new name to one path in one of two encodings: a plain form when there is no avatar,
// multipart when there is one. The username field is the same in both.
QCoro::Task<UpdateProfileResponse>
APIClient::updateProfile(QString username, std::optional<AvatarUpload> avatar, CancellationToken cancel) {
    QString path = QStringLiteral("api/update_profile.php");
    FormFields fields{{QStringLiteral("username"), username}};
    // `fields` is moved away only inside this branch, which always returns, so the multipart code
    // below still finds it filled.
    if (!avatar) {
        QueryItems query;
        auto task = postFormRecord<UpdateProfileResponse>(this, std::move(path), std::move(query),
                                                          std::move(fields), cancel);
        co_return co_await std::move(task);
    }
    // File name and type come from the avatar itself, unlike the fixed ones of the profile
    // background.
    MultipartFormBody multipart = MultipartFormBody::build(fields, QStringLiteral("avatar"), avatar->fileName,
                                                           avatar->mimeType, avatar->data);
    auto task =
        postMultipartRecord<UpdateProfileResponse>(this, std::move(path), std::move(multipart), cancel);
    co_return co_await std::move(task);
}

QCoro::Task<AvatarFramesListResponse> APIClient::fetchAvatarFrames(CancellationToken cancel) {
    QString path = kAvatarFramesPath;
    QueryItems query = actionQuery(QStringLiteral("list"));
    auto task = getRecord<AvatarFramesListResponse>(this, std::move(path), std::move(query), cancel);
    co_return co_await std::move(task);
}

// The action travels in the query and the frame ID in the form body; for ID 7 that is action=set
// and frame_id=7.
QCoro::Task<ActionMessageResponse> APIClient::setAvatarFrame(qint64 frameID, CancellationToken cancel) {
    QString path = kAvatarFramesPath;
    QueryItems query = actionQuery(QStringLiteral("set"));
    FormFields fields{{QStringLiteral("frame_id"), QString::number(frameID)}};
    auto task = postFormRecord<ActionMessageResponse>(this, std::move(path), std::move(query),
                                                      std::move(fields), cancel);
    co_return co_await std::move(task);
}

// Sends no frame ID, so the request itself does not say which frame is to go.
QCoro::Task<ActionMessageResponse> APIClient::removeAvatarFrame(CancellationToken cancel) {
    QString path = kAvatarFramesPath;
    QueryItems query = actionQuery(QStringLiteral("remove"));
    // The form stays empty, but the call is still a form post; its only parameter is the action in
    // the query.
    FormFields fields;
    auto task = postFormRecord<ActionMessageResponse>(this, std::move(path), std::move(query),
                                                      std::move(fields), cancel);
    co_return co_await std::move(task);
}

QCoro::Task<SiteAnnouncementResponse> APIClient::fetchAnnouncement(CancellationToken cancel) {
    QString path = QStringLiteral("api/announcement.php");
    QueryItems query = actionQuery(QStringLiteral("get"));
    auto task = getRecord<SiteAnnouncementResponse>(this, std::move(path), std::move(query), cancel);
    co_return co_await std::move(task);
}

// A read, so the photo ID goes in the query beside the action, where addComment puts both in the
// form.
QCoro::Task<CommentsListResponse> APIClient::fetchComments(qint64 photoID, CancellationToken cancel) {
    QString path = QStringLiteral("api/comments.php");
    QueryItems query{{QStringLiteral("action"), QStringLiteral("list")},
                     {QStringLiteral("photo_id"), QString::number(photoID)}};
    auto task = getRecord<CommentsListResponse>(this, std::move(path), std::move(query), cancel);
    co_return co_await std::move(task);
}

// Adds a comment to a photo, or a reply when `parentID` is given. The content is sent as it is,
// with no trimming or check for empty text here.
QCoro::Task<ActionMessageResponse> APIClient::addComment(qint64 photoID, QString content,
                                                         std::optional<qint64> parentID,
                                                         CancellationToken cancel) {
    QString path = QStringLiteral("api/comments.php");
    QueryItems query;
    // The action is a form field here and the query stays empty, unlike in the avatar frame and
    // appeal calls. Moving it to the query would change what the script receives.
    FormFields fields{{QStringLiteral("action"), QStringLiteral("add")},
                      {QStringLiteral("photo_id"), QString::number(photoID)},
                      {QStringLiteral("content"), content}};
    // Without a parent the field is left out altogether rather than sent as empty or 0; with
    // parent 12 the form gains parent_id=12.
    if (parentID)
        fields.insert(QStringLiteral("parent_id"), QString::number(*parentID));
    auto task = postFormRecord<ActionMessageResponse>(this, std::move(path), std::move(query),
                                                      std::move(fields), cancel);
    co_return co_await std::move(task);
}

// The scope is passed on unchecked, so a value the server does not know shows up only in its
// reply.
QCoro::Task<CommunityStatsResponse> APIClient::fetchCommunityStats(QString scope, CancellationToken cancel) {
    QString path = QStringLiteral("api/stats.php");
    QueryItems query{{QStringLiteral("scope"), scope}};
    auto task = getRecord<CommunityStatsResponse>(this, std::move(path), std::move(query), cancel);
    co_return co_await std::move(task);
}

QCoro::Task<LeaderboardResponse> APIClient::fetchLeaderboard(CancellationToken cancel) {
    QString path = QStringLiteral("api/leaderboard.php");
    QueryItems query;
    auto task = getRecord<LeaderboardResponse>(this, std::move(path), std::move(query), cancel);
    co_return co_await std::move(task);
}

// As with the statistics scope, `type` goes into the query without a check.
QCoro::Task<MyPhotosResponse> APIClient::fetchMyPhotos(QString type, CancellationToken cancel) {
    QString path = QStringLiteral("api/my_photos.php");
    QueryItems query{{QStringLiteral("type"), type}};
    auto task = getRecord<MyPhotosResponse>(this, std::move(path), std::move(query), cancel);
    co_return co_await std::move(task);
}

// Sends the same form as deleteOwnPhoto; the path alone decides which of the two deletions is
// asked for.
QCoro::Task<ActionMessageResponse> APIClient::deletePendingPhoto(qint64 photoID, CancellationToken cancel) {
    QString path = QStringLiteral("api/delete_pending_photo.php");
    QueryItems query;
    FormFields fields{{QStringLiteral("photo_id"), QString::number(photoID)}};
    auto task = postFormRecord<ActionMessageResponse>(this, std::move(path), std::move(query),
                                                      std::move(fields), cancel);
    co_return co_await std::move(task);
}

QCoro::Task<ActionMessageResponse> APIClient::deleteOwnPhoto(qint64 photoID, CancellationToken cancel) {
    QString path = QStringLiteral("api/delete_own_photo.php");
    QueryItems query;
    FormFields fields{{QStringLiteral("photo_id"), QString::number(photoID)}};
    auto task = postFormRecord<ActionMessageResponse>(this, std::move(path), std::move(query),
                                                      std::move(fields), cancel);
    co_return co_await std::move(task);
}

// Splits its parameters: the action goes in the query, the photo ID and the reason in the form
// body.
QCoro::Task<ActionMessageResponse> APIClient::submitAppeal(qint64 photoID, QString reason,
                                                           CancellationToken cancel) {
    QString path = QStringLiteral("api/appeal.php");
    QueryItems query = actionQuery(QStringLiteral("submit"));
    FormFields fields{{QStringLiteral("photo_id"), QString::number(photoID)},
                      {QStringLiteral("reason"), reason}};
    auto task = postFormRecord<ActionMessageResponse>(this, std::move(path), std::move(query),
                                                      std::move(fields), cancel);
    co_return co_await std::move(task);
}

// Sends a replacement image for an existing photo together with its form data. The preview sizes
// are only handed to the form, which turns them into fields; the image bytes are not measured
// here.
QCoro::Task<ActionMessageResponse> APIClient::reuploadPhoto(qint64 photoID, QByteArray imageData,
                                                            QString fileName, UploadFormData form,
                                                            int previewWidth, int previewHeight,
                                                            QString mimeType, CancellationToken cancel) {
    QMap<QString, QString> fields = form.reuploadFields(previewWidth, previewHeight);
    // Inserted after the form's own fields, because QMap::insert replaces an existing key: the
    // photo ID argument wins if the form has already set one.
    fields.insert(QStringLiteral("photo_id"), QString::number(photoID));
    MultipartFormBody multipart =
        MultipartFormBody::build(fields, QStringLiteral("photo"), fileName, mimeType, imageData);
    QString path = QStringLiteral("api/reupload.php");
    auto task =
        postMultipartRecord<ActionMessageResponse>(this, std::move(path), std::move(multipart), cancel);
    co_return co_await std::move(task);
}

// Follows the same pattern as fetchProfilePrivacy: the wrapper reply is checked and only the
// preferences come back.
QCoro::Task<PushPreferences> APIClient::fetchPushPreferences(CancellationToken cancel) {
    QString path = kPushPreferencesPath;
    QueryItems query;
    auto task = getRecord<PushPreferencesResponse>(this, std::move(path), std::move(query), cancel);
    const PushPreferencesResponse reply = co_await std::move(task);
    // The default text is used only when the failed reply has no message of its own.
    co_return payloadOrThrow(reply.success, reply.preferences, reply.message, QStringLiteral("加载失败"));
}

// Posts the whole preferences record as JSON and returns the one in the reply, which the caller
// should keep in place of what it sent.
QCoro::Task<PushPreferences> APIClient::savePushPreferences(PushPreferences preferences,
                                                            CancellationToken cancel) {
    QString path = kPushPreferencesPath;
    nlohmann::ordered_json body = preferences;
    auto task = postJSONRecord<PushPreferencesResponse>(this, std::move(path), std::move(body), cancel);
    const PushPreferencesResponse reply = co_await std::move(task);
    // A reply that reports success but carries no preferences is raised as an error too, so a save
    // without a returned record does not count as done.
    co_return payloadOrThrow(reply.success, reply.preferences, reply.message, QStringLiteral("保存失败"));
}

} // namespace skyvane
