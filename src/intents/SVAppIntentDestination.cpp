/*
 * Builds the destinations that carry a payload and converts destinations to and from a JSON object
 * with one member. Both directions take member names from caseName and payload keys from the same
 * two constants, so a change to either changes writing and reading together. Decoding narrows step
 * by step: parse the text, require an object, find the single known case, require its nested
 * object, then read the payload. A step that fails throws SVAppIntentDecodingError with the path
 * reached so far, and the final value is made by the same factories that other code uses.
 */
#include "intents/SVAppIntentDestination.h"

#include "model/JsonRead.h"

#include <array>
#include <optional>

namespace skyvane {

namespace {

using Json = nlohmann::json;
using Case = SVAppIntentDestination::Case;
using ErrorKind = SVAppIntentDecodingError::Kind;

// decodeDestination recognises members only through this list. A case added to the enum but not
// here would be counted as absent, and its JSON refused with the wrong-number-of-keys error, even
// if the switches handle it.
constexpr std::array kAllCases{Case::upload,       Case::home,          Case::map,     Case::campaign,
                               Case::achievements, Case::airport,       Case::profile, Case::photo,
                               Case::search,       Case::dailyAircraft, Case::myPhotos};

constexpr const char* kUnlabelledKey = "_0";
constexpr const char* kPendingOnlyKey = "pendingOnly";

std::string caseKey(Case kind) {
    return caseName(kind).toStdString();
}

// Words for the error texts only. Integers, unsigned integers and floats are separate types in the
// JSON library and share the default branch, so 3 and 3.5 are both "a number".
QString jsonKind(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::object:
        return QStringLiteral("a dictionary");
    case Json::value_t::array:
        return QStringLiteral("an array");
    case Json::value_t::string:
        return QStringLiteral("a string");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    default:
        return QStringLiteral("a number");
    }
}

// Being noreturn lets callers end a branch with this call: readID's catch block needs no return
// value, and the type checks in decodeDestination can rely on the type once they are passed.
[[noreturn]] void typeMismatch(QStringList path, const QString& expected, const Json& found) {
    throw SVAppIntentDecodingError(
        ErrorKind::typeMismatch, std::move(path),
        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(expected, jsonKind(found)));
}

// The payload member of a case's nested object: present and not null, else the decoder's
// key-not-found or value-not-found error.
const Json& payloadMember(const Json& nested, Case kind, const char* key) {
    // The returned reference points into the nested object, so it is valid only while the parsed
    // document lives.
    const QString name = caseName(kind);
    const auto it = nested.find(key);
    // The two failures report different paths. {"airport":{}} lacks the key, so the path stops at
    // the object that should hold it, ["airport"]. {"airport":{"_0":null}} has the key, so the
    // path goes on to it, ["airport", "_0"].
    if (it == nested.end()) {
        throw SVAppIntentDecodingError(
            ErrorKind::keyNotFound, {name},
            QStringLiteral("No value associated with key \"%1\".").arg(QString::fromLatin1(key)));
    }
    if (it->is_null()) {
        throw SVAppIntentDecodingError(ErrorKind::valueNotFound, {name, QString::fromLatin1(key)},
                                       QStringLiteral("Expected a value but found null instead."));
    }
    return *it;
}

qint64 readID(const Json& nested, Case kind) {
    const Json& value = payloadMember(nested, kind, kUnlabelledKey);
    // A DecodeError from the shared reader is turned into this decoder's own error, so callers of
    // decodeDestination have one exception type to handle and still get the coding path.
    try {
        return json::read<qint64>(value);
    } catch (const DecodeError&) {
        typeMismatch({caseName(kind), QString::fromLatin1(kUnlabelledKey)}, QStringLiteral("Int64"), value);
    }
}

} // namespace

// Each payload factory starts from the private constructor, which leaves the payload fields at
// their defaults, and then sets just the field its case owns. Setting another field as well would
// make two destinations for the same place compare unequal.
SVAppIntentDestination SVAppIntentDestination::airport(qint64 airportID) {
    SVAppIntentDestination destination(Case::airport);
    destination.id_ = airportID;
    return destination;
}

SVAppIntentDestination SVAppIntentDestination::profile(qint64 userID) {
    SVAppIntentDestination destination(Case::profile);
    destination.id_ = userID;
    return destination;
}

SVAppIntentDestination SVAppIntentDestination::photo(qint64 photoID) {
    SVAppIntentDestination destination(Case::photo);
    destination.id_ = photoID;
    return destination;
}

SVAppIntentDestination SVAppIntentDestination::search(QString query) {
    SVAppIntentDestination destination(Case::search);
    destination.query_ = std::move(query);
    return destination;
}

SVAppIntentDestination SVAppIntentDestination::myPhotos(bool pendingOnly) {
    SVAppIntentDestination destination(Case::myPhotos);
    destination.pendingOnly_ = pendingOnly;
    return destination;
}

bool SVAppIntentDestination::needsMember() const {
    return kind_ == Case::myPhotos || kind_ == Case::upload || kind_ == Case::achievements;
}

