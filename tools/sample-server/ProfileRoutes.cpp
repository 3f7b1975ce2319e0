// The profile editors: privacy switches, push preferences, avatar frames, and the user name.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QImage>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Used by both reading and writing, so the two replies keep the same shape.
nlohmann::ordered_json privacyReply(const SampleMember& member) {
    return {
        {"success", true},
        {"privacy",
         {{"discoverable", member.discoverable}, {"allow_private_messages", member.allowPrivateMessages}}}};
}

ScriptedReply privacyRead(RouteContext& context) {
    const SampleMember* member = context.member();
    return member ? jsonReply(privacyReply(*member)) : unauthorized();
}

// Both switches must be sent; a body with only one is refused and neither is changed.
ScriptedReply privacyWrite(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto body = context.jsonObject();
    // Without a readable body both values stay empty, so the single check below covers a bad body
    // as well as missing switches.
    const auto discoverable = body ? boolMember(*body, "discoverable") : std::nullopt;
    const auto messages = body ? boolMember(*body, "allow_private_messages") : std::nullopt;
    if (!discoverable || !messages)
        return failed(QStringLiteral("隐私设置格式错误"), 400);
    member->discoverable = *discoverable;
    member->allowPrivateMessages = *messages;
    // Built after the assignment, so the client gets back what is now stored.
    auto reply = privacyReply(*member);
    reply["message"] = "隐私设置已保存";
    return jsonReply(reply);
}

// Lists exactly the keys in kPushPreferenceKeys. One the member has no value for is sent as false,
// the default that value() returns for a bool.
nlohmann::ordered_json pushReply(const SampleMember& member) {
    nlohmann::ordered_json preferences = nlohmann::ordered_json::object();
    for (const char* key : kPushPreferenceKeys)
        preferences[key] = member.pushPreferences.value(QString::fromLatin1(key));
    return {{"success", true}, {"preferences", preferences}};
}

ScriptedReply pushRead(RouteContext& context) {
    const SampleMember* member = context.member();
    return member ? jsonReply(pushReply(*member)) : unauthorized();
}

// Replaces the whole set of preferences, so the body must hold a boolean for each known key. Other
// keys in the body are ignored.
ScriptedReply pushWrite(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto body = context.jsonObject();
    if (!body)
        return failed(QStringLiteral("推送设置格式错误"), 400);
    // Collected in a separate map and stored only once every key has been read, so a bad value
    // halfway through leaves the old preferences untouched.
    QMap<QString, bool> preferences;
    for (const char* key : kPushPreferenceKeys) {
        const auto value = boolMember(*body, key);
        if (!value)
            return failed(QStringLiteral("推送设置格式错误"), 400);
        preferences.insert(QString::fromLatin1(key), *value);
    }
    member->pushPreferences = preferences;
    auto reply = pushReply(*member);
    reply["message"] = "推送设置已保存";
    return jsonReply(reply);
}

// Lists locked frames too, marked by "is_unlocked", so the client can show what is still to be
// earned.
ScriptedReply framesRead(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (context.queryValue(QStringLiteral("action")) != u"list")
        return failed(QStringLiteral("未知操作"));
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (const SampleFrame& frame : context.data().frames()) {
        // The active frame is optional. When none is worn it equals no id, and "is_active" is
        // false throughout.
        frames.push_back({{"id", frame.id},
                          {"leaderboard_type", utf8(frame.leaderboardType)},
                          {"name", utf8(frame.name)},
                          {"description", utf8(frame.description)},
                          {"icon", utf8(frame.iconPath())},
                          {"is_unlocked", member->unlockedFrames.contains(frame.id)},
                          {"is_active", member->activeFrame == frame.id}});
    }
    return jsonReply({{"success", true}, {"data", frames}});
}

// The action comes from the query string and the frame id from the form. A member wears at most
// one frame, so setting one replaces the previous one.
ScriptedReply framesWrite(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const QString action = context.queryValue(QStringLiteral("action"));
    // Needs no frame id and also succeeds when no frame is worn, so repeating it does no harm.
    if (action == u"remove") {
        member->activeFrame.reset();
        return succeeded(QStringLiteral("已取下头像框"));
    }
    if (action != u"set")
        return failed(QStringLiteral("未知操作"));
    const auto frameID = integerText(context.formValue(QStringLiteral("frame_id")));
    if (!frameID || !context.data().frame(*frameID))
        return failed(QStringLiteral("头像框不存在"));
    if (!member->unlockedFrames.contains(*frameID))
        return failed(QStringLiteral("尚未解锁这个头像框"));
    member->activeFrame = *frameID;
    return succeeded(QStringLiteral("头像框已佩戴"));
}

// Accepts a plain form that changes the name, or a multipart form that also brings a new avatar.
// Name and picture are both checked before either is stored, so a refused name does not leave a
// new picture behind.
ScriptedReply updateProfile(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    std::optional<QString> typed = context.formValue(QStringLiteral("username"));
    std::optional<MultipartFields> multipart;
    if (context.isMultipart()) {
        multipart = parseMultipart(context.request());
        // The order matters: the parts may be read only once parsing succeeded. The file must
        // actually decode as JPEG, whatever type the upload claims.
        if (!multipart || !multipart->hasFile || QImage::fromData(multipart->file, "JPEG").isNull())
            return failed(QStringLiteral("头像图片无法读取"));
        // The name part replaces the value read above. If it is missing the name is empty and the
        // request is refused, so an avatar upload must send the current name as well.
        typed = multipart->text.value(QStringLiteral("username"));
    }
    const QString username = typed.value_or(QString()).trimmed();
    if (username.isEmpty())
        return failed(QStringLiteral("用户名不能为空"));
    if (username.size() < 2 || username.size() > 20)
        return failed(QStringLiteral("用户名长度需为 2 到 20 个字符"));
    // Names are unique regardless of case. The member's own record is skipped, so keeping the name
    // or changing only its case, such as "Anna" to "anna", is allowed.
    for (const SampleMember& other : context.data().members()) {
        if (other.id != member->id && other.username.compare(username, Qt::CaseInsensitive) == 0)
            return failed(QStringLiteral("用户名已被占用"));
    }
    member->username = username;
    if (multipart) {
        context.data().setImage(member->avatarPath(), {multipart->file, "image/jpeg"});
        // Raised before the reply calls avatarURL(), so the address sent back is built from the
        // new version.
        ++member->avatarVersion;
    }
    return jsonReply({{"success", true},
                      {"message", multipart ? "头像已更新" : "资料已更新"},
                      {"username", utf8(member->username)},
                      {"avatar", utf8(member->avatarURL())}});
}

} // namespace

// The first three paths each have a GET and a POST handler; the profile update is POST only.
void SampleServer::addProfileRoutes() {
    addRoute("GET", QStringLiteral("api/mobile/profile_privacy.php"), privacyRead);
    addRoute("POST", QStringLiteral("api/mobile/profile_privacy.php"), privacyWrite);
    addRoute("GET", QStringLiteral("api/mobile/push_preferences.php"), pushRead);
    addRoute("POST", QStringLiteral("api/mobile/push_preferences.php"), pushWrite);
    addRoute("GET", QStringLiteral("api/avatar_frames.php"), framesRead);
    addRoute("POST", QStringLiteral("api/avatar_frames.php"), framesWrite);
    addRoute("POST", QStringLiteral("api/update_profile.php"), updateProfile);
}

} // namespace skyvane::sample
