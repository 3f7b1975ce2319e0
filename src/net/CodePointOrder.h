#pragma once

#include <QString>
#include <QStringList>

namespace skyvane {

// Locale-free ordering of texts by their Unicode scalar values, after bringing both to NFC so a
// precomposed and a decomposed spelling sort alike. QString's own comparison orders UTF-16 code
// units, which puts characters beyond U+FFFF before U+E000..U+FFFF; a collator would depend on the
// user's locale. Lists that the server or other clients must see in the same order use this.
int compareCodePoints(const QString& a, const QString& b);
inline bool codePointLess(const QString& a, const QString& b) {
    return compareCodePoints(a, b) < 0;
}
// Sorts ascending; texts that compare equal keep their relative order.
void sortByCodePoints(QStringList& texts);

} // namespace skyvane
