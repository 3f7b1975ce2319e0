/*
 * Reads and writes photo comments as trees, each comment holding its replies in the same form.
 * Reading recurses through the list of replies and is bounded by a per-thread depth count, which a
 * guard raises on entry and lowers on exit. Writing recurses through one template that serves both
 * the sorted and the insertion-ordered JSON type.
 */
#include "model/Comment.h"

#include "model/JsonRead.h"
#include "net/DownloadLimits.h"

namespace skyvane {

namespace {

// An absent list of replies writes no key, while a present but empty one writes an empty array, so
// the two stay distinct.
template <class J> void writeComment(J& json, const PhotoCommentItem& item) {
    json = J::object();
    json["id"] = item.id;
    json::putOptional(json, "photo_id", item.photoID);
    json::putOptional(json, "user_id", item.userID);
    json::putOptional(json, "parent_id", item.parentID);
    json::putOptional(json, "username", item.username);
    json::putOptional(json, "avatar", item.avatar);
    json::putOptional(json, "content", item.content);
    json::putOptional(json, "likes_count", item.likesCount);
    json::putOptional(json, "created_at", item.createdAt);
    json::putOptional(json, "is_liked", item.isLiked);
    if (item.replies) {
        J replies = J::array();
        for (const PhotoCommentItem& reply : *item.replies) {
            J element;
            writeComment(element, reply);
            replies.push_back(std::move(element));
        }
        json["replies"] = std::move(replies);
    }
}

// How many comments the reader is inside of on this thread: a reply nests one level per answer,
// and the reader calls itself once per level.
thread_local int commentReadingDepth = 0;

// With a limit of 3, a comment, its reply and the reply to that enter at counts 0, 1 and 2; a
// fourth level finds 3 and fails.
struct CommentDepthGuard {
    CommentDepthGuard() {
        if (commentReadingDepth >= kMaxReplyNestingDepth)
            json::fail("comments nested too deeply");
        // Raised only after the check: a constructor that throws gets no destructor call, so
        // raising it earlier would leave the count one too high for later reads on this thread.
        ++commentReadingDepth;
    }
    ~CommentDepthGuard() { --commentReadingDepth; }
    // A copy would lower the count on destruction without ever having raised it.
    CommentDepthGuard(const CommentDepthGuard&) = delete;
    CommentDepthGuard& operator=(const CommentDepthGuard&) = delete;
};

} // namespace

void from_json(const nlohmann::json& json, PhotoCommentItem& out) {
    // Needs its name: an unnamed temporary would die at the end of this line, before the replies
    // are read. Siblings do not add up, because each releases its level when it is done, by return
    // or by exception.
    const CommentDepthGuard depth;
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.photoID = json::optional<qint64>(json, "photo_id");
    out.userID = json::optional<qint64>(json, "user_id");
    out.parentID = json::optional<qint64>(json, "parent_id");
    out.username = json::optional<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
    out.content = json::optional<QString>(json, "content");
    out.likesCount = json::optional<qint64>(json, "likes_count");
    out.createdAt = json::optional<QString>(json, "created_at");
    out.isLiked = json::optional<bool>(json, "is_liked");
    out.replies = json::optional<QList<PhotoCommentItem>>(json, "replies");
}

void to_json(nlohmann::json& json, const PhotoCommentItem& item) {
    writeComment(json, item);
}
void to_json(nlohmann::ordered_json& json, const PhotoCommentItem& item) {
    writeComment(json, item);
}

void from_json(const nlohmann::json& json, CommentsListResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.data = json::optional<QList<PhotoCommentItem>>(json, "data");
}

} // namespace skyvane
