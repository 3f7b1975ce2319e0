/*
 * Reads one JSON value as a count, taking each JSON type in its own branch and giving none for a
 * null pointer or an unsuitable type.
 */
#include "intents/SVSiriRead.h"

#include "model/JsonRead.h"

#include <cmath>

namespace skyvane {

std::optional<qint64> siriNonNegativeInt(const nlohmann::json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_string()) {
        const std::optional<qint64> parsed = json::parseIntegerText(value->get_ref<const std::string&>());
        if (!parsed || *parsed < 0)
            return std::nullopt;
        return parsed;
    }
    // Tested before is_number_integer(), which is also true for unsigned values; a number above
    // the qint64 maximum would otherwise turn negative there.
    if (value->is_number_unsigned()) {
        const auto number = value->get<quint64>();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value->is_number_integer()) {
        const auto number = value->get<qint64>();
        return number < 0 ? std::nullopt : std::optional<qint64>(number);
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The limit is 2^63, which a double holds exactly, so the cast below stays in range: 3.0
        // gives 3, while 3.5 and -1.0 give none.
        if (!std::isfinite(number) || number < 0 || number >= 9223372036854775808.0 ||
            number != std::floor(number))
            return std::nullopt;
        return qint64(number);
    }
    return std::nullopt;
}

} // namespace skyvane
