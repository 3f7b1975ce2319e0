/*
 * Converts the device list and revoke replies from JSON to structs, and the deletion identity
 * check from a struct to JSON. The list reply has its entries read by the single-device reader.
 */
#include "account/SecurityRecords.h"

#include "model/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& json, MacLoginDevice& out) {
    json::requireObject(json);
    out.id = json::required<QString>(json, "id");
    out.name = json::required<QString>(json, "name");
    // The one member read as optional; an absent time leaves it empty.
    out.lastActiveAt = json::optional<QString>(json, "last_active_at");
    out.isCurrent = json::required<bool>(json, "is_current");
}

void from_json(const nlohmann::json& json, MacDevicesResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.userID = json::required<qint64>(json, "user_id");
    out.devices = json::required<QList<MacLoginDevice>>(json, "devices");
}

void from_json(const nlohmann::json& json, MacRevokeResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.userID = json::required<qint64>(json, "user_id");
    out.revokedCurrent = json::required<bool>(json, "revoked_current");
}

// ordered_json keeps insertion order, so the order of these statements is the order written. A
// body with only a password gives password, device_verified, biometric_verified.
void to_json(nlohmann::ordered_json& json, const MacDeleteAuthentication& body) {
    json = nlohmann::ordered_json::object();
    if (body.password)
        json["password"] = body.password->toStdString();
    if (body.appleIdentityToken)
        json["apple_identity_token"] = body.appleIdentityToken->toStdString();
    json["device_verified"] = body.deviceVerified;
    json["biometric_verified"] = body.biometricVerified;
}

} // namespace skyvane
