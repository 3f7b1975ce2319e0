// The photo window: the full record of one photo, likes, reports and the staff deletion, and one
// photo whose original is a 6000 x 4000 picture for the actual-pixels view.

#include "RouteContext.h"
#include "SampleImageRenderer.h"
#include "SampleServer.h"

#include <QHash>
#include <QSet>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Who likes what; the seeded counts stand for the likes of members outside the sample set.
QSet<QPair<qint64, qint64>>& sampleLikes() {
    // A function-local static, built on first use and shared by the whole process. Each pair is
    // member id first, photo id second; detailJson and photoLike must both build it in that order
    // or a like would not be found again.
    static QSet<QPair<qint64, qint64>> likes;
    return likes;
}

// A null member, meaning nobody signed in, counts as not staff, so callers can pass the viewer
// without checking it first. The "operations" role that changeUserRole can assign is not among
// these three.
bool isSampleStaff(const SampleMember* member) {
    return member &&
           (member->role == u"admin" || member->role == u"reviewer" || member->role == u"senior_reviewer");
}

// The record carries the type's display name, as the real service sends it, not its raw value.
QString photoTypeDisplayName(const QString& raw) {
    // Static, so the table is built once and then only read by later calls.
    static const QHash<QString, QString> names{
        {QStringLiteral("military"), QStringLiteral("军用飞机")},
        {QStringLiteral("airport"), QStringLiteral("机场设施")},
        {QStringLiteral("normal"), QStringLiteral("普通涂装")},
        {QStringLiteral("style"), QStringLiteral("风格图")},
        {QStringLiteral("special"), QStringLiteral("特殊涂装")},
        {QStringLiteral("commemorative"), QStringLiteral("纪念/特殊飞行")},
        {QStringLiteral("wreck"), QStringLiteral("停产/残骸")},
    };
    // A type without an entry falls back to its raw text: "military" becomes "军用飞机", while an
    // unlisted value is sent on unchanged.
    return names.value(raw, raw);
}

