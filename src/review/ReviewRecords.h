#pragma once

// The records of the review side of the staff console: the review queues' photo lists (read
// leniently: one value may arrive as a number, a text or a flag), the appeal and activity lists
// (read strictly), and the JSON bodies of the three staff decisions.

#include "model/LenientRules.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// One photo of a review queue. Inside a JSON object every field has a fallback, so only a value
// that is not an object fails to read.
struct AdminPhotoItem {
    qint64 id = 0;
    QString title;
    std::optional<QString> username;
    std::optional<QString> filePath;
    std::optional<QString> thumbnailURL;
    std::optional<QString> mediumURL;
    std::optional<QString> status;
    std::optional<QString> rejectionReasons;
    std::optional<bool> isOwnUpload;
    std::optional<bool> reviewLockedByOther;
    std::optional<QString> createdAt;
    std::optional<double> waitHours;
    std::optional<FlexibleBool> isLongWait;
    std::optional<double> uploaderPassRate;
    std::optional<qint64> uploaderDecidedCount;
    std::optional<FlexibleBool> isHighQualityCandidate;
    std::optional<FlexibleBool> isPinned;
    std::optional<FlexibleBool> isUncertain;
    std::optional<QString> uncertainReasons;
    std::optional<QString> reviewQueue;

    // The first non-empty of the medium, thumbnail and file addresses, made absolute.
    std::optional<QUrl> imageURL() const;

    friend bool operator==(const AdminPhotoItem&, const AdminPhotoItem&) = default;
};
size_t qHash(const AdminPhotoItem& item, size_t seed = 0) noexcept;

struct AdminPhotosResponse {
    bool success = false;
    std::optional<QString> message;
    // "photos", else "data"; elements that do not read are left out.
    std::optional<QList<AdminPhotoItem>> photos;
};

// One appeal against a rejection; read strictly, written with the same keys.
struct AdminAppealItem {
    qint64 id = 0;
    std::optional<qint64> photoID;
    std::optional<qint64> userID;
    std::optional<QString> reason;
    std::optional<QString> status;
    std::optional<QString> photoTitle;
    std::optional<QString> username;
    std::optional<QString> rejectionReasons;
    std::optional<QString> filePath;
    std::optional<QString> createdAt;

    friend bool operator==(const AdminAppealItem&, const AdminAppealItem&) = default;
};

struct AppealsResponse {
    bool success = false;
    std::optional<QList<AdminAppealItem>> appeals;
    std::optional<QString> message;
};

// One member activity under moderation. Texts are strict; the id, count, coordinates and the two
// flags accept the forms the server is known to send.
struct AdminActivityItem {
    qint64 id = 0;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> content;
    std::optional<QString> status; // "pending", "approved", "rejected", "banned"
    std::optional<QString> username;
    std::optional<QString> creatorUsername;
    std::optional<qint64> participantCount;
    std::optional<QString> createdAt;
    std::optional<QString> location;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> airportName;
    std::optional<QString> icaoCode;
    std::optional<QString> iataCode;
    std::optional<bool> isPhotographyGroup;
    std::optional<bool> isOnline;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<QString> coverPath;
    std::optional<QString> coverThumbnailURL;
    std::optional<QString> coverMediumURL;

    // The first of the medium, thumbnail and original cover addresses that is not blank, trimmed
    // and made absolute.
    std::optional<QUrl> coverURL() const;
    // The status in the interface language; an unknown status is shown as it came.
    QString statusTitle() const;
    // Where the activity takes place, as (label, value) rows: "线上" alone for an online one,
    // otherwise the airport name and its IATA and ICAO codes that are not blank.
    QList<QPair<QString, QString>> placeRows() const;

    friend bool operator==(const AdminActivityItem&, const AdminActivityItem&) = default;
};

struct ActivitiesResponse {
    bool success = false;
    std::optional<QList<AdminActivityItem>> activities;
    std::optional<QString> message;
};

struct ActivitiesAllResponse {
    bool success = false;
    std::optional<QList<AdminActivityItem>> data;
    std::optional<QString> message;
};

// The photo decision posted to "api/handle_photo.php".
struct HandlePhotoBody {
    qint64 id = 0;
    QString action; // "approve" or "reject"
    std::optional<QList<QString>> reasons;
    bool useAI = false;
    std::optional<QString> aiConfirmedAction;
    std::optional<QList<QString>> aiConfirmedReasons;

    nlohmann::ordered_json toJSON() const;
};

// The appeal decision posted to "api/handle_appeal.php".
struct AppealHandleBody {
    qint64 id = 0;
    QString action;
    std::optional<QString> reason;

    nlohmann::ordered_json toJSON() const;
};

// The activity decision posted to "api/handle_activity.php".
struct ActivityHandleBody {
    qint64 id = 0;
    QString action;

    nlohmann::ordered_json toJSON() const;
};

void from_json(const nlohmann::json& json, AdminPhotoItem& out);
void from_json(const nlohmann::json& json, AdminPhotosResponse& out);
void from_json(const nlohmann::json& json, AdminAppealItem& out);
void to_json(nlohmann::json& json, const AdminAppealItem& item);
void from_json(const nlohmann::json& json, AppealsResponse& out);
void from_json(const nlohmann::json& json, AdminActivityItem& out);
void to_json(nlohmann::json& json, const AdminActivityItem& item);
void from_json(const nlohmann::json& json, ActivitiesResponse& out);
void from_json(const nlohmann::json& json, ActivitiesAllResponse& out);

} // namespace skyvane
