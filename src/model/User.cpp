/*
 * Fills the member record and the two reply records that carry one from parsed JSON. Each reader
 * first insists on an object, then takes fields as required, defaulted or optional, so the C++
 * side can tell a missing optional value from an empty one. The two reply readers reach the User
 * reader through json::optional<User>, so a rule added there also applies to the members inside
 * replies.
 */
#include "model/User.h"

#include "model/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& json, User& out) {
    json::requireObject(json);
    // Fields are collected in a local and moved to out at the end, so a field that throws leaves
    // the caller's record untouched.
    User user;
    user.id = json::required<qint64>(json, "id");
    user.username = json::required<QString>(json, "username");
    user.email = json::orDefault<QString>(json, "email", {});
    user.avatar = json::orDefault<QString>(json, "avatar", {});
    // "actual_role" wins, even empty; then "role"; then an ordinary member.
    if (auto actual = json::optional<QString>(json, "actual_role"))
        user.role = *actual;
    else
        user.role = json::orDefault<QString>(json, "role", QStringLiteral("user"));
    user.avatarURL = json::optional<QUrl>(json, "avatar_url");
    user.bio = json::orDefault<QString>(json, "bio", {});
    user.city = json::orDefault<QString>(json, "city", {});
    user.backgroundURL = json::optional<QUrl>(json, "background_url");
    user.backgroundMediumURL = json::optional<QUrl>(json, "background_medium_url");
    // With only "background_url" given, both addresses are the same; with neither, both stay
    // empty.
    if (!user.backgroundMediumURL)
        user.backgroundMediumURL = user.backgroundURL;
    user.usesAppleSignIn = json::orDefault<bool>(json, "uses_apple_sign_in", false);
    user.accountDeleteLocked = json::orDefault<bool>(json, "account_delete_locked", false);
    user.accountDeleteLockedMessage = json::optional<QString>(json, "account_delete_locked_message");
    user.appTermsRevision = json::optional<QString>(json, "app_terms_revision");
    out = std::move(user);
}

void from_json(const nlohmann::json& json, LoginResponse& out) {
    json::requireObject(json);
    // The one field a reply must have: success alone is enough, and the rest then stay empty.
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.token = json::optional<QString>(json, "token");
    out.user = json::optional<User>(json, "user");
    out.flow = json::optional<QString>(json, "flow");
    out.expiresAt = json::optional<QString>(json, "expires_at");
    out.apiBaseURL = json::optional<QString>(json, "api_base_url");
    out.requiresProfile = json::optional<bool>(json, "requires_profile");
}

void from_json(const nlohmann::json& json, MeResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.user = json::optional<User>(json, "user");
    out.message = json::optional<QString>(json, "message");
}

} // namespace skyvane
