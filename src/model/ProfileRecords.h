#pragma once

// A member's public profile and the records of the profile editors and account flows. All read
// strictly.

#include "model/PhotoItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// A member as another member sees them.
struct UserProfileInfo {
    qint64 id = 0;
    std::optional<QString> joinedAt;
    QString username;
    std::optional<QString> avatar;
    std::optional<QString> avatarURL;
    std::optional<QString> role;
    std::optional<QString> roleLabel;
    std::optional<QString> frameIcon;
    // Absent counts as allowed: only false disables the private-chat button.
    std::optional<bool> canOpenPrivate;
    std::optional<QString> dmBlockedMessage;
    std::optional<QString> bio;
    std::optional<QString> city;
    std::optional<QString> backgroundURL;
    std::optional<QString> backgroundMediumURL;

    // The prepared avatar address, else the avatar, else the site's default avatar.
    QUrl avatarImageURL() const;
};

struct UserProfileStats {
    std::optional<qint64> approvedCount;
    std::optional<qint64> rejectedCount;
    std::optional<qint64> totalCount;
    std::optional<double> passRate;
};

struct UserProfileResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<UserProfileInfo> user;
    std::optional<UserProfileStats> stats;
    std::optional<QList<PhotoItem>> photos;
};

// The reply of the name and avatar update.
struct UpdateProfileResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> username;
    std::optional<QString> avatar;
};

// The avatar sent with a profile update.
struct AvatarUpload {
    QByteArray data;
    QString fileName;
    QString mimeType;
};

// Sent only: {"bio", "city"}, both always present.
struct SharedProfileUpdateBody {
    QString bio;
    QString city;
};

// The privacy switches; read from replies and sent back with the same keys.
struct SharedProfilePrivacy {
    bool discoverable = false;
    bool allowPrivateMessages = false;

    friend bool operator==(const SharedProfilePrivacy&, const SharedProfilePrivacy&) = default;
};

struct SharedProfilePrivacyResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<SharedProfilePrivacy> privacy;
};

// An avatar frame that a leaderboard awards.
struct AvatarFrameItem {
    qint64 id = 0;
    QString leaderboardType;
    QString name;
    std::optional<QString> description;
    std::optional<QString> icon;
    bool isUnlocked = false;
    bool isActive = false;
};

struct AvatarFramesListResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QList<AvatarFrameItem>> data;
};

// The step that sends a verification code and opens a flow.
struct FlowTokenResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> flow;
    std::optional<QString> email;
    std::optional<qint64> expiresIn;
};

// The identity check that starts an account deletion.
struct AccountDeleteAuthResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> flow;
    std::optional<QString> email;
    std::optional<QString> emailMasked;
    std::optional<bool> usesAppleSignIn;
    std::optional<bool> locked;
};

void from_json(const nlohmann::json& json, UserProfileInfo& out);
void from_json(const nlohmann::json& json, UserProfileStats& out);
void from_json(const nlohmann::json& json, UserProfileResponse& out);
void from_json(const nlohmann::json& json, UpdateProfileResponse& out);
void to_json(nlohmann::json& json, const SharedProfileUpdateBody& body);
void to_json(nlohmann::ordered_json& json, const SharedProfileUpdateBody& body);
void from_json(const nlohmann::json& json, SharedProfilePrivacy& out);
void to_json(nlohmann::json& json, const SharedProfilePrivacy& privacy);
void to_json(nlohmann::ordered_json& json, const SharedProfilePrivacy& privacy);
void from_json(const nlohmann::json& json, SharedProfilePrivacyResponse& out);
void from_json(const nlohmann::json& json, AvatarFrameItem& out);
void from_json(const nlohmann::json& json, AvatarFramesListResponse& out);
void from_json(const nlohmann::json& json, FlowTokenResponse& out);
void from_json(const nlohmann::json& json, AccountDeleteAuthResponse& out);

} // namespace skyvane
