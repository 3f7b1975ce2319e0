// Group activities: the list, creating one, one activity's detail, joining, the organiser's
// decisions on join requests, disbanding, its members and their roles, and its chat with text and
// picture messages.

#include "RouteContext.h"
#include "SampleImageRenderer.h"
#include "SampleServer.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>

#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// The seeded messages are written as plain value lists in this field order, so moving or inserting
// a field means changing them too.
struct SampleChatMessage {
    std::optional<qint64> id; // one seeded message comes without an id
    qint64 userID = 0;
    QString content;
    // Empty for a text message. Otherwise it is the path under which the picture was handed to
    // setImage.
    QString imagePath;
    QString createdAt;
};

// One activity with its people and chat. A person may be a member (in roles and order), an
// applicant who waits (in pending) or one with an answer (in decided); an approved applicant is in
// decided and is a member too.
struct SampleActivity {
    qint64 id = 0;
    QString title;
    QString description;
    QString location;
    qint64 capacity = 0;
    QString startTime;
    QString endTime;
    QString coverPath;
    bool online = false;
    bool photographyGroup = false;
    bool joinsAtOnce = false; // otherwise the organiser decides each request
    // Seeding and createActivity set both coordinates or neither.
    std::optional<double> latitude;
    std::optional<double> longitude;
    QString airportName;
    QString icaoCode;
    QString iataCode;
    QString createdAt;
    // The map is sorted by member id. Whoever needs the joining order has to walk order and look
    // the role up here.
    QMap<qint64, QString> roles; // member → "owner", "admin" or "participant", in joining order by id
    QList<qint64> order;         // members in joining order
    QSet<qint64> pending;
    // Kept after the decision so that "my_applications" can still show the applicant how it ended.
    QMap<qint64, QString> decided; // applicant → "approved" or "rejected"
    QList<SampleChatMessage> chat;

    // Searches the roles, as the owner is not stored apart. Gives 0 if nobody has that role; the
    // code here gives each new activity an owner and update_role refuses to change that entry.
    qint64 ownerID() const {
        for (auto it = roles.constBegin(); it != roles.constEnd(); ++it) {
            if (it.value() == u"owner")
                return it.key();
        }
        return 0;
    }
};

// Everything the activity routes share: one instance is held by all their handlers, so what a POST
// changes shows in the next GET.
struct SampleActivities {
    QList<SampleActivity> activities;
    qint64 lastMessageID = 100;
    // Counted up before use, so the first created activity is 101, clear of the seeded ids 1 to 3
    // and 10 to 39.
    qint64 lastActivityID = 100;
    // These two number the files of uploaded pictures and covers, so that a new upload gets a path
    // of its own.
    int storedPictures = 0;
    int storedCovers = 0;

    // The pointer leads into the list. Adding or removing an activity can leave it dangling, so
    // look the activity up again after that.
    SampleActivity* find(qint64 id) {
        for (SampleActivity& activity : activities) {
            if (activity.id == id)
                return &activity;
        }
        return nullptr;
    }
};

// Null, meaning nobody is signed in, is not staff. The role is the member's role on the whole
// service, not the one in an activity.
bool isActivityStaff(const SampleMember* member) {
    return member &&
           (member->role == u"admin" || member->role == u"reviewer" || member->role == u"senior_reviewer");
}

// Fills roles and order together, which must hold the same members. A second call for the same
// member would replace the role but list the member twice in order, so call it for newcomers.
void addActivityMember(SampleActivity& activity, qint64 memberID, const QString& role) {
    activity.roles.insert(memberID, role);
    activity.order.append(memberID);
}

