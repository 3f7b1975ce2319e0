// Notifications ("api/messages.php") and the customer-service chat ("api/mobile/cs.php") over
// in-memory state. Every member gets the same seeded notifications: each known type, an unknown
// one, one without a type, one without content or time, and "is_read" both as a number and as
// text. sample_user owns a feedback thread with more than one page of messages and a report
// thread with the reported photo; sample_senior owns a thread that awaits staff. Staff roles
// handle every thread.

#include "RouteContext.h"
#include "SampleData.h"
#include "SampleServer.h"

#include <QHash>
#include <QList>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Messages per reply of the "messages" action. The seeded 26-message thread needs two replies: ids
// 7 to 26 come first, then ids 1 to 6 with before_id=7.
constexpr int kCSPageSize = 20;

// The optional fields decide whether their key appears in the JSON row at all: an empty optional
// gives a missing key, not a null or an empty string.
struct CSSampleNotice {
    qint64 id = 0;
    std::optional<QString> type;
    std::optional<QString> content;
    std::optional<QString> createdAt;
    bool read = false;
    // Selects only the form of is_read, "1" or "0" instead of 1 or 0. Marking a notice read leaves
    // this flag alone, so a row keeps its form from one request to the next.
    bool readAsText = false;
};

// Ids come from one counter shared by all threads and rise in the order of adding, which is why
// before_id can select older messages by plain comparison.
struct CSSampleMessage {
    qint64 id = 0;
    qint64 senderID = 0;
    // Stored with the message and not derived from the sender's role, because a staff member may
    // also write as an ordinary member. It drives is_staff, the presence of "sender" and the
    // thread's awaiting_staff.
    bool staff = false;
    QString body;
    QString createdAt;
};

// Messages must stay oldest first: csThreadJSON reads created_at from the first one and the
// preview from the last one.
struct CSSampleThread {
    qint64 id = 0;
    qint64 userID = 0;
    QString title;
    QString kind = QStringLiteral("feedback");
    QString reportReason;
    // Stays empty for a thread that reports no photo, and also when seeding finds no suitable one;
    // the JSON then has no reported_photo.
    std::optional<qint64> reportedPhotoID;
    QList<CSSampleMessage> messages;
};

struct CSSampleState {
    QHash<qint64, QList<CSSampleNotice>> notices; // by member, seeded on first use
    QList<CSSampleThread> threads;
    qint64 nextThreadID = 1;
    qint64 nextMessageID = 1;
};

// The state is a function-local static, so it is created on first use and shared by the whole
// process, even between several SampleServer objects. addCustomerServiceRoutes puts it back to its
// starting point.
CSSampleState& csState() {
    static CSSampleState state;
    return state;
}

// The single test for staff rights. It decides who may list all threads, open a thread of another
// member and answer as staff, so a role added here gains all three.
bool csIsStaff(const SampleMember& member) {
    return member.role == u"admin" || member.role == u"senior_reviewer" || member.role == u"operations" ||
           member.role == u"reviewer";
}

