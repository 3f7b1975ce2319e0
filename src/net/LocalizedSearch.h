#pragma once

#include <QString>

namespace skyvane {

// Client-side filters match the way a person reads: "cafe" finds "Café" and "ZSSS" finds
// "zsss". The interface languages (Chinese and English) have no case rules of their own, so the
// fold is the same in each of them.

// The form both sides of a match are brought to: decomposed, without combining marks, and
// case-folded. Lists that are filtered on every keystroke fold
// their texts once with this and test with foldedContains.
QString foldedForSearch(const QString& text);

// Whether the already folded text holds the query; the query is folded here. An empty query (or
// one that folds to nothing) is held by no text, as a search for nothing finds nothing: callers
// that show everything for an empty field test for that themselves.
bool foldedContains(const QString& foldedText, const QString& query);

// Whether text holds query, ignoring case and diacritics in the interface locale.
bool localizedStandardContains(const QString& text, const QString& query);

} // namespace skyvane