// A few dozen more, so the list scrolls and the search has something to narrow: some without a
// title, some without a start time or with one the client cannot read.
void seedMoreActivities(SampleActivities& seeded) {
    // Two of the places contain spaces and accented letters. The title takes the text up to the
    // first space, so "Zürich Flughafen" gives "Zürich", while the Chinese names have no space and
    // are used whole.
    static const char* const places[] = {
        "北京首都国际机场", "广州白云国际机场", "成都天府国际机场", "深圳宝安国际机场",
        "Zürich Flughafen", "昆明长水国际机场", "西安咸阳国际机场", "Café Runway, Hong Kong",
        "重庆江北国际机场", "厦门高崎国际机场",
    };
    static const char* const kinds[] = {"清晨拍机", "夕阳逆光", "夜航长曝光", "跑道头守候", "航展交流"};
    // Gives the ids 10 to 39. The remainders below spread the special cases, so changing a divisor
    // or the count moves them to other activities.
    for (int i = 0; i < 30; ++i) {
        SampleActivity activity;
        activity.id = 10 + i;
        const QString place = QString::fromUtf8(places[i % 10]);
        // Leaves i = 3, 10, 17 and 24 without a title, which are the ids 13, 20, 27 and 34.
        if (i % 7 != 3)
            activity.title = place.section(u' ', 0, 0) + QString::fromUtf8(kinds[i % 5]);
        activity.description = QStringLiteral("第 %1 次例行拍机活动，欢迎新老朋友。").arg(i + 1);
        activity.location = place;
        // The remainder is taken first and then multiplied, so the capacities run 8, 12, 16, 20,
        // 24 and start over.
        activity.capacity = 8 + i % 5 * 4;
        // Three days apart, from 15 January 2027 to 12 April 2027 for i = 29.
        const QDate day = QDate(2027, 1, 15).addDays(i * 3);
        // No start time for i = 4, 13 and 22, and a text that is no date for i = 6, 17 and 28. The
        // end time below is set for all of them.
        if (i % 9 == 4)
            activity.startTime = QString(); // none
        else if (i % 11 == 6)
            activity.startTime = QStringLiteral("待定");
        else
            activity.startTime = day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 08:30:00");
        activity.endTime = day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 17:00:00");
        activity.createdAt = QStringLiteral("2026-12-10 10:00:00");
        // The owners take turns: member 4 for i = 0, member 1 for i = 1, member 2 for i = 2, then
        // again from 4.
        addActivityMember(activity, i % 3 == 0 ? 4 : (i % 3 == 1 ? 1 : 2), QStringLiteral("owner"));
        // A multiple of 6 is also a multiple of 3, so these requests land on activities that
        // member 4 owns: the ids 10, 16, 22, 28 and 34.
        if (i % 6 == 0)
            activity.pending.insert(5);
        seeded.activities.append(activity);
    }
    // sample_ops's applications: one waiting, one refused, one approved (and so joined).
    seeded.find(11)->pending.insert(4);
    // The ids 11, 14 and 17 come from i = 1, 4 and 7, which member 1 owns, so member 4 can be an
    // applicant there. The results of find() are used unchecked; the loop above must go on
    // creating these ids.
    seeded.find(14)->decided.insert(4, QStringLiteral("rejected"));
    seeded.find(17)->decided.insert(4, QStringLiteral("approved"));
    addActivityMember(*seeded.find(17), 4, QStringLiteral("participant"));
}

