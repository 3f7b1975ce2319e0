#pragma once

#include <QString>

namespace skyvane {

// Counting and cutting by characters as people see them (grapheme clusters): a letter with its
// combining marks, a flag or an emoji sequence counts as one and is never split in two.
qsizetype userPerceivedLength(const QString& text);

// The first `limit` user-perceived characters of `text` (all of it when it is shorter).
QString userPerceivedPrefix(const QString& text, qsizetype limit);

} // namespace skyvane
