#pragma once

#include "ui/KeyedLoad.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace skyvane {

class SVNovemberLeaderboardStore;
class WindowPhaseWatcher;

// What both campaign views run while shown: a tick every second that redraws what depends on the
// time, and the refresh loop, which loads at once whenever the view's window becomes the active
// one and then again a minute (counting time the machine slept) after each load ended; nothing
// while the window is not active. Both end with the view.
class SVNovemberRefreshLoop : public QObject {
    Q_OBJECT
public:
    SVNovemberRefreshLoop(QWidget* view, SVNovemberLeaderboardStore* store, bool full,
                          std::function<void()> tick);

    WindowPhaseWatcher* phaseWatcher() const { return phase_; }

private:
    QCoro::Task<void> refresh(KeyedLoad::Run run);
    QCoro::Task<void> ticking(KeyedLoad::Run run);

    QPointer<SVNovemberLeaderboardStore> store_;
    bool full_;
    std::function<void()> tick_;
    WindowPhaseWatcher* phase_;
    KeyedLoad* refreshLoad_;
    KeyedLoad* tickLoad_;
};

} // namespace skyvane
