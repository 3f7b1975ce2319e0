/*
 * Checks the photo upload form, flattens it into the text fields of a request and stores it as a
 * JSON draft. Enum values travel as raw strings: the rawValue switches spell them, and the reverse
 * lookups scan the case lists for a match. Those lists also fix the order in which sets are
 * written. The draft's writer and reader name most keys separately, so a change to one must be
 * made in the other.
 */
#include "model/UploadFormData.h"

#include "model/JsonRead.h"
#include "net/Localization.h"

#include <cmath>
#include <limits>

namespace skyvane {

namespace {

// Rounded half away from zero, in plain decimal. A value that is not finite or lies beyond the
// 64-bit range (a hand-edited draft) is sent as 0 or clamped, never as garbage.
QString wholeNumberText(double value) {
    // This test must come first: NaN fails both comparisons below and would reach the integer
    // cast, which is undefined for it.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double rounded = std::round(value);
    // The limit is 2^63, which a double holds exactly, while the largest qint64 is one less and
    // has no exact double. So 2^63 itself must be clamped, hence >=, whereas -2^63 still fits and
    // the lower test is a strict <.
    if (rounded >= 9223372036854775808.0)
        return QString::number(std::numeric_limits<qint64>::max());
    if (rounded < -9223372036854775808.0)
        return QString::number(std::numeric_limits<qint64>::min());
    // The cast is now in range. For example 12.5 gives "13", -2.5 gives "-3" and 0.4 gives "0".
    return QString::number(static_cast<qint64>(rounded));
}

QString flagText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Sets the order of the reasons in the request text and in the draft. A reason missing from this
// list would be neither written nor recognised on reading.
constexpr UploadHotReason kHotReasonOrder[] = {
    UploadHotReason::NotInGallery, UploadHotReason::AircraftChanged, UploadHotReason::LiveryChanged};
// Used only to look a position up by its text, so here the order has no effect, but each position
// must be listed to be readable.
constexpr WatermarkPosition kWatermarkPositionOrder[] = {
    WatermarkPosition::TopLeft, WatermarkPosition::TopRight, WatermarkPosition::BottomLeft,
    WatermarkPosition::BottomRight, WatermarkPosition::Custom};

// Compares exactly, including case: "top-left" is found, "Top-Left" gives nullopt.
template <class Enum, class Cases>
std::optional<Enum> caseFromRawValue(const Cases& cases, const QString& raw) {
    for (Enum value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

// Whitespace at either end is cut first, so a text of spaces alone counts as blank.
bool isBlankText(const QString& text) {
    return text.trimmed().isEmpty();
}

// The text members in the order validation checks them, each with its message.
struct FormTextCheck {
    // The key is the member's name in the draft and plays no part in validation.
    const char* key;
    QString UploadFormData::*member;
    const char16_t* message;
};
// The first blank member in this order decides the message shown. The draft's writer and reader
// walk the same rows, so a new row also becomes a required key, and drafts saved without it no
// longer load.
const FormTextCheck kFormTextChecks[] = {
    {"title", &UploadFormData::title, u"请填写作品名称"},
    {"registrationNumber", &UploadFormData::registrationNumber, u"请填写飞机注册号"},
    {"airline", &UploadFormData::airline, u"请填写航空公司"},
    {"airport", &UploadFormData::airport, u"请填写拍摄机场"},
    {"aircraftType", &UploadFormData::aircraftType, u"请填写飞机型号"},
    {"aircraftStatus", &UploadFormData::aircraftStatus, u"请填写飞机状态"},
};

// Repeated values collapse in the set: ["airport", "airport"] gives one entry. A single unknown
// value fails the whole read and is not skipped.
template <class Enum, class Cases>
QSet<Enum> readRawValueSet(const json::Json& object, const char* key, const Cases& cases) {
    QSet<Enum> out;
    for (const QString& raw : json::required<QList<QString>>(object, key)) {
        const auto value = caseFromRawValue<Enum>(cases, raw);
        // json::fail must not return, because the value is dereferenced right after.
        if (!value)
            json::fail(std::string("unknown value in ") + key);
        out.insert(*value);
    }
    return out;
}

// Sets are written in case order so that equal forms give equal files.
template <class J, class Enum, class Cases> J rawValueArray(const QSet<Enum>& set, const Cases& cases) {
    // QSet has no dependable iteration order, so the case list drives the loop: a set of Wreck and
    // Airport is written as ["airport", "wreck"].
    J array = J::array();
    for (Enum value : cases) {
        if (set.contains(value))
            array.push_back(rawValue(value).toStdString());
    }
    return array;
}

// JSON has no NaN or infinity: written as they are they would come back as null and fail the whole
// draft on reading. They are stored as 0 (what the request sends for them) or, for the optional
// coordinates, left out.
double storableReal(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Stores enums by their raw text, so the draft does not depend on the numeric values of the
// enumerators. Apart from the two custom coordinates, each key is written even when its value is
// empty, because the reader requires it.
template <class J> void writeForm(J& json, const UploadFormData& form) {
    json = J::object();
    for (const FormTextCheck& check : kFormTextChecks)
        json[check.key] = (form.*check.member).toStdString();
    json["selectedPhotoTypes"] = rawValueArray<J>(form.selectedPhotoTypes, allUploadPhotoTypes());
    json["isHot"] = form.isHot;
    json["hotReason"] = form.hotReason.toStdString();
    json["selectedHotReasons"] = rawValueArray<J>(form.selectedHotReasons, kHotReasonOrder);
    json["allowSocialSharing"] = form.allowSocialSharing;
    json["watermarkPosition"] = rawValue(form.watermarkPosition).toStdString();
    json["watermarkSize"] = storableReal(form.watermarkSize);
    json["watermarkColorHex"] = form.watermarkColorHex.toStdString();
    json["watermarkOpacity"] = storableReal(form.watermarkOpacity);
    // Each coordinate is judged alone, so a draft may hold just one of them; watermarkFields then
    // sends neither.
    if (form.watermarkCustomX && std::isfinite(*form.watermarkCustomX))
        json["watermarkCustomX"] = *form.watermarkCustomX;
    if (form.watermarkCustomY && std::isfinite(*form.watermarkCustomY))
        json["watermarkCustomY"] = *form.watermarkCustomY;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid, and other static initialisers may call this too.
const QList<UploadPhotoType>& allUploadPhotoTypes() {
    static const QList<UploadPhotoType> cases{UploadPhotoType::Military, UploadPhotoType::Airport,
                                              UploadPhotoType::Normal,   UploadPhotoType::Style,
                                              UploadPhotoType::Special,  UploadPhotoType::Commemorative,
                                              UploadPhotoType::Wreck};
    return cases;
}

// These strings are what drafts contain, so changing one makes drafts that hold the old text
// unreadable. The empty result after the switch is reached only by a value outside the enum.
QString rawValue(UploadPhotoType type) {
    switch (type) {
    case UploadPhotoType::Military:
        return QStringLiteral("military");
    case UploadPhotoType::Airport:
        return QStringLiteral("airport");
    case UploadPhotoType::Normal:
        return QStringLiteral("normal");
    case UploadPhotoType::Style:
        return QStringLiteral("style");
    case UploadPhotoType::Special:
        return QStringLiteral("special");
    case UploadPhotoType::Commemorative:
        return QStringLiteral("commemorative");
    case UploadPhotoType::Wreck:
        return QStringLiteral("wreck");
    }
    return {};
}

std::optional<UploadPhotoType> uploadPhotoTypeFromRawValue(const QString& raw) {
    return caseFromRawValue<UploadPhotoType>(allUploadPhotoTypes(), raw);
}

// Text for people, kept apart from rawValue so that the wording can change without touching stored
// drafts.
QString displayName(UploadPhotoType type) {
    switch (type) {
    case UploadPhotoType::Military:
        return localizedText(QStringLiteral("军用飞机"));
    case UploadPhotoType::Airport:
        return localizedText(QStringLiteral("机场设施"));
    case UploadPhotoType::Normal:
        return localizedText(QStringLiteral("普通涂装"));
    case UploadPhotoType::Style:
        return localizedText(QStringLiteral("风格图"));
    case UploadPhotoType::Special:
        return localizedText(QStringLiteral("特殊涂装"));
    case UploadPhotoType::Commemorative:
        return localizedText(QStringLiteral("纪念/特殊飞行"));
    case UploadPhotoType::Wreck:
        return localizedText(QStringLiteral("停产/残骸"));
    }
    return {};
}

std::optional<UploadHotReason> uploadHotReasonFromRawValue(const QString& raw) {
    return caseFromRawValue<UploadHotReason>(kHotReasonOrder, raw);
}

std::optional<WatermarkPosition> watermarkPositionFromRawValue(const QString& raw) {
    return caseFromRawValue<WatermarkPosition>(kWatermarkPositionOrder, raw);
}

// The raw values are themselves Chinese phrases, used in the draft and in the request's reason
// text. They are not passed through localizedText, since a translated phrase would not match when
// the draft is read back.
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

// Stops at the first problem and returns its message; nullopt means the form is complete. With a
// photo chosen, a form that lacks both its title and its photo types reports only the title. Hot
// reasons are checked only while isHot is set.
std::optional<QString> UploadFormData::validationMessage(bool hasPhoto) const {
    if (!hasPhoto)
        return localizedText(QStringLiteral("请选择照片"));
    for (const FormTextCheck& check : kFormTextChecks) {
        if (isBlankText(this->*check.member))
            return localizedText(QString::fromUtf16(check.message));
    }
    if (selectedPhotoTypes.isEmpty())
        return localizedText(QStringLiteral("请至少选择一种照片类型"));
    if (isHot && selectedHotReasons.isEmpty())
        return localizedText(QStringLiteral("勾选 hot 照片后必须选择至少一个原因"));
    return std::nullopt;
}

// Builds the text from the selected set, not from the hotReason member, and joins it with a
// full-width semicolon in list order. Selecting LiveryChanged and then NotInGallery still gives
// "图库中没有的飞机；飞机涂装有改动". An empty set gives an empty string.
QString UploadFormData::hotReasonText() const {
    QStringList parts;
    for (UploadHotReason reason : kHotReasonOrder) {
        if (selectedHotReasons.contains(reason))
            parts.append(rawValue(reason));
    }
    return parts.join(QChar(0xFF1B));
}

// The size goes out twice, as the size and as the preview size, from one rounded text so that the
// two agree. The preview's width and height are passed on unchecked.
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
    // Coordinates go out only as a pair and only for the custom position, so values left over from
    // an earlier custom placement are not sent with a corner.
    if (watermarkPosition == WatermarkPosition::Custom && watermarkCustomX && watermarkCustomY) {
        fields.insert(QStringLiteral("watermark_custom_x"), wholeNumberText(*watermarkCustomX));
        fields.insert(QStringLiteral("watermark_custom_y"), wholeNumberText(*watermarkCustomY));
    }
    return fields;
}

// Adds three fields to the seven or, with custom coordinates, nine watermark fields. When isHot is
// off the reason is sent empty, even if reasons are still selected in the form.
QMap<QString, QString> UploadFormData::reuploadFields(int previewWidth, int previewHeight) const {
    QMap<QString, QString> fields = watermarkFields(previewWidth, previewHeight);
    fields.insert(QStringLiteral("allow_social_sharing"), flagText(allowSocialSharing));
    fields.insert(QStringLiteral("is_hot"), flagText(isHot));
    fields.insert(QStringLiteral("hot_reason"), isHot ? hotReasonText() : QString());
    return fields;
}

void from_json(const nlohmann::json& json, UploadFormData& out) {
    json::requireObject(json);
    // Everything is read into a local form and moved to out at the very end, so a draft that fails
    // partway leaves the caller's form unchanged.
    UploadFormData form;
    for (const FormTextCheck& check : kFormTextChecks)
        form.*check.member = json::required<QString>(json, check.key);
    form.selectedPhotoTypes =
        readRawValueSet<UploadPhotoType>(json, "selectedPhotoTypes", allUploadPhotoTypes());
    form.isHot = json::required<bool>(json, "isHot");
    form.hotReason = json::required<QString>(json, "hotReason");
    form.selectedHotReasons = readRawValueSet<UploadHotReason>(json, "selectedHotReasons", kHotReasonOrder);
    form.allowSocialSharing = json::required<bool>(json, "allowSocialSharing");
    const auto position = watermarkPositionFromRawValue(json::required<QString>(json, "watermarkPosition"));
    if (!position)
        json::fail("unknown watermarkPosition");
    form.watermarkPosition = *position;
    form.watermarkSize = json::required<double>(json, "watermarkSize");
    form.watermarkColorHex = json::required<QString>(json, "watermarkColorHex");
    form.watermarkOpacity = json::required<double>(json, "watermarkOpacity");
    // The coordinates are optional here because the writer leaves out those that are unset or not
    // finite.
    form.watermarkCustomX = json::optional<double>(json, "watermarkCustomX");
    form.watermarkCustomY = json::optional<double>(json, "watermarkCustomY");
    out = std::move(form);
}

void to_json(nlohmann::json& json, const UploadFormData& form) {
    writeForm(json, form);
}
void to_json(nlohmann::ordered_json& json, const UploadFormData& form) {
    writeForm(json, form);
}

} // namespace skyvane
