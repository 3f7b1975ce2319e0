#pragma once

class QUrl;

namespace skyvane {

// Whether the address is the campaign's own link, skyvane://campaign/november-2026: scheme and
// host in any letter case, the path exactly as written, and nothing else in the address (no
// user, password, port, query or fragment, not even empty ones).
bool isNovemberCampaignLink(const QUrl& url);

} // namespace skyvane