// Returns a reference into the shared hash, so marking a notice read through it lasts. Don't keep
// the reference while another member's list may be seeded, since inserting into the hash can move
// its entries.
QList<CSSampleNotice>& csNotices(qint64 memberID) {
    auto it = csState().notices.find(memberID);
    if (it != csState().notices.end())
        return *it;
    QList<CSSampleNotice> seeded;
    const auto add = [&](std::optional<QString> type, std::optional<QString> content,
                         std::optional<QString> time, bool read, bool readAsText = false) {
        // The id is taken from the size before the insertion, and the row goes to the front. The
        // first call gives id 1 and ends up last; after twelve calls the list runs from id 12 down
        // to 1, newest first.
        seeded.prepend({qint64(seeded.size() + 1), std::move(type), std::move(content), std::move(time), read,
                        readAsText});
    };
    add(QStringLiteral("approve"), QStringLiteral("你的作品「黄昏进近」已通过审核。"),
        QStringLiteral("2026-12-01 09:12:00"), true);
    add(QStringLiteral("reject"), QStringLiteral("你的作品「雪中除冰」未通过审核：主体模糊。"),
        QStringLiteral("2026-12-01 10:40:00"), true, true);
    add(QStringLiteral("comment"), QStringLiteral("sample_reviewer 评论了你的作品：角度很好！"),
        QStringLiteral("2026-12-02 08:05:00"), false);
    add(QStringLiteral("reply"), QStringLiteral("sample_senior 回复了你的评论。"),
        QStringLiteral("2026-12-02 12:30:00"), false);
    add(QStringLiteral("like"), QStringLiteral("你的作品「塔台前的等待」收到 12 个赞。"),
        QStringLiteral("2026-12-03 18:00:00"), true);
    add(QStringLiteral("feedback_reply"), QStringLiteral("客服回复了你的反馈「上传一直失败」。"),
        QStringLiteral("2026-12-04 09:00:00"), false);
    add(QStringLiteral("delete"), QStringLiteral("你的作品「夜航灯光」因版权问题被删除。"),
        QStringLiteral("2026-12-05 14:22:00"), false, true);
    add(QStringLiteral("permission_change"), QStringLiteral("你的账号权限已调整为普通用户。"),
        QStringLiteral("2026-12-06 11:11:00"), true);
    add(QStringLiteral("system"), QStringLiteral("系统将于今晚 23:00 维护一小时。"),
        QStringLiteral("2026-12-07 20:00:00"), false);
    add(QStringLiteral("anniversary"), QStringLiteral("感谢你陪伴我们一周年。"),
        QStringLiteral("2026-12-08 08:00:00"), false);
    add(std::nullopt, QStringLiteral("一条没有类型的通知。"), QStringLiteral("2026-12-09 08:00:00"), false);
    add(QStringLiteral("system"), std::nullopt, std::nullopt, false);
    return csState().notices.insert(memberID, seeded).value();
}

// Rows go out in stored order, newest first, with no paging. Asking for the list doesn't mark
// anything as read.
ScriptedReply notificationsList(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (context.queryValue(QStringLiteral("action")) != u"list")
        return failed(QStringLiteral("未知操作"));
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (const CSSampleNotice& notice : csNotices(member->id)) {
        nlohmann::ordered_json row = {{"id", notice.id}};
        if (notice.type)
            row["type"] = utf8(*notice.type);
        if (notice.content)
            row["content"] = utf8(*notice.content);
        // The two branches differ only in JSON type: a read notice gives the string "1" here and
        // the number 1 below.
        if (notice.readAsText)
            row["is_read"] = notice.read ? "1" : "0";
        else
            row["is_read"] = notice.read ? 1 : 0;
        if (notice.createdAt)
            row["created_at"] = utf8(*notice.createdAt);
        data.push_back(row);
    }
    return jsonReply({{"success", true}, {"data", data}});
}

// The action comes from the query string and the message id from the form body. csNotices seeds
// the list if needed, so marking works even when the member never asked for the list.
ScriptedReply notificationsMark(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const QString action = context.queryValue(QStringLiteral("action"));
    QList<CSSampleNotice>& notices = csNotices(member->id);
    if (action == u"read_all") {
        for (CSSampleNotice& notice : notices)
            notice.read = true;
        return succeeded(QStringLiteral("已全部标为已读"));
    }
    if (action != u"read")
        return failed(QStringLiteral("未知操作"));
    // A missing or non-numeric message_id leaves the optional empty, matches no row and ends in
    // the same reply as an unknown id. Marking a notice that is already read succeeds again.
    const std::optional<qint64> id = integerText(context.formValue(QStringLiteral("message_id")));
    for (CSSampleNotice& notice : notices) {
        if (id && notice.id == *id) {
            notice.read = true;
            return succeeded(QStringLiteral("已读"));
        }
    }
    return failed(QStringLiteral("通知不存在"));
}

