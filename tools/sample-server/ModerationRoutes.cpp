// The staff console's moderation lists: members' appeals against rejections, and activities that
// wait for approval or that staff look through. Appeals filed by sample_user through the photo
// routes show up here; approving one restores the photo, rejecting one needs a written reason.

#include "RouteContext.h"
#include "SampleImageRenderer.h"
#include "SampleServer.h"

#include <QList>
#include <QSize>

#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Appeals of photos the data set holds take this offset plus the photo's id as their own id.
constexpr qint64 kPhotoAppealIDBase = 100;

// Serves the staff's lists of appeals and activities and takes their decisions. Appeals come from
// two sources: photos in the sample data, whose appeal state lives on the photo itself, and extra
// seeded appeals kept in ModerationState. The list handlers merge or filter these on each request,
// and the decision handlers change the same records, so a decided entry is gone from the next
// pending list. One state object is created when the routes are added and shared by the handlers.
// Each handler checks sign-in first, then the role, then the parameters.
struct ModerationAppeal {
    qint64 id = 0;
    qint64 photoID = 0;
    qint64 userID = 0;
    QString username;
    QString photoTitle;
    QString reason;
    QString rejectionReasons;
    QString filePath; // empty: the server sends no file path
    QString createdAt;
    // Stays last because seedExtraAppeals() fills the fields by position and leaves this one out,
    // which makes each seeded appeal pending. A field inserted further up would shift those
    // values.
    QString status = QStringLiteral("pending");
};

// The status is held twice, here for filtering and inside the record for sending. Code that
// changes one must change the other, as handleActivity() does.
struct ModerationActivity {
    nlohmann::ordered_json record;
    QString status;
};

struct ModerationState {
    // Appeals of photos outside the data set (members of another site section, say).
    QList<ModerationAppeal> extraAppeals;
    // Decisions taken on appeals of the data set's photos, by appeal id.
    QHash<qint64, QString> decidedPhotoAppeals;
    // Kept in seeding order, which is also the order of both activity lists.
    QList<ModerationActivity> activities;
};

// The decided record's id: an integer member "id" of the JSON body.
bool readDecisionID(const std::optional<nlohmann::json>& body, qint64& id) {
    // The order matters: the body must exist before it is searched, and the key must exist before
    // it is read from a const object. A text such as "201" or a fraction such as 201.0 is refused,
    // and id is then left unchanged.
    if (!body || !body->contains("id") || !(*body)["id"].is_number_integer())
        return false;
    id = (*body)["id"].get<qint64>();
    return true;
}

// A null member gives false, but the handlers test for that beforehand so that a signed-out caller
// and one without the role get different answers. Plain reviewers may not handle appeals, though
// they may moderate activities.
bool mayHandleAppeals(const SampleMember* member) {
    return member && (member->role == u"admin" || member->role == u"senior_reviewer");
}

// Wider than mayHandleAppeals(): the role "reviewer" is accepted here as well.
bool mayModerateActivities(const SampleMember* member) {
    return member &&
           (member->role == u"admin" || member->role == u"reviewer" || member->role == u"senior_reviewer");
}

// Rejection reasons and file path are left out entirely when empty, while the other keys are sent
// even if their text is empty.
nlohmann::ordered_json appealJson(const ModerationAppeal& appeal) {
    nlohmann::ordered_json out;
    out["id"] = appeal.id;
    out["photo_id"] = appeal.photoID;
    out["user_id"] = appeal.userID;
    out["reason"] = utf8(appeal.reason);
    out["status"] = utf8(appeal.status);
    out["photo_title"] = utf8(appeal.photoTitle);
    out["username"] = utf8(appeal.username);
    if (!appeal.rejectionReasons.isEmpty())
        out["rejection_reasons"] = utf8(appeal.rejectionReasons);
    if (!appeal.filePath.isEmpty())
        out["file_path"] = utf8(appeal.filePath);
    out["created_at"] = utf8(appeal.createdAt);
    return out;
}

