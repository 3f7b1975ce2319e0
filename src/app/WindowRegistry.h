#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace skyvane {

class SceneWindow;

// Opens windows by scene identifier and value, or brings forward the one already open: one
// window per value of a group scene, one window of a single scene. Main thread only. When first
// used it points the window hooks of ui/WindowHooks.h (openWindow, dismissWindow) at itself; a
// test that records those hooks replaces them after that.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMainWindowsKey = "sv.mac.windows.main";

    static WindowRegistry& shared();

    // Opens or raises; null for an unknown scene identifier.
    SceneWindow* open(const QString& sceneID, std::optional<qint64> value = std::nullopt);
    // Closes the open window of the scene for the value, if any.
    void dismiss(const QString& sceneID, std::optional<qint64> value = std::nullopt);
    SceneWindow* find(const QString& sceneID, std::optional<qint64> value = std::nullopt) const;
    // Open windows, all or of one scene, in opening order.
    QList<SceneWindow*> windows(const QString& sceneID = {}) const;

    // Main windows come back at launch with their size and page as they were when last closed.
    void restoreMainWindows();
    void saveMainWindows(const QList<SceneWindow*>& windows) const;
    // Keeps every open main window for the next launch and ends the application.
    void quit();
    // A window that closed is forgotten at once, so opening its scene again makes a new window.
    void windowClosed(SceneWindow* window);

Q_SIGNALS:
    void windowOpened(skyvane::SceneWindow* window);

private:
    WindowRegistry() = default;
    SceneWindow* create(const QString& sceneID, std::optional<qint64> value);
    void forget(QObject* window);

    QList<QPointer<SceneWindow>> windows_;
    bool quitting_ = false;
};

} // namespace skyvane
