/*
 * Converts the push switches to and from JSON through one table that pairs each key with a pointer
 * to its member. Reader and writer both walk that table, so they cannot disagree on a key, and a
 * new switch needs one row there besides its member.
 */
#include "model/PushPreferences.h"

#include "model/JsonRead.h"

namespace skyvane {

namespace {

// Key and member of every switch, in the order they are written.
constexpr std::pair<const char*, bool PushPreferences::*> kSwitches[] = {
    {"custom_enabled", &PushPreferences::customEnabled},
    {"review_approved", &PushPreferences::reviewApproved},
    {"review_rejected", &PushPreferences::reviewRejected},
    {"appeal_approved", &PushPreferences::appealApproved},
    {"appeal_rejected", &PushPreferences::appealRejected},
    {"featured", &PushPreferences::featured},
    {"like", &PushPreferences::like},
    {"comment", &PushPreferences::comment},
    {"comment_reply", &PushPreferences::commentReply},
    {"photo_deleted", &PushPreferences::photoDeleted},
    {"feedback_reply", &PushPreferences::feedbackReply},
    {"permission_change", &PushPreferences::permissionChange},
    {"dm_private", &PushPreferences::dmPrivate},
    {"dm_friend", &PushPreferences::dmFriend},
};

// Follows the table order in ordered_json, whereas plain json sorts its keys and starts with
// "appeal_approved".
template <class J> void writePreferences(J& json, const PushPreferences& preferences) {
    json = J::object();
    for (const auto& [key, member] : kSwitches)
        json[key] = preferences.*member;
}

} // namespace

// Looks up only the keys of the table, so extra keys are ignored. Switches are stored one by one,
// so a failure partway leaves the earlier ones changed.
void from_json(const nlohmann::json& json, PushPreferences& out) {
    json::requireObject(json);
    for (const auto& [key, member] : kSwitches)
        out.*member = json::required<bool>(json, key);
}

void to_json(nlohmann::json& json, const PushPreferences& preferences) {
    writePreferences(json, preferences);
}
void to_json(nlohmann::ordered_json& json, const PushPreferences& preferences) {
    writePreferences(json, preferences);
}

void from_json(const nlohmann::json& json, PushPreferencesResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.preferences = json::optional<PushPreferences>(json, "preferences");
    out.message = json::optional<QString>(json, "message");
}

} // namespace skyvane
