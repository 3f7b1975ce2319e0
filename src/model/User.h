#pragma once

#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// A member: the signed-in one or one that a reply carries.
struct User {
    qint64 id = 0;
    QString username;
    QString email;
    QString avatar;
    QString role = QStringLiteral("user");
    std::optional<QUrl> avatarURL;
    QString bio;
    QString city;
    std::optional<QUrl> backgroundURL;
    std::optional<QUrl> backgroundMediumURL;
    bool usesAppleSignIn = false;
    bool accountDeleteLocked = false;
    std::optional<QString> accountDeleteLockedMessage;
    std::optional<QString> appTermsRevision;

    friend bool operator==(const User&, const User&) = default;
};

// The reply of signing in, registering and the password flows.
struct LoginResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> token;
    std::optional<User> user;
    std::optional<QString> flow;
    std::optional<QString> expiresAt;
    std::optional<QString> apiBaseURL;
    std::optional<bool> requiresProfile;
};

// The reply of asking for the current member and of the terms consent.
struct MeResponse {
    bool success = false;
    std::optional<User> user;
    std::optional<QString> message;
};

void from_json(const nlohmann::json& json, User& out);
void from_json(const nlohmann::json& json, LoginResponse& out);
void from_json(const nlohmann::json& json, MeResponse& out);

} // namespace skyvane