// Builds the starting state. Activities hold just the paths of their pictures, so the image bytes
// are put into data here under the same paths.
SampleActivities seedActivities(SampleData& data) {
    SampleActivities seeded;

    SampleActivity airport;
    airport.id = 1;
    airport.title = QStringLiteral("虹桥机场周末拍机聚会");
    airport.description =
        QStringLiteral("周六清晨在 36R 跑道尽头集合，拍早班的宽体机落地。请自备梯子和饮用水，"
                       "不要越过机场围界。");
    airport.location = QStringLiteral("上海虹桥国际机场 36R 跑道尽头观景点");
    airport.capacity = 12;
    airport.startTime = QStringLiteral("2027-01-09 07:00:00");
    airport.endTime = QStringLiteral("2027-01-09 11:00:00");
    airport.coverPath = QStringLiteral("uploads/activities/cover-1.jpg");
    airport.latitude = 31.1979;
    airport.longitude = 121.3363;
    airport.airportName = QStringLiteral("上海虹桥国际机场");
    airport.icaoCode = QStringLiteral("ZSSS");
    airport.iataCode = QStringLiteral("SHA");
    airport.createdAt = QStringLiteral("2026-12-01 20:15:00");
    addActivityMember(airport, 4, QStringLiteral("owner"));
    addActivityMember(airport, 7, QStringLiteral("admin"));
    addActivityMember(airport, 5, QStringLiteral("participant"));
    addActivityMember(airport, 6, QStringLiteral("participant"));
    const QString picture = QStringLiteral("uploads/activity_chat/seed-1.jpg");
    airport.chat = {
        {101, 4, QStringLiteral("大家周六早上 7 点在 36R 跑道尽头集合，迟到的在群里说一声。"), QString(),
         QStringLiteral("2026-12-02 09:00:00")},
        {102, 5, QStringLiteral("收到！我带两把梯子。"), QString(), QStringLiteral("2026-12-02 09:05:00")},
        {103, 7, QStringLiteral("上次在这里拍的 A350 落地，光线很好。"), picture,
         QStringLiteral("2026-12-02 09:12:00")},
        {std::nullopt, 6, QStringLiteral("第一次参加，请多关照。"), QString(),
         QStringLiteral("2026-12-02 10:30:00")},
    };
    // The path has to be the one in coverPath, since that is what activityJson sends to the
    // client.
    data.setImage(airport.coverPath, {SampleImageRenderer::photoJpeg(3, QSize(1280, 720)), "image/jpeg"});
    data.setImage(picture, {SampleImageRenderer::photoJpeg(5, QSize(900, 600)), "image/jpeg"});
    // The list gets a copy. Later changes have to go to the entry in seeded.activities, as the
    // join requests at the end of this function do.
    seeded.activities.append(airport);

    SampleActivity online;
    online.id = 2;
    online.title = QStringLiteral("线上交流：夜航摄影后期");
    online.description = QStringLiteral("一起聊聊夜间拍机的降噪和调色，欢迎带上自己的作品。");
    online.location = QStringLiteral("线上");
    online.capacity = 50;
    online.startTime = QStringLiteral("2027-01-12 20:00:00");
    online.endTime = QStringLiteral("2027-01-12 21:30:00");
    online.online = true;
    // The only seeded activity that admits at once. createActivity leaves the flag false, so new
    // activities wait for their organiser too.
    online.joinsAtOnce = true;
    online.createdAt = QStringLiteral("2026-12-05 12:00:00");
    addActivityMember(online, 3, QStringLiteral("owner"));
    addActivityMember(online, 2, QStringLiteral("participant"));
    online.chat = {{104, 3, QStringLiteral("链接会在开始前半小时发在这里。"), QString(),
                    QStringLiteral("2026-12-05 12:10:00")}};
    seeded.activities.append(online);

    SampleActivity group;
    group.id = 3;
    group.title = QStringLiteral("宽体机摄影小组");
    group.description = QStringLiteral("专拍宽体客机的长期小组，加入需要创建者审核。");
    group.location = QStringLiteral("上海浦东国际机场");
    group.capacity = 20;
    group.startTime = QStringLiteral("2027-01-01 00:00:00");
    group.endTime = QStringLiteral("2027-12-31 23:59:59");
    group.photographyGroup = true;
    group.airportName = QStringLiteral("上海浦东国际机场");
    group.icaoCode = QStringLiteral("ZSPD");
    group.iataCode = QStringLiteral("PVG");
    group.createdAt = QStringLiteral("2026-11-20 08:30:00");
    // Member 4 takes part here without being the owner, which gives "my_joined" a row for that
    // member.
    addActivityMember(group, 1, QStringLiteral("owner"));
    addActivityMember(group, 4, QStringLiteral("participant"));
    seeded.activities.append(group);

    // Join requests waiting on sample_ops as organiser, and sample_ops's own applications.
    seeded.activities[0].pending = {2, 6};
    seedMoreActivities(seeded);
    return seeded;
}

