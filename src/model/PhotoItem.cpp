/*
 * Converts the photo records of the gallery, featured and hot lists, and picks a picture for each.
 * Replies read their rows through the row overloads, and a row that fails takes its whole reply
 * with it. Gallery photos can also be written back under the keys they are read from, so a key
 * changed in one direction must change in the other. The picture methods work on the stored
 * addresses and resolve them only when asked.
 */
#include "model/PhotoItem.h"

#include "model/ImageAddress.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"

namespace skyvane {

namespace {

// One body serves both JSON types, so the plain and the ordered output cannot drift apart in their
// keys.
template <class J> void writePhotoItem(J& json, const PhotoItem& item) {
    // Replaces whatever the target held, so no old members survive.
    json = J::object();
    // The order of these lines is the member order of ordered_json, which keeps insertion order;
    // plain json sorts its keys instead.
    json["id"] = item.id;
    // toStdString gives UTF-8, the encoding the JSON library expects.
    json["title"] = item.title.toStdString();
    json::putOptional(json, "registration_number", item.registrationNumber);
    json::putOptional(json, "file_path", item.filePath);
    json::putOptional(json, "medium_url", item.mediumURL);
    json::putOptional(json, "thumbnail_url", item.thumbnailURL);
    json::putOptional(json, "created_at", item.createdAt);
    json::putOptional(json, "likes_count", item.likesCount);
    json::putOptional(json, "shares_count", item.sharesCount);
    json::putOptional(json, "views_count", item.viewsCount);
    json::putOptional(json, "downloads_count", item.downloadsCount);
    json::putOptional(json, "metric_value", item.metricValue);
    json::putOptional(json, "is_liked", item.isLiked);
    json::putOptional(json, "user_id", item.userID);
    json::putOptional(json, "username", item.username);
    json::putOptional(json, "avatar", item.avatar);
}

} // namespace

// Smallest first, the upload last, so a full-size file is loaded only when no variant is known.
std::optional<QUrl> PhotoItem::imageURL() const {
    return firstImageURL({thumbnailURL, mediumURL, filePath});
}

// Gives the candidate only when it leads to another file than the upload, so a caller does not
// treat the upload as a resized variant.
std::optional<QUrl> PhotoItem::variantURL(const std::optional<QString>& candidate) const {
    if (!isNonEmpty(candidate))
        return std::nullopt;
    const QUrl url = apiURL(*candidate);
    // Only decoded paths are compared; host and query are ignored. With filePath "uploads/a.jpg",
    // the candidate "uploads/a.jpg?v=2" has the same path and gives none. Without a filePath there
    // is nothing to compare, and the candidate is accepted.
    if (isNonEmpty(filePath) && url.path(QUrl::FullyDecoded) == apiURL(*filePath).path(QUrl::FullyDecoded))
        return std::nullopt;
    return url;
}

// Medium is preferred here, not the thumbnail as in PhotoItem; the hero image is used only when
// both are lacking.
std::optional<QUrl> FeaturedItem::imageURL() const {
    return firstImageURL({mediumURL, thumbnailURL, heroURL, filePath});
}

std::optional<QUrl> HotPhotoItem::imageURL() const {
    return firstImageURL({mediumURL, thumbnailURL, heroURL, filePath});
}

void from_json(const nlohmann::json& json, PhotoItem& out) {
    json::requireObject(json);
    // Id and title must be present, where the member's own photos fall back to 0 and an empty
    // title.
    out.id = json::required<qint64>(json, "id");
    out.title = json::required<QString>(json, "title");
    out.registrationNumber = json::optional<QString>(json, "registration_number");
    out.filePath = json::optional<QString>(json, "file_path");
    out.mediumURL = json::optional<QString>(json, "medium_url");
    out.thumbnailURL = json::optional<QString>(json, "thumbnail_url");
    out.createdAt = json::optional<QString>(json, "created_at");
    out.likesCount = json::optional<qint64>(json, "likes_count");
    out.sharesCount = json::optional<qint64>(json, "shares_count");
    out.viewsCount = json::optional<qint64>(json, "views_count");
    out.downloadsCount = json::optional<qint64>(json, "downloads_count");
    out.metricValue = json::optional<qint64>(json, "metric_value");
    out.isLiked = json::optional<bool>(json, "is_liked");
    out.userID = json::optional<qint64>(json, "user_id");
    out.username = json::optional<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
}

// Two overloads are needed because json and ordered_json are distinct types, and the library looks
// for a to_json for each.
void to_json(nlohmann::json& json, const PhotoItem& item) {
    writePhotoItem(json, item);
}
void to_json(nlohmann::ordered_json& json, const PhotoItem& item) {
    writePhotoItem(json, item);
}

void from_json(const nlohmann::json& json, GalleryResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    // The two lists are kept apart with no fallback between them, unlike MyPhotosResponse, so a
    // user of this reply has to look at both.
    out.photos = json::optional<QList<PhotoItem>>(json, "photos");
    out.data = json::optional<QList<PhotoItem>>(json, "data");
    out.total = json::optional<qint64>(json, "total");
    out.message = json::optional<QString>(json, "message");
}

void from_json(const nlohmann::json& json, FeaturedItem& out) {
    json::requireObject(json);
    // Only this id must be present. The featured and photo ids are kept as sent and never copied
    // into each other, so any choice between them is left to the caller.
    out.id = json::required<qint64>(json, "id");
    out.featuredID = json::optional<qint64>(json, "featured_id");
    out.photoID = json::optional<qint64>(json, "photo_id");
    out.title = json::optional<QString>(json, "title");
    out.filePath = json::optional<QString>(json, "file_path");
    out.heroURL = json::optional<QString>(json, "hero_url");
    out.mediumURL = json::optional<QString>(json, "medium_url");
    out.thumbnailURL = json::optional<QString>(json, "thumbnail_url");
    out.username = json::optional<QString>(json, "username");
}

void from_json(const nlohmann::json& json, FeaturedResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    // Required even when success is false: a refusal carrying only a message fails to read, while
    // GalleryResponse accepts one.
    out.data = json::required<QList<FeaturedItem>>(json, "data");
    out.message = json::optional<QString>(json, "message");
}

void from_json(const nlohmann::json& json, HotPhotoItem& out) {
    json::requireObject(json);
    // The id alone is required; a hot photo may arrive without a title or any image address, and
    // imageURL then has nothing to choose from.
    out.id = json::required<qint64>(json, "id");
    out.title = json::optional<QString>(json, "title");
    out.username = json::optional<QString>(json, "username");
    out.hotReason = json::optional<QString>(json, "hot_reason");
    out.heroURL = json::optional<QString>(json, "hero_url");
    out.mediumURL = json::optional<QString>(json, "medium_url");
    out.thumbnailURL = json::optional<QString>(json, "thumbnail_url");
    out.filePath = json::optional<QString>(json, "file_path");
}

void from_json(const nlohmann::json& json, HotPhotosResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    // Required as in FeaturedResponse; an empty list satisfies it, a missing one does not.
    out.data = json::required<QList<HotPhotoItem>>(json, "data");
    out.message = json::optional<QString>(json, "message");
}

} // namespace skyvane
