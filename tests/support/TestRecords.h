#pragma once

// Small reply records for tests of the request routine.

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane::test {

// {"success": flag, "value": optional text}; any other shape fails to read.
struct EchoReply {
    bool success = false;
    std::optional<QString> value;
};

void from_json(const nlohmann::json& json, EchoReply& out);

} // namespace skyvane::test
