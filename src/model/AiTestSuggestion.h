#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// The AI review suggestion attached to a photo. Every member is read leniently, so only a value
// that is not a JSON object fails to read.
struct AiTestSuggestion {
    std::optional<QString> status;
    std::optional<QString> action; // "approve" or "reject"
    std::optional<QList<QString>> reasons;
    std::optional<double> confidence;
    std::optional<QString> notes;
    std::optional<QString> model;
    std::optional<QString> error;
    std::optional<QString> reviewedAt;

    friend bool operator==(const AiTestSuggestion&, const AiTestSuggestion&) = default;
};

void from_json(const nlohmann::json& json, AiTestSuggestion& out);
size_t qHash(const AiTestSuggestion& suggestion, size_t seed = 0) noexcept;

} // namespace skyvane
