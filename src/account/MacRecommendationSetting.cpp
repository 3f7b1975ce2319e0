/*
 * Shows one check box whose state follows enabled_ and busy_ alone, both written by two
 * coroutines, load and change. Each coroutine sets busy_ first, waits for its request, then drops
 * the reply if it went stale: load asks its KeyedLoad run, change compares generation_ with the
 * count it took at the start. Both end in setBusy, whose call to sync redraws the box and emits
 * changed().
 */
#include "account/MacRecommendationSetting.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>

namespace skyvane {

MacRecommendationSetting::MacRecommendationSetting(QWidget* parent)
    : QWidget(parent), alert_(new MacActionState(this)), load_(nullptr), switch_(new QCheckBox) {
    setObjectName(QStringLiteral("recommendationSetting"));
    switch_->setObjectName(QStringLiteral("recommendationSwitch"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(switch_);
    row->addStretch(1);

    // Its own alert: the action state only carries the text, the save runs on its own.
    new ActionAlert(this, alert_);
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] { ++generation_; });
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
    connect(alert_, &MacActionState::messageChanged, this, &MacRecommendationSetting::changed);
    // clicked fires for the user's own clicks and not for setChecked, so the reset by sync cannot
    // start another save. The wanted value survives that reset in `on`.
    connect(switch_, &QCheckBox::clicked, this, [this](bool on) {
        // The click already moved the box: put it back until the server says yes.
        sync();
        auto saving = change(on);
        Q_UNUSED(saving);
    });
    switch_->setText(localizedLabel(QStringLiteral("个性化推荐")));
    sync();
}

const std::optional<QString>& MacRecommendationSetting::error() const {
    return alert_->message();
}

QCoro::Task<void> MacRecommendationSetting::load(KeyedLoad::Run run) {
    const QPointer<MacRecommendationSetting> self(this);
    setBusy(true);
    auto loading = loadRecommendationPreference();
    const bool stored = co_await std::move(loading);
    // A stale run leaves busy_ and enabled_ alone, because they now belong to the run that
    // replaced it.
    if (!self || !run.isCurrent())
        co_return;
    enabled_ = stored;
    setBusy(false);
}

QCoro::Task<void> MacRecommendationSetting::change(bool on) {
    if (busy_ || on == enabled_)
        co_return;
    const QPointer<MacRecommendationSetting> self(this);
    const quint64 generation = generation_;
    setBusy(true);
    std::exception_ptr failure;
    try {
        auto saving = saveRecommendationPreference(on);
        co_await std::move(saving);
    } catch (...) {
        // Held until after the stale check, so a failed save of an earlier member raises no alert:
        // started at generation 3 and finished at 4, it returns silently.
        failure = std::current_exception();
    }
    // After a change of member the new member's load owns the switch.
    if (!self || generation != self->generation_)
        co_return;
    if (failure)
        alert_->setMessage(describeError(failure));
    else
        enabled_ = on;
    setBusy(false);
}

void MacRecommendationSetting::setBusy(bool busy) {
    busy_ = busy;
    sync();
}

void MacRecommendationSetting::sync() {
    // Keeps the box's toggled signal quiet while it is set from code; changed() comes from this
    // object and still goes out.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(enabled_);
    switch_->setEnabled(!busy_);
    Q_EMIT changed();
}

void MacRecommendationSetting::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        switch_->setText(localizedLabel(QStringLiteral("个性化推荐")));
}

} // namespace skyvane
