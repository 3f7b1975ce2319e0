#include "model/UploadFormData.h"

#include <cmath>
#include <limits>

namespace skyvane {

namespace {

// Rounded half away from zero, in plain decimal. A value that is not finite or lies beyond the
// 64-bit range (a hand-edited draft) is sent as 0 or clamped, never as garbage.
QString wholeNumberText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double rounded = std::round(value);
    if (rounded >= 9223372036854775808.0)
        return QString::number(std::numeric_limits<qint64>::max());
    if (rounded < -9223372036854775808.0)
        return QString::number(std::numeric_limits<qint64>::min());
    return QString::number(static_cast<qint64>(rounded));
}

QString flagText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

QString rawValue(UploadHotReason reason) {
    switch (reason) {
    case UploadHotReason::NotInGallery:
        return QStringLiteral("图库中没有的飞机");
    case UploadHotReason::AircraftChanged:
        return QStringLiteral("飞机自身有改动");
    case UploadHotReason::LiveryChanged:
        return QStringLiteral("飞机涂装有改动");
    }
    return {};
}

QString rawValue(WatermarkPosition position) {
    switch (position) {
    case WatermarkPosition::TopLeft:
        return QStringLiteral("top-left");
    case WatermarkPosition::TopRight:
        return QStringLiteral("top-right");
    case WatermarkPosition::BottomLeft:
        return QStringLiteral("bottom-left");
    case WatermarkPosition::BottomRight:
        return QStringLiteral("bottom-right");
    case WatermarkPosition::Custom:
        return QStringLiteral("custom");
    }
    return {};
}

QString UploadFormData::hotReasonText() const {
    QStringList parts;
    for (UploadHotReason reason :
         {UploadHotReason::NotInGallery, UploadHotReason::AircraftChanged, UploadHotReason::LiveryChanged}) {
        if (selectedHotReasons.contains(reason))
            parts.append(rawValue(reason));
    }
    return parts.join(QChar(0xFF1B));
}

QMap<QString, QString> UploadFormData::watermarkFields(int previewWidth, int previewHeight) const {
    const QString size = wholeNumberText(watermarkSize);
    QMap<QString, QString> fields{
        {QStringLiteral("watermark_position"), rawValue(watermarkPosition)},
        {QStringLiteral("watermark_size"), size},
        {QStringLiteral("watermark_preview_size"), size},
        {QStringLiteral("watermark_color"), watermarkColorHex},
        {QStringLiteral("watermark_opacity"), wholeNumberText(watermarkOpacity)},
        {QStringLiteral("watermark_preview_width"), QString::number(previewWidth)},
        {QStringLiteral("watermark_preview_height"), QString::number(previewHeight)},
    };
    if (watermarkPosition == WatermarkPosition::Custom && watermarkCustomX && watermarkCustomY) {
        fields.insert(QStringLiteral("watermark_custom_x"), wholeNumberText(*watermarkCustomX));
        fields.insert(QStringLiteral("watermark_custom_y"), wholeNumberText(*watermarkCustomY));
    }
    return fields;
}

QMap<QString, QString> UploadFormData::reuploadFields(int previewWidth, int previewHeight) const {
    QMap<QString, QString> fields = watermarkFields(previewWidth, previewHeight);
    fields.insert(QStringLiteral("allow_social_sharing"), flagText(allowSocialSharing));
    fields.insert(QStringLiteral("is_hot"), flagText(isHot));
    fields.insert(QStringLiteral("hot_reason"), isHot ? hotReasonText() : QString());
    return fields;
}

} // namespace skyvane
