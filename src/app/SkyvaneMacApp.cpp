#include "app/SkyvaneMacApp.h"

#include "app/AppAppearance.h"
#include "app/AppViewFactory.h"
#include "app/MacDeepLink.h"
#include "app/MacDeepLinkHandler.h"
#include "app/MacPushNavigation.h"
#include "app/MacPushNotifications.h"
#include "app/QtTranslations.h"
#include "app/SVReducedMotionBoundary.h"
#include "app/SceneDefinition.h"
#include "app/SceneWindow.h"
#include "app/SkyvaneStyle.h"
#include "app/WindowRegistry.h"
#include "net/FirstShow.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/NetworkTrust.h"
#include "net/Preferences.h"
#include "net/StartTrace.h"
#include "ui/InterfaceFont.h"
#include "ui/MacActionState.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

namespace skyvane {

SkyvaneMacApp::SkyvaneMacApp() {
    QApplication::setApplicationName(QStringLiteral("Skyvane"));
    QApplication::setOrganizationName(QStringLiteral("Skyvane"));
    QApplication::setApplicationVersion(QStringLiteral(SKYVANE_VERSION));
    NetworkTrust::loadExtraCaFromEnvironment();
    QtTranslations::apply(currentLanguage());
    StartTrace::mark("translations");
    applyInterfaceFont(currentLanguage());
    StartTrace::mark("interface font");

    // What the desktop gave decides "system"; read it before our style and palette replace it.
    AppAppearance::rememberSystemPalette();
    QApplication::setStyle(new SkyvaneStyle());
    applyAppearance();
    // Asking the desktop starts a process, which on a small machine competes with the first window.
    afterFirstShow([] { SVReducedMotionBoundary::shared().followDesktop(); });
    StartTrace::mark("style and appearance");

    MacSession::shared();
    StartTrace::mark("session");
    // Feature folders open and close windows through the hooks that the registry installs.
    WindowRegistry::shared();
    installAppViewFactory();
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
    // The desktop ending its session closes the application without 退出: keep the main windows
    // the way 退出 does.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [] {
        WindowRegistry& registry = WindowRegistry::shared();
        const QList<SceneWindow*> mains = registry.windows(QString::fromLatin1(scene::kMain));
        if (!mains.isEmpty())
            registry.saveMainWindows(mains);
    });
    connect(&MacSession::shared(), &MacSession::notice, this, &SkyvaneMacApp::showNotice);
    qApp->installEventFilter(this);
    connect(&Preferences::shared(), &Preferences::changed, this, [](const QString& key) {
        if (key == QLatin1String(kLanguageKey))
            applyLanguage();
        else if (key == QLatin1String(kAppearanceKey))
            applyAppearance();
    });
}

bool SkyvaneMacApp::eventFilter(QObject* watched, QEvent* event) {
    // A sheet blocks the menu shortcuts of the window under it, 退出 among them. Ctrl+Q in a sheet
    // quits all the same; closing the windows then runs each sheet's own close rules first.
    // The key of 退出 in the File menu, whatever the platform's own binding for quitting is.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        QWidget* modal = QApplication::activeModalWidget();
        if (widget && modal && widget->window() == modal) {
            event->accept();
            QTimer::singleShot(0, &WindowRegistry::shared(), [] { WindowRegistry::shared().quit(); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

int SkyvaneMacApp::exec() {
    start();
    return QApplication::exec();
}

void SkyvaneMacApp::start() {
    WindowRegistry::shared().restoreMainWindows();
    StartTrace::mark("main window built");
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

SceneWindow* SkyvaneMacApp::frontMainWindow() {
    const QList<SceneWindow*> mains = WindowRegistry::shared().windows(QString::fromLatin1(scene::kMain));
    SceneWindow* target = mains.isEmpty() ? nullptr : mains.constLast();
    for (SceneWindow* window : mains) {
        if (window->isActiveWindow())
            target = window;
    }
    return target;
}

void SkyvaneMacApp::showNotice(const QString& text) {
    SceneWindow* target = frontMainWindow();
    if (!target)
        target = WindowRegistry::shared().open(QString::fromLatin1(scene::kMain));
    if (!target)
        return;
    // An alert of its own for each notice, gone with its box.
    auto* state = new MacActionState(target);
    auto* alert = new ActionAlert(target, state);
    connect(state, &MacActionState::messageChanged, state, [state, alert] {
        if (state->message())
            return;
        alert->deleteLater();
        state->deleteLater();
    });
    state->setMessage(text);
}

void SkyvaneMacApp::deliverLinks(const QStringList& links) {
    SceneWindow* target = frontMainWindow();
    if (!target)
        target = WindowRegistry::shared().open(QString::fromLatin1(scene::kMain));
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
    QtTranslations::apply(currentLanguage());
    applyInterfaceFont(currentLanguage());
    // The application hands the event to every top-level window, and each widget to its children.
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &event);
}

void SkyvaneMacApp::applyAppearance() {
    AppAppearance::apply(
        Preferences::shared().text(QString::fromLatin1(kAppearanceKey), QStringLiteral("system")));
}

} // namespace skyvane
