#pragma once

// The strict count reader of the intents' replies: a whole, non-negative JSON number (never a
// boolean) below 2^63, or a decimal integer text with an optional sign that is not negative.

#include <nlohmann/json_fwd.hpp>

#include <QtGlobal>

#include <optional>

namespace skyvane {

std::optional<qint64> siriNonNegativeInt(const nlohmann::json* value);

} // namespace skyvane
