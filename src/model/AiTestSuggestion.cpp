/*
 * Reads an AI suggestion from JSON and hashes it. Once the value is known to be an object, each
 * member goes through a lenient reader, and `reasons` through a chain that tries several shapes in
 * turn.
 */
#include "model/AiTestSuggestion.h"

#include "model/JsonRead.h"
#include "model/LenientRules.h"
#include "model/RecordHash.h"

#include <algorithm>

namespace skyvane {

namespace {

// A list of texts; else one non-empty text (numbers and flags as text); else a list of integers
// as decimal texts; else none.
std::optional<QList<QString>> readReasons(const nlohmann::json& object) {
    const auto it = object.find("reasons");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // An empty array passes this test too and gives an empty list, not nullopt. A mixed array such
    // as ["a", 1] falls through to the later attempts.
    if (it->is_array() &&
        std::all_of(it->begin(), it->end(), [](const nlohmann::json& v) { return v.is_string(); }))
        return json::read<QList<QString>>(*it);
    if (auto text = readLenientText(object, "reasons"); text && !text->isEmpty())
        return QList<QString>{*text};
    // [3, 12] becomes "3" and "12".
    if (auto numbers = json::optionalOrNone<QList<qint64>>(object, "reasons")) {
        QList<QString> out;
        for (qint64 n : *numbers)
            out.append(QString::number(n));
        return out;
    }
    return std::nullopt;
}

} // namespace

// Covers the same eight members that the defaulted equality compares, so equal suggestions hash
// alike.
size_t qHash(const AiTestSuggestion& s, size_t seed) noexcept {
    return hashRecord(seed, s.status, s.action, s.reasons, s.confidence, s.notes, s.model, s.error,
                      s.reviewedAt);
}

void from_json(const nlohmann::json& json, AiTestSuggestion& out) {
    json::requireObject(json);
    out.status = readLenientText(json, "status");
    out.action = readLenientText(json, "action");
    out.reasons = readReasons(json);
    out.confidence = readLenientDouble(json, "confidence");
    out.notes = readLenientText(json, "notes");
    out.model = readLenientText(json, "model");
    out.error = readLenientText(json, "error");
    out.reviewedAt = readLenientText(json, "reviewed_at");
}

} // namespace skyvane
