// The member's own photos with their withdrawal, deletion and appeal, and photo comments.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Local time in the same layout as the seeded dates, such as "2026-10-19 18:30:00", so new
// comments and seeded records read alike.
QString now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Rounds to one decimal by scaling to thousandths first: 2 of 3 gives 666.67, rounded to 667, then
// 66.7. The 1000.0 keeps the division in floating point, and an empty whole gives 0 instead of
// dividing by zero.
double percent(int part, int whole) {
    return whole == 0 ? 0.0 : std::round(1000.0 * part / whole) / 10.0;
}

// The owner's view of a photo. Unlike detailJson it sends the raw status, without turning it into
// "featured". Rejection, reviewer, appeal and queue keys appear only when they apply, so a reader
// must treat them as optional.
nlohmann::ordered_json myPhotoJson(const SamplePhoto& photo, const SampleData& data) {
    nlohmann::ordered_json out;
    out["id"] = photo.id;
    out["title"] = utf8(photo.title);
    out["status"] = utf8(photo.status);
    out["file_path"] = utf8(photo.filePath());
    out["medium_url"] = utf8(photo.mediumPath());
    out["thumbnail_url"] = utf8(photo.thumbnailPath());
    out["large_url"] = utf8(photo.largePath());
    out["created_at"] = utf8(photo.createdAt);
    if (photo.status == u"rejected")
        out["reject_reason_display"] = utf8(photo.rejectReason);
    if (const SampleMember* reviewer = data.member(photo.reviewerID)) {
        out["reviewer_username"] = utf8(reviewer->username);
        out["reviewed_by_user_id"] = reviewer->id;
    }
    if (!photo.appealStatus.isEmpty()) {
        out["appeal_status"] = utf8(photo.appealStatus);
        out["appeal_reason"] = utf8(photo.appealReason);
    }
    // Progress acts as if eight photos had already been handled, which also keeps the divisor
    // above zero for a queue of zero or more. With 2 ahead it is 800 / 10 = 80 percent and a wait
    // of 1200 seconds; with none ahead, 100 percent and no wait.
    if (photo.status == u"pending") {
        out["queue_ahead_count"] = photo.queueAhead;
        out["queue_progress_percent"] = 100 * 8 / (8 + photo.queueAhead);
        out["review_in_progress"] = 0;
        out["expected_wait_seconds"] = photo.queueAhead * 600;
    }
    out["is_pinned"] = 0;
    out["is_hot"] = photo.featured ? 1 : 0;
    out["allow_social_sharing"] = 1;
    return out;
}

// A single pass over the photos fills both the filtered list and the statistics. The counts cover
// all of the member's photos whichever filter is chosen, so they do not change when the filter
// does.
ScriptedReply myPhotos(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const QString type = context.queryValue(QStringLiteral("type"));
    // An unknown filter is refused here, which lets the loop below compare the remaining values
    // directly with the photo's status.
    if (type != u"all" && type != u"pending" && type != u"approved" && type != u"rejected" &&
        type != u"appeal")
        return failed(QStringLiteral("未知的筛选条件"));
    nlohmann::ordered_json photos = nlohmann::ordered_json::array();
    int approved = 0, rejected = 0, pending = 0, total = 0, appeals = 0;
    for (const SamplePhoto& photo : context.data().photos()) {
        if (photo.ownerID != member->id)
            continue;
        ++total;
        // Each comparison adds 1 or 0. Appeals are counted on their own field, so a rejected photo
        // under appeal raises both counts.
        approved += photo.status == u"approved";
        rejected += photo.status == u"rejected";
        pending += photo.status == u"pending";
        appeals += !photo.appealStatus.isEmpty();
        // "appeal" is not a status but selects photos with an appeal on record; these also remain
        // listed under their own status.
        const bool listed =
            type == u"all" || (type == u"appeal" ? !photo.appealStatus.isEmpty() : photo.status == type);
        if (listed)
            photos.push_back(myPhotoJson(photo, context.data()));
    }
    // The pass rate covers decided photos only: 6 approved, 2 rejected and 3 pending give 6 of 8,
    // or 75.0. The approved appeals, their rate and the average review time are fixed figures.
    return jsonReply({{"success", true},
                      {"data", photos},
                      {"stats",
                       {{"approved_count", approved},
                        {"rejected_count", rejected},
                        {"pending_count", pending},
                        {"total_count", total},
                        {"pass_rate", percent(approved, approved + rejected)},
                        {"appeal_count", appeals},
                        {"appeal_approved_count", 0},
                        {"appeal_pass_rate", 0}}},
                      {"avg_review_time", 1800}});
}