// The pending appeals of the data set's photos (the seeded one and any filed since), then the rest.
QList<ModerationAppeal> pendingAppeals(SampleData& data, const ModerationState& state) {
    // Built anew for each request, so an appeal filed or decided through another route shows up
    // without any list to keep in step.
    QList<ModerationAppeal> out;
    for (const SamplePhoto& photo : data.photos()) {
        if (photo.appealStatus != u"pending")
            continue;
        ModerationAppeal appeal;
        // Photo 7 gets appeal id 107. handleAppeal() subtracts the same base to find the photo
        // again, so the two must change together.
        appeal.id = kPhotoAppealIDBase + photo.id;
        appeal.photoID = photo.id;
        appeal.userID = photo.ownerID;
        // If the owner is not among the members, the name stays empty and the appeal is still
        // listed.
        if (const SampleMember* owner = data.member(photo.ownerID))
            appeal.username = owner->username;
        appeal.photoTitle = photo.title;
        appeal.reason = photo.appealReason;
        appeal.rejectionReasons = photo.rejectReason;
        appeal.filePath = photo.filePath();
        // Appeals of the data set's photos share this one fixed time, whenever they were filed.
        appeal.createdAt = QStringLiteral("2026-12-14 09:30:00");
        out.append(appeal);
    }
    // Decided extra appeals remain in the state and are only skipped here. handleAppeal() still
    // needs them to answer that they were already handled.
    for (const ModerationAppeal& appeal : state.extraAppeals) {
        if (appeal.status == u"pending")
            out.append(appeal);
    }
    return out;
}

ScriptedReply listAppeals(RouteContext& context, const ModerationState& state) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!mayHandleAppeals(member))
        return failed(QStringLiteral("没有处理申诉的权限"), 403);
    // Pending is the one status this list knows; another value is an error and not an empty list.
    if (context.queryValue(QStringLiteral("status")) != u"pending")
        return failed(QStringLiteral("未知的申诉状态"));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ModerationAppeal& appeal : pendingAppeals(context.data(), state))
        rows.push_back(appealJson(appeal));
    return jsonReply({{"success", true}, {"appeals", rows}});
}

// Looks for the id among the extra appeals, then among the data set's photos, and finally in the
// record of past decisions to choose the right error message. Nothing is changed until all
// parameters have passed.
ScriptedReply handleAppeal(RouteContext& context, ModerationState& state) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!mayHandleAppeals(member))
        return failed(QStringLiteral("没有处理申诉的权限"), 403);
    const std::optional<nlohmann::json> body = context.jsonObject();
    qint64 id = 0;
    const std::optional<QString> action = body ? stringMember(*body, "action") : std::nullopt;
    // readDecisionID() also fills id. Once this check has passed, body is known to hold a value,
    // so it can be dereferenced below.
    if (!readDecisionID(body, id) || !action || (*action != u"approve" && *action != u"reject"))
        return failed(QStringLiteral("参数错误"));
    const std::optional<QString> reason = stringMember(*body, "reason");
    const bool approve = *action == u"approve";
    // A reason of blanks alone counts as missing. This is tested before the id is looked up, so a
    // rejection without a reason gets this message even for an unknown appeal. Approval needs no
    // reason.
    if (!approve && (!reason || reason->trimmed().isEmpty()))
        return failed(QStringLiteral("请填写拒绝原因"));

    // Extra appeals are searched first, so ids 201 to 203 are settled in this loop and do not
    // reach the photo lookup below.
    for (ModerationAppeal& appeal : state.extraAppeals) {
        if (appeal.id != id)
            continue;
        if (appeal.status != u"pending")
            return failed(QStringLiteral("该申诉已处理"));
        appeal.status = approve ? QStringLiteral("approved") : QStringLiteral("rejected");
        return succeeded(approve ? QStringLiteral("申诉已通过，照片已恢复") : QStringLiteral("申诉已拒绝"));
    }
    // Ids up to and including the base of 100 belong to no photo and give null; 107 leads to photo
    // 7.
    SamplePhoto* photo = id > kPhotoAppealIDBase ? context.data().photo(id - kPhotoAppealIDBase) : nullptr;
    if (photo && photo->appealStatus == u"pending") {
        // This writes to the photo in the sample data, and with the status no longer pending,
        // pendingAppeals() stops listing it.
        photo->appealStatus = approve ? QStringLiteral("approved") : QStringLiteral("rejected");
        // A rejected appeal leaves the photo's own status and rejection reason as they were.
        if (approve) {
            // The rejection is withdrawn: the photo is published as if it had passed review.
            photo->status = QStringLiteral("approved");
            photo->rejectReason.clear();
        }
        // Remembered so that a second decision on this id is answered with "already handled" and
        // not with "does not exist". An appeal that is pending again is still accepted, because
        // the photo is checked before this table.
        state.decidedPhotoAppeals.insert(id, photo->appealStatus);
        return succeeded(approve ? QStringLiteral("申诉已通过，照片已恢复") : QStringLiteral("申诉已拒绝"));
    }
    return failed(state.decidedPhotoAppeals.contains(id) ? QStringLiteral("该申诉已处理")
                                                         : QStringLiteral("申诉不存在"));
}

