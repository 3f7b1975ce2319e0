#include "model/AiTestSuggestion.h"

#include "model/JsonRead.h"

#include <algorithm>

namespace skyvane {

namespace {

// A list of texts; else one non-empty text (numbers and flags as text); else a list of integers
// as decimal texts; else none.
std::optional<QList<QString>> readReasons(const nlohmann::json& object) {
    const auto it = object.find("reasons");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_array() && std::all_of(it->begin(), it->end(), [](const nlohmann::json& v) { return v.is_string(); }))
        return json::read<QList<QString>>(*it);
    if (auto text = json::lenientTextValue(*it); text && !text->isEmpty())
        return QList<QString>{*text};
    if (auto numbers = json::optionalOrNone<QList<qint64>>(object, "reasons")) {
        QList<QString> out;
        for (qint64 n : *numbers)
            out.append(QString::number(n));
        return out;
    }
    return std::nullopt;
}

} // namespace

void from_json(const nlohmann::json& json, AiTestSuggestion& out) {
    json::requireObject(json);
    out.status = json::lenientText(json, "status");
    out.action = json::lenientText(json, "action");
    out.reasons = readReasons(json);
    out.confidence = json::realOrIntOrText(json, "confidence");
    out.notes = json::lenientText(json, "notes");
    out.model = json::lenientText(json, "model");
    out.error = json::lenientText(json, "error");
    out.reviewedAt = json::lenientText(json, "reviewed_at");
}

} // namespace skyvane
