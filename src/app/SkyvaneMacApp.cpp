#include "app/SkyvaneMacApp.h"

#include "app/AppAppearance.h"
#include "app/MacDeepLink.h"
#include "app/MacDeepLinkHandler.h"
#include "app/MacPushNavigation.h"
#include "app/MacPushNotifications.h"
#include "app/SceneDefinition.h"
#include "app/SceneWindow.h"
#include "app/SVReducedMotionBoundary.h"
#include "app/SkyvaneStyle.h"
#include "app/WindowRegistry.h"
#include "net/MacSession.h"
#include "net/NetworkTrust.h"
#include "net/Preferences.h"

#include <QApplication>
#include <QEvent>

namespace skyvane {

SkyvaneMacApp::SkyvaneMacApp() {
    QApplication::setApplicationName(QStringLiteral("Skyvane"));
    QApplication::setOrganizationName(QStringLiteral("Skyvane"));
    QApplication::setApplicationVersion(QStringLiteral(SKYVANE_VERSION));
    NetworkTrust::loadExtraCaFromEnvironment();

    // What the desktop gave decides "system"; read it before our style and palette replace it.
    AppAppearance::rememberSystemPalette();
    QApplication::setStyle(new SkyvaneStyle());
    applyAppearance();
    SVReducedMotionBoundary::shared().followDesktop();

    MacSession::shared();
    // Feature folders open and close windows through the hooks that the registry installs.
    WindowRegistry::shared();
    // The push registration follows the signed-in member: once at launch, then on each change.
    MacSession::shared().setPushRegistration(&MacPushNotifications::shared());
    auto resyncingPush = MacPushNotifications::shared().sessionChanged();
    Q_UNUSED(resyncingPush);
    connect(&MacSession::shared(), &MacSession::userChanged, this,
            [member = MacSession::shared().userID()]() mutable {
                const std::optional<qint64> now = MacSession::shared().userID();
                if (now == member)
                    return;
                member = now;
                auto resyncing = MacPushNotifications::shared().sessionChanged();
                Q_UNUSED(resyncing);
            });
    // Every main window receives links and opened notifications from the moment it exists,
    // outside its session gate, so both arrive while the session restores.
    connect(&WindowRegistry::shared(), &WindowRegistry::windowOpened, this, [](SceneWindow* window) {
        if (window->sceneID() == QLatin1String(scene::kMain)) {
            new MacDeepLinkHandler(window);
            MacPushNavigation::attach(window);
        }
    });
    connect(&Preferences::shared(), &Preferences::changed, this, [](const QString& key) {
        if (key == QLatin1String(kLanguageKey))
            applyLanguage();
        else if (key == QLatin1String(kAppearanceKey))
            applyAppearance();
    });
}

int SkyvaneMacApp::exec() {
    start();
    return QApplication::exec();
}

void SkyvaneMacApp::start() {
    WindowRegistry::shared().restoreMainWindows();
    started_ = true;
    if (!pendingLinks_.isEmpty())
        deliverLinks(std::exchange(pendingLinks_, {}));
}

void SkyvaneMacApp::openLinks(const QStringList& links) {
    if (!started_) {
        pendingLinks_.append(links);
        return;
    }
    deliverLinks(links);
}

void SkyvaneMacApp::deliverLinks(const QStringList& links) {
    WindowRegistry& registry = WindowRegistry::shared();
    const QString main = QString::fromLatin1(scene::kMain);
    const QList<SceneWindow*> mains = registry.windows(main);
    SceneWindow* target = mains.isEmpty() ? nullptr : mains.constLast();
    for (SceneWindow* window : mains) {
        if (window->isActiveWindow())
            target = window;
    }
    if (!target)
        target = registry.open(main);
    if (!target)
        return;
    if (target->isMinimized())
        target->showNormal();
    target->raise();
    target->activateWindow();
    auto* handler = target->findChild<MacDeepLinkHandler*>(QString(), Qt::FindDirectChildrenOnly);
    if (!handler)
        return;
    for (const QString& link : links)
        handler->handle(deepLinkURL(link));
}

void SkyvaneMacApp::applyLanguage() {
    // The application hands the event to every top-level window, and each widget to its children.
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &event);
}

void SkyvaneMacApp::applyAppearance() {
    AppAppearance::apply(
        Preferences::shared().text(QString::fromLatin1(kAppearanceKey), QStringLiteral("system")));
}

} // namespace skyvane