// Has a side effect besides the returned list: the pictures are drawn and stored in the sample
// data while the list is being built.
QList<ModerationAppeal> seedExtraAppeals(SampleData& data) {
    // Draws a picture from the seed, stores it and returns its path. The calls below pass the
    // photo id as seed, so photo 731 gets uploads/appeals/731.jpg.
    const auto picture = [&data](qint64 seed) {
        const QString path = QStringLiteral("uploads/appeals/%1.jpg").arg(seed);
        data.setImage(path, {SampleImageRenderer::photoJpeg(seed, QSize(1600, 1067)), "image/jpeg"});
        return path;
    };
    return {
        {201, 731, 2, QStringLiteral("sample_reviewer"), QStringLiteral("Sunset Taxi at ZSPD"),
         QStringLiteral("曝光是有意压暗的，为了保留晚霞层次，请再看一下原图。"),
         QStringLiteral("画面偏暗；主体不清晰"), picture(731), QStringLiteral("2026-12-12 18:02:41")},
        {202, 744, 6, QStringLiteral("sample_newcomer"), QStringLiteral("第一次拍到 C919"),
         QStringLiteral("注册号清晰可见，只是机身被栏杆挡住一小部分。"), QStringLiteral("主体被遮挡"),
         picture(744), QStringLiteral("2026-12-13 08:15:09")},
        // The server lost this photo's file: the console shows the appeal without a picture.
        {203, 758, 7, QStringLiteral("sample_apple"), QStringLiteral("雾中的尾翼"),
         QStringLiteral("雾天的氛围照，不是对焦失误。"), QStringLiteral("对焦不准"), QString(),
         QStringLiteral("2026-12-15 21:40:00")},
    };
}

// ---- activities ------------------------------------------------------------------------------

nlohmann::ordered_json moderationActivityJson(qint64 id, const char* title, const char* creator,
                                              const char* status) {
    // Holds the fields common to all seeded activities. The callers add or overwrite the rest, so
    // a key they do not set is missing from the reply.
    nlohmann::ordered_json out;
    out["id"] = id;
    out["title"] = title;
    out["description"] = "";
    out["status"] = status;
    out["creator_username"] = creator;
    // Gives 1 to 9 depending on the id: 61 % 9 is 7, so activity 61 has "8" participants.
    out["participant_count"] = std::to_string(id % 9 + 1); // the server sends counts as texts too
    // The remainder is 0 to 5 and becomes the last digit of the day, so dates run from the 10th to
    // the 15th: 61 % 6 is 1, which gives 2026-12-11.
    out["created_at"] = "2026-12-1" + std::to_string(id % 6) + " 10:00:00";
    return out;
}

