#include "campaign/SVNovemberCampaignLink.h"

#include <QUrl>

namespace skyvane {

bool isNovemberCampaignLink(const QUrl& url) {
    if (url.scheme().isEmpty() || url.scheme().toLower() != u"skyvane")
        return false;
    if (url.host().isEmpty() || url.host().toLower() != u"campaign")
        return false;
    if (url.path(QUrl::FullyDecoded) != u"/november-2026")
        return false;
    // An empty user part ("@") still marks the address as something else.
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(u'@') || url.port() != -1)
        return false;
    return !url.hasQuery() && !url.hasFragment();
}

} // namespace skyvane