// Appends at the end and takes the next shared id, which keeps a thread's messages ordered by both
// position and id. The caller decides the staff flag; it isn't checked here.
void csAddMessage(CSSampleThread& thread, qint64 senderID, bool staff, const QString& body,
                  const QString& time) {
    thread.messages.append({csState().nextMessageID++, senderID, staff, body, time});
}

// Restarting both counters makes the ids repeatable: threads 1, 2 and 3, with messages 1 to 26, 27
// and 28 in them. Changing the order of the blocks below changes these ids.
void csSeedThreads(SampleData& data) {
    CSSampleState& state = csState();
    state.threads.clear();
    state.nextThreadID = 1;
    state.nextMessageID = 1;
    CSSampleThread upload{
        state.nextThreadID++, 5, QStringLiteral("上传一直失败"), QStringLiteral("feedback"), {}, {}, {}};
    for (int i = 0; i < 26; ++i) {
        // Odd steps are staff answers from member 2 and even steps come from the owner, member 5.
        // The last step, 25, is odd, so this thread doesn't await staff.
        const bool staff = i % 2 == 1;
        // Steps are five minutes apart, twelve to the hour: i = 0 gives 09:00, i = 11 gives 09:55,
        // i = 12 gives 10:00 and i = 25 gives 11:05.
        const QString time = QStringLiteral("2026-12-04 %1:%2:00")
                                 .arg(9 + i / 12, 2, 10, QLatin1Char('0'))
                                 .arg((i * 5) % 60, 2, 10, QLatin1Char('0'));
        csAddMessage(upload, staff ? 2 : 5, staff,
                     staff ? QStringLiteral("客服第 %1 次回复：请尝试压缩到 20MB 以内再上传。").arg(i / 2 + 1)
                           : QStringLiteral("第 %1 次尝试仍然失败，提示网络错误。").arg(i / 2 + 1),
                     time);
    }
    // The list stores a copy, so the messages have to be added to the local thread before this
    // line.
    state.threads.append(upload);

    CSSampleThread report{state.nextThreadID++,
                          5,
                          QStringLiteral("举报：疑似盗图"),
                          QStringLiteral("report"),
                          QStringLiteral("这张照片与我在 2025 年拍摄的作品完全相同，水印被裁掉了。"),
                          {},
                          {}};
    // Takes the first approved photo that the reporter doesn't own, so the report is about someone
    // else's work. Without such a photo the thread is still seeded, only with no photo attached.
    for (const SamplePhoto& photo : data.photos()) {
        if (photo.ownerID != 5 && photo.status == u"approved") {
            report.reportedPhotoID = photo.id;
            break;
        }
    }
    csAddMessage(report, 5, false, QStringLiteral("我举报了一张照片，请尽快处理。"),
                 QStringLiteral("2026-12-06 10:00:00"));
    state.threads.append(report);

    CSSampleThread waiting{
        state.nextThreadID++, 3, QStringLiteral("账号权限咨询"), QStringLiteral("feedback"), {}, {}, {}};
    csAddMessage(waiting, 3, false, QStringLiteral("请问如何申请成为二审？"),
                 QStringLiteral("2026-12-07 16:20:00"));
    state.threads.append(waiting);
}

// An id without a member record still yields an object, with the name "member", so callers needn't
// handle a missing user.
nlohmann::ordered_json csUserJSON(const SampleData& data, qint64 id) {
    const SampleMember* member = data.member(id);
    return {{"id", id}, {"username", member ? utf8(member->username) : std::string("member")}};
}

