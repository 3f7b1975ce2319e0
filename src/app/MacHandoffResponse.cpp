/*
 * Reads the server's reply from a JSON object; success is required, while message and code may be
 * absent.
 */
#include "app/MacHandoffResponse.h"

#include "model/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& json, MacHandoffResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.code = json::optional<QString>(json, "code");
}

} // namespace skyvane