// The member's own photo named by the form's "photo_id", or none.
SamplePhoto* ownPhoto(RouteContext& context, const SampleMember& member) {
    const auto id = integerText(context.formValue(QStringLiteral("photo_id")));
    SamplePhoto* photo = id ? context.data().photo(*id) : nullptr;
    // Someone else's photo gives null just like a missing one, so the callers need one check and
    // cannot act on a photo the member does not own. The result points at the stored record, which
    // is how appeal() changes it.
    return photo && photo->ownerID == member.id ? photo : nullptr;
}

ScriptedReply deletePending(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const SamplePhoto* photo = ownPhoto(context, *member);
    // The status is checked at the time of the request: a photo that has since been approved or
    // rejected can no longer be withdrawn here.
    if (!photo || photo->status != u"pending")
        return failed(QStringLiteral("只能撤回自己待审核的照片"));
    context.data().removePhoto(photo->id);
    return succeeded(QStringLiteral("照片已撤回"));
}

// Differs from deletePending in asking only for ownership, so the photo may have any status.
ScriptedReply deleteOwn(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const SamplePhoto* photo = ownPhoto(context, *member);
    if (!photo)
        return failed(QStringLiteral("照片不存在或不属于你"));
    context.data().removePhoto(photo->id);
    return succeeded(QStringLiteral("照片已删除"));
}

// The action comes from the query string, while the photo and the reason come from the form. The
// checks come before the first write, so a refused appeal leaves the photo as it was.
ScriptedReply appeal(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (context.queryValue(QStringLiteral("action")) != u"submit")
        return failed(QStringLiteral("未知操作"));
    SamplePhoto* photo = ownPhoto(context, *member);
    if (!photo || photo->status != u"rejected")
        return failed(QStringLiteral("只能对自己被拒绝的照片申诉"));
    // The appeal status stays set after a submission, which limits each photo to one appeal.
    if (!photo->appealStatus.isEmpty())
        return failed(QStringLiteral("这张照片已经申诉过了"));
    // Trimmed before it is measured, so blanks alone count as empty and surrounding spaces do not
    // use up the limit.
    const QString reason = context.formValue(QStringLiteral("reason")).value_or(QString()).trimmed();
    if (reason.isEmpty())
        return failed(QStringLiteral("请填写申诉理由"));
    // size() counts UTF-16 units, so a Chinese character in the basic plane counts as one and most
    // emoji as two or more.
    if (reason.size() > 500)
        return failed(QStringLiteral("申诉理由不能超过 500 个字"));
    // Only the appeal fields change. The photo's own status remains "rejected", so it still counts
    // as rejected in myPhotos.
    photo->appealStatus = QStringLiteral("pending");
    photo->appealReason = reason;
    return succeeded(QStringLiteral("申诉已提交，请等待复核"));
}

// Nests the replies by calling itself for each child, scanning the whole comment list every time.
// It ends only if parent links form no loop; commentsWrite keeps to that by accepting just
// existing comments as parents of a new one.
nlohmann::ordered_json commentJson(const SampleComment& comment, const SampleData& data) {
    nlohmann::ordered_json out;
    out["id"] = comment.id;
    out["photo_id"] = comment.photoID;
    out["user_id"] = comment.userID;
    // Top-level comments carry no "parent_id" key at all, instead of a null.
    if (comment.parentID)
        out["parent_id"] = *comment.parentID;
    if (const SampleMember* author = data.member(comment.userID)) {
        out["username"] = utf8(author->username);
        out["avatar"] = utf8(author->avatarPath());
    }
    out["content"] = utf8(comment.content);
    out["likes_count"] = comment.likes;
    out["created_at"] = utf8(comment.createdAt);
    out["is_liked"] = false;
    nlohmann::ordered_json replies = nlohmann::ordered_json::array();
    for (const SampleComment& reply : data.comments()) {
        // An empty parent never equals an id, so top-level comments are not mistaken for replies.
        if (reply.parentID == comment.id)
            replies.push_back(commentJson(reply, data));
    }
    out["replies"] = replies;
    return out;
}

