#pragma once

// The form of the upload and re-upload window: here the members the re-upload sends.

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace skyvane {

// Reasons for proposing a photo as hot; the raw values are what drafts store and requests send.
enum class UploadHotReason { NotInGallery, AircraftChanged, LiveryChanged };
QString rawValue(UploadHotReason reason);

enum class WatermarkPosition { TopLeft, TopRight, BottomLeft, BottomRight, Custom };
QString rawValue(WatermarkPosition position);

struct UploadFormData {
    bool isHot = false;
    QSet<UploadHotReason> selectedHotReasons;
    bool allowSocialSharing = false;
    WatermarkPosition watermarkPosition = WatermarkPosition::Custom;
    double watermarkSize = 900;
    QString watermarkColorHex = QStringLiteral("#000000");
    double watermarkOpacity = 60;
    std::optional<double> watermarkCustomX;
    std::optional<double> watermarkCustomY;

    // The selected hot reasons in their fixed order, joined with "；".
    QString hotReasonText() const;
    // The watermark fields, laid out on a source image of the given pixel size.
    QMap<QString, QString> watermarkFields(int previewWidth, int previewHeight) const;
    // The text fields of a re-upload: the watermark fields plus sharing and hot proposal. The
    // caller adds "photo_id".
    QMap<QString, QString> reuploadFields(int previewWidth, int previewHeight) const;

    friend bool operator==(const UploadFormData&, const UploadFormData&) = default;
};

} // namespace skyvane
