#pragma once

// The full record of one photo, read leniently, with the images the photo window shows.

#include "model/AiTestSuggestion.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// One reviewer credit.
struct PhotoReviewAttribution {
    QString label;
    QString username;
};

struct PhotoDetail {
    qint64 id = 0;
    QString title;
    std::optional<QString> registrationNumber;
    std::optional<QString> airline;
    std::optional<QString> airport;
    std::optional<QString> aircraftType;
    std::optional<QString> aircraftStatus;
    std::optional<QString> photoTypesDisplay;
    std::optional<QString> filePath;
    std::optional<QString> thumbnailURL;
    std::optional<QString> mediumURL;
    std::optional<QString> largeURL;
    std::optional<QString> downloadURL;
    std::optional<QString> createdAt;
    std::optional<QString> reviewedAt;
    std::optional<qint64> viewsCount;
    std::optional<qint64> likesCount;
    std::optional<qint64> downloadsCount;
    std::optional<qint64> sharesCount;
    std::optional<bool> isLiked;
    std::optional<qint64> isHot;
    std::optional<QString> hotReason;
    std::optional<qint64> userID;
    std::optional<QString> username;
    std::optional<QString> avatar;
    std::optional<QString> avatarURL;
    std::optional<QMap<QString, QString>> exif;
    std::optional<QString> status;
    std::optional<qint64> isUncertain;
    std::optional<QString> uncertainReasons;
    std::optional<AiTestSuggestion> ai;
    std::optional<QString> reviewerUsername;
    std::optional<QList<PhotoReviewAttribution>> reviewers;

    // The first of large, medium and thumbnail that is another file than filePath; else the file.
    std::optional<QUrl> previewImageURL() const;
    // The download address, else the file, else the preview.
    std::optional<QUrl> fullImageURL() const;
    // The server's credits; else one "审核员" credit for reviewerUsername; else none.
    QList<PhotoReviewAttribution> reviewerAttributions() const;
    // The photo's public page.
    QUrl shareURL() const;
};

// The reply of the photo-detail request; once it is a JSON object it always reads.
struct PhotoDetailResponse {
    bool success = false;
    std::optional<PhotoDetail> photo;
    std::optional<QString> message;
};

// The reply of the like toggle.
struct PhotoLikeResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<bool> liked;
    std::optional<qint64> likesCount;
};

void from_json(const nlohmann::json& json, PhotoReviewAttribution& out);
void from_json(const nlohmann::json& json, PhotoDetail& out);
void from_json(const nlohmann::json& json, PhotoDetailResponse& out);
void from_json(const nlohmann::json& json, PhotoLikeResponse& out);

} // namespace skyvane
