#include "ui/MacViewFactory.h"

#include <QLabel>
#include <QVBoxLayout>

namespace skyvane {

namespace {

MacViewFactory& installedViewFactory() {
    static MacViewFactory factory;
    return factory;
}

QWidget* unbuiltView(const char* name) {
    auto* view = new QWidget();
    view->setObjectName(QString::fromLatin1(name));
    auto* label = new QLabel(QString::fromLatin1(name), view);
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(label);
    return view;
}

} // namespace

const MacViewFactory& MacViewFactory::shared() {
    return installedViewFactory();
}

void MacViewFactory::install(MacViewFactory factory) {
    installedViewFactory() = std::move(factory);
}

QWidget* MacViewFactory::makePublicProfile(qint64 userID) const {
    return publicProfile ? publicProfile(userID) : unbuiltView("MacPublicProfile");
}

QWidget* MacViewFactory::makeNovemberLeaderboardCard(std::optional<qint64> viewerID,
                                                     std::optional<QString> viewerRole,
                                                     std::function<void()> onParticipate) const {
    if (novemberLeaderboardCard)
        return novemberLeaderboardCard(viewerID, std::move(viewerRole), std::move(onParticipate));
    return unbuiltView("SVNovemberLeaderboardCard");
}

void MacViewFactory::applyOfficialGroupHomeOverlay(QWidget* page, std::optional<qint64> viewerID) const {
    if (officialGroupHomeOverlay)
        officialGroupHomeOverlay(page, viewerID);
}

QWidget* MacViewFactory::makeLoginView() const {
    return loginView ? loginView() : unbuiltView("MacLoginView");
}

QWidget* MacViewFactory::makeLegalDocuments() const {
    return legalDocuments ? legalDocuments() : unbuiltView("MacLegalDocuments");
}

QWidget* MacViewFactory::makePushPermissionSetting() const {
    return pushPermissionSetting ? pushPermissionSetting() : unbuiltView("MacPushPermissionSetting");
}

} // namespace skyvane
