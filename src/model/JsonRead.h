#pragma once

// Reading web API records from JSON. Records are read strictly by the kind of each field unless
// their reader names one of the lenient readers below. This header pulls in the whole of
// nlohmann-json: include it from .cpp files only.

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace skyvane {

// A reply or record that does not have the shape its reader expects.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

using Json = nlohmann::json;

[[noreturn]] void fail(std::string_view what);
void requireObject(const Json& value);

// Strict reading by kind. Text: a string. Integer: an integral number within the signed 64-bit
// range (5 and 5.0, never true or 3.7). Real: any number. Flag: true or false. URL: a string that
// forms an address. Lists and maps: every element of the kind. Records: their own from_json.
template <class T> struct Reader {
    static T read(const Json& value) {
        T out{};
        from_json(value, out);
        return out;
    }
};

// The document itself, for callers that read it their own way.
template <> struct Reader<Json> {
    static Json read(const Json& value) { return value; }
};
template <> struct Reader<QString> { static QString read(const Json& value); };
template <> struct Reader<qint64> { static qint64 read(const Json& value); };
template <> struct Reader<int> { static int read(const Json& value); };
template <> struct Reader<double> { static double read(const Json& value); };
template <> struct Reader<bool> { static bool read(const Json& value); };
template <> struct Reader<QUrl> { static QUrl read(const Json& value); };
template <class T> struct Reader<QList<T>> {
    static QList<T> read(const Json& value) {
        if (!value.is_array())
            fail("expected an array");
        QList<T> out;
        out.reserve(qsizetype(value.size()));
        for (const Json& element : value)
            out.append(Reader<T>::read(element));
        return out;
    }
};
template <class T> struct Reader<QMap<QString, T>> {
    static QMap<QString, T> read(const Json& value) {
        if (!value.is_object())
            fail("expected an object");
        QMap<QString, T> out;
        for (auto it = value.begin(); it != value.end(); ++it)
            out.insert(QString::fromStdString(it.key()), Reader<T>::read(it.value()));
        return out;
    }
};

template <class T> T read(const Json& value) {
    return Reader<T>::read(value);
}

// A required member: present, not null, of its kind.
template <class T> T required(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end())
        fail(std::string("missing ") + std::string(key));
    if (it->is_null())
        fail(std::string("null ") + std::string(key));
    return Reader<T>::read(*it);
}

// An optional member: absent or null gives none; a present value must be of its kind.
template <class T> std::optional<T> optional(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return Reader<T>::read(*it);
}

template <class T> T orDefault(const Json& object, std::string_view key, T fallback) {
    auto value = optional<T>(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

// An optional member whose failure gives none instead of failing the record.
template <class T> std::optional<T> optionalOrNone(const Json& object, std::string_view key) {
    try {
        return optional<T>(object, key);
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// The lenient readers, for fields the server sends in more than one JSON form.
std::optional<QString> lenientText(const Json& object, std::string_view key);
std::optional<qint64> lenientInt(const Json& object, std::string_view key); // throws DecodeError
bool lenientBool(const Json& object, std::string_view key);                 // throws DecodeError
std::optional<QMap<QString, QString>> lenientTextMap(const Json& object, std::string_view key);
std::optional<qint64> intOrText(const Json& object, std::string_view key);
std::optional<qint64> intOrTextOrReal(const Json& object, std::string_view key);
std::optional<double> realOrIntOrText(const Json& object, std::string_view key);

// Writes the member only when the value is present (texts as UTF-8).
template <class J, class T> void putOptional(J& object, const char* key, const std::optional<T>& value) {
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>)
        object[key] = value->toStdString();
    else
        object[key] = *value;
}

// The same readers on a value already taken out of its object.
std::optional<QString> lenientTextValue(const Json& value);

// "+5", "-0", "007" are integer texts; "5.0", "+", "", " 5" are not.
std::optional<qint64> parseIntegerText(std::string_view text);
// The shortest digits that read back as the same double, always with a decimal point.
QString standardRealText(double value);

// Parses a whole reply body and reads it as T; none when it is not JSON or not a T.
template <class T> std::optional<T> decode(const QByteArray& bytes) {
    try {
        const Json document = Json::parse(bytes.begin(), bytes.end());
        return Reader<T>::read(document);
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace json

// A list that leaves out the elements it cannot read instead of failing.
template <class Element> struct LossyDecodableArray { QList<Element> elements; };

namespace json {
template <class Element> struct Reader<LossyDecodableArray<Element>> {
    static LossyDecodableArray<Element> read(const Json& value) {
        if (!value.is_array())
            fail("expected an array");
        LossyDecodableArray<Element> out;
        for (const Json& element : value) {
            try {
                out.elements.append(Reader<Element>::read(element));
            } catch (const DecodeError&) {
            } catch (const Json::exception&) {
            }
        }
        return out;
    }
};
} // namespace json

} // namespace skyvane
