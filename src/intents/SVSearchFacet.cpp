/*
 * Takes photo-search constraints from a language model's output to the JSON of a search. The
 * strings of rawValue tie the steps together: the schema offers them as choices, the parser maps
 * generated text back through them and the encoder writes them out, so changing one changes all
 * three. Parsing is all or nothing: the first bad element throws SVGenerationError with the
 * complete generated text, and no partial list comes back. The encoder signals failure with an
 * empty optional instead.
 */
#include "intents/SVSearchFacet.h"

#include <nlohmann/json.hpp>

namespace skyvane {

namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr const char* kConstraintValueDescription =
    "One short search term, never a sentence or an instruction. Use Chinese for visual tags, preserve "
    "aircraft numbers, registrations and usernames.";
constexpr const char* kConstraintsDescription =
    "Only explicit positive requirements in the user's photo search. Empty for exclusions, OR "
    "alternatives, non-photo searches or ambiguous requests.";

// Because this never returns, callers can dereference an iterator or optional right after the
// check that guards it.
[[noreturn]] void failSearchGeneration(const QByteArray& raw, const QString& why) {
    throw SVGenerationError(SVGenerationError::Kind::decodingFailure, raw, why);
}

// The type is checked first because get<std::string>() on another type would throw the JSON
// library's own exception instead of SVGenerationError. The key serves only the message.
QString generatedSearchText(const nlohmann::json& value, const QByteArray& raw, const char* key) {
    if (!value.is_string())
        failSearchGeneration(raw, QStringLiteral("Expected a string for \"%1\"").arg(QLatin1String(key)));
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

QString rawValue(SVSearchFacet facet) {
    switch (facet) {
    case SVSearchFacet::airline:
        return QStringLiteral("airline");
    case SVSearchFacet::aircraft:
        return QStringLiteral("aircraft");
    case SVSearchFacet::weather:
        return QStringLiteral("weather");
    case SVSearchFacet::light:
        return QStringLiteral("light");
    case SVSearchFacet::angle:
        return QStringLiteral("angle");
    case SVSearchFacet::action:
        return QStringLiteral("action");
    case SVSearchFacet::registration:
        return QStringLiteral("registration");
    case SVSearchFacet::airport:
        return QStringLiteral("airport");
    case SVSearchFacet::photographer:
        return QStringLiteral("photographer");
    case SVSearchFacet::subject:
        return QStringLiteral("subject");
    case SVSearchFacet::livery:
        return QStringLiteral("livery");
    }
    // Reached only by a value outside the enum. Without a default case, the compiler can warn when
    // a new facet has no name here.
    return {};
}

std::optional<SVSearchFacet> searchFacetFromRawValue(const QString& raw) {
    // Searches the same array the schema lists its choices from, so a facet left out of
    // kAllSearchFacets is neither offered nor accepted, even if rawValue names it.
    for (SVSearchFacet facet : kAllSearchFacets) {
        if (rawValue(facet) == raw)
            return facet;
    }
    return std::nullopt;
}

// The base class is initialised before the members, so what() gets its copy of the description
// before the last initialiser moves it away.
SVGenerationError::SVGenerationError(Kind kind, QByteArray rawContent, QString debugDescription)
    : std::runtime_error(debugDescription.toStdString()), kind_(kind), rawContent_(std::move(rawContent)),
      debugDescription_(std::move(debugDescription)) {}

QByteArray SVGeneratedSearch::generationSchema() {
    OrderedJson choices = OrderedJson::array();
    for (SVSearchFacet facet : kAllSearchFacets)
        choices.push_back(rawValue(facet).toStdString());

    // OrderedJson writes keys in the order they are first assigned, so the order of these
    // statements is the order of the schema's text.
    OrderedJson constraint;
    constraint["type"] = "object";
    constraint["title"] = "SVSearchConstraint";
    constraint["properties"]["field"] = {{"type", "string"}, {"enum", choices}};
    constraint["properties"]["value"] = {{"type", "string"}, {"description", kConstraintValueDescription}};
    // A braced list of bare strings becomes a JSON array; the lists of pairs that start with a
    // string, as above, become objects.
    constraint["required"] = {"field", "value"};
    constraint["additionalProperties"] = false;

    OrderedJson schema;
    schema["type"] = "object";
    schema["title"] = "SVGeneratedSearch";
    schema["properties"]["constraints"] = {{"type", "array"},
                                           {"description", kConstraintsDescription},
                                           {"items", constraint},
                                           {"maxItems", kMaximumConstraints}};
    schema["required"] = {"constraints"};
    schema["additionalProperties"] = false;
    const std::string text = schema.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

SVGeneratedSearch SVGeneratedSearch::fromGeneratedJSON(const QByteArray& json) {
    nlohmann::json document;
    try {
        // The whole input must be one JSON value: a sentence before or after the object fails as
        // well.
        document = nlohmann::json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::exception&) {
        failSearchGeneration(json, QStringLiteral("The generated content is not JSON"));
    }
    if (!document.is_object())
        failSearchGeneration(json, QStringLiteral("Expected an object"));
    const auto list = document.find("constraints");
    if (list == document.end() || !list->is_array())
        failSearchGeneration(json, QStringLiteral("Expected an array for \"constraints\""));
    SVGeneratedSearch out;
    // An empty array is a valid answer and gives a record without constraints.
    // {"field":"airport","value":"PEK"} passes each check and is appended as the airport facet
    // with the text "PEK"; "Airport" would throw, since the match is case-sensitive.
    for (const nlohmann::json& element : *list) {
        if (!element.is_object())
            failSearchGeneration(json, QStringLiteral("Expected an object in \"constraints\""));
        const auto field = element.find("field");
        const auto value = element.find("value");
        if (field == element.end() || value == element.end())
            failSearchGeneration(json, QStringLiteral("Missing \"field\" or \"value\""));
        const QString raw = generatedSearchText(*field, json, "field");
        const std::optional<SVSearchFacet> facet = searchFacetFromRawValue(raw);
        if (!facet) {
            failSearchGeneration(json,
                                 QStringLiteral("Unexpected rawValue \"%1\" for SVSearchFacet").arg(raw));
        }
        out.constraints.append({*facet, generatedSearchText(*value, json, "value")});
    }
    return out;
}

std::optional<QByteArray> encodeSearchConstraints(const QList<SVSearchConstraint>& constraints) {
    // Starts as an array rather than null, so an empty list is written as "[]".
    OrderedJson array = OrderedJson::array();
    for (const SVSearchConstraint& constraint : constraints) {
        OrderedJson object;
        object["field"] = rawValue(constraint.field).toStdString();
        object["value"] = constraint.value.toStdString();
        array.push_back(std::move(object));
    }
    std::string text;
    try {
        // dump() throws when a string is not valid UTF-8, which becomes the empty result.
        text = array.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // The wire form escapes the solidus; "/" only ever occurs inside the texts here.
    QByteArray out;
    out.reserve(qsizetype(text.size()));
    // Going byte by byte is enough, since every byte of a multi-byte UTF-8 character is 0x80 or
    // above and cannot equal "/". A livery value of A/B comes out as
    // [{"field":"livery","value":"A\/B"}].
    for (char c : text) {
        if (c == '/')
            out.append("\\/");
        else
            out.append(c);
    }
    return out;
}

} // namespace skyvane
