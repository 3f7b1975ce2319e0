/*
 * Fills the common action reply from a JSON object: after the object check, `success` is read as
 * required and the other four members as optional ones.
 */
#include "model/ActionMessageResponse.h"

#include "model/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& json, ActionMessageResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.locked = json::optional<bool>(json, "locked");
    out.uploadSuspendedUntil = json::optional<QString>(json, "upload_suspended_until");
    out.uploadSuspendReason = json::optional<QString>(json, "upload_suspend_reason");
}

} // namespace skyvane
