#pragma once

// Shared by the record tests: a record read from a JSON text, as a table row holds it.

#include "model/JsonRead.h"

#include <QString>

#include <optional>

namespace skyvane::test {

// The record, or nothing when the text does not read as one.
template <class T> std::optional<T> decodeText(const QString& text) {
    return json::decode<T>(text.toUtf8());
}

} // namespace skyvane::test
