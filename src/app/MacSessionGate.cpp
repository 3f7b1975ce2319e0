/*
 * Keeps one view in the window, chosen from the session's state. Session signals reach sync(),
 * which hands over to present() when the state differs and otherwise passes the current member to
 * the campaign gate. present() makes each swap, the first one in the constructor included, and
 * then announces it.
 */
#include "app/MacSessionGate.h"

#include "account/MacTermsGate.h"
#include "campaign/SVNovemberCampaignGate.h"
#include "net/MacSession.h"
#include "ui/KeyedView.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace skyvane {

namespace {

QWidget* makeProgressView() {
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("sessionRestoring"));
    auto* progress = new QProgressBar(view);
    // An empty range turns the bar into a busy indicator, as the length of the restore is unknown.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 6);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return view;
}

} // namespace

MacSessionGate::MacSessionGate(ContentBuilder content, QWidget* parent)
    : QWidget(parent), build_(std::move(content)) {
    setObjectName(QStringLiteral("sessionGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MacSession& session = MacSession::shared();
    connect(&session, &MacSession::restoringChanged, this, &MacSessionGate::sync);
    connect(&session, &MacSession::userChanged, this, &MacSessionGate::sync);
    // Calls present() directly because state_ already starts as Restoring: sync() would see no
    // change in that case and leave the gate empty.
    present(stateForSession());
}

MacSessionGate::State MacSessionGate::stateForSession() {
    const MacSession& session = MacSession::shared();
    // Tested first, so a restore still in progress shows the indicator whatever the terms check
    // would say.
    if (session.restoring())
        return State::Restoring;
    if (session.needsTermsConsent())
        return State::Terms;
    return State::Open;
}

QWidget* MacSessionGate::content() const {
    return campaign_ ? campaign_->content() : nullptr;
}

void MacSessionGate::sync() {
    const State state = stateForSession();
    // A change of member while the gate is Open lands here: the campaign gate gets the new id and
    // is not rebuilt.
    if (state == state_) {
        if (campaign_)
            campaign_->setUserID(MacSession::shared().userID());
        return;
    }
    present(state);
}

void MacSessionGate::present(State state) {
    state_ = state;
    discardWidget(current_);
    // Cleared by hand because a QPointer empties itself only when its object is destroyed;
    // content() thus answers null at once in the Restoring and Terms states.
    campaign_ = nullptr;
    switch (state) {
    case State::Restoring:
        current_ = makeProgressView();
        break;
    case State::Terms:
        current_ = new MacTermsGate();
        break;
    case State::Open:
        // The campaign gate builds the content only once it lets the member through.
        campaign_ = new SVNovemberCampaignGate(MacSession::shared().userID(), build_);
        connect(campaign_, &SVNovemberCampaignGate::stepChanged, this, &MacSessionGate::contentChanged);
        current_ = campaign_;
        break;
    }
    layout()->addWidget(current_);
    // Emitted last, so a listener that calls state(), current() or content() finds the new view in
    // place.
    Q_EMIT stateChanged(state);
    Q_EMIT contentChanged();
}

} // namespace skyvane
