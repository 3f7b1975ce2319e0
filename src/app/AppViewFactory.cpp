#include "app/AppViewFactory.h"

#include "account/MacLegalDocuments.h"
#include "account/MacLoginView.h"
#include "app/MacPushNotifications.h"
#include "app/MacPushPermissionSetting.h"
#include "app/placeholders/MacPublicProfile.h"
#include "app/placeholders/SVNovemberLeaderboardCard.h"
#include "ui/MacViewFactory.h"

namespace skyvane {

void installAppViewFactory() {
    MacViewFactory factory;
    factory.publicProfile = [](qint64 userID) { return new MacPublicProfile(userID); };
    factory.novemberLeaderboardCard = [](std::optional<qint64> viewerID, std::optional<QString> viewerRole,
                                         std::function<void()> onParticipate) {
        return new SVNovemberLeaderboardCard(viewerID, std::move(viewerRole), std::move(onParticipate));
    };
    // The official group's floating button comes with its own feature; until then nothing is added.
    factory.officialGroupHomeOverlay = [](QWidget*, std::optional<qint64>) {};
    factory.loginView = [] { return new MacLoginView(); };
    factory.legalDocuments = [] { return new MacLegalDocuments(); };
    factory.pushPermissionSetting = [] {
        return new MacPushPermissionSetting(MacPushNotifications::shared());
    };
    MacViewFactory::install(std::move(factory));
}

} // namespace skyvane
