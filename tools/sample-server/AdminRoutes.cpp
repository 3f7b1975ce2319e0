// The staff console: the review queues, the review lock (one reviewer per photo, expiring after
// 60 seconds without renewal), upload suspension confirmed with the staff member's own password,
// and the customer-service status that lists the console's customer-service module.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// A lock is live while less than this has passed since its renewal: renewed at 5,000 ms, it still
// holds at 64,999 and is dead at 65,000. acquireLock and handlePhoto both measure against it, so a
// lock that one of them treats as expired is expired for the other too.
constexpr qint64 kSampleLockLifetimeMs = 60'000;
// The member that holds the lock on the one photo a colleague is reviewing.
constexpr qint64 kSampleColleagueID = 3;

// Queue data kept beside the photo rather than in it, keyed by photo id. Entries are built
// positionally, for example with the queue name first and the wait last, so the order of these
// fields must not change without changing the initialisers.
struct SampleQueueEntry {
    QString queue;
    bool longWait = false;
    bool highQuality = false;
    bool pinned = false;
    // Sort key of the pending list. longWait is stored separately and is not recomputed from this
    // value when the entry is read.
    double waitHours = 0;
};

// An id without an entry in sampleReviewLocks() is unlocked. Expiry removes nothing: a dead lock
// stays in the table until it is replaced, released or dropped with a decision, so readers have to
// check the age themselves.
struct SampleReviewLock {
    qint64 holder = 0;
    qint64 renewedAt = 0; // on sampleLockClock()
    // A permanent lock skips the age check, which makes its renewedAt meaningless.
    bool permanent = false;
};

// Built on first use and shared by the whole process, not owned by one server. The reference is to
// the table itself, so callers change it in place.
QHash<qint64, SampleQueueEntry>& sampleQueueEntries() {
    static QHash<qint64, SampleQueueEntry> entries;
    return entries;
}

QHash<qint64, SampleReviewLock>& sampleReviewLocks() {
    static QHash<qint64, SampleReviewLock> locks;
    return locks;
}

// Milliseconds since the first call, from a running timer rather than the time of day, so that
// changing the system time neither expires nor extends a lock. The lambda starts the timer while
// the static is being initialised; an unstarted QElapsedTimer has no valid elapsed time.
qint64 sampleLockClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// Accepts null so that the result of context.member() can be passed on directly. This is the broad
// check; suspendUpload narrows it further.
bool isSampleReviewer(const SampleMember* member) {
    return member &&
           (member->role == u"admin" || member->role == u"reviewer" || member->role == u"senior_reviewer");
}

nlohmann::ordered_json queuePhotoJson(const SamplePhoto& photo, const SampleData& data,
                                      const SampleMember& viewer) {
    nlohmann::ordered_json out;
    out["id"] = photo.id;
    out["title"] = utf8(photo.title);
    // The key is left out when the owner's account is not found.
    if (const SampleMember* owner = data.member(photo.ownerID))
        out["username"] = utf8(owner->username);
    out["file_path"] = utf8(photo.filePath());
    out["thumbnail_url"] = utf8(photo.thumbnailPath());
    out["medium_url"] = utf8(photo.mediumPath());
    out["status"] = utf8(photo.status);
    out["created_at"] = utf8(photo.createdAt);
    out["is_own_upload"] = photo.ownerID == viewer.id;
    // One text, not a list: handlePhoto has already joined the chosen reasons.
    if (photo.status == u"rejected" && !photo.rejectReason.isEmpty())
        out["rejection_reasons"] = utf8(photo.rejectReason);
    if (photo.status == u"pending") {
        // A pending photo without an entry is still listed, as an unpinned first-queue photo that
        // has waited zero hours.
        const SampleQueueEntry entry =
            sampleQueueEntries().value(photo.id, SampleQueueEntry{QStringLiteral("first")});
        const auto lock = sampleReviewLocks().constFind(photo.id);
        out["review_locked_by_other"] = lock != sampleReviewLocks().constEnd() && lock->holder != viewer.id;
        out["wait_hours"] = entry.waitHours;
        // The real service sends its flags in more than one shape.
        out["is_long_wait"] = entry.longWait ? 1 : 0;
        out["is_high_quality_candidate"] = entry.highQuality;
        out["is_pinned"] = entry.pinned ? "1" : "0";
        out["review_queue"] = utf8(entry.queue);
    }
    return out;
}

