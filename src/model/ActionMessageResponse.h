#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// The reply of many form-encoded actions and of two multipart uploads.
struct ActionMessageResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<bool> locked;
    std::optional<QString> uploadSuspendedUntil;
    std::optional<QString> uploadSuspendReason;
};

void from_json(const nlohmann::json& json, ActionMessageResponse& out);

} // namespace skyvane
