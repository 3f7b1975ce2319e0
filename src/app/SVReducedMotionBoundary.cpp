/*
 * Turns Qt's menu, combo box, tooltip and tool box effects off and on with one flag.
 * followDesktop() reads the desktop's setting through a child process and feeds the answer to
 * setReduceMotion(), which switches the effects and tells the listeners.
 */
#include "app/SVReducedMotionBoundary.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace skyvane {

namespace {

constexpr std::array kMotionEffects{Qt::UI_AnimateMenu,    Qt::UI_FadeMenu,    Qt::UI_AnimateCombo,
                                    Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox};

} // namespace

SVReducedMotionBoundary& SVReducedMotionBoundary::shared() {
    // Never deleted, so no destructor runs at exit after the application object is gone.
    static auto* instance = new SVReducedMotionBoundary();
    return *instance;
}

void SVReducedMotionBoundary::setReduceMotion(bool reduce) {
    // Also protects the saved settings: a second call with true would record the effects already
    // switched off and lose the desktop's own values.
    if (reduceMotion_ == reduce)
        return;
    // The desktop's own effect settings come back when reduced motion ends.
    static std::array<bool, kMotionEffects.size()> desktopEffects{};
    for (std::size_t i = 0; i < kMotionEffects.size(); ++i) {
        if (reduce) {
            desktopEffects[i] = QApplication::isEffectEnabled(kMotionEffects[i]);
            QApplication::setEffectEnabled(kMotionEffects[i], false);
        } else {
            QApplication::setEffectEnabled(kMotionEffects[i], desktopEffects[i]);
        }
    }
    reduceMotion_ = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

void SVReducedMotionBoundary::followDesktop() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return;
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            return;
        // The setting has the opposite sense: "false" for animations means reduced motion is true.
        // Other output leaves the flag as it was.
        const QByteArray answer = process->readAllStandardOutput().trimmed();
        if (answer == "false" || answer == "true")
            setReduceMotion(answer == "false");
    });
    // A program that fails to start never emits finished(), so the process is released here too;
    // after a crash both run, and a repeated deleteLater() is harmless.
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    process->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                               QStringLiteral("enable-animations")});
}

} // namespace skyvane