// Builds the record as seen by one viewer, who may be null. The viewer decides the like state and
// whether the review extras are added; photoDetail adds the download address afterwards because
// that depends on the request.
nlohmann::ordered_json detailJson(const SamplePhoto& photo, const SampleData& data,
                                  const SampleMember* viewer) {
    nlohmann::ordered_json out;
    out["id"] = photo.id;
    out["title"] = utf8(photo.title);
    out["registration_number"] = utf8(photo.registration);
    out["airline"] = utf8(photo.airline);
    out["airport"] = utf8(photo.airport);
    out["aircraft_type"] = utf8(photo.aircraftType);
    out["photo_types_display"] = utf8(photoTypeDisplayName(photo.photoType));
    out["file_path"] = utf8(photo.filePath());
    out["large_url"] = utf8(photo.largePath());
    out["medium_url"] = utf8(photo.mediumPath());
    out["thumbnail_url"] = utf8(photo.thumbnailPath());
    out["created_at"] = utf8(photo.createdAt);
    // "featured" replaces only the status "approved". A photo that is flagged as featured but
    // still pending or rejected keeps its real status.
    out["status"] =
        utf8(photo.featured && photo.status == u"approved" ? QStringLiteral("featured") : photo.status);
    // With nobody signed in this is false, so "is_liked" is still sent as a plain boolean.
    const bool liked = viewer && sampleLikes().contains({viewer->id, photo.id});
    out["views_count"] = photo.views;
    // The seeded count is never changed; the viewer's own like is added on top. A seeded 12 reads
    // 13 for a viewer who likes the photo, the same figure photoLike returned when the like was
    // set.
    out["likes_count"] = photo.likes + (liked ? 1 : 0);
    // Downloads and shares are derived from the seeded likes by integer division, so they stay the
    // same between requests: 12 likes give 4 downloads and 2 shares.
    out["downloads_count"] = photo.likes / 3;
    out["shares_count"] = photo.likes / 5;
    out["is_liked"] = liked;
    out["is_hot"] = photo.featured ? 1 : 0;
    out["user_id"] = photo.ownerID;
    // When the owner is not found, "username" and "avatar" are left out rather than sent empty.
    if (const SampleMember* owner = data.member(photo.ownerID)) {
        out["username"] = utf8(owner->username);
        out["avatar"] = utf8(owner->avatarPath());
    }
    // A photo whose reviewer is not found has neither of the two reviewer keys.
    if (const SampleMember* reviewer = data.member(photo.reviewerID)) {
        out["reviewer_username"] = utf8(reviewer->username);
        // The first stage names the actual reviewer. The second is a fixed name picked by that
        // reviewer's id: 2 gives "sample_senior", and another id, such as 3, gives
        // "sample_reviewer".
        out["reviewers"] = nlohmann::ordered_json::array(
            {{{"label", "一审"}, {"username", utf8(reviewer->username)}},
             {{"label", "复审"}, {"username", photo.reviewerID == 2 ? "sample_senior" : "sample_reviewer"}}});
    }
    // The camera data is made up, but three values follow from the id so that photos differ yet
    // stay stable. Id 8 gives 200 + 2 * 50 = 300 mm, ISO 100 << 0 = 100 and automatic white
    // balance; id 7 gives 250 mm, ISO 800 and manual.
    out["exif"] = {{"相机", "Canon EOS R5"},
                   {"镜头", "RF 100-500mm F4.5-7.1 L IS USM"},
                   {"焦距", std::to_string(200 + (photo.id % 6) * 50) + " mm"},
                   {"光圈", "f/8"},
                   {"快门", "1/1000"},
                   {"ISO", std::to_string(100 << (photo.id % 4))},
                   {"白平衡", photo.id % 2 == 0 ? "自动" : "手动"}};
    // Merged last, so an extra with the same key as a field above replaces it. The stored text
    // must be a valid JSON object, because parse() and update() throw otherwise.
    if (!photo.reviewExtrasJSON.isEmpty() && isSampleStaff(viewer))
        out.update(nlohmann::ordered_json::parse(photo.reviewExtrasJSON.toStdString()));
    return out;
}

// Looks the photo up, decides whether the viewer may see it, then builds the record. The port is
// passed in because the download address may have to name this server in full.
ScriptedReply photoDetail(RouteContext& context, quint16 port) {
    const std::optional<qint64> id = integerText(context.queryValue(QStringLiteral("id")));
    const SamplePhoto* photo = id ? context.data().photo(*id) : nullptr;
    SampleMember* viewer = context.member();
    // A photo still under review, or rejected, is its owner's and the staff's only.
    const bool visible = photo && (photo->status == u"approved" || isSampleStaff(viewer) ||
                                   (viewer && viewer->id == photo->ownerID));
    // A missing id, an unknown photo and a hidden one share this reply, so the caller cannot tell
    // that a hidden photo exists.
    if (!visible)
        return failed(QStringLiteral("照片不存在或尚未通过审核"));
    nlohmann::ordered_json record = detailJson(*photo, context.data(), viewer);
    record["download_url"] = sampleDownloadAddress(*photo, context.request(), port);
    return jsonReply({{"success", true}, {"photo", record}});
}

// One route both sets and clears a like: each request flips the member's current state, so sending
// it twice ends where it began.
ScriptedReply photoLike(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const std::optional<qint64> id = integerText(context.formValue(QStringLiteral("photo_id")));
    const SamplePhoto* photo = id ? context.data().photo(*id) : nullptr;
    if (!photo)
        return failed(QStringLiteral("照片不存在"));
    const QPair<qint64, qint64> key{member->id, photo->id};
    // This is the state after the request, worked out before the set changes; the branches below
    // then make the set agree with it.
    const bool liked = !sampleLikes().contains(key);
    if (liked)
        sampleLikes().insert(key);
    else
        sampleLikes().remove(key);
    return jsonReply({{"success", true},
                      {"message", liked ? "已点赞" : "已取消点赞"},
                      {"liked", liked},
                      {"likes_count", photo->likes + (liked ? 1 : 0)}});
}

