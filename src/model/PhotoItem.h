#pragma once

// The short photo records of galleries, feeds and the home page, with the one image each shows.

#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// A photo tile. Also written back as JSON (the gallery keeps its browsing state that way).
struct PhotoItem {
    qint64 id = 0;
    QString title;
    std::optional<QString> registrationNumber;
    std::optional<QString> filePath;
    std::optional<QString> mediumURL;
    std::optional<QString> thumbnailURL;
    std::optional<QString> createdAt;
    std::optional<qint64> likesCount;
    std::optional<qint64> sharesCount;
    std::optional<qint64> viewsCount;
    std::optional<qint64> downloadsCount;
    std::optional<qint64> metricValue;
    std::optional<bool> isLiked;
    std::optional<qint64> userID;
    std::optional<QString> username;
    std::optional<QString> avatar;

    // The thumbnail, else the medium image, else the file itself.
    std::optional<QUrl> imageURL() const;
    // The candidate image only when it is another file than filePath (paths compared without
    // host and query), for views that want a reduced image distinct from the full file.
    std::optional<QUrl> variantURL(const std::optional<QString>& candidate) const;

    friend bool operator==(const PhotoItem&, const PhotoItem&) = default;
};

// One page of the gallery; the server fills "photos" or "data".
struct GalleryResponse {
    bool success = false;
    std::optional<QList<PhotoItem>> photos;
    std::optional<QList<PhotoItem>> data;
    std::optional<qint64> total;
    std::optional<QString> message;
};

// A featured photo of the home page and of the staff's featured list.
struct FeaturedItem {
    qint64 id = 0;
    std::optional<qint64> featuredID;
    std::optional<qint64> photoID;
    std::optional<QString> title;
    std::optional<QString> filePath;
    std::optional<QString> heroURL;
    std::optional<QString> mediumURL;
    std::optional<QString> thumbnailURL;
    std::optional<QString> username;

    // Medium, thumbnail, hero, then the file.
    std::optional<QUrl> imageURL() const;

    friend bool operator==(const FeaturedItem&, const FeaturedItem&) = default;
};

struct FeaturedResponse {
    bool success = false;
    QList<FeaturedItem> data;
    std::optional<QString> message;
};

// A photo of the home page's hot list with the reason it is there.
struct HotPhotoItem {
    qint64 id = 0;
    std::optional<QString> title;
    std::optional<QString> username;
    std::optional<QString> hotReason;
    std::optional<QString> heroURL;
    std::optional<QString> mediumURL;
    std::optional<QString> thumbnailURL;
    std::optional<QString> filePath;

    // Medium, thumbnail, hero, then the file.
    std::optional<QUrl> imageURL() const;

    friend bool operator==(const HotPhotoItem&, const HotPhotoItem&) = default;
};

struct HotPhotosResponse {
    bool success = false;
    QList<HotPhotoItem> data;
    std::optional<QString> message;
};

void from_json(const nlohmann::json& json, PhotoItem& out);
void to_json(nlohmann::json& json, const PhotoItem& item);
void to_json(nlohmann::ordered_json& json, const PhotoItem& item);
void from_json(const nlohmann::json& json, GalleryResponse& out);
void from_json(const nlohmann::json& json, FeaturedItem& out);
void from_json(const nlohmann::json& json, FeaturedResponse& out);
void from_json(const nlohmann::json& json, HotPhotoItem& out);
void from_json(const nlohmann::json& json, HotPhotosResponse& out);

} // namespace skyvane