// The one form in which an activity leaves the server, shared by the list, the detail and the "my"
// lists. Optional facts are left out as keys, not sent empty, so the client has to cope with
// missing ones.
nlohmann::ordered_json activityJson(const SampleActivity& activity, const SampleData& data) {
    nlohmann::ordered_json out;
    out["id"] = activity.id;
    if (!activity.title.isEmpty())
        out["title"] = utf8(activity.title);
    out["description"] = utf8(activity.description);
    out["location"] = utf8(activity.location);
    out["capacity"] = std::to_string(activity.capacity); // the server sends numbers as texts too
    // An unreadable text such as "待定" is sent as it stands; just an empty start time drops the
    // key.
    if (!activity.startTime.isEmpty())
        out["start_time"] = utf8(activity.startTime);
    out["end_time"] = utf8(activity.endTime);
    if (!activity.coverPath.isEmpty()) {
        out["cover_path"] = utf8(activity.coverPath);
        // The same picture serves as the medium size, as one image is stored per cover.
        out["cover_medium_url"] = utf8(activity.coverPath);
    }
    out["status"] = "active";
    const qint64 owner = activity.ownerID();
    out["creator_id"] = owner;
    // The name is left out when the owner's id has no member, while creator_id is still sent.
    if (const SampleMember* creator = data.member(owner))
        out["creator_name"] = utf8(creator->username);
    out["participant_count"] = activity.roles.size();
    // The two flags go out in different types: a number here, a text for the photography group.
    out["is_online"] = activity.online ? 1 : 0;
    out["is_photography_group"] = activity.photographyGroup ? "1" : "0";
    // Coordinates are sent as texts with four decimals, so 31.1979 becomes "31.1979".
    if (activity.latitude)
        out["latitude"] = QString::number(*activity.latitude, 'f', 4).toStdString();
    if (activity.longitude)
        out["longitude"] = QString::number(*activity.longitude, 'f', 4).toStdString();
    // The airport's name decides for all three keys. Codes without a name are not sent.
    if (!activity.airportName.isEmpty()) {
        out["airport_name"] = utf8(activity.airportName);
        out["icao_code"] = utf8(activity.icaoCode);
        out["iata_code"] = utf8(activity.iataCode);
    }
    out["created_at"] = utf8(activity.createdAt);
    return out;
}

// Members, and staff who may manage activities, may see the members and read the chat.
bool maySeeInside(const SampleActivity& activity, const SampleMember* viewer) {
    // True implies that viewer is not null, and activityChatList relies on that when it reads the
    // viewer's id after this check.
    return viewer && (activity.roles.contains(viewer->id) || isActivityStaff(viewer));
}

// Reads the id from either kind of POST body, because a picture message comes as multipart and the
// other actions may come as plain form fields. A body that can't be parsed gives no id, and the
// caller then reports an unknown activity.
std::optional<qint64> activityIDField(RouteContext& context) {
    if (context.isMultipart()) {
        const auto parts = parseMultipart(context.request());
        return parts ? integerText(parts->text.value(QStringLiteral("activity_id"))) : std::nullopt;
    }
    return integerText(context.formValue(QStringLiteral("activity_id")));
}

// Works without a sign-in: a null viewer gets the public data with joined, join_pending and
// can_delete all negative. Members and chat have their own calls, which ask maySeeInside.
ScriptedReply activityDetail(RouteContext& context, SampleActivities& state) {
    const std::optional<qint64> id = integerText(context.queryValue(QStringLiteral("id")));
    const SampleActivity* activity = id ? state.find(*id) : nullptr;
    if (!activity)
        return failed(QStringLiteral("活动不存在或已解散"));
    const SampleMember* viewer = context.member();
    nlohmann::ordered_json out;
    out["success"] = true;
    out["data"] = activityJson(*activity, context.data());
    out["participant_count"] = activity->roles.size();
    const bool member = viewer && activity->roles.contains(viewer->id);
    out["joined"] = member;
    out["join_pending"] = viewer && activity->pending.contains(viewer->id) ? 1 : 0;
    // Sent to members alone; a missing "role" therefore goes with "joined" being false.
    if (member)
        out["role"] = utf8(activity->roles.value(viewer->id));
    // The same condition as "disband" in activityAction, the owner or a service admin. Keep the
    // two alike, or the client offers a button that the server refuses.
    out["can_delete"] = viewer && (activity->ownerID() == viewer->id || viewer->role == u"admin");
    return jsonReply(out);
}

ScriptedReply activityParticipants(RouteContext& context, SampleActivities& state) {
    const std::optional<qint64> id = integerText(context.queryValue(QStringLiteral("activity_id")));
    const SampleActivity* activity = id ? state.find(*id) : nullptr;
    if (!activity)
        return failed(QStringLiteral("活动不存在或已解散"));
    if (!maySeeInside(*activity, context.member()))
        return failed(QStringLiteral("仅活动成员可查看参与者"));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // A running number within this reply, starting at 1. It is not a lasting id; to name a member
    // later, the client has to use user_id.
    qint64 row = 0;
    // Walks order and not roles, so the rows come in joining order and not sorted by member id.
    for (const qint64 memberID : activity->order) {
        // A member id without an account still gets its row, with an empty name.
        const SampleMember* member = context.data().member(memberID);
        rows.push_back({{"id", ++row},
                        {"user_id", memberID},
                        {"username", member ? utf8(member->username) : std::string()},
                        {"role", utf8(activity->roles.value(memberID))},
                        {"joined_at", utf8(activity->createdAt)}});
    }
    return jsonReply({{"success", true}, {"data", rows}});
}

