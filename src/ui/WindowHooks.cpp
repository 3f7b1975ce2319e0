/*
 * Keeps two replaceable callbacks and forwards requests to open or dismiss a window to them,
 * logging a warning while the callback is empty. The setters hand back the previous callback, so a
 * caller can restore it afterwards.
 */
#include "ui/WindowHooks.h"

#include <QDebug>

namespace skyvane {

namespace {

struct WindowHooks {
    WindowHook open;
    WindowHook dismiss;
};

WindowHooks& windowHooks() {
    // Built on first use, so a hook can be set at any point of start-up, whatever the order of
    // static initialisation.
    static WindowHooks hooks;
    return hooks;
}

// For the log only: "photo:42" with a value, "main:" without one.
QString windowRequestText(const QString& sceneID, std::optional<qint64> value) {
    return sceneID + u':' + (value ? QString::number(*value) : QString());
}

} // namespace

void openWindow(QAnyStringView sceneID, std::optional<qint64> value) {
    const QString id = sceneID.toString();
    if (const WindowHook& hook = windowHooks().open)
        hook(id, value);
    else
        qWarning() << "no window registry to open" << windowRequestText(id, value);
}

void dismissWindow(QAnyStringView sceneID, std::optional<qint64> value) {
    const QString id = sceneID.toString();
    if (const WindowHook& hook = windowHooks().dismiss)
        hook(id, value);
    else
        qWarning() << "no window registry to dismiss" << windowRequestText(id, value);
}

WindowHook setOpenWindowHook(WindowHook hook) {
    return std::exchange(windowHooks().open, std::move(hook));
}

WindowHook setDismissWindowHook(WindowHook hook) {
    return std::exchange(windowHooks().dismiss, std::move(hook));
}

} // namespace skyvane
