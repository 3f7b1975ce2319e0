/*
 * Keeps a campaign view current with two endless coroutines, one reloading the store and one
 * calling the tick callback. Both run under KeyedLoad and ask after an await whether their run is
 * still current, leaving if not. The window's phase is the key of the reloading one only, so ticks
 * do not depend on it.
 */
#include "campaign/SVNovemberRefreshLoop.h"

#include "campaign/SVNovemberCampaignStatus.h"
#include "campaign/SVNovemberLeaderboard.h"
#include "net/Clock.h"
#include "ui/WindowPhaseWatcher.h"

namespace skyvane {

SVNovemberRefreshLoop::SVNovemberRefreshLoop(QWidget* view, SVNovemberLeaderboardStore* store, bool full,
                                             std::function<void()> tick)
    : QObject(view), store_(store), full_(full), tick_(std::move(tick)),
      phase_(new WindowPhaseWatcher(view)) {
    refreshLoad_ = new KeyedLoad(
        view, [this](KeyedLoad::Run run) { return refresh(std::move(run)); },
        [this] { return rawValue(phase_->phase()); });
    connect(phase_, &WindowPhaseWatcher::phaseChanged, refreshLoad_, &KeyedLoad::keyMayHaveChanged);
    tickLoad_ = new KeyedLoad(view, [this](KeyedLoad::Run run) { return ticking(std::move(run)); });
}

QCoro::Task<void> SVNovemberRefreshLoop::refresh(KeyedLoad::Run run) {
    if (phase_->phase() != ScenePhase::Active)
        co_return;
    for (;;) {
        // The guarded pointer turns null if the store is deleted during the sleep.
        if (!run.isCurrent() || !store_)
            co_return;
        auto loading = store_->load(full_, run.token());
        co_await std::move(loading);
        if (!run.isCurrent())
            co_return;
        // Starts after the load has ended, so a load of 5 seconds delays the next by 5.
        auto sleeping = Clock::shared().waitCountingSuspend(kNovemberReloadIntervalMs, run.token());
        co_await std::move(sleeping); // a cancelled wait ends the run quietly
    }
}

QCoro::Task<void> SVNovemberRefreshLoop::ticking(KeyedLoad::Run run) {
    for (;;) {
        auto sleeping = Clock::shared().wait(1000, run.token());
        co_await std::move(sleeping);
        if (!run.isCurrent())
            co_return;
        if (tick_)
            tick_();
    }
}

} // namespace skyvane