ScriptedReply activityChatList(RouteContext& context, SampleActivities& state) {
    const std::optional<qint64> id = integerText(context.queryValue(QStringLiteral("activity_id")));
    const SampleActivity* activity = id ? state.find(*id) : nullptr;
    if (!activity)
        return failed(QStringLiteral("活动不存在或已解散"));
    const SampleMember* viewer = context.member();
    if (!maySeeInside(*activity, viewer))
        return failed(QStringLiteral("仅活动成员可查看聊天"));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const SampleChatMessage& message : activity->chat) {
        nlohmann::ordered_json row;
        // The key is left out for the seeded message that has no id, so the client's handling of
        // that case can be seen.
        if (message.id)
            row["id"] = *message.id;
        row["user_id"] = message.userID;
        const SampleMember* sender = context.data().member(message.userID);
        row["username"] = sender ? utf8(sender->username) : std::string();
        row["content"] = utf8(message.content);
        row["image_path"] = utf8(message.imagePath);
        row["created_at"] = utf8(message.createdAt);
        rows.push_back(row);
    }
    // Staff who are not members follow the chat without taking part.
    const bool readOnly = !activity->roles.contains(viewer->id);
    return jsonReply({{"success", true}, {"data", rows}, {"read_only", readOnly}});
}

// Request ids are computed, not stored, so the applicant's list, the organiser's list and
// decideJoinRequest agree on them. Member 2 applying to activity 1 gives 1 * 1000 + 2 = 1002. They
// stay distinct as long as member ids are below 1000.
qint64 joinRequestID(const SampleActivity& activity, qint64 applicantID) {
    return activity.id * 1000 + applicantID;
}

// Answers four actions with one walk over the activities; the action decides which of them yield a
// row. The caller passes known actions only, and another one would give an empty list.
ScriptedReply myActivityLists(RouteContext& context, SampleActivities& state, const QString& action) {
    const SampleMember* viewer = context.member();
    if (!viewer)
        return unauthorized();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const SampleActivity& activity : state.activities) {
        // Worked out once per activity, because it separates "my_created" from "my_joined": owners
        // are in roles too and would otherwise appear in both.
        const bool owner = activity.ownerID() == viewer->id;
        if (action == u"my_created" && owner)
            rows.push_back(activityJson(activity, context.data()));
        else if (action == u"my_joined" && !owner && activity.roles.contains(viewer->id))
            rows.push_back(activityJson(activity, context.data()));
        else if (action == u"my_applications" &&
                 (activity.pending.contains(viewer->id) || activity.decided.contains(viewer->id))) {
            // An applicant with no entry in decided is shown as "pending".
            rows.push_back(
                {{"id", joinRequestID(activity, viewer->id)},
                 {"activity_id", activity.id},
                 {"request_status", utf8(activity.decided.value(viewer->id, QStringLiteral("pending")))},
                 {"title", utf8(activity.title)},
                 {"created_at", "2026-12-12 09:00:00"}});
        } else if (action == u"join_requests" && owner) {
            // One row per waiting applicant, so an activity with two requests gives two rows and
            // one without any gives none.
            for (const qint64 applicant : activity.pending) {
                const SampleMember* member = context.data().member(applicant);
                rows.push_back({{"id", joinRequestID(activity, applicant)},
                                {"activity_id", activity.id},
                                {"applicant_id", applicant},
                                {"applicant_name", member ? utf8(member->username) : std::string()},
                                {"title", utf8(activity.title)},
                                {"created_at", "2026-12-12 09:00:00"}});
            }
        }
    }
    return jsonReply({{"success", true}, {"data", rows}});
}

