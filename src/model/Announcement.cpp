/*
 * Reads site announcements from JSON, reduces their HTML to plain text and builds the key that
 * identifies one revision of an announcement.
 */
#include "model/Announcement.h"

#include "model/JsonRead.h"

#include <QRegularExpression>

namespace skyvane {

std::optional<QString> announcementPlainText(const std::optional<QString>& html) {
    if (!html)
        return std::nullopt;
    QString text = html->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(u'<'))
        return text;
    // Line breaks are converted before the tags are removed, since the pattern below would delete
    // them too: "<b>Hi</b><br>there" becomes "Hi", a line feed and "there". A lone "<" with no ">"
    // after it stays.
    for (const QString& lineBreak :
         {QStringLiteral("<br>"), QStringLiteral("<br/>"), QStringLiteral("<br />")})
        text.replace(lineBreak, QStringLiteral("\n"), Qt::CaseInsensitive);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    text.remove(tag);
    return text.trimmed();
}

QString announcementDismissalKey(std::optional<qint64> id, const std::optional<QString>& updatedAt) {
    // The separator cannot occur in the number, so id and date never run together. A changed date
    // gives a new key; a missing id counts as 0, and a missing date as an empty one.
    return QString::number(id.value_or(0)) + QChar(0x1F) + updatedAt.value_or(QString());
}

void from_json(const nlohmann::json& json, SiteAnnouncementData& out) {
    json::requireObject(json);
    out.id = json::optional<qint64>(json, "id");
    out.popupContent = json::optional<QString>(json, "popup_content");
    out.bannerContent = json::optional<QString>(json, "banner_content");
    out.showBanner = json::optional<bool>(json, "show_banner");
    out.updatedAt = json::optional<QString>(json, "updated_at");
}

void from_json(const nlohmann::json& json, SiteAnnouncementResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.data = json::optional<SiteAnnouncementData>(json, "data");
}

} // namespace skyvane
