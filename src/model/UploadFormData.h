#pragma once

// The form of the upload and re-upload window: the photo's metadata, its types, the hot-photo
// proposal and the watermark settings. Drafts and recovery files store it as a camel-case JSON
// object (to_json / from_json below; reading is strict).

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// The seven photo types: the vocabulary of the upload form, the gallery filter and its query.
// The enumerators are in the fixed case order that menus and queries follow.
enum class UploadPhotoType { Military, Airport, Normal, Style, Special, Commemorative, Wreck };
// Every type, in case order.
const QList<UploadPhotoType>& allUploadPhotoTypes();
// "military", "airport", "normal", "style", "special", "commemorative", "wreck".
QString rawValue(UploadPhotoType type);
std::optional<UploadPhotoType> uploadPhotoTypeFromRawValue(const QString& raw);
// The name shown for the type, in the interface language ("军用飞机", ...).
QString displayName(UploadPhotoType type);

// Reasons for proposing a photo as hot; the raw values (Chinese, never translated) are what drafts
// store and requests send.
enum class UploadHotReason { NotInGallery, AircraftChanged, LiveryChanged };
QString rawValue(UploadHotReason reason);
std::optional<UploadHotReason> uploadHotReasonFromRawValue(const QString& raw);

enum class WatermarkPosition { TopLeft, TopRight, BottomLeft, BottomRight, Custom };
QString rawValue(WatermarkPosition position);
std::optional<WatermarkPosition> watermarkPositionFromRawValue(const QString& raw);

struct UploadFormData {
    QString title;
    QString registrationNumber;
    QString airline;
    QString airport;
    QString aircraftType;
    QString aircraftStatus;
    QSet<UploadPhotoType> selectedPhotoTypes; // at least one to submit
    bool isHot = false;
    // Free text kept with the form and in drafts; no request sends it (see hotReasonText).
    QString hotReason;
    QSet<UploadHotReason> selectedHotReasons;
    bool allowSocialSharing = false;
    WatermarkPosition watermarkPosition = WatermarkPosition::Custom;
    double watermarkSize = 900; // wanted wordmark width, in source-image pixels
    QString watermarkColorHex = QStringLiteral("#000000");
    double watermarkOpacity = 60; // percent
    std::optional<double> watermarkCustomX;
    std::optional<double> watermarkCustomY;

    // The first failing check's message in the interface language, or none when the form may be
    // submitted. hasPhoto: an image has been imported.
    std::optional<QString> validationMessage(bool hasPhoto) const;
    // The selected hot reasons in their fixed order, joined with "；".
    QString hotReasonText() const;
    // The watermark fields, laid out on a source image of the given pixel size.
    QMap<QString, QString> watermarkFields(int previewWidth, int previewHeight) const;
    // The text fields of a re-upload: the watermark fields plus sharing and hot proposal. The
    // caller adds "photo_id".
    QMap<QString, QString> reuploadFields(int previewWidth, int previewHeight) const;

    friend bool operator==(const UploadFormData&, const UploadFormData&) = default;
};

// Strict: every key but watermarkCustomX/Y present with its JSON type, every raw value known;
// anything else throws DecodeError (model/JsonRead.h).
void from_json(const nlohmann::json& json, UploadFormData& out);
void to_json(nlohmann::json& json, const UploadFormData& form);
void to_json(nlohmann::ordered_json& json, const UploadFormData& form);

} // namespace skyvane