// Finds the request by computing the id of each waiting applicant and comparing. Approval turns
// the applicant into a participant, and either answer is noted in decided.
ScriptedReply decideJoinRequest(RouteContext& context, SampleActivities& state, const SampleMember& viewer) {
    const std::optional<qint64> requestID = integerText(context.formValue(QStringLiteral("request_id")));
    const QString decision = context.formValue(QStringLiteral("decision")).value_or(QString());
    // Tested before the search, so a wrong word leaves the request waiting.
    if (decision != u"approve" && decision != u"reject")
        return failed(QStringLiteral("无效的操作"));
    for (SampleActivity& activity : state.activities) {
        for (const qint64 applicant : activity.pending) {
            // Without a readable request_id nothing matches, and the call ends in the "not found"
            // reply at the bottom. An answered request ends there too, as it is no longer in
            // pending.
            if (!requestID || joinRequestID(activity, applicant) != *requestID)
                continue;
            // Just the owner decides. An activity's "admin" role and service staff give no right
            // to do so.
            if (activity.ownerID() != viewer.id)
                return failed(QStringLiteral("只有创建者可以审核申请"));
            // Changes the set that the loop is walking. That works because both branches below
            // return without another pass, and applicant is a copy that outlives its entry.
            activity.pending.remove(applicant);
            if (decision == u"approve") {
                activity.decided.insert(applicant, QStringLiteral("approved"));
                addActivityMember(activity, applicant, QStringLiteral("participant"));
                return succeeded(QStringLiteral("已通过申请"));
            }
            activity.decided.insert(applicant, QStringLiteral("rejected"));
            return succeeded(QStringLiteral("已拒绝申请"));
        }
    }
    return failed(QStringLiteral("申请不存在或已处理"));
}

// Changes an existing activity on behalf of the signed-in member. The action is in the query, its
// arguments are in the body, and each branch checks its own rights before it changes anything.
ScriptedReply activityAction(RouteContext& context, SampleActivities& state) {
    const QString action = context.queryValue(QStringLiteral("action"));
    SampleMember* viewer = context.member();
    if (!viewer)
        return unauthorized();
    // Comes before the activity lookup because this request carries a request_id and no
    // activity_id; the lookup would refuse it.
    if (action == u"decide_request")
        return decideJoinRequest(context, state, *viewer);
    const std::optional<qint64> id = activityIDField(context);
    SampleActivity* activity = id ? state.find(*id) : nullptr;
    if (!activity)
        return failed(QStringLiteral("活动不存在或已解散"));

    if (action == u"join") {
        if (activity->roles.contains(viewer->id))
            return failed(QStringLiteral("你已经是活动成员"));
        if (activity->pending.contains(viewer->id))
            return failed(QStringLiteral("申请已提交，请等待创建者审核"));
        // The owner counts towards the capacity, and waiting applicants do not. With a capacity of
        // 12 the owner and eleven others fit.
        if (activity->roles.size() >= activity->capacity)
            return failed(QStringLiteral("活动人数已满"));
        if (activity->joinsAtOnce) {
            addActivityMember(*activity, viewer->id, QStringLiteral("participant"));
            return succeeded(QStringLiteral("已加入活动"));
        }
        activity->pending.insert(viewer->id);
        return succeeded(QStringLiteral("申请已提交，等待创建者审核"));
    }
    if (action == u"disband") {
        if (activity->ownerID() != viewer->id && viewer->role != u"admin")
            return failed(QStringLiteral("只有创建者可以解散活动"));
        // Compares with the id and not through activity, since that pointer leads into the list
        // being changed. Don't touch activity after this line.
        state.activities.removeIf([&](const SampleActivity& a) { return a.id == *id; });
        return succeeded(QStringLiteral("活动已解散"));
    }
    if (action == u"update_role") {
        if (activity->ownerID() != viewer->id)
            return failed(QStringLiteral("只有创建者可以设置管理员"));
        const std::optional<qint64> user = integerText(context.formValue(QStringLiteral("user_id")));
        const QString role = context.formValue(QStringLiteral("role")).value_or(QString());
        // The test for user comes first, as the others dereference it. Refusing the owner's entry
        // keeps the activity from losing the role that ownerID looks for.
        if (!user || !activity->roles.contains(*user) || activity->roles.value(*user) == u"owner")
            return failed(QStringLiteral("该成员不能设置角色"));
        if (role != u"admin" && role != u"participant")
            return failed(QStringLiteral("角色无效"));
        // Replaces the role of a member who is already there, so order needs no change and
        // addActivityMember would be wrong here.
        activity->roles.insert(*user, role);
        return succeeded(role == u"admin" ? QStringLiteral("已设为管理员") : QStringLiteral("已取消管理员"));
    }
    if (action == u"chat_send") {
        // Stricter than reading: staff who are not members pass maySeeInside but are refused here,
        // in line with the "read_only" they get with the chat.
        if (!activity->roles.contains(viewer->id))
            return failed(QStringLiteral("只读旁听，不可发送消息"));
        SampleChatMessage message;
        message.id = ++state.lastMessageID;
        message.userID = viewer->id;
        message.createdAt = QStringLiteral("2026-12-16 12:00:00");
        if (context.isMultipart()) {
            const auto parts = parseMultipart(context.request());
            // A multipart message has to bring a picture with bytes in it. Its text may be empty,
            // unlike that of a plain message.
            if (!parts || !parts->hasFile || parts->file.isEmpty())
                return failed(QStringLiteral("图片上传失败"));
            message.content = parts->text.value(QStringLiteral("content"));
            // Named from the counter, starting with sent-1.jpg. The different prefix keeps uploads
            // apart from the seeded seed-1.jpg.
            message.imagePath =
                QStringLiteral("uploads/activity_chat/sent-%1.jpg").arg(++state.storedPictures);
            context.data().setImage(message.imagePath, {parts->file, "image/jpeg"});
        } else {
            message.content = context.formValue(QStringLiteral("content")).value_or(QString());
            // Trimming serves the test alone; the message is stored as it was typed.
            if (message.content.trimmed().isEmpty())
                return failed(QStringLiteral("消息不能为空"));
        }
        // Last, after all refusals, so a rejected message leaves nothing in the chat.
        activity->chat.append(message);
        return succeeded(QStringLiteral("已发送"));
    }
    return failed(QStringLiteral("未知操作"));
}

