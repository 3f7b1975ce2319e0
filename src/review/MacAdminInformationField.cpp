/*
 * Turns photo details and activities into display text for the review pages, with a dash where a
 * value is missing or blank. Photo facts pass through small converters that keep a missing value
 * missing, so that row alone decides on the dash. The activity helpers pick the first filled text
 * from a list of fields, and the search filter matches against those same displayed texts.
 */
#include "review/MacAdminInformationField.h"

#include "model/PhotoDetail.h"
#include "net/Localization.h"
#include "net/LocalizedSearch.h"

namespace skyvane {

namespace {

bool isBlankInformation(const std::optional<QString>& text) {
    // Text made only of whitespace counts as blank too.
    return !text || text->trimmed().isEmpty();
}

// The first text that is present and not blank, as it is stored.
std::optional<QString> firstFilledInformation(std::initializer_list<const std::optional<QString>*> texts) {
    // The pointers must not be null, and the optionals must live until the call returns; an
    // earlier entry wins over a later one.
    for (const std::optional<QString>* text : texts)
        if (!isBlankInformation(*text))
            return **text;
    return std::nullopt;
}

std::optional<QString> informationCount(const std::optional<qint64>& count) {
    // A count of zero is shown as "0"; only a missing count becomes a dash.
    if (!count)
        return std::nullopt;
    return QString::number(*count);
}

std::optional<QString> informationDate(const std::optional<QString>& text) {
    return formatServerDate(text, DateStyle::Medium, DateStyle::Short);
}

std::optional<QString> informationTranslated(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return localizedText(*text);
}

std::optional<QString> informationPhotoTypes(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return localizedPhotoTypes(*text);
}

} // namespace

MacAdminInformationField MacAdminInformationField::row(const QString& label,
                                                       const std::optional<QString>& value) {
    // Only the blank test trims; a filled value keeps its surrounding spaces. The label is stored
    // as the untranslated key.
    return {label, isBlankInformation(value) ? QStringLiteral("—") : *value};
}

// Featured photos share the title of approved ones. An unknown status is returned as received, so
// it stays visible, and a missing one stays missing.
std::optional<QString> adminPhotoStatusTitle(const std::optional<QString>& status) {
    if (!status)
        return std::nullopt;
    if (*status == u"pending")
        return localizedText(QStringLiteral("待审核"));
    if (*status == u"approved" || *status == u"featured")
        return localizedText(QStringLiteral("已通过"));
    if (*status == u"rejected")
        return localizedText(QStringLiteral("已拒绝"));
    return status;
}

// The detail wins over the list entry, with two different tests: the entry's username is used when
// the detail's is blank, but its status and upload time only when the detail has none. The order
// here is the order of the returned rows.
QList<MacAdminInformationField> MacAdminInformationField::photoFields(const PhotoDetail& detail,
                                                                      const AdminPhotoItem& entry) {
    const std::optional<QString> title(detail.title);
    return {
        row(QStringLiteral("标题"), title),
        row(QStringLiteral("摄影师"), isBlankInformation(detail.username) ? entry.username : detail.username),
        row(QStringLiteral("照片编号"), QString::number(detail.id)),
        row(QStringLiteral("状态"), adminPhotoStatusTitle(detail.status ? detail.status : entry.status)),
        row(QStringLiteral("注册号"), detail.registrationNumber),
        row(QStringLiteral("航空公司"), detail.airline),
        row(QStringLiteral("机型"), detail.aircraftType),
        row(QStringLiteral("拍摄机场"), detail.airport),
        row(QStringLiteral("飞机状态"), informationTranslated(detail.aircraftStatus)),
        row(QStringLiteral("照片类型"), informationPhotoTypes(detail.photoTypesDisplay)),
        row(QStringLiteral("上传时间"),
            informationDate(detail.createdAt ? detail.createdAt : entry.createdAt)),
        row(QStringLiteral("审核时间"), informationDate(detail.reviewedAt)),
        row(QStringLiteral("审核员"), detail.reviewerUsername),
        row(QStringLiteral("浏览"), informationCount(detail.viewsCount)),
        row(QStringLiteral("点赞"), informationCount(detail.likesCount)),
        row(QStringLiteral("分享"), informationCount(detail.sharesCount)),
        row(QStringLiteral("下载"), informationCount(detail.downloadsCount)),
    };
}

// A title of two spaces with the description "Airshow" gives "Airshow". If all three texts are
// blank, activity 7 is named by its number through the translated format.
QString displayTitle(const AdminActivityItem& activity) {
    if (auto text = firstFilledInformation({&activity.title, &activity.description, &activity.content}))
        return *text;
    return localizedFormat(QStringLiteral("活动 #%d"), activity.id);
}

// Skips the title, yet may repeat what displayTitle returns when that fell back to the description
// or content.
QString displayDescription(const AdminActivityItem& activity) {
    return firstFilledInformation({&activity.description, &activity.content}).value_or(QStringLiteral("—"));
}

QString displayCreator(const AdminActivityItem& activity) {
    return firstFilledInformation({&activity.creatorUsername, &activity.username})
        .value_or(QStringLiteral("—"));
}

QString displayPlace(const AdminActivityItem& activity) {
    // Online wins even if a location is filled in; a missing flag counts as not online.
    if (activity.isOnline.value_or(false))
        return localizedText(QStringLiteral("线上"));
    return firstFilledInformation({&activity.location, &activity.airportName}).value_or(QStringLiteral("—"));
}

// Keeps the input order, and a match in one of the three texts is enough. Since displayed texts
// are searched, the translated word for online finds online activities, and a fallback title can
// be found by its number. A blank search returns the whole list.
QList<AdminActivityItem> filterAdminActivities(const QList<AdminActivityItem>& activities,
                                               const QString& search) {
    const QString query = search.trimmed();
    if (query.isEmpty())
        return activities;
    QList<AdminActivityItem> out;
    for (const AdminActivityItem& activity : activities) {
        if (localizedStandardContains(displayTitle(activity), query) ||
            localizedStandardContains(displayCreator(activity), query) ||
            localizedStandardContains(displayPlace(activity), query))
            out.append(activity);
    }
    return out;
}

} // namespace skyvane