// These strings are the JSON member names for writing and reading, so renaming one makes JSON
// written earlier unreadable. The switch has no default, which lets a compiler warn when a new
// enumerator is not handled.
QString caseName(SVAppIntentDestination::Case kind) {
    switch (kind) {
    case Case::upload:
        return QStringLiteral("upload");
    case Case::home:
        return QStringLiteral("home");
    case Case::map:
        return QStringLiteral("map");
    case Case::campaign:
        return QStringLiteral("campaign");
    case Case::achievements:
        return QStringLiteral("achievements");
    case Case::airport:
        return QStringLiteral("airport");
    case Case::profile:
        return QStringLiteral("profile");
    case Case::photo:
        return QStringLiteral("photo");
    case Case::search:
        return QStringLiteral("search");
    case Case::dailyAircraft:
        return QStringLiteral("dailyAircraft");
    case Case::myPhotos:
        return QStringLiteral("myPhotos");
    }
    // Reached only by a value that is not one of the enumerators.
    return {};
}

// The base class is initialised first, so the description is copied for what() before it is moved
// into the member. what() therefore holds the same text in UTF-8.
SVAppIntentDecodingError::SVAppIntentDecodingError(Kind kind, QStringList codingPath,
                                                   QString debugDescription)
    : std::runtime_error(debugDescription.toStdString()), kind_(kind), codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

// airport(42) becomes {"airport":{"_0":42}}, myPhotos(true) becomes
// {"myPhotos":{"pendingOnly":true}} and home() becomes {"home":{}}.
QByteArray encodeDestination(const SVAppIntentDestination& destination) {
    Json nested = Json::object();
    switch (destination.kind()) {
    case Case::airport:
    case Case::profile:
    case Case::photo:
        nested[kUnlabelledKey] = destination.id();
        break;
    case Case::search:
        nested[kUnlabelledKey] = destination.query().toStdString();
        break;
    case Case::myPhotos:
        nested[kPendingOnlyKey] = destination.pendingOnly();
        break;
    // The remaining cases keep the empty object. It must be written as an object and not as null,
    // because decodeDestination refuses a nested value of another type.
    default:
        break;
    }
    Json object = Json::object();
    object[caseKey(destination.kind())] = std::move(nested);
    return QByteArray::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace));
}

SVAppIntentDestination decodeDestination(const QByteArray& utf8) {
    Json document;
    try {
        // Empty input is not valid JSON either and ends in the dataCorrupted error below.
        document = Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::exception&) {
        throw SVAppIntentDecodingError(ErrorKind::dataCorrupted, {},
                                       QStringLiteral("The given data was not valid JSON."));
    }
    if (!document.is_object())
        typeMismatch({}, QStringLiteral("Dictionary<String, Any>"), document);

    // Members that name no case do not count.
    std::optional<Case> found;
    // {"home":{},"note":1} counts one and decodes as home, while {} counts none and
    // {"home":{},"map":{}} counts two, and both of those are refused. The test also guarantees
    // that found holds a value below.
    int counted = 0;
    for (const Case kind : kAllCases) {
        if (document.contains(caseKey(kind))) {
            found = kind;
            ++counted;
        }
    }
    if (counted != 1) {
        throw SVAppIntentDecodingError(ErrorKind::typeMismatch, {},
                                       QStringLiteral("Invalid number of keys found, expected one."));
    }
    const Case kind = *found;
    const Json& nested = document.at(caseKey(kind));
    if (!nested.is_object())
        typeMismatch({caseName(kind)}, QStringLiteral("Dictionary<String, Any>"), nested);

    switch (kind) {
    case Case::airport:
        return SVAppIntentDestination::airport(readID(nested, kind));
    case Case::profile:
        return SVAppIntentDestination::profile(readID(nested, kind));
    case Case::photo:
        return SVAppIntentDestination::photo(readID(nested, kind));
    case Case::search: {
        const Json& value = payloadMember(nested, kind, kUnlabelledKey);
        // Types are checked strictly before get: a number is not turned into search text, nor 1
        // into true for pendingOnly below.
        if (!value.is_string())
            typeMismatch({caseName(kind), QString::fromLatin1(kUnlabelledKey)}, QStringLiteral("String"),
                         value);
        return SVAppIntentDestination::search(QString::fromStdString(value.get<std::string>()));
    }
    case Case::myPhotos: {
        const Json& value = payloadMember(nested, kind, kPendingOnlyKey);
        if (!value.is_boolean())
            typeMismatch({caseName(kind), QString::fromLatin1(kPendingOnlyKey)}, QStringLiteral("Bool"),
                         value);
        return SVAppIntentDestination::myPhotos(value.get<bool>());
    }
    // Cases without a payload do not look inside the nested object, so {"home":{"_0":5}} still
    // decodes as home.
    case Case::upload:
        return SVAppIntentDestination::upload();
    case Case::home:
        return SVAppIntentDestination::home();
    case Case::map:
        return SVAppIntentDestination::map();
    case Case::campaign:
        return SVAppIntentDestination::campaign();
    case Case::achievements:
        return SVAppIntentDestination::achievements();
    case Case::dailyAircraft:
        return SVAppIntentDestination::dailyAircraft();
    }
    // Every enumerator returns above and kind comes from kAllCases, so this only closes the
    // function for values outside the enum.
    throw SVAppIntentDecodingError(ErrorKind::dataCorrupted, {}, QStringLiteral("Unknown destination."));
}

} // namespace skyvane
