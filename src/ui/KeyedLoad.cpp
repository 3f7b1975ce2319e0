#include "ui/KeyedLoad.h"

#include "net/Errors.h"
#include "net/MacSession.h"

#include <QEvent>

namespace skyvane {

bool KeyedLoad::Run::isCurrent() const {
    return !token_.isCancelled() && MacSession::shared().userID() == memberID_;
}

void KeyedLoad::Run::throwIfStale() const {
    if (!isCurrent())
        throw CancelledError();
}

KeyedLoad::KeyedLoad(QWidget* view, Loader loader, KeyPart extraKey)
    : QObject(view), view_(view), loader_(std::move(loader)), extraKey_(std::move(extraKey)) {
    view->installEventFilter(this);
    connect(&MacSession::shared(), &MacSession::userChanged, this, &KeyedLoad::keyMayHaveChanged);
    if (view->isVisible()) {
        // Let the page finish building itself (it usually creates the helper in its constructor).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (view_ && view_->isVisible() && !ranKey_)
                    start();
            },
            Qt::QueuedConnection);
    }
}

KeyedLoad::~KeyedLoad() {
    runs_.cancel();
}

QString KeyedLoad::key() const {
    const QString member = QString::number(MacSession::shared().userID().value_or(0));
    return extraKey_ ? member + u'|' + extraKey_() : member + u'|';
}

void KeyedLoad::keyMayHaveChanged() {
    if (!view_ || !view_->isVisible())
        return;
    if (ranKey_ != key())
        start();
}

void KeyedLoad::reload() {
    if (view_ && view_->isVisible())
        start();
}

bool KeyedLoad::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous show and hide events are the window being minimised and restored: the view
    // stays where it is, and the page keys on the window phase when that matters to it.
    if (watched == view_ && !event->spontaneous()) {
        if (event->type() == QEvent::Show)
            start();
        else if (event->type() == QEvent::Hide)
            stop();
    }
    return QObject::eventFilter(watched, event);
}

void KeyedLoad::start() {
    Run run;
    run.token_ = runs_.renew();
    run.memberID_ = MacSession::shared().userID();
    run.key_ = key();
    ranKey_ = run.key_;
    setRunning(true);
    auto running = execute(std::move(run));
    Q_UNUSED(running);
}

void KeyedLoad::stop() {
    runs_.renew();
    ranKey_.reset();
    setRunning(false);
}

QCoro::Task<void> KeyedLoad::execute(Run run) {
    // Nothing of `this` is touched once the run is no longer current: the helper may be gone.
    std::optional<QString> failure;
    try {
        auto loading = loader_(run);
        co_await std::move(loading);
    } catch (const CancelledError&) {
    } catch (...) {
        if (run.isCurrent())
            failure = describeError(std::current_exception());
    }
    if (!run.isCurrent())
        co_return;
    setRunning(false);
    if (failure)
        Q_EMIT failed(*failure);
}

void KeyedLoad::setRunning(bool running) {
    if (running_ == running)
        return;
    running_ = running;
    Q_EMIT runningChanged(running_);
}

} // namespace skyvane
