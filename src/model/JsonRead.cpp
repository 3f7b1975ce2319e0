/*
 * Turns JSON values into Qt and number types in two ways. The strict readers accept a single kind
 * and throw DecodeError through fail for anything else. The lenient ones look a member up by key
 * and try several forms in turn; most give none when no form fits, while lenientInt and
 * lenientBool throw. Both ways share strictInteger, so they agree on which numbers count as
 * integers.
 */
#include "model/JsonRead.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace skyvane::json {

namespace {

// Doubles at or beyond 2^63 do not fit a signed 64-bit integer.
constexpr double kInt64Bound = 9223372036854775808.0;

// Gives 5 for 5.0 and none for 3.7. The range test has to come before the cast, since converting a
// double that does not fit is undefined; -2^63 fits, 2^63 does not.
std::optional<qint64> integralDouble(double d) {
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kInt64Bound || d >= kInt64Bound)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// The strict integer kind: integral numbers within range, nothing else.
std::optional<qint64> strictInteger(const Json& value) {
    // is_number_integer is also true for unsigned values, so these are kept out here and get their
    // own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_float())
        return integralDouble(value.get<double>());
    return std::nullopt;
}

// The value must already be known to be a number. Integers beyond 2^53 may be rounded.
double numberValue(const Json& value) {
    if (value.is_number_unsigned())
        return double(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return double(value.get<std::int64_t>());
    return value.get<double>();
}

// The value must already be known to be a string, or get_ref throws.
QString text(const Json& value) {
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// Gives null for a missing key and also when `object` is no object. The pointer leads into
// `object` and is good only while that lives unchanged.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Takes 42, 42.0 and "42"; "42.0", flags and null give none.
std::optional<qint64> intOrTextValue(const Json& value) {
    if (auto i = strictInteger(value))
        return i;
    if (value.is_string())
        return parseIntegerText(value.get_ref<const std::string&>());
    return std::nullopt;
}

} // namespace

void fail(std::string_view what) {
    throw DecodeError(std::string(what));
}

void requireObject(const Json& value) {
    if (!value.is_object())
        fail("expected an object");
}

QString Reader<QString>::read(const Json& value) {
    if (!value.is_string())
        fail("expected text");
    return text(value);
}

qint64 Reader<qint64>::read(const Json& value) {
    if (auto i = strictInteger(value))
        return *i;
    fail("expected an integer");
}

// Reads 64 bits first so that the range can be checked before narrowing.
int Reader<int>::read(const Json& value) {
    const qint64 v = Reader<qint64>::read(value);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        fail("integer out of range");
    return int(v);
}

double Reader<double>::read(const Json& value) {
    if (!value.is_number())
        fail("expected a number");
    return numberValue(value);
}

bool Reader<bool>::read(const Json& value) {
    if (!value.is_boolean())
        fail("expected a flag");
    return value.get<bool>();
}

// Checks the form of the text only, so a relative path passes too.
QUrl Reader<QUrl>::read(const Json& value) {
    if (!value.is_string())
        fail("expected an address");
    const QString s = text(value);
    const QUrl url(s, QUrl::StrictMode);
    if (s.isEmpty() || !url.isValid())
        fail("expected an address");
    return url;
}

// Works in two passes: the first makes sure that only digits follow the sign, the second adds them
// up.
std::optional<qint64> parseIntegerText(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    // Only one sign is taken off, so "+-5" fails at the digit check.
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Accumulate negatively so the most negative value fits.
    qint64 value = 0;
    for (char c : s) {
        const int digit = c - '0';
        // Checks before multiplying, as signed overflow is undefined. With value
        // -922337203685477580 a digit 8 still fits and gives exactly the minimum, while a digit 9
        // gives none.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is refused without a
        // minus sign.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

QString standardRealText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string s(buffer, result.ptr);
    // Marks the text as a real number: 3 becomes "3.0", while 2.5 and 1e+30 stay as they are.
    if (s.find_first_of(".eEn") == std::string::npos) // "n": nan and inf keep their spelling
        s += ".0";
    return QString::fromStdString(s);
}

// Turns a single value into text: 5 and 5.0 give "5", 2.5 gives "2.5", true gives "1". Null and
// objects give none.
std::optional<QString> lenientTextValue(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return text(value);
    if (auto i = strictInteger(value); i && !value.is_number_float())
        return QString::number(*i);
    // Reached by reals and by unsigned integers too large for qint64.
    if (value.is_number()) {
        const double d = numberValue(value);
        const double rounded = std::round(d);
        if (rounded == d && d >= -kInt64Bound && d < kInt64Bound)
            return QString::number(static_cast<qint64>(rounded));
        return standardRealText(d);
    }
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    // Joins a list of texts with a full-width semicolon. An empty list gives an empty text, not
    // none; one element of another kind drops the whole list.
    if (value.is_array()) {
        QStringList parts;
        for (const Json& element : value) {
            if (!element.is_string())
                return std::nullopt;
            parts.append(text(element));
        }
        return parts.join(QChar(0xFF1B));
    }
    return std::nullopt;
}

std::optional<QString> lenientText(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? lenientTextValue(*value) : std::nullopt;
}

// Absent and null give none, but a present value that cannot be used throws: 3.7 gives 3 and "12"
// gives 12, while "3.7" and true fail.
std::optional<qint64> lenientInt(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (auto i = strictInteger(*value); i && !value->is_number_float())
        return i;
    if (value->is_string()) {
        if (auto i = parseIntegerText(value->get_ref<const std::string&>()))
            return i;
        fail("expected an integer text");
    }
    if (value->is_number()) {
        // Cuts towards zero, so -3.7 becomes -3. The range check guards the cast.
        const double truncated = std::trunc(numberValue(*value));
        if (truncated >= -kInt64Bound && truncated < kInt64Bound)
            return static_cast<qint64>(truncated);
        fail("integer out of range");
    }
    fail("expected an integer");
}

// Unlike in lenientInt, a missing or null member throws.
bool lenientBool(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value)
        fail("missing flag");
    if (value->is_boolean())
        return value->get<bool>();
    // Tested before strictInteger, which would refuse unsigned values above the signed range.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() != 0;
    if (auto i = strictInteger(*value))
        return *i != 0;
    // Case is ignored but spaces are not; any other text falls through to the failure at the end.
    if (value->is_string()) {
        const QString lowered = text(*value).toLower();
        if (lowered == u"1" || lowered == u"true" || lowered == u"yes")
            return true;
        if (lowered == u"0" || lowered == u"false" || lowered == u"no")
            return false;
    }
    fail("expected a flag");
}

// Tries to read the values as one kind first, so the spelling of a number depends on its
// neighbours: 1 beside 2.5 becomes "1.0", but beside 2 or a text it becomes "1".
std::optional<QMap<QString, QString>> lenientTextMap(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value || !value->is_object())
        return std::nullopt;
    QMap<QString, QString> out;
    // An empty object gives an empty map, whereas a filled one with no usable value gives none at
    // the end.
    if (value->empty())
        return out;
    const auto all = [&](auto predicate) { return std::all_of(value->begin(), value->end(), predicate); };
    if (all([](const Json& v) { return v.is_string(); })) {
        for (auto it = value->begin(); it != value->end(); ++it)
            out.insert(QString::fromStdString(it.key()), text(it.value()));
        return out;
    }
    // Must come before the general number case, which would write 1 as "1.0".
    if (all([](const Json& v) { return strictInteger(v).has_value(); })) {
        for (auto it = value->begin(); it != value->end(); ++it)
            out.insert(QString::fromStdString(it.key()), QString::number(*strictInteger(it.value())));
        return out;
    }
    if (all([](const Json& v) { return v.is_number(); })) {
        for (auto it = value->begin(); it != value->end(); ++it)
            out.insert(QString::fromStdString(it.key()), standardRealText(numberValue(it.value())));
        return out;
    }
    if (all([](const Json& v) { return v.is_boolean(); })) {
        for (auto it = value->begin(); it != value->end(); ++it)
            out.insert(QString::fromStdString(it.key()),
                       it.value().get<bool>() ? QStringLiteral("1") : QStringLiteral("0"));
        return out;
    }
    // Mixed kinds are converted one by one; entries without a text form, such as null, are left
    // out.
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (auto t = lenientTextValue(it.value()))
            out.insert(QString::fromStdString(it.key()), *t);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<qint64> intOrText(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? intOrTextValue(*value) : std::nullopt;
}

// Extends intOrText by cutting reals: 3.7 gives 3, but the text "3.7" still gives none. It does
// not throw for a value out of range.
std::optional<qint64> intOrTextOrReal(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (auto i = intOrTextValue(*value))
        return i;
    if (value->is_number()) {
        const double truncated = std::trunc(numberValue(*value));
        if (truncated >= -kInt64Bound && truncated < kInt64Bound)
            return static_cast<qint64>(truncated);
    }
    return std::nullopt;
}

std::optional<double> realOrIntOrText(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return numberValue(*value);
    if (value->is_string()) {
        const std::string& s = value->get_ref<const std::string&>();
        // from_chars takes no "+" and would read "inf" or "nan"; a decimal text starts with a digit
        // or a point once its sign is off.
        const char* begin = s.data() + (!s.empty() && s.front() == '+' ? 1 : 0);
        const char* end = s.data() + s.size();
        // Steps over a minus only when no plus came first, so "+-1.5" is refused while "-1.5" and
        // "+1.5" are read.
        const char* first = begin != end && *begin == '-' && s.front() != '+' ? begin + 1 : begin;
        if (first == end || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.'))
            return std::nullopt;
        double d = 0;
        const auto result = std::from_chars(begin, end, d, std::chars_format::general);
        // The whole text has to be used up, so "12m" gives none, as does a number too large for a
        // double.
        if (result.ec != std::errc() || result.ptr != end || !std::isfinite(d))
            return std::nullopt;
        return d;
    }
    return std::nullopt;
}

} // namespace skyvane::json
