#pragma once

// The site announcement that staff publish to every member: a banner and a pop-up.

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct SiteAnnouncementData {
    std::optional<qint64> id;
    std::optional<QString> popupContent;  // HTML or plain text
    std::optional<QString> bannerContent; // HTML or plain text
    std::optional<bool> showBanner;
    std::optional<QString> updatedAt;
};

struct SiteAnnouncementResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<SiteAnnouncementData> data;
};

// The announcement's HTML as plain text: line-break tags become line feeds, every other tag goes;
// entities stay as written. None for an absent or blank announcement. The result is shown as
// plain text, never as markup.
std::optional<QString> announcementPlainText(const std::optional<QString>& html);

// The identity of one version of an announcement: an edit (new updatedAt) gives a new key, so a
// dismissed announcement comes back once it changes.
QString announcementDismissalKey(std::optional<qint64> id, const std::optional<QString>& updatedAt);

void from_json(const nlohmann::json& json, SiteAnnouncementData& out);
void from_json(const nlohmann::json& json, SiteAnnouncementResponse& out);

} // namespace skyvane
