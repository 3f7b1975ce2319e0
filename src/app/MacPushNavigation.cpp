/*
 * Turns the pending push destination into an open window as soon as the session allows it. A new
 * destination goes straight to route(), while session signals pass through sessionChanged(), which
 * lets through only a change of member or terms state.
 */
#include "app/MacPushNavigation.h"

#include "app/MacPushNotifications.h"
#include "app/SceneDefinition.h"
#include "net/MacSession.h"
#include "ui/WindowHooks.h"

namespace skyvane {

MacPushNavigation* MacPushNavigation::attach(QObject* window) {
    if (!window)
        return nullptr;
    // Only direct children are searched, which is where the constructor's parent argument puts the
    // navigation; the window also owns it.
    if (auto* existing = window->findChild<MacPushNavigation*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new MacPushNavigation(window);
}

MacPushNavigation::MacPushNavigation(QObject* window) : QObject(window) {
    setObjectName(QStringLiteral("pushNavigation"));
    MacSession& session = MacSession::shared();
    // The starting state is recorded so that a first signal which changes neither value does not
    // route.
    member_ = session.userID();
    needsTerms_ = session.needsTermsConsent();
    connect(&MacPushNotifications::shared(), &MacPushNotifications::destinationChanged, this,
            &MacPushNavigation::route);
    connect(&session, &MacSession::userChanged, this, &MacPushNavigation::sessionChanged);
}

void MacPushNavigation::sessionChanged() {
    const MacSession& session = MacSession::shared();
    const std::optional<qint64> member = session.userID();
    const bool needsTerms = session.needsTermsConsent();
    if (member == member_ && needsTerms == needsTerms_)
        return;
    member_ = member;
    needsTerms_ = needsTerms;
    route();
}

void MacPushNavigation::route() {
    const MacSession& session = MacSession::shared();
    if (!session.signedIn() || session.needsTermsConsent())
        return;
    MacPushNotifications& push = MacPushNotifications::shared();
    const std::optional<MacPushDestination> destination = push.destination();
    if (!destination)
        return;
    // Cleared before the window opens, so that another main window's navigation finds nothing left
    // to open. The local copy still holds the photo id.
    push.clearDestination();
    if (destination->photoID)
        openWindow(scene::kPhoto, destination->photoID);
    else
        openWindow(scene::kNotifications);
}

} // namespace skyvane
