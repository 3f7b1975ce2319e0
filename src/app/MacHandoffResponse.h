#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// The server's answer to a Hangarly sign-in: whether a one-time code was issued, the code, and an
// explanation for a refusal. Read strictly.
struct MacHandoffResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> code;
};

void from_json(const nlohmann::json& json, MacHandoffResponse& out);

} // namespace skyvane
