/*
 * Tracks open scene windows through guarded pointers in one list. A request goes through find()
 * first, and create() runs only when nothing matches, so scene kind and value decide between reuse
 * and a new window. An entry leaves the list when its window is reported closed or is destroyed.
 * Main window states pass through Preferences, written on quit or when the last one closes and
 * read back by restoreMainWindows().
 */
#include "app/WindowRegistry.h"

#include "app/SceneDefinition.h"
#include "app/SceneWindow.h"
#include "net/Preferences.h"
#include "ui/WindowHooks.h"

#include <QApplication>

namespace skyvane {

WindowRegistry& WindowRegistry::shared() {
    // Never deleted, so the pointer both hooks capture stays valid until the process ends.
    static auto* instance = [] {
        auto* registry = new WindowRegistry();
        setOpenWindowHook([registry](const QString& sceneID, std::optional<qint64> value) {
            registry->open(sceneID, value);
        });
        setDismissWindowHook([registry](const QString& sceneID, std::optional<qint64> value) {
            registry->dismiss(sceneID, value);
        });
        return registry;
    }();
    return *instance;
}

void WindowRegistry::dismiss(const QString& sceneID, std::optional<qint64> value) {
    // A window can refuse close(), so its entry is not removed here.
    if (SceneWindow* window = find(sceneID, value))
        window->close();
}

SceneWindow* WindowRegistry::find(const QString& sceneID, std::optional<qint64> value) const {
    const std::optional<SceneDefinition> scene = sceneDefinition(sceneID);
    if (!scene)
        return nullptr;
    // A group without a value, the main window among them, makes a new window every time.
    if (scene->kind == SceneDefinition::Kind::Group && !value)
        return nullptr;
    for (const QPointer<SceneWindow>& window : windows_) {
        if (!window || window->sceneID() != sceneID)
            continue;
        // A group window must match the value: with 7 open, asking for 8 finds nothing. Other
        // kinds ignore the value.
        if (scene->kind != SceneDefinition::Kind::Group || window->value() == value)
            return window;
    }
    return nullptr;
}

QList<SceneWindow*> WindowRegistry::windows(const QString& sceneID) const {
    QList<SceneWindow*> list;
    for (const QPointer<SceneWindow>& window : windows_) {
        if (window && (sceneID.isEmpty() || window->sceneID() == sceneID))
            list.append(window);
    }
    return list;
}

SceneWindow* WindowRegistry::open(const QString& sceneID, std::optional<qint64> value) {
    SceneWindow* window = find(sceneID, value);
    if (!window)
        window = create(sceneID, value);
    if (!window)
        return nullptr;
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SceneWindow* WindowRegistry::create(const QString& sceneID, std::optional<qint64> value) {
    const std::optional<SceneDefinition> scene = sceneDefinition(sceneID);
    if (!scene)
        return nullptr;
    // Only a value-taking group keeps its value; a single scene has none.
    if (scene->kind != SceneDefinition::Kind::Group || sceneID == QLatin1String(scene::kMain))
        value = std::nullopt;
    auto* window = new SceneWindow(*scene, value);
    windows_.append(window);
    connect(window, &QObject::destroyed, this, &WindowRegistry::forget);
    // Listed before the signal, so a receiver calling windows() already sees it; open() shows it
    // only afterwards.
    Q_EMIT windowOpened(window);
    return window;
}

void WindowRegistry::forget(QObject* window) {
    // During destroyed the guarded pointer is already null, so the null test covers that call; the
    // comparison serves windowClosed(), whose window still exists.
    windows_.removeIf([window](const QPointer<SceneWindow>& entry) { return !entry || entry == window; });
}

void WindowRegistry::windowClosed(SceneWindow* window) {
    // The check must come before forget(), as it expects the closing window to be listed still.
    // With two main windows open, closing one saves nothing.
    const QString main = QString::fromLatin1(scene::kMain);
    // The last main window to close is the one the next launch brings back.
    if (!quitting_ && window->sceneID() == main && windows(main) == QList<SceneWindow*>{window})
        saveMainWindows({window});
    forget(window);
}

void WindowRegistry::restoreMainWindows() {
    const QVariantList saved = Preferences::shared().value(QString::fromLatin1(kMainWindowsKey)).toList();
    if (saved.isEmpty()) {
        open(QString::fromLatin1(scene::kMain));
        return;
    }
    for (const QVariant& entry : saved) {
        SceneWindow* window = create(QString::fromLatin1(scene::kMain), std::nullopt);
        window->restoreState(entry.toMap());
        window->show();
    }
}

void WindowRegistry::saveMainWindows(const QList<SceneWindow*>& windows) const {
    QVariantList states;
    for (const SceneWindow* window : windows)
        states.append(window->savedState());
    Preferences::shared().setValue(QString::fromLatin1(kMainWindowsKey), states);
}

void WindowRegistry::quit() {
    const QList<SceneWindow*> mains = windows(QString::fromLatin1(scene::kMain));
    // With no main window open, the state saved by the last one to close stays in place.
    if (!mains.isEmpty())
        saveMainWindows(mains);
    // Closes every window first; a window that refuses keeps the application running.
    quitting_ = true;
    // While the flag is set windowClosed() saves nothing; otherwise, of two main windows closing
    // in turn, the second would replace the saved pair with itself alone.
    QApplication::quit();
    quitting_ = false;
}

} // namespace skyvane
