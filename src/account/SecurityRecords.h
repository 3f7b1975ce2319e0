#pragma once

// The records of the signed-in devices list and of the account deletion's identity check. The
// device replies are read strictly: a missing member or one of another kind fails the whole reply.

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace skyvane {

// One installation on which the member is signed in.
struct MacLoginDevice {
    QString id;
    QString name;
    std::optional<QString> lastActiveAt; // as the server writes it
    bool isCurrent = false;

    friend bool operator==(const MacLoginDevice&, const MacLoginDevice&) = default;
};

struct MacDevicesResponse {
    bool success = false;
    qint64 userID = 0;
    QList<MacLoginDevice> devices;
};

struct MacRevokeResponse {
    bool success = false;
    qint64 userID = 0;
    bool revokedCurrent = false; // the device signed out is the one that asked
};

// The identity check that opens a deletion flow: the password road or the Apple road. Written with
// its members in this order, absent ones left out.
struct MacDeleteAuthentication {
    std::optional<QString> password;
    std::optional<QString> appleIdentityToken;
    bool deviceVerified = false;
    bool biometricVerified = false;
};

void from_json(const nlohmann::json& json, MacLoginDevice& out);
void from_json(const nlohmann::json& json, MacDevicesResponse& out);
void from_json(const nlohmann::json& json, MacRevokeResponse& out);
void to_json(nlohmann::ordered_json& json, const MacDeleteAuthentication& body);

} // namespace skyvane
