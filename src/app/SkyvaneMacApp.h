#pragma once

#include <QObject>

namespace skyvane {

// The application: names and version, trusted authorities, the Fusion style with our palettes,
// the language and appearance preferences applied live to every window, and the windows.
// Create it after the QApplication.
class SkyvaneMacApp : public QObject {
    Q_OBJECT
public:
    SkyvaneMacApp();

    // Opens the main windows and runs until the last window closes; 0 on a normal end.
    int exec();

    // Retranslates every open window in place; typed input stays.
    static void applyLanguage();
    // Applies "sv.mac.appearance" ("system", "light", "dark") to every window.
    static void applyAppearance();
};

} // namespace skyvane
