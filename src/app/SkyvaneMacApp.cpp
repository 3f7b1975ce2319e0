#include "app/SkyvaneMacApp.h"

#include "app/AppAppearance.h"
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
    connect(&Preferences::shared(), &Preferences::changed, this, [](const QString& key) {
        if (key == QLatin1String(kLanguageKey))
            applyLanguage();
        else if (key == QLatin1String(kAppearanceKey))
            applyAppearance();
    });
}

int SkyvaneMacApp::exec() {
    WindowRegistry::shared().restoreMainWindows();
    return QApplication::exec();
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
