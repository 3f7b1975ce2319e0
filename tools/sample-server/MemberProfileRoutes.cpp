// Members' public profiles and the profile background.
//
// sample_reviewer has a background picture; the staff members and sample_newcomer each have some 60
// published photos of the generated gallery. sample_ops takes no private messages, so other
// members see "私聊" disabled on their page.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Answers two requests: one member's public profile, looked up by id, and the upload of a new
// profile background. The profile handler goes through the gallery once, counting the member's
// photos and collecting the published ones for the same reply. The background handler acts on the
// signed-in member, stores two sizes of the picture in the shared sample data, and then raises the
// member's background version. Each handler checks its input before it changes or builds anything.
nlohmann::ordered_json profilePhotoJson(const SamplePhoto& photo) {
    return {{"id", photo.id},
            {"title", utf8(photo.title)},
            {"file_path", utf8(photo.filePath())},
            {"thumbnail_url", utf8(photo.thumbnailPath())},
            {"medium_url", utf8(photo.mediumPath())}};
}

ScriptedReply userProfile(RouteContext& context) {
    const std::optional<qint64> id = integerText(context.queryValue(QStringLiteral("user_id")));
    const SampleMember* shown = id ? context.data().member(*id) : nullptr;
    if (!shown)
        return failed(QStringLiteral("用户不存在"));
    // A photo that is neither approved nor rejected adds only to the total, so the total can be
    // larger than the two other counts together.
    int approved = 0;
    int rejected = 0;
    int total = 0;
    nlohmann::ordered_json photos = nlohmann::ordered_json::array();
    for (const SamplePhoto& photo : context.data().photos()) {
        if (photo.ownerID != shown->id)
            continue;
        ++total;
        approved += photo.status == u"approved";
        rejected += photo.status == u"rejected";
        if (photo.status == u"approved") {
            photos.push_back(profilePhotoJson(photo));
        }
    }
    // The full member record is the starting point and private fields are taken out of it, so a
    // private field added to toJson() also needs an erase here.
    nlohmann::ordered_json user = shown->toJson();
    // Only what anyone may see of a member.
    user.erase("email");
    user.erase("account_delete_locked");
    user.erase("account_delete_locked_message");
    user.erase("app_terms_revision");
    user.erase("uses_apple_sign_in");
    user["created_at"] = utf8(shown->joinedAt);
    user["can_open_private"] = shown->allowPrivateMessages;
    // The rate is a percentage of the decided photos with one decimal: 2 approved and 1 rejected
    // give 666.67, rounded to 667, then 66.7. With nothing decided it is 0.0, which avoids
    // dividing by zero.
    const double rate =
        approved + rejected == 0 ? 0.0 : std::round(1000.0 * approved / (approved + rejected)) / 10.0;
    return jsonReply({{"success", true},
                      {"user", user},
                      {"stats",
                       {{"approved_count", approved},
                        {"rejected_count", rejected},
                        {"total_count", total},
                        {"pass_rate", rate}}},
                      {"photos", photos}});
}

ScriptedReply profileBackground(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const std::optional<MultipartFields> fields = parseMultipart(context.request());
    if (!fields || !fields->hasFile)
        return failed(QStringLiteral("请选择背景图片"));
    // Decoding comes before the first setImage(), so a file that is no readable JPEG leaves the
    // old background and its version in place.
    QImage picture = QImage::fromData(fields->file, "JPEG");
    if (picture.isNull())
        return failed(QStringLiteral("背景图片无法读取"));
    context.data().setImage(member->backgroundPath(), {fields->file, "image/jpeg"});
    // Wide pictures shrink to 960 pixels with their proportions kept, so 1920x1080 becomes
    // 960x540. Narrower ones are not enlarged.
    const QImage medium =
        picture.width() > 960 ? picture.scaledToWidth(960, Qt::SmoothTransformation) : picture;
    QByteArray mediumBytes;
    {
        // The buffer writes into mediumBytes, and the inner scope closes it before those bytes are
        // stored.
        QBuffer buffer(&mediumBytes);
        buffer.open(QIODevice::WriteOnly);
        medium.save(&buffer, "JPEG", 85);
    }
    context.data().setImage(member->backgroundMediumPath(), {mediumBytes, "image/jpeg"});
    // Raised once both sizes are stored and before toJson(), so the reply is built from the
    // updated member.
    ++member->backgroundVersion;
    return jsonReply({{"success", true}, {"message", "背景已更新"}, {"user", member->toJson()}});
}

} // namespace

void SampleServer::addMemberProfileRoutes() {
    addRoute("GET", QStringLiteral("api/mobile/user_profile.php"), userProfile);
    addRoute("POST", QStringLiteral("api/mobile/profile_background.php"), profileBackground);
}

} // namespace skyvane::sample
