/*
 * Declares the switch record, the reply that carries it and the JSON functions that nlohmann finds
 * by argument lookup.
 */
#pragma once

// The member's push-notification switches, read and written as one record.

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// Each member needs its row in the table in PushPreferences.cpp; without one it would be neither
// read nor written and would keep its default.
struct PushPreferences {
    bool customEnabled = false;
    bool reviewApproved = false;
    bool reviewRejected = false;
    bool appealApproved = false;
    bool appealRejected = false;
    bool featured = false;
    bool like = false;
    bool comment = false;
    bool commentReply = false;
    bool photoDeleted = false;
    bool feedbackReply = false;
    bool permissionChange = false;
    bool dmPrivate = false;
    bool dmFriend = false;

    // Compares all members, so a newly added switch takes part without further work.
    friend bool operator==(const PushPreferences&, const PushPreferences&) = default;
};

struct PushPreferencesResponse {
    bool success = false;
    // Empty when the reply brings no switches, as opposed to all switches off.
    std::optional<PushPreferences> preferences;
    std::optional<QString> message;
};

// Every switch is required when read and always written.
void from_json(const nlohmann::json& json, PushPreferences& out);
void to_json(nlohmann::json& json, const PushPreferences& preferences);
void to_json(nlohmann::ordered_json& json, const PushPreferences& preferences);
void from_json(const nlohmann::json& json, PushPreferencesResponse& out);

} // namespace skyvane