// Checks the form and confirms it, but stores nothing. A missing field is refused like a wrong
// one, since an empty optional never equals a string.
ScriptedReply feedback(RouteContext& context) {
    if (!context.member())
        return unauthorized();
    if (context.formValue(QStringLiteral("action")) != QStringLiteral("submit"))
        return failed(QStringLiteral("未知操作"));
    if (context.formValue(QStringLiteral("content")).value_or(QString()).trimmed().isEmpty())
        return failed(QStringLiteral("请填写内容"));
    // Only a photo report has to name an existing photo; other feedback types skip the lookup. A
    // missing or unreadable id is looked up as 0, which relies on no photo having that id.
    if (context.formValue(QStringLiteral("feedback_type")) == QStringLiteral("photo_report") &&
        !context.data().photo(integerText(context.formValue(QStringLiteral("photo_id"))).value_or(0)))
        return failed(QStringLiteral("照片不存在"));
    return succeeded(QStringLiteral("举报已提交，感谢反馈"));
}

// The checks run from sign-in to role, photo and reason, and the first that fails decides the
// reply. Ownership and status play no part, unlike in the member's own deletions. The reason must
// not be blank, but it is not kept.
ScriptedReply staffDeletePhoto(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!isSampleStaff(member))
        return failed(QStringLiteral("没有权限删除照片"), 403);
    const std::optional<qint64> id = integerText(context.formValue(QStringLiteral("photo_id")));
    if (!id || !context.data().photo(*id))
        return failed(QStringLiteral("照片不存在"));
    if (context.formValue(QStringLiteral("reason")).value_or(QString()).trimmed().isEmpty())
        return failed(QStringLiteral("请填写删除原因"));
    context.data().removePhoto(*id);
    return succeeded(QStringLiteral("照片已删除"));
}

} // namespace

// Call this after the sample photos are loaded: the extra photo takes its id from the end of the
// list.
void SampleServer::addPhotoDetailRoutes() {
    // The lambda reads the port for each request, so the address uses the port in force at that
    // time and not the one at registration.
    addRoute("GET", QStringLiteral("api/get_photo_detail.php"),
             [this](RouteContext& context) { return photoDetail(context, http_->port()); });
    addRoute("POST", QStringLiteral("api/photo_like.php"), photoLike);
    addRoute("POST", QStringLiteral("api/feedback.php"), feedback);
    addRoute("POST", QStringLiteral("api/delete_photo.php"), staffDeletePhoto);

    // One more approved photo whose original is 6000 x 4000, drawn when it is first asked for.
    SamplePhoto large;
    // last() must not be called on an empty list, hence the check. Last id plus one is unique as
    // long as the list is in ascending id order.
    large.id = data_.photos().isEmpty() ? 1 : data_.photos().last().id + 1;
    large.ownerID = 2;
    large.title = QStringLiteral("六千像素原片");
    large.registration = QStringLiteral("B-6000");
    large.airline = QStringLiteral("云海国际");
    large.airport = QStringLiteral("ZSPD 上海浦东");
    large.aircraftType = QStringLiteral("A350-1000");
    large.status = QStringLiteral("approved");
    large.createdAt = QStringLiteral("2026-10-19 18:30:00");
    large.likes = 12;
    large.views = 160;
    large.reviewerID = 3;
    data_.photos().append(large);
    // The lambda outlives the local record, so it captures the id by value.
    const qint64 largeID = large.id;
    addRoute("GET", large.filePath(), [largeID](RouteContext&) {
        // The static picture is drawn on the first request and reused afterwards, so adding the
        // route costs nothing and only the first fetch waits for the drawing.
        static const QByteArray drawn = SampleImageRenderer::photoJpeg(largeID, QSize(6000, 4000));
        return ScriptedReply::bytes(drawn, "image/jpeg");
    });
}

} // namespace skyvane::sample
