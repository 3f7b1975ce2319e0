/*
 * Holds one process-wide set of makers for views and calls them on request. Each make method
 * passes its arguments to the installed maker, or returns a plain widget that shows the view's
 * name when there is none. Makers must be installed before the views that need them are asked for,
 * as a placeholder already handed out is not replaced.
 */
#include "ui/MacViewFactory.h"

#include <QLabel>
#include <QVBoxLayout>

namespace skyvane {

namespace {

MacViewFactory& installedViewFactory() {
    static MacViewFactory factory;
    return factory;
}

QWidget* unbuiltView(const QString& name) {
    // Has no parent yet: whoever asked for the view must give it one or delete it.
    auto* view = new QWidget();
    view->setObjectName(name);
    auto* label = new QLabel(name, view);
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(label);
    return view;
}

QWidget* unbuiltView(const char* name) {
    return unbuiltView(QString::fromLatin1(name));
}

} // namespace

const MacViewFactory& MacViewFactory::shared() {
    return installedViewFactory();
}

void MacViewFactory::install(MacViewFactory factory) {
    // Assigned into the same object, so references from shared() see the new makers. The whole set
    // is replaced: a maker left empty here is absent afterwards, even if it was installed before.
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

// There is no placeholder here: without the maker the page stays as it is.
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

QWidget* MacViewFactory::makeStaffPage(const QString& viewName, const QString& titleKey,
                                       const QString& symbol) const {
    return staffPage ? staffPage(viewName, titleKey, symbol) : unbuiltView(viewName);
}

QWidget* MacViewFactory::makePushPermissionSetting() const {
    return pushPermissionSetting ? pushPermissionSetting() : unbuiltView("MacPushPermissionSetting");
}

} // namespace skyvane
