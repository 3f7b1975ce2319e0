#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// The server's minimal reply, read for its message when a reply is not what the caller expected.
struct MacActionResponse {
    bool success = false;
    std::optional<QString> message;
};

void from_json(const nlohmann::json& json, MacActionResponse& out);

} // namespace skyvane