QList<ModerationActivity> seedModerationActivities(SampleData& data) {
    const QString coverPath = QStringLiteral("uploads/activities/moderation-cover-61.jpg");
    // Stored under the same path that activity 61 names as its cover, so the console can load it.
    data.setImage(coverPath, {SampleImageRenderer::photoJpeg(61, QSize(1280, 720)), "image/jpeg"});
    QList<ModerationActivity> out;
    const auto add = [&out](nlohmann::ordered_json record) {
        // The status is copied out before the record is moved into the list; afterwards the record
        // could no longer be read. It also makes both copies of the status start out equal.
        const QString status = QString::fromStdString(record["status"].get<std::string>());
        out.append({std::move(record), status});
    };

    nlohmann::ordered_json airport =
        moderationActivityJson(61, "浦东 35R 跑道头夕阳拍机", "sample_user", "pending");
    airport["description"] = "傍晚在 35R 跑道头拍逆光落地，注意不要进入机场控制区。";
    airport["location"] = "上海浦东国际机场 35R 跑道头";
    airport["airport_name"] = "上海浦东国际机场";
    airport["icao_code"] = "ZSPD";
    airport["iata_code"] = "PVG";
    // The latitude is a text and the longitude a number on purpose of variety in the data: flags
    // likewise appear as 0, "0", 1, "1" and true across these records, so a client has to accept
    // each form.
    airport["latitude"] = "31.1434";
    airport["longitude"] = 121.8052;
    airport["is_online"] = 0;
    airport["is_photography_group"] = "0";
    airport["start_time"] = "2027-01-16 15:30:00";
    airport["end_time"] = "2027-01-16 18:00:00";
    airport["cover_path"] = coverPath.toStdString();
    airport["cover_medium_url"] = coverPath.toStdString();
    add(airport);

    nlohmann::ordered_json online =
        moderationActivityJson(62, "线上分享：逆光剪影的曝光", "sample_reviewer", "pending");
    online["username"] = "sample_reviewer";
    online["is_online"] = true;
    online["start_time"] = "2027-01-20 20:00:00";
    add(online);

    nlohmann::ordered_json group = moderationActivityJson(63, "支线客机摄影小组", "sample_ops", "pending");
    group["is_photography_group"] = 1;
    group["location"] = "成都双流国际机场";
    group["airport_name"] = "成都双流国际机场";
    group["icao_code"] = "ZUUU";
    group["iata_code"] = "CTU";
    add(group);

    // A blank title: the console falls back to the description.
    nlohmann::ordered_json untitled = moderationActivityJson(64, "   ", "", "pending");
    untitled["description"] = "周末虹桥机场拍机，欢迎新手。";
    // The creator name passed above is empty, so this key is the only one that names the member.
    untitled["username"] = "sample_newcomer";
    untitled["location"] = "上海虹桥国际机场";
    add(untitled);

    nlohmann::ordered_json approved =
        moderationActivityJson(65, "首都机场航展交流", "sample_admin", "approved");
    approved["airport_name"] = "北京首都国际机场";
    approved["iata_code"] = "PEK";
    approved["cover_path"] = "uploads/activities/cover-1.jpg";
    add(approved);

    nlohmann::ordered_json rejected =
        moderationActivityJson(66, "夜间翻越围界拍机", "sample_user", "rejected");
    rejected["location"] = "某机场围界外";
    add(rejected);

    // A status that handleActivity() cannot produce; it reaches the client only through the full
    // list.
    nlohmann::ordered_json banned =
        moderationActivityJson(67, "低价出售机场通行证", "sample_apple", "banned");
    banned["is_online"] = "1";
    add(banned);
    return out;
}

ScriptedReply listPendingActivities(RouteContext& context, const ModerationState& state) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!mayModerateActivities(member))
        return failed(QStringLiteral("没有审核活动的权限"), 403);
    if (context.queryValue(QStringLiteral("status")) != u"pending")
        return failed(QStringLiteral("未知的活动状态"));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // The record goes out as stored, which is correct only while its own status matches the one
    // tested here.
    for (const ModerationActivity& activity : state.activities) {
        if (activity.status == u"pending")
            rows.push_back(activity.record);
    }
    return jsonReply({{"success", true}, {"activities", rows}});
}

