#pragma once

// Choosing which of a photo's stored image texts to load. The choice is made on the raw texts;
// only the chosen one is resolved against the API base.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace skyvane {

// A present text with at least one character (white space counts).
inline bool isNonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// The first present, non-empty text of the list.
std::optional<QString> firstNonEmpty(const QList<std::optional<QString>>& texts);

// The first present, non-empty text resolved with apiURL; none when there is none.
std::optional<QUrl> firstImageURL(const QList<std::optional<QString>>& texts);

// The part of an image text before its query: the first non-empty piece between "?" characters,
// or the whole text when it holds nothing but "?".
QString imageAddressBase(const QString& text);

// Whether two image texts name the same stored file: equal bases, or one base ending with the
// other (a relative path and an absolute address ending with it).
bool isSameImageFile(const QString& a, const QString& b);

// The first candidate that is not the same file as `filePath`, resolved with apiURL (query kept);
// with no file path the first candidate wins. None when every candidate is absent, empty or the
// file itself.
std::optional<QUrl> distinctImage(const QList<std::optional<QString>>& candidates,
                                  const std::optional<QString>& filePath);

} // namespace skyvane
