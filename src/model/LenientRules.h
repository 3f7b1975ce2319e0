#pragma once

// The named reading rules of the review records: the same value may arrive as a number, a text
// or a flag, and these rules decide what the pages show. Each reads the member under one key of a
// JSON object; a missing key and null are both absent. None of them fails: what a rule cannot read
// gives none. Numbers beyond the signed 64-bit range read as none wherever an integer is asked for.

#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace skyvane {

// A text as itself; integers in decimal; other numbers in their shortest form; flags as "1"/"0";
// a list of texts joined with "；" (U+FF1B).
std::optional<QString> readLenientText(const nlohmann::json& object, std::string_view key);
// An integer; a decimal integer text ("+5", "-0", "007"); another number truncated toward zero.
std::optional<qint64> readLenientInt(const nlohmann::json& object, std::string_view key);
// A number; a decimal number text ("12.5", "1e3"; no "inf" or "nan").
std::optional<double> readLenientDouble(const nlohmann::json& object, std::string_view key);
// A flag; a number (true when non-zero); "1"/"true"/"yes" and "0"/"false"/"no" in any case.
// Any other text gives none.
std::optional<bool> readLenientFlag(const nlohmann::json& object, std::string_view key);

// A flag that reads every value: true for true, a non-zero number or "1"/"true"/"yes" in any
// case, false for everything else. Written back as a plain JSON flag.
struct FlexibleBool {
    bool value = false;
    friend bool operator==(const FlexibleBool&, const FlexibleBool&) = default;
};

void from_json(const nlohmann::json& json, FlexibleBool& out);
void to_json(nlohmann::json& json, const FlexibleBool& value);
inline size_t qHash(const FlexibleBool& v, size_t seed = 0) noexcept {
    return ::qHash(v.value, seed);
}

// A FlexibleBool member: absent or null gives none, never false.
std::optional<FlexibleBool> readFlexibleBool(const nlohmann::json& object, std::string_view key);

} // namespace skyvane