ScriptedReply listAllActivities(RouteContext& context, const ModerationState& state) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!mayModerateActivities(member))
        return failed(QStringLiteral("没有管理活动的权限"), 403);
    // This route tells its operations apart by the action parameter, and listing is the only one
    // answered.
    if (context.queryValue(QStringLiteral("action")) != u"list_all")
        return failed(QStringLiteral("未知操作"));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ModerationActivity& activity : state.activities) {
        // A copy, so that setting the status for the reply does not touch the shared state.
        nlohmann::ordered_json row = activity.record;
        row["status"] = utf8(activity.status);
        rows.push_back(row);
    }
    // The list is joined from two tables on the server; one activity comes back twice, and a
    // placeholder row without an id is left in.
    if (!state.activities.isEmpty()) {
        nlohmann::ordered_json again = state.activities.first().record;
        again["status"] = utf8(state.activities.first().status);
        rows.push_back(again);
    }
    // With the seven seeded activities the reply has nine rows: the seven, activity 61 again, and
    // this one. It exists only in the reply and not in the state.
    rows.push_back({{"id", 0}, {"title", "（草稿）"}, {"status", "pending"}});
    return jsonReply({{"success", true}, {"data", rows}});
}

// Unlike an appeal, an activity can be rejected without a reason. Only a pending one can be
// decided, so a repeated request changes nothing.
ScriptedReply handleActivity(RouteContext& context, ModerationState& state) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!mayModerateActivities(member))
        return failed(QStringLiteral("没有审核活动的权限"), 403);
    const std::optional<nlohmann::json> body = context.jsonObject();
    qint64 id = 0;
    const std::optional<QString> action = body ? stringMember(*body, "action") : std::nullopt;
    if (!readDecisionID(body, id) || !action || (*action != u"approve" && *action != u"reject"))
        return failed(QStringLiteral("参数错误"));
    for (ModerationActivity& activity : state.activities) {
        // Reading the id as a number relies on each record coming from moderationActivityJson(),
        // which sets it.
        if (activity.record["id"].get<qint64>() != id)
            continue;
        if (activity.status != u"pending")
            return failed(QStringLiteral("该活动已处理"));
        activity.status = *action == u"approve" ? QStringLiteral("approved") : QStringLiteral("rejected");
        // Keeps the record's status equal to the one used for filtering.
        activity.record["status"] = utf8(activity.status);
        return succeeded(*action == u"approve" ? QStringLiteral("活动已通过") : QStringLiteral("活动已拒绝"));
    }
    // Also the answer for id 0, the placeholder row of the full list, since no stored activity has
    // that id.
    return failed(QStringLiteral("活动不存在"));
}

} // namespace

void SampleServer::addModerationRoutes() {
    // The handlers capture the pointer by value, so the state lives as long as any of them. Each
    // call makes a new state, so decisions are not shared between servers.
    auto state = std::make_shared<ModerationState>();
    state->extraAppeals = seedExtraAppeals(data_);
    state->activities = seedModerationActivities(data_);
    addRoute("GET", QStringLiteral("api/get_appeals.php"),
             [state](RouteContext& context) { return listAppeals(context, *state); });
    addRoute("POST", QStringLiteral("api/handle_appeal.php"),
             [state](RouteContext& context) { return handleAppeal(context, *state); });
    addRoute("GET", QStringLiteral("api/get_activities.php"),
             [state](RouteContext& context) { return listPendingActivities(context, *state); });
    addRoute("POST", QStringLiteral("api/handle_activity.php"),
             [state](RouteContext& context) { return handleActivity(context, *state); });
    addRoute("GET", QStringLiteral("api/admin_activity_manage.php"),
             [state](RouteContext& context) { return listAllActivities(context, *state); });
}

} // namespace skyvane::sample