// Creates an activity from either kind of body. Both are first brought into the same map of
// fields, so everything after that reads them in one way, and a missing field reads as empty text.
ScriptedReply createActivity(RouteContext& context, SampleActivities& state) {
    if (context.queryValue(QStringLiteral("action")) != u"create")
        return failed(QStringLiteral("未知操作"));
    const SampleMember* viewer = context.member();
    if (!viewer)
        return unauthorized();
    QHash<QString, QString> fields;
    QByteArray cover;
    if (context.isMultipart()) {
        const auto parts = parseMultipart(context.request());
        if (!parts)
            return failed(QStringLiteral("请求格式错误"));
        fields = parts->text;
        if (parts->hasFile)
            cover = parts->file;
    } else {
        // A form body is read by these names alone, while a multipart body brings all its fields.
        // A new field has to be added here, or it would be empty in activities created without a
        // cover.
        for (const char* key :
             {"title", "description", "is_photography_group", "is_online", "start_time", "end_time",
              "location", "latitude", "longitude", "airport_name", "icao_code", "iata_code", "capacity"}) {
            const QString name = QString::fromLatin1(key);
            if (const auto value = context.formValue(name))
                fields.insert(name, *value);
        }
    }
    const QString title = fields.value(QStringLiteral("title")).trimmed();
    if (title.isEmpty())
        return failed(QStringLiteral("请填写活动标题"));
    // A refusal without a word, so the client's own fallback text can be seen.
    if (title.contains(QStringLiteral("失败")))
        return jsonReply({{"success", false}});
    SampleActivity activity;
    // Taken before the photography group is refused below, so a refusal leaves a gap in the ids.
    activity.id = ++state.lastActivityID;
    activity.title = fields.value(QStringLiteral("title"));
    activity.description = fields.value(QStringLiteral("description"));
    activity.photographyGroup = fields.value(QStringLiteral("is_photography_group")) == u"1";
    // The same rule as the "eligibility" action, which tells the client beforehand. Change both
    // together.
    if (activity.photographyGroup && viewer->id != 4)
        return failed(QStringLiteral("过审照片不足，暂不能创建摄影群"));
    activity.online = fields.value(QStringLiteral("is_online")) == u"1";
    activity.location = fields.value(QStringLiteral("location"));
    activity.startTime = fields.value(QStringLiteral("start_time"));
    activity.endTime = fields.value(QStringLiteral("end_time"));
    activity.capacity = fields.value(QStringLiteral("capacity")).toLongLong();
    // toLongLong gives 0 for a missing field or a text that is no number, so these get 10 places
    // just as zero and negative values do.
    if (activity.capacity <= 0)
        activity.capacity = 10;
    bool okLatitude = false;
    bool okLongitude = false;
    const double latitude = fields.value(QStringLiteral("latitude")).toDouble(&okLatitude);
    const double longitude = fields.value(QStringLiteral("longitude")).toDouble(&okLongitude);
    // Both have to be readable. One coordinate alone is dropped, so an activity has a full
    // position or none.
    if (okLatitude && okLongitude) {
        activity.latitude = latitude;
        activity.longitude = longitude;
    }
    activity.airportName = fields.value(QStringLiteral("airport_name"));
    activity.icaoCode = fields.value(QStringLiteral("icao_code"));
    activity.iataCode = fields.value(QStringLiteral("iata_code"));
    activity.createdAt = QStringLiteral("2026-12-16 12:00:00");
    // Without a cover the path stays empty and activityJson leaves out both cover keys. The
    // counter moves just when a picture is stored.
    if (!cover.isEmpty()) {
        activity.coverPath = QStringLiteral("uploads/activities/created-%1.jpg").arg(++state.storedCovers);
        context.data().setImage(activity.coverPath, {cover, "image/jpeg"});
    }
    // The creator must be added before the activity goes into the list, because the list takes a
    // copy.
    addActivityMember(activity, viewer->id, QStringLiteral("owner"));
    // At the front, so the newest activity leads the lists, ahead of the seeded ones.
    state.activities.prepend(activity);
    return jsonReply({{"success", true}, {"message", "活动已创建"}, {"activity_id", activity.id}});
}

} // namespace

