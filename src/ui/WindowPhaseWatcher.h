#pragma once

// Whether the window of a view is in front, behind, or out of sight, and whether the application
// is the active one: what pages use to poll only while they can be seen and to catch up when
// their window returns to the front.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace skyvane {

enum class ScenePhase {
    Active,     // the view's window is the active window
    Inactive,   // shown, but another window (or application) has the focus
    Background, // hidden or minimised
};
// "active", "inactive", "background": for keys of loads that follow the phase.
QString rawValue(ScenePhase phase);

// Follows the top-level window of one view, also when the view itself moves into another window. Lives
// as a child of the view, so a page's watcher is view->findChild<WindowPhaseWatcher*>(). Main
// thread only. Changes are reported once the window system's event has been handled.
class WindowPhaseWatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool applicationActive READ applicationActive NOTIFY applicationActiveChanged)
public:
    explicit WindowPhaseWatcher(QWidget* view);

    ScenePhase phase() const { return phase_; }
    bool applicationActive() const { return applicationActive_; }

    // For tests: pins what the watcher reports, whatever the windows do; none follows them again.
    void overridePhase(std::optional<ScenePhase> phase);
    void overrideApplicationActive(std::optional<bool> active);

Q_SIGNALS:
    void phaseChanged(skyvane::ScenePhase phase);
    void applicationActiveChanged(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void refresh();
    void refreshLater();
    ScenePhase windowPhase() const;

    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    ScenePhase phase_ = ScenePhase::Background;
    bool applicationActive_ = false;
    std::optional<ScenePhase> phaseOverride_;
    std::optional<bool> applicationActiveOverride_;
    bool refreshQueued_ = false;
};

} // namespace skyvane
