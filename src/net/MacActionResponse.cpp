/*
 * Fills the reply from a JSON object, reading success as required and message as optional.
 */
#include "net/MacActionResponse.h"

#include "model/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& json, MacActionResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
}

} // namespace skyvane