ScriptedReply commentsRead(RouteContext& context) {
    if (context.queryValue(QStringLiteral("action")) != u"list")
        return failed(QStringLiteral("未知操作"));
    const auto photoID = integerText(context.queryValue(QStringLiteral("photo_id")));
    if (!photoID || !context.data().photo(*photoID))
        return failed(QStringLiteral("照片不存在"));
    nlohmann::ordered_json comments = nlohmann::ordered_json::array();
    // as_const avoids a detach, and with it a possible deep copy, when the loop walks a Qt
    // container through a non-const reference.
    for (const SampleComment& comment : std::as_const(context.data().comments())) {
        // Only top-level comments start an entry here. Replies arrive inside their parent through
        // commentJson and would show up twice without the parent check.
        if (comment.photoID == *photoID && !comment.parentID)
            comments.push_back(commentJson(comment, context.data()));
    }
    return jsonReply({{"success", true}, {"data", comments}});
}

// Adds a comment or, with "parent_id", a reply. Here the action is read from the form, whereas
// commentsRead takes it from the query string.
ScriptedReply commentsWrite(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (context.formValue(QStringLiteral("action")) != QStringLiteral("add"))
        return failed(QStringLiteral("未知操作"));
    const auto photoID = integerText(context.formValue(QStringLiteral("photo_id")));
    if (!photoID || !context.data().photo(*photoID))
        return failed(QStringLiteral("照片不存在"));
    const QString content = context.formValue(QStringLiteral("content")).value_or(QString()).trimmed();
    if (content.isEmpty())
        return failed(QStringLiteral("评论内容不能为空"));
    if (content.size() > 500)
        return failed(QStringLiteral("评论不能超过 500 个字"));
    std::optional<qint64> parentID;
    // Leaving the field out means a top-level comment. A field that is sent but cannot be read, or
    // names a comment of another photo, is refused instead of quietly becoming top-level. The
    // parent may itself be a reply, so threads can go deeper than one level.
    if (const auto parentText = context.formValue(QStringLiteral("parent_id"))) {
        parentID = integerText(parentText);
        const auto& comments = context.data().comments();
        const bool found =
            parentID && std::any_of(comments.begin(), comments.end(), [&](const SampleComment& c) {
                return c.id == *parentID && c.photoID == *photoID;
            });
        if (!found)
            return failed(QStringLiteral("回复的评论不存在"));
    }
    // The id is taken only after all checks, so a refused comment does not ask for one.
    const qint64 id = context.data().nextCommentID();
    // The initialiser is positional: the values must follow the field order of SampleComment. The
    // final 0 is the like count.
    context.data().comments().append({id, *photoID, member->id, parentID, content, now(), 0});
    return succeeded(QStringLiteral("评论成功"));
}

} // namespace

// api/comments.php is registered twice, and the HTTP method decides between reading and writing.
void SampleServer::addPhotoRoutes() {
    addRoute("GET", QStringLiteral("api/my_photos.php"), myPhotos);
    addRoute("POST", QStringLiteral("api/delete_pending_photo.php"), deletePending);
    addRoute("POST", QStringLiteral("api/delete_own_photo.php"), deleteOwn);
    addRoute("POST", QStringLiteral("api/appeal.php"), appeal);
    addRoute("GET", QStringLiteral("api/comments.php"), commentsRead);
    addRoute("POST", QStringLiteral("api/comments.php"), commentsWrite);
}

} // namespace skyvane::sample
