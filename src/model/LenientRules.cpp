/*
 * Reads members whose JSON type varies, and settles what each type means as a flag. Text, integer
 * and real reads are passed on to the shared JSON readers; the flag rules are worked out here.
 * Both keyed flag readers look the member up through one helper, so they agree on what counts as
 * absent.
 */
#include "model/LenientRules.h"

#include "model/JsonRead.h"

namespace skyvane {

namespace {

// The result points into the given object, so it holds only while that object lives unchanged.
const nlohmann::json* presentMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Expects a number. Each stored kind is compared in its own type, so 0.5 counts as non-zero
// instead of being cut to 0. Unsigned comes first because is_number_integer is also true for
// unsigned values.
bool isNonZeroNumber(const nlohmann::json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() != 0;
    if (value.is_number_integer())
        return value.get<std::int64_t>() != 0;
    return value.get<double>() != 0.0;
}

} // namespace

std::optional<QString> readLenientText(const nlohmann::json& object, std::string_view key) {
    return json::lenientText(object, key);
}

std::optional<qint64> readLenientInt(const nlohmann::json& object, std::string_view key) {
    return json::intOrTextOrReal(object, key);
}

std::optional<double> readLenientDouble(const nlohmann::json& object, std::string_view key) {
    return json::realOrIntOrText(object, key);
}

std::optional<bool> readLenientFlag(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = presentMember(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return isNonZeroNumber(*value);
    if (value->is_string()) {
        // Nothing is trimmed: "YES" matches after lowering, " yes" does not.
        const QString lowered = QString::fromStdString(value->get_ref<const std::string&>()).toLower();
        if (lowered == u"1" || lowered == u"true" || lowered == u"yes")
            return true;
        if (lowered == u"0" || lowered == u"false" || lowered == u"no")
            return false;
    }
    return std::nullopt;
}

void from_json(const nlohmann::json& json, FlexibleBool& out) {
    if (json.is_boolean())
        out.value = json.get<bool>();
    else if (json.is_number())
        out.value = isNonZeroNumber(json);
    else if (json.is_string()) {
        const QString lowered = QString::fromStdString(json.get_ref<const std::string&>()).toLower();
        // Only the yes words are tested: "maybe" becomes false here, where readLenientFlag gives
        // none.
        out.value = lowered == u"1" || lowered == u"true" || lowered == u"yes";
    } else
        out.value = false;
}

void to_json(nlohmann::json& json, const FlexibleBool& value) {
    json = value.value;
}

std::optional<FlexibleBool> readFlexibleBool(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = presentMember(object, key);
    if (!value)
        return std::nullopt;
    FlexibleBool out;
    from_json(*value, out);
    return out;
}

} // namespace skyvane
