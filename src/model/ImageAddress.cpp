/*
 * Picks the first usable text from a list of candidates and resolves only that one with apiURL,
 * comparing files by their texts without the query.
 */
#include "model/ImageAddress.h"

#include "net/APIClient.h"

namespace skyvane {

std::optional<QString> firstNonEmpty(const QList<std::optional<QString>>& texts) {
    for (const auto& text : texts) {
        if (isNonEmpty(text))
            return text;
    }
    return std::nullopt;
}

std::optional<QUrl> firstImageURL(const QList<std::optional<QString>>& texts) {
    if (auto text = firstNonEmpty(texts))
        return apiURL(*text);
    return std::nullopt;
}

QString imageAddressBase(const QString& text) {
    const QStringList pieces = text.split(u'?', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? text : pieces.first();
}

bool isSameImageFile(const QString& a, const QString& b) {
    const QString baseA = imageAddressBase(a);
    const QString baseB = imageAddressBase(b);
    // Any text ends with the empty text, so an empty argument would match everything;
    // distinctImage checks both texts for content before it calls this.
    return baseA == baseB || baseA.endsWith(baseB) || baseB.endsWith(baseA);
}

std::optional<QUrl> distinctImage(const QList<std::optional<QString>>& candidates,
                                  const std::optional<QString>& filePath) {
    for (const auto& candidate : candidates) {
        if (!isNonEmpty(candidate))
            continue;
        // Without a file path nothing is skipped here, and the first non-empty candidate is taken.
        if (isNonEmpty(filePath) && isSameImageFile(*candidate, *filePath))
            continue;
        return apiURL(*candidate);
    }
    return std::nullopt;
}

} // namespace skyvane