// What the review detail of the i-th seeded pending photo adds: every kind of AI suggestion, hot
// flags with and without a reason, and doubts.
QString sampleReviewExtras(int index) {
    // The remainders by 5, 3 and 4 vary independently, so the thirty seeded photos mix the cases.
    // Index 6, for example, gets the detailed rejection (6 % 5 = 1), is hot with a reason (6 % 3 =
    // 0) and is uncertain (6 % 4 = 2).
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();
    switch (index % 5) {
    case 0:
        extras["ai"] = {{"status", "done"},
                        {"action", "approve"},
                        {"reasons", {"构图良好", "曝光准确"}},
                        {"confidence", 0.93},
                        {"notes", "主体清晰，无明显脏点。"},
                        {"model", "review-v2"}};
        break;
    case 1:
        extras["ai"] = {{"status", "done"},
                        {"action", "reject"},
                        {"reasons", {"过曝", "地平不正"}},
                        {"confidence", 0.81},
                        {"notes", "天空大面积过曝，地平线向右倾斜。"},
                        {"model", "review-v2"}};
        break;
    case 2:
        // A rejection without reasons or a model, so a reader has to cope with both keys missing.
        extras["ai"] = {
            {"status", "done"}, {"action", "reject"}, {"confidence", 0.55}, {"notes", "无法确定具体原因。"}};
        break;
    case 3:
        // Differs from the other rejections on purpose-relevant points: the action is capitalised,
        // the notes hold markup, and confidence and model are absent.
        extras["ai"] = {
            {"status", "done"}, {"action", "Reject"}, {"reasons", {"噪点"}}, {"notes", "<b>高感噪点</b>"}};
        break;
    // Remainder 4 adds no "ai" key at all.
    default:
        break;
    }
    // Remainders 0, 1 and 2 give the values 1, 0 and 2. The reason accompanies just the value 1,
    // so the value 2 arrives without one.
    extras["is_hot"] = index % 3 == 0 ? 1 : index % 3 == 1 ? 0 : 2;
    if (index % 3 == 0)
        extras["hot_reason"] = "首次来访的涂装";
    if (index % 4 == 2) {
        extras["is_uncertain"] = 1;
        extras["uncertain_reasons"] = "注册号与机型不符，需复核";
    }
    return QString::fromStdString(extras.dump());
}

ScriptedReply reviewPhotos(RouteContext& context) {
    // A missing login is answered before a missing role, so the two refusals stay distinguishable
    // to the client.
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!isSampleReviewer(member))
        return failed(QStringLiteral("没有审核权限"), 403);
    // Any text other than these three is refused, the empty one included, so there is no implicit
    // default list.
    const QString status = context.queryValue(QStringLiteral("status"));
    if (status != u"pending" && status != u"approved" && status != u"rejected")
        return failed(QStringLiteral("未知的审核状态"));
    // Pinned photos first, then the longest waits, as the service orders its queue.
    QList<const SamplePhoto*> rows;
    // The rows point into the photo list itself, so nothing may add or remove photos before the
    // reply has been built.
    for (const SamplePhoto& photo : context.data().photos()) {
        if (photo.status == status)
            rows.append(&photo);
    }
    if (status == u"pending") {
        // Looks each photo up in the queue table; one without an entry counts as unpinned with
        // zero hours and sinks to the end. Of the seeded photos, the pinned ones with 67.5 and 50
        // hours therefore precede the unpinned one with 80. The stable sort keeps list order
        // between equal waits.
        std::stable_sort(rows.begin(), rows.end(), [](const SamplePhoto* a, const SamplePhoto* b) {
            const SampleQueueEntry ea = sampleQueueEntries().value(a->id);
            const SampleQueueEntry eb = sampleQueueEntries().value(b->id);
            if (ea.pinned != eb.pinned)
                return ea.pinned;
            return ea.waitHours > eb.waitHours;
        });
    } else if (rows.size() > 60) {
        // Decided photos are cut to the last 60 in list order: with 75 rows, mid(15) drops the
        // first 15. The pending queue is not cut.
        rows = rows.mid(rows.size() - 60);
    }
    nlohmann::ordered_json photos = nlohmann::ordered_json::array();
    for (const SamplePhoto* photo : rows)
        photos.push_back(queuePhotoJson(*photo, context.data(), *member));
    // The total counts the rows sent, after the cut above, not the photos that have this status.
    return jsonReply({{"success", true}, {"photos", photos}, {"total", rows.size()}});
}

