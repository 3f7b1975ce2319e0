#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

namespace skyvane {

// A table's horizontal header title, looked up in the catalog from its columns' keys (UTF-8, in
// column order), so every table names and retranslates its columns alike. Nothing for other
// orientations, roles or sections: the model's own header answers those.
std::optional<QString> localizedColumnTitle(std::initializer_list<const char*> keys, int section,
                                            Qt::Orientation orientation, int role);

} // namespace skyvane
