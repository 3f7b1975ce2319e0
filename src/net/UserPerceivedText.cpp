#include "net/UserPerceivedText.h"

#include <QTextBoundaryFinder>

namespace skyvane {

qsizetype userPerceivedLength(const QString& text) {
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString userPerceivedPrefix(const QString& text, qsizetype limit) {
    if (limit <= 0)
        return {};
    // Each character is at least one UTF-16 unit, so a text this short cannot exceed the limit.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype end = 0;
    while (count < limit && (end = finder.toNextBoundary()) != -1)
        ++count;
    return end == -1 ? text : text.left(end);
}

} // namespace skyvane