// Builds the summary used both in thread lists and beside messages. Preview, time and
// awaiting_staff are worked out from the message list on each call, so they can't drift from it.
nlohmann::ordered_json csThreadJSON(SampleData& data, const CSSampleThread& thread) {
    // A thread awaits staff when its newest message isn't a staff answer. An empty thread doesn't,
    // and the emptiness test must come first because last() needs an element.
    const bool awaiting = !thread.messages.isEmpty() && !thread.messages.last().staff;
    nlohmann::ordered_json out = {{"id", thread.id},
                                  {"title", utf8(thread.title)},
                                  {"kind", utf8(thread.kind)},
                                  {"user_id", thread.userID}};
    if (!thread.messages.isEmpty()) {
        out["last_message_at"] = utf8(thread.messages.last().createdAt);
        out["last_message_preview"] = utf8(thread.messages.last().body);
    }
    out["awaiting_staff"] = awaiting;
    out["created_at"] = thread.messages.isEmpty() ? std::string() : utf8(thread.messages.first().createdAt);
    out["user"] = csUserJSON(data, thread.userID);
    if (!thread.reportReason.isEmpty())
        out["report_reason"] = utf8(thread.reportReason);
    if (thread.reportedPhotoID) {
        // The photo is looked up at reply time; if the id no longer resolves, the key is left out
        // and the rest of the thread is still sent.
        if (const SamplePhoto* photo = data.photo(*thread.reportedPhotoID)) {
            out["reported_photo"] = {{"id", photo->id},
                                     {"title", utf8(photo->title)},
                                     {"thumbnail_url", utf8(photo->thumbnailPath())},
                                     {"medium_url", utf8(photo->mediumPath())}};
        }
    }
    return out;
}

// The result depends on who asks: is_mine compares the sender with viewerID, so the same message
// differs between the owner's reply and a staff member's.
nlohmann::ordered_json csMessageJSON(const SampleData& data, const CSSampleThread& thread,
                                     const CSSampleMessage& message, qint64 viewerID) {
    nlohmann::ordered_json out = {{"id", message.id},
                                  {"thread_id", thread.id},
                                  {"sender_id", message.senderID},
                                  {"is_mine", message.senderID == viewerID},
                                  {"is_staff", message.staff},
                                  {"msg_type", "text"},
                                  {"body", utf8(message.body)}};
    // Staff answers show as the service, not as the staff member.
    if (!message.staff)
        out["sender"] = csUserJSON(data, message.senderID);
    out["created_at"] = utf8(message.createdAt);
    return out;
}

// Returns null alike for a missing id, an unknown id and a thread the member may not see, so
// callers give one "not found" reply for all three. The pointer refers into the shared list and
// holds only until a thread is added.
CSSampleThread* csThreadFor(const SampleMember& member, std::optional<qint64> id) {
    for (CSSampleThread& thread : csState().threads) {
        if (id && thread.id == *id && (thread.userID == member.id || csIsStaff(member)))
            return &thread;
    }
    return nullptr;
}

ScriptedReply customerServiceGet(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const QString action = context.queryValue(QStringLiteral("action"));
    const bool staff = csIsStaff(*member);
    if (action == u"status") {
        return jsonReply({{"success", true},
                          {"can_staff", staff},
                          {"is_admin", member->role == u"admin"},
                          {"pending_count", staff ? 3 : 0}});
    }
    // Both lists share one loop. Staff see everything under staff_threads but only their own
    // threads under my_threads.
    if (action == u"my_threads" || action == u"staff_threads") {
        if (action == u"staff_threads" && !staff)
            return failed(QStringLiteral("无权处理客服会话"));
        nlohmann::ordered_json threads = nlohmann::ordered_json::array();
        // Walks backwards so that the most recently created thread comes first. The order follows
        // creation, not the latest message.
        for (auto it = csState().threads.crbegin(); it != csState().threads.crend(); ++it) {
            if (action == u"staff_threads" || it->userID == member->id)
                threads.push_back(csThreadJSON(context.data(), *it));
        }
        nlohmann::ordered_json reply = {{"success", true}, {"threads", threads}};
        if (action == u"staff_threads")
            reply["pending_count"] = 3;
        return jsonReply(reply);
    }
    if (action == u"messages") {
        CSSampleThread* thread =
            csThreadFor(*member, integerText(context.queryValue(QStringLiteral("thread_id"))));
        if (!thread)
            return failed(QStringLiteral("会话不存在"));
        // Without before_id the reply is the newest page; with it, only messages with smaller ids
        // count, so the client passes the smallest id it holds.
        const std::optional<qint64> before = integerText(context.queryValue(QStringLiteral("before_id")));
        QList<CSSampleMessage> older;
        for (const CSSampleMessage& message : thread->messages) {
            if (!before || message.id < *before)
                older.append(message);
        }
        // Keeps the last page of what matched. With 26 matches start is 6 and has_more is true;
        // with 6 matches the difference is negative, start becomes 0 and has_more is false.
        const qsizetype start = std::max<qsizetype>(0, older.size() - kCSPageSize);
        nlohmann::ordered_json messages = nlohmann::ordered_json::array();
        for (qsizetype i = start; i < older.size(); ++i)
            messages.push_back(csMessageJSON(context.data(), *thread, older[i], member->id));
        return jsonReply({{"success", true},
                          {"thread", csThreadJSON(context.data(), *thread)},
                          {"messages", messages},
                          {"has_more", start > 0}});
    }
    return failed(QStringLiteral("未知操作"));
}

