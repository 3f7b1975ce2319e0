/*
 * Fills a MacViewFactory with callbacks that build the application's concrete views, then installs
 * it as a whole. No view is built here: each callback constructs a new one when it is called.
 */
#include "app/AppViewFactory.h"

#include "account/MacLegalDocuments.h"
#include "account/MacLoginView.h"
#include "account/MacPublicProfile.h"
#include "admin/MacAdminAnnouncement.h"
#include "admin/MacAdminFeatured.h"
#include "admin/MacAdminHotspots.h"
#include "admin/MacAdminQuota.h"
#include "admin/MacAdminUsers.h"
#include "app/MacPushNotifications.h"
#include "app/MacPushPermissionSetting.h"
#include "campaign/AdminOfficialGroupView.h"
#include "campaign/SVNovemberLeaderboardCard.h"
#include "campaign/SVOfficialGroupHomeOverlay.h"
#include "community/MacSupportView.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacViewFactory.h"

namespace skyvane {

void installAppViewFactory() {
    MacViewFactory factory;
    factory.publicProfile = [](qint64 userID) { return new MacPublicProfile(userID); };
    factory.novemberLeaderboardCard = [](std::optional<qint64> viewerID, std::optional<QString> viewerRole,
                                         std::function<void()> onParticipate) {
        return new SVNovemberLeaderboardCard(viewerID, std::move(viewerRole), std::move(onParticipate));
    };
    // Returns nothing, unlike its neighbours: the overlay is handed its page in the constructor
    // and the caller gets no pointer to it.
    factory.officialGroupHomeOverlay = [](QWidget* page, std::optional<qint64> viewerID) {
        new SVOfficialGroupHomeOverlay(page, viewerID);
    };
    factory.loginView = [] { return new MacLoginView(); };
    factory.legalDocuments = [] { return new MacLegalDocuments(); };
    // The staff console's pages of other features; those not built yet show their module's title.
    factory.staffPage = [](const QString& viewName, const QString& titleKey,
                           const QString& symbol) -> QWidget* {
        // Names are compared exactly, and titleKey and symbol are used only by the fallback at the
        // end.
        if (viewName == u"MacSupportView")
            return new MacSupportView(true);
        if (viewName == u"MacAdminUsers")
            return new MacAdminUsers();
        if (viewName == u"MacAdminQuota")
            return new MacAdminQuota();
        if (viewName == u"AdminOfficialGroupView")
            return new AdminOfficialGroupView();
        if (viewName == u"MacAdminFeatured")
            return new MacAdminFeatured();
        if (viewName == u"MacAdminHotspots")
            return new MacAdminHotspots();
        if (viewName == u"MacAdminAnnouncement")
            return new MacAdminAnnouncement();
        // Every unmatched name ends here, a misspelled one included, so the caller gets a widget
        // rather than null.
        auto* page = new MacContentUnavailableView(titleKey, symbol);
        // Keeps the requested name on the placeholder, so it can still be told which page was
        // asked for.
        page->setObjectName(viewName);
        return page;
    };
    factory.pushPermissionSetting = [] {
        // The shared push model is looked up when the setting is built, not during installation.
        return new MacPushPermissionSetting(MacPushNotifications::shared());
    };
    // The table is moved away, so every callback has to be assigned before this line.
    MacViewFactory::install(std::move(factory));
}

} // namespace skyvane
