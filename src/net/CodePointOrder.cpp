/*
 * Orders texts by bringing them to NFC and walking both one scalar at a time. The comparison and
 * the sort share that walk, so they agree on the order.
 */
#include "net/CodePointOrder.h"

#include <algorithm>

namespace skyvane {

namespace {

// Compares UTF-16 texts scalar by scalar without building UCS-4 copies.
int compareNormalizedScalars(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    const auto next = [](const QString& s, qsizetype& at) -> char32_t {
        const QChar c = s.at(at++);
        // The pair D83D DE00 is read as the single value 1F600, which sorts after FF5E; a lone
        // surrogate counts as its own unit.
        if (c.isHighSurrogate() && at < s.size() && s.at(at).isLowSurrogate())
            return QChar::surrogateToUcs4(c, s.at(at++));
        return c.unicode();
    };
    while (i < a.size() && j < b.size()) {
        const char32_t x = next(a, i);
        const char32_t y = next(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One text is a prefix of the other here, and the shorter sorts first: "ab" before "abc".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

int compareCodePoints(const QString& a, const QString& b) {
    return compareNormalizedScalars(a.normalized(QString::NormalizationForm_C),
                                    b.normalized(QString::NormalizationForm_C));
}

void sortByCodePoints(QStringList& texts) {
    // Normalise each text once rather than on every comparison.
    QList<std::pair<QString, QString>> keyed;
    keyed.reserve(texts.size());
    for (const QString& t : texts)
        keyed.append({t.normalized(QString::NormalizationForm_C), t});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
        return compareNormalizedScalars(x.first, y.first) < 0;
    });
    // Writes back the original spellings; the normalised keys only decide the order.
    for (qsizetype k = 0; k < keyed.size(); ++k)
        texts[k] = keyed[k].second;
}

} // namespace skyvane
