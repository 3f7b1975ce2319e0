#pragma once

// The two sources behind localizedText, kept apart from the lookup itself so that their content
// and the reading of the shipped catalog can be checked on their own.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <span>

namespace skyvane {

// Key (Simplified Chinese, as written at the call site) → language code → text.
using L10nCatalog = QHash<QString, QHash<QString, QString>>;

// The catalog as shipped in the application's resources.
inline constexpr const char* kL10nCatalogPath = ":/SVL10nCatalog.json";

// {key: {language: text}} exactly; anything else (not JSON, another shape, a non-text leaf
// anywhere) gives an empty catalog, so one bad row cannot leave half a catalog in use.
L10nCatalog parseCatalog(const QByteArray& json);

// An unreadable or missing file is an empty catalog as well.
L10nCatalog loadCatalog(const QString& path);

// One row of the built-in table (UTF-8 literals).
struct BuiltInText {
    const char* key;
    const char* english;
    const char* traditional;
};

// The built-in table's rows in their fixed order.
std::span<const BuiltInText> builtInTexts();

} // namespace skyvane