// Checks run in a fixed order: member, JSON, text, then action. Both actions need a non-blank
// body, so that test stands before the dispatch, and a blank text is refused before any id is used
// up.
ScriptedReply customerServicePost(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const std::optional<nlohmann::json> body = context.jsonObject();
    if (!body)
        return failed(QStringLiteral("请求格式错误"));
    const std::optional<QString> action = stringMember(*body, "action");
    const QString text = stringMember(*body, "body").value_or(QString());
    if (text.trimmed().isEmpty())
        return failed(QStringLiteral("内容不能为空"));
    const QString now = QStringLiteral("2026-12-10 12:00:00");
    if (action == u"create_thread") {
        // The title is the first 20 characters of the trimmed text, while the message below keeps
        // the text as it was sent.
        CSSampleThread thread{csState().nextThreadID++,
                              member->id,
                              text.trimmed().left(20),
                              QStringLiteral("feedback"),
                              {},
                              {},
                              {}};
        csAddMessage(thread, member->id, false, text, now);
        csState().threads.append(thread);
        return jsonReply(
            {{"success", true}, {"thread", csThreadJSON(context.data(), csState().threads.last())}});
    }
    if (action == u"send_text") {
        // Only a JSON integer is accepted; a missing thread_id or one sent as text becomes an
        // empty optional, for which csThreadFor returns null.
        const auto threadID = body->find("thread_id");
        CSSampleThread* thread = csThreadFor(*member, threadID != body->end() && threadID->is_number_integer()
                                                          ? std::optional<qint64>(threadID->get<qint64>())
                                                          : std::nullopt);
        if (!thread)
            return failed(QStringLiteral("会话不存在"));
        // The server decides: only staff roles answer as staff, whatever the client asks.
        const bool asStaff = boolMember(*body, "as_staff").value_or(false) && csIsStaff(*member);
        // The message is added before the reply is built, so the returned thread already carries
        // the new preview and awaiting_staff value.
        csAddMessage(*thread, member->id, asStaff, text, now);
        return jsonReply(
            {{"success", true},
             {"msg", csMessageJSON(context.data(), *thread, thread->messages.last(), member->id)},
             {"thread", csThreadJSON(context.data(), *thread)}});
    }
    return failed(QStringLiteral("未知操作"));
}

} // namespace

// Drops the notices, which are seeded again per member on demand, and rebuilds the threads at
// once. Registering the routes again therefore discards what earlier requests changed.
void SampleServer::addCustomerServiceRoutes() {
    csState().notices.clear();
    csSeedThreads(data_);
    addRoute("GET", QStringLiteral("api/messages.php"), notificationsList);
    addRoute("POST", QStringLiteral("api/messages.php"), notificationsMark);
    addRoute("GET", QStringLiteral("api/mobile/cs.php"), customerServiceGet);
    addRoute("POST", QStringLiteral("api/mobile/cs.php"), customerServicePost);
}

} // namespace skyvane::sample