// Takes a lock and also renews one: a holder who calls again passes the check below and gets a
// fresh time. The caller must have checked the reviewer role already.
ScriptedReply acquireLock(RouteContext& context, const SampleMember& member, qint64 photoID) {
    const SamplePhoto* photo = context.data().photo(photoID);
    if (!photo || photo->status != u"pending")
        return failed(QStringLiteral("照片不在待审核队列中"));
    const qint64 now = sampleLockClock();
    auto& locks = sampleReviewLocks();
    // Refuses just when someone else holds a live lock. With a lock renewed at 10,000 ms, a
    // colleague is refused at 69,999 and takes it over at 70,000.
    if (const auto it = locks.constFind(photoID);
        it != locks.constEnd() && it->holder != member.id &&
        (it->permanent || now - it->renewedAt < kSampleLockLifetimeMs)) {
        const SampleMember* holder = context.data().member(it->holder);
        return failed(QStringLiteral("该照片正在由 %1 审核，请选择其他照片")
                          .arg(holder ? holder->username : QStringLiteral("其他审核员")));
    }
    // insert replaces an existing entry, which covers first locking, renewal and takeover alike.
    // The new lock expires normally, even if the holder's previous one was permanent.
    locks.insert(photoID, SampleReviewLock{member.id, now, false});
    return jsonReply({{"success", true}, {"message", "已锁定"}, {"locked", true}});
}

// Does not look at the photo, so an id that is unknown or already decided gets the same successful
// reply.
ScriptedReply releaseLock(const SampleMember& member, qint64 photoID) {
    auto& locks = sampleReviewLocks();
    // Releasing a lock one does not hold is harmless.
    if (const auto it = locks.constFind(photoID); it != locks.constEnd() && it->holder == member.id)
        locks.remove(photoID);
    return jsonReply({{"success", true}, {"message", "已释放"}});
}