void SampleServer::addActivityRoutes() {
    // The handlers and activityTitles_ each hold a share of this state, so it lives on after this
    // function returns. It is seeded once, when the routes are added.
    auto state = std::make_shared<SampleActivities>(seedActivities(data_));
    // Gives code outside this file the current ids and titles. They are collected at each call, so
    // created and disbanded activities are reflected; a title may be empty.
    activityTitles_ = [state] {
        QList<QPair<qint64, QString>> titles;
        for (const SampleActivity& activity : state->activities)
            titles.append({activity.id, activity.title});
        return titles;
    };
    // The GET routes just read the state; changes go through the two POST routes below. The same
    // path appears with both methods, told apart by the method given to addRoute.
    addRoute("GET", QStringLiteral("api/activity.php"), [state](RouteContext& context) {
        const QString action = context.queryValue(QStringLiteral("action"));
        if (action == u"detail")
            return activityDetail(context, *state);
        if (action == u"participants")
            return activityParticipants(context, *state);
        if (action == u"chat_list")
            return activityChatList(context, *state);
        if (action == u"my_created" || action == u"my_joined" || action == u"my_applications" ||
            action == u"join_requests")
            return myActivityLists(context, *state, action);
        return failed(QStringLiteral("未知操作"));
    });
    addRoute("GET", QStringLiteral("api/activities.php"), [state](RouteContext& context) {
        const QString action = context.queryValue(QStringLiteral("action"));
        // Needs no sign-in and sends every activity at once, in the order of the list.
        if (action == u"list") {
            nlohmann::ordered_json rows = nlohmann::ordered_json::array();
            for (const SampleActivity& activity : state->activities)
                rows.push_back(activityJson(activity, context.data()));
            return jsonReply({{"success", true}, {"data", rows}});
        }
        if (action == u"eligibility") {
            // Only sample_ops has enough approved photos for a photography group.
            const SampleMember* viewer = context.member();
            // Without a sign-in this is false and still a successful reply. The counts 120 and 3
            // are fixed texts for the display and are not worked out from photos.
            const bool allowed = viewer && viewer->id == 4;
            return jsonReply({{"success", true},
                              {"approved_photo_count", allowed ? 120 : 3},
                              {"can_create_photography_group", allowed}});
        }
        return failed(QStringLiteral("未知操作"));
    });
    addRoute("POST", QStringLiteral("api/activities.php"),
             [state](RouteContext& context) { return createActivity(context, *state); });
    addRoute("POST", QStringLiteral("api/activity.php"),
             [state](RouteContext& context) { return activityAction(context, *state); });
}

} // namespace skyvane::sample
