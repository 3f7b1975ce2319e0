/*
 * Turns window events and application signals into two cached values, the phase and whether the
 * application is active, and emits a signal when one of them changes. Events and signals lead to
 * refreshLater, which queues a single refresh; that recomputes both values and compares them with
 * the cached ones. The event filter sits on the view and, where that is another widget, on its
 * top-level window.
 */
#include "ui/WindowPhaseWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace skyvane {

QString rawValue(ScenePhase phase) {
    switch (phase) {
    case ScenePhase::Active:
        return QStringLiteral("active");
    case ScenePhase::Inactive:
        return QStringLiteral("inactive");
    case ScenePhase::Background:
        return QStringLiteral("background");
    }
    return {};
}

WindowPhaseWatcher::WindowPhaseWatcher(QWidget* view) : QObject(view), view_(view) {
    view->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &WindowPhaseWatcher::refreshLater);
    // Another window taking the focus need not send ours an event of its own on every platform.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &WindowPhaseWatcher::refreshLater);
    // Must come before windowPhase(), which reads window_. The first values are stored directly,
    // so construction emits no change.
    watchWindow();
    phase_ = windowPhase();
    applicationActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void WindowPhaseWatcher::overridePhase(std::optional<ScenePhase> phase) {
    phaseOverride_ = phase;
    // Not queued: a change caused by the override is signalled before this call returns.
    refresh();
}

void WindowPhaseWatcher::overrideApplicationActive(std::optional<bool> active) {
    applicationActiveOverride_ = active;
    refresh();
}

void WindowPhaseWatcher::watchWindow() {
    QWidget* window = view_ ? view_->window() : nullptr;
    if (window == window_)
        return;
    // A view that is its own window keeps the filter the constructor installed. Removing it when
    // the view moves into another window would end the ParentChange events that keep window_ up to
    // date.
    if (window_ && window_ != view_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_ && window_ != view_)
        window_->installEventFilter(this);
}

bool WindowPhaseWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == view_)
            watchWindow();
        refreshLater();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        // The view's own Show and Hide arrive here too, but only those of the top-level window
        // matter for the phase.
        if (watched == window_)
            refreshLater();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

ScenePhase WindowPhaseWatcher::windowPhase() const {
    // Tested first, so a hidden or minimised window is Background even if it still counts as
    // active.
    if (!window_ || !window_->isVisible() || window_->isMinimized())
        return ScenePhase::Background;
    return window_->isActiveWindow() ? ScenePhase::Active : ScenePhase::Inactive;
}

// Some state (visibility, the active window) is settled only after the event that announces it.
void WindowPhaseWatcher::refreshLater() {
    // One switch of windows can bring several events and signals; they share one queued refresh.
    if (refreshQueued_)
        return;
    refreshQueued_ = true;
    // With this as the context object, Qt drops the queued call if the watcher is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so that a change set off by a connected slot can queue
            // another pass.
            refreshQueued_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void WindowPhaseWatcher::refresh() {
    const ScenePhase phase = phaseOverride_.value_or(windowPhase());
    const bool active =
        applicationActiveOverride_.value_or(QGuiApplication::applicationState() == Qt::ApplicationActive);
    if (phase != phase_) {
        // Stored before the signal, so a slot that calls phase() reads the new value.
        phase_ = phase;
        Q_EMIT phaseChanged(phase_);
    }
    if (active != applicationActive_) {
        applicationActive_ = active;
        Q_EMIT applicationActiveChanged(applicationActive_);
    }
}

} // namespace skyvane