// Checks run in the order role, password, account, duration, reason, and nothing is recorded until
// they have passed. The role check is stricter than isSampleReviewer: a plain "reviewer" gets
// through adminAction but is stopped here.
ScriptedReply suspendUpload(RouteContext& context, const SampleMember& member) {
    if (member.role != u"admin" && member.role != u"senior_reviewer")
        return failed(QStringLiteral("没有权限暂停上传"), 403);
    // Compared with the password of the signed-in member, not with that of the account being
    // suspended.
    if (context.formValue(QStringLiteral("admin_password")).value_or(QString()) != member.password)
        return failed(QStringLiteral("管理员密码错误"));
    const std::optional<qint64> userID = integerText(context.formValue(QStringLiteral("user_id")));
    if (!userID || !sampleAccountExists(context.data(), *userID))
        return failed(QStringLiteral("用户不存在"));
    const QString duration = context.formValue(QStringLiteral("duration")).value_or(QString());
    // Zero marks an unknown duration, so a new duration needs a non-zero number of days. "1m" is a
    // flat 30 days, not a calendar month.
    const int days = duration == u"1d" ? 1 : duration == u"1w" ? 7 : duration == u"1m" ? 30 : 0;
    if (days == 0)
        return failed(QStringLiteral("未知的暂停时长"));
    // Trimming serves the emptiness test alone; the reason is recorded below with its spaces as
    // sent.
    if (context.formValue(QStringLiteral("reason")).value_or(QString()).trimmed().isEmpty())
        return failed(QStringLiteral("请填写原因"));
    // Whole days are added to the local time, so "1w" ends seven days later at the same time of
    // day. The formatted text is computed once so that the record, the message and the reply field
    // agree.
    const QString until =
        QDateTime::currentDateTime().addDays(days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    recordSampleUploadSuspension(*userID, until,
                                 context.formValue(QStringLiteral("reason")).value_or(QString()));
    return jsonReply({{"success", true},
                      {"message", utf8(QStringLiteral("已暂停上传至 %1").arg(until))},
                      {"upload_suspended_until", utf8(until)}});
}

// Dispatches on the "action" form field. The order of the steps decides which permission and which
// parameters an action needs, so a new action has to be placed accordingly.
ScriptedReply adminAction(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const QString action = context.formValue(QStringLiteral("action")).value_or(QString());
    // Runs ahead of the reviewer check, so it receives requests from any signed-in member. An
    // empty result means that the action is not one of its own and goes on to the branches below.
    if (std::optional<ScriptedReply> reply = sampleUserAdminAction(context, *member, action))
        return *reply;
    if (!isSampleReviewer(member))
        return failed(QStringLiteral("没有权限"), 403);
    // Has to come before the photo number is required, because this action names a user instead.
    if (action == u"suspend_upload")
        return suspendUpload(context, *member);
    // From here on an action concerns a photo. An unknown action without a number is therefore
    // answered with the missing number, not as unknown.
    const std::optional<qint64> photoID = integerText(context.formValue(QStringLiteral("photo_id")));
    if (!photoID)
        return failed(QStringLiteral("缺少照片编号"));
    if (action == u"acquire_review_lock")
        return acquireLock(context, *member, *photoID);
    if (action == u"release_review_lock")
        return releaseLock(*member, *photoID);
    return failed(QStringLiteral("未知操作"));
}

// A decision is taken only under the caller's own live lock; it moves the photo out of the queue.
ScriptedReply handlePhoto(RouteContext& context) {
    // Every check comes before the first change, so a refused request leaves the photo, its queue
    // entry and its lock as they were.
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!isSampleReviewer(member))
        return failed(QStringLiteral("没有权限"), 403);
    const std::optional<nlohmann::json> body = context.jsonObject();
    // The order matters: the body is const, and indexing a const JSON object by an absent key is
    // not allowed, so contains must come first. The id has to be a JSON integer; 12 passes and
    // "12" does not.
    if (!body || !body->contains("id") || !(*body)["id"].is_number_integer())
        return failed(QStringLiteral("缺少照片编号"));
    const qint64 photoID = (*body)["id"].get<qint64>();
    const QString action = stringMember(*body, "action").value_or(QString());
    if (action != u"approve" && action != u"reject")
        return failed(QStringLiteral("未知操作"));
    // A pointer to the stored photo, not a copy, because the decision is written through it. It
    // stays valid since this function does not add to the list.
    SamplePhoto* photo = nullptr;
    for (SamplePhoto& candidate : context.data().photos())
        if (candidate.id == photoID)
            photo = &candidate;
    // Also stops a repeated decision: the first one changed the status, so the second finds the
    // photo no longer pending.
    if (!photo || photo->status != u"pending")
        return failed(QStringLiteral("照片不在待审核队列中"));
    const auto lock = sampleReviewLocks().constFind(photoID);
    // The mirror image of the test in acquireLock, with >= where that has <. An expired lock fails
    // even if nobody else has taken the photo, and a decision does not renew it.
    if (lock == sampleReviewLocks().constEnd() || lock->holder != member->id ||
        (!lock->permanent && sampleLockClock() - lock->renewedAt >= kSampleLockLifetimeMs))
        return failed(QStringLiteral("审核锁已失效，请重新打开照片"));
    QStringList reasons;
    // Entries that are not text are skipped, so a list such as [1, 2] counts as no reason and
    // cannot carry a rejection.
    if (body->contains("reasons") && (*body)["reasons"].is_array())
        for (const nlohmann::json& reason : (*body)["reasons"])
            if (reason.is_string())
                reasons.append(QString::fromStdString(reason.get<std::string>()));
    if (action == u"reject" && reasons.isEmpty())
        return failed(QStringLiteral("请选择拒绝原因"));
    // An approval clears the reason text, while a rejection stores its reasons joined in the order
    // received, as queuePhotoJson later sends them.
    photo->status = action == u"approve" ? QStringLiteral("approved") : QStringLiteral("rejected");
    photo->rejectReason = action == u"reject" ? reasons.join(QStringLiteral("，")) : QString();
    photo->reviewerID = member->id;
    // The extras, the queue entry and the lock describe a waiting photo, so they go together with
    // its pending status.
    photo->reviewExtrasJSON.clear();
    sampleQueueEntries().remove(photoID);
    sampleReviewLocks().remove(photoID);
    return jsonReply({{"success", true}, {"message", action == u"approve" ? "已通过" : "已拒绝"}});
}

} // namespace

