/*
 * Fills an EchoReply from JSON, checking that the reply is an object before reading its fields.
 */
#include "support/TestRecords.h"

#include "model/JsonRead.h"

namespace skyvane::test {

void from_json(const nlohmann::json& json, EchoReply& out) {
    skyvane::json::requireObject(json);
    out.success = skyvane::json::required<bool>(json, "success");
    out.value = skyvane::json::optional<QString>(json, "value");
}

} // namespace skyvane::test
