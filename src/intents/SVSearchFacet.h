#pragma once

// What a language model may pull out of a free-text photo search: a facet and one short term per
// facet. The records describe themselves to the model as a JSON Schema, read the model's generated
// JSON strictly, and write the accepted constraints as the "local_filters" JSON of a search.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

namespace skyvane {

// Declaration order is also the order of the choices offered to the model.
enum class SVSearchFacet {
    airline,
    aircraft,
    weather,
    light,
    angle,
    action,
    registration,
    airport,
    photographer,
    subject,
    livery,
};

inline constexpr std::array kAllSearchFacets{
    SVSearchFacet::airline,      SVSearchFacet::aircraft, SVSearchFacet::weather,      SVSearchFacet::light,
    SVSearchFacet::angle,        SVSearchFacet::action,   SVSearchFacet::registration, SVSearchFacet::airport,
    SVSearchFacet::photographer, SVSearchFacet::subject,  SVSearchFacet::livery,
};

QString rawValue(SVSearchFacet facet);
// Exact, case-sensitive; any other text gives none.
std::optional<SVSearchFacet> searchFacetFromRawValue(const QString& raw);

struct SVSearchConstraint {
    SVSearchFacet field = SVSearchFacet::airline;
    QString value;

    friend bool operator==(const SVSearchConstraint&, const SVSearchConstraint&) = default;
};

// The answer the model is asked to generate.
struct SVGeneratedSearch {
    QList<SVSearchConstraint> constraints;

    static constexpr int kMaximumConstraints = 6;

    // The JSON Schema handed to the model, with the descriptions that steer it, the facet choice
    // list in declaration order and the maximum of six constraints. Compact UTF-8.
    static QByteArray generationSchema();
    // Reads the model's generated JSON. Throws SVGenerationError when it is not an object with a
    // "constraints" array of {"field", "value"} objects, or names a facet that does not exist.
    static SVGeneratedSearch fromGeneratedJSON(const QByteArray& json);
};

// The model's answer could not be turned into the generated record.
class SVGenerationError : public std::runtime_error {
public:
    enum class Kind { decodingFailure };

    SVGenerationError(Kind kind, QByteArray rawContent, QString debugDescription);

    Kind kind() const { return kind_; }
    // The generated JSON text as the model produced it.
    const QByteArray& rawContent() const { return rawContent_; }
    const QString& debugDescription() const { return debugDescription_; }

private:
    Kind kind_;
    QByteArray rawContent_;
    QString debugDescription_;
};

// The constraints as sent in "local_filters": a compact JSON array of {"field","value"} objects in
// the given order, values exactly as generated, non-ASCII as UTF-8 and every "/" written "\/".
// None when a value cannot be written as UTF-8 JSON.
std::optional<QByteArray> encodeSearchConstraints(const QList<SVSearchConstraint>& constraints);

} // namespace skyvane