// The photos already in data_ matter here: they determine the new ids, and the pending ones among
// them get queue entries at the end. Photos have to be seeded before this runs.
void SampleServer::addAdminRoutes() {
    // Every server starts from the seed, also when a test process starts more than one.
    sampleQueueEntries().clear();
    sampleReviewLocks().clear();
    addRoute("GET", QStringLiteral("api/get_photos.php"), reviewPhotos);
    addRoute("POST", QStringLiteral("api/admin.php"), adminAction);
    addRoute("POST", QStringLiteral("api/handle_photo.php"), handlePhoto);

    // Thirty photos waiting in the first-review queue, two in another queue, and one pending upload
    // of the reviewer account itself.
    static const char* const titles[] = {"跑道入口的侧风", "塔台前的等待", "黄昏进近", "雪中除冰",
                                         "滑行道上的倒影", "夜航灯光",     "山谷进场", "货机装载",
                                         "雨夜起飞",       "晨雾中的尾翼"};
    static const char* const registrations[] = {"B-1001", "B-2002", "B-3003", "B-5005", "B-6006",
                                                "B-7007", "B-8008", "B-9009", "B-30AB", "B-32CD"};
    // Continues after the highest existing id instead of counting photos, which avoids collisions
    // when ids have gaps. With a highest id of 40 the first new photo gets 41; with an empty list
    // it gets 1.
    qint64 nextID = 0;
    for (const SamplePhoto& photo : data_.photos())
        nextID = std::max(nextID, photo.id);
    // Appends the photo and its queue entry under one new id, so the two tables stay in step. The
    // index varies the other fields: 29 gives registration B-32CD, a B787-9, and day 02 at 13:15.
    const auto addPending = [&](qint64 owner, const QString& title, int index, SampleQueueEntry entry) {
        SamplePhoto p;
        p.id = ++nextID;
        p.ownerID = owner;
        p.title = title;
        p.registration = QString::fromLatin1(registrations[index % 10]);
        p.airline = QStringLiteral("云海国际");
        p.airport = QStringLiteral("ZSPD 上海浦东");
        p.aircraftType = index % 2 == 0 ? QStringLiteral("A321neo") : QStringLiteral("B787-9");
        p.status = QStringLiteral("pending");
        // The remainders keep the day within 01 to 28 and the hour within 08 to 19, and the
        // padding to two digits keeps the text form uniform.
        p.createdAt = QStringLiteral("2026-11-%1 %2:15:00")
                          .arg(1 + index % 28, 2, 10, QLatin1Char('0'))
                          .arg(8 + index % 12, 2, 10, QLatin1Char('0'));
        p.likes = 0;
        p.views = 0;
        data_.photos().append(p);
        sampleQueueEntries().insert(p.id, entry);
        return p.id;
    };
    for (int i = 0; i < 30; ++i) {
        SampleQueueEntry entry{QStringLiteral("first")};
        // Falls from 80 hours to 7.5. The long-wait mark therefore ends after i = 12, which has 50
        // hours, since i = 13 has 47.5.
        entry.waitHours = 80 - i * 2.5;
        entry.longWait = entry.waitHours >= 48;
        entry.highQuality = i % 4 == 1;
        // Neither pinned photo has the longest wait, so pinning visibly changes the order.
        entry.pinned = i == 5 || i == 12;
        const QString title = QString::fromUtf8(titles[i % 10]) + QStringLiteral(" #%1").arg(i + 1);
        const qint64 owner = i % 3 == 0 ? 5 : i % 3 == 1 ? 6 : 4;
        const qint64 id = addPending(owner, title, i, entry);
        // Relies on addPending having just appended this photo at the end of the list.
        data_.photos().last().reviewExtrasJSON = sampleReviewExtras(i);
        // A colleague is reviewing one of them: acquiring it is refused.
        if (i == 2)
            sampleReviewLocks().insert(id, SampleReviewLock{kSampleColleagueID, 0, true});
    }
    // Both wait 12 hours, a tie that the stable sort in reviewPhotos leaves in this order.
    for (int i = 0; i < 2; ++i) {
        SampleQueueEntry entry{QStringLiteral("second")};
        entry.waitHours = 12;
        addPending(5, QStringLiteral("复审中的照片 %1").arg(i + 1), i, entry);
    }
    // Owned by member 2, so is_own_upload is true for that viewer and false for other staff.
    SampleQueueEntry own{QStringLiteral("first")};
    own.waitHours = 3;
    addPending(2, QStringLiteral("审核员自己的上传"), 3, own);
    // The seeded pending photo of sample_user waits in the first queue too.
    for (const SamplePhoto& photo : data_.photos()) {
        // The contains test leaves the entries made above untouched; just the photos that were
        // pending beforehand get this default of 20 hours.
        if (photo.status == u"pending" && !sampleQueueEntries().contains(photo.id))
            sampleQueueEntries().insert(photo.id,
                                        SampleQueueEntry{QStringLiteral("first"), false, false, false, 20});
    }
}

} // namespace skyvane::sample
