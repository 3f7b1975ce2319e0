/*
 * Puts the campaign's steps in front of a window's content and swaps the visible widget whenever
 * the stored progress calls for another one. The preview and the terms never talk to the gate:
 * their callbacks only write preferences, and Preferences::changed brings each gate back to
 * decide(), which reads the stored values and calls present() when the step differs. The replay
 * takes the same route, started by its indicator from the event loop. Progress must therefore be
 * written through the shared Preferences, or open gates would not follow it.
 */
#include "campaign/SVNovemberCampaignGate.h"

#include "campaign/SVNovemberCampaignPreview.h"
#include "campaign/SVNovemberCampaignTerms.h"
#include "net/Clock.h"
#include "net/Preferences.h"
#include "ui/KeyedView.h"
#include "ui/PageParts.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace skyvane {

namespace {

QString campaignKey(const char* key) {
    return QString::fromLatin1(key);
}

// The keys that can change the step. The acceptance time is left out because
// decideNovemberCampaignStep() does not read it, so storing it alone makes no gate decide again.
bool isNovemberCampaignKey(const QString& key) {
    return key == QLatin1String(kNovemberCampaignPreviewSeenKey) ||
           key == QLatin1String(kNovemberCampaignAcceptedRevisionKey) ||
           key == QLatin1String(kNovemberCampaignReplayKey);
}

// A missing entry counts as not seen, so a fresh or wiped store starts at the preview.
bool storedPreviewSeen(const Preferences& defaults) {
    return defaults.value(campaignKey(kNovemberCampaignPreviewSeenKey), false).toBool();
}

// The indicator of the replay. The replay itself starts from the event loop once the indicator is
// first on screen, so the gate never changes under the code that just built it.
class CampaignReplayIndicator : public QWidget {
public:
    explicit CampaignReplayIndicator(std::function<void()> replay) : replay_(std::move(replay)) {
        setObjectName(QStringLiteral("campaignReplaying"));
        auto* layout = new QVBoxLayout(this);
        layout->addStretch(1);
        layout->addWidget(makeLoadingIndicator(QStringLiteral("campaignReplayProgress")));
        layout->addStretch(1);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!replay_)
            return;
        // Taking the callback out of replay_ makes this a one-time call: a later show event finds
        // it empty and returns. Since this widget is the context of the queued call, the call is
        // dropped if the indicator is destroyed first.
        QMetaObject::invokeMethod(this, std::exchange(replay_, nullptr), Qt::QueuedConnection);
    }

private:
    std::function<void()> replay_;
};

} // namespace

bool replayNovemberCampaignIfNeeded(std::optional<qint64> userID, Preferences& defaults) {
    // An empty optional equals no number, so a missing user ID also ends here.
    if (userID != kNovemberCampaignReplayMember)
        return false;
    // The marker is compared by its exact text, so any other stored value lets the replay run
    // again.
    if (defaults.text(campaignKey(kNovemberCampaignReplayKey)) ==
        QLatin1String(kNovemberCampaignReplayMarker))
        return false;
    defaults.remove(campaignKey(kNovemberCampaignPreviewSeenKey));
    defaults.remove(campaignKey(kNovemberCampaignAcceptedRevisionKey));
    defaults.remove(campaignKey(kNovemberCampaignAcceptedAtKey));
    // Written last on purpose. Until the marker is stored, member 1 is still at Replaying,
    // whatever the removals above report. Written first, it would let a gate see the old accepted
    // revision and build the content for a moment.
    defaults.setValue(campaignKey(kNovemberCampaignReplayKey),
                      QString::fromLatin1(kNovemberCampaignReplayMarker));
    return true;
}

void markNovemberCampaignPreviewSeen() {
    Preferences::shared().setValue(campaignKey(kNovemberCampaignPreviewSeenKey), true);
}

void acceptNovemberCampaignTerms() {
    const QDateTime now = Clock::shared().now();
    Preferences& defaults = Preferences::shared();
    if (!storedPreviewSeen(defaults))
        return;
    // Seconds with a fraction, so 1500 ms is stored as 1.5. It goes in before the revision because
    // the revision is what opens the content; the time is then already there when a gate reacts.
    defaults.setValue(campaignKey(kNovemberCampaignAcceptedAtKey), double(now.toMSecsSinceEpoch()) / 1000.0);
    defaults.setValue(campaignKey(kNovemberCampaignAcceptedRevisionKey),
                      QString::fromLatin1(kNovemberCampaignTermsRevision));
}

// Works only on its arguments, so the order of the checks is the whole rule. A stored revision
// that differs from the current one leads to the terms, without the preview if that was already
// seen. A matching revision gives the content even when previewSeen is false.
SVNovemberCampaignStep decideNovemberCampaignStep(std::optional<qint64> userID, bool previewSeen,
                                                  const QString& acceptedRevision,
                                                  const QString& replayedRequest) {
    if (userID == kNovemberCampaignReplayMember &&
        replayedRequest != QLatin1String(kNovemberCampaignReplayMarker))
        return SVNovemberCampaignStep::Replaying;
    if (acceptedRevision == QLatin1String(kNovemberCampaignTermsRevision))
        return SVNovemberCampaignStep::Content;
    if (!previewSeen)
        return SVNovemberCampaignStep::Preview;
    return SVNovemberCampaignStep::Terms;
}

SVNovemberCampaignStep currentNovemberCampaignStep(std::optional<qint64> userID) {
    const Preferences& defaults = Preferences::shared();
    return decideNovemberCampaignStep(userID, storedPreviewSeen(defaults),
                                      defaults.text(campaignKey(kNovemberCampaignAcceptedRevisionKey)),
                                      defaults.text(campaignKey(kNovemberCampaignReplayKey)));
}

// The first decide() runs in here, so the content builder may be called before the constructor
// returns, and that first stepChanged comes before an owner can connect to it. Owners should read
// step() once after construction.
SVNovemberCampaignGate::SVNovemberCampaignGate(std::optional<qint64> userID, ContentBuilder content,
                                               QWidget* parent)
    : QWidget(parent), userID_(userID), build_(std::move(content)) {
    setObjectName(QStringLiteral("campaignGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        if (isNovemberCampaignKey(key))
            decide();
    });
    decide();
}

void SVNovemberCampaignGate::setUserID(std::optional<qint64> userID) {
    if (userID == userID_)
        return;
    // Stored before deciding, because decide() reads the member from here.
    userID_ = userID;
    decide();
}

QWidget* SVNovemberCampaignGate::content() const {
    // current_ holds the widget of whichever step is showing, so the step has to be checked before
    // it is handed out as content.
    return step_ == Step::Content ? current_.data() : nullptr;
}

void SVNovemberCampaignGate::decide() {
    const Step step = currentNovemberCampaignStep(userID_);
    // step_ starts as Content, so without presented_ a first decision for Content would look
    // unchanged and nothing would be built. A change of member that leads to the same step keeps
    // the present widget.
    if (presented_ && step == step_)
        return;
    present(step);
}

void SVNovemberCampaignGate::present(Step step) {
    step_ = step;
    presented_ = true;
    discardWidget(current_);
    switch (step) {
    case Step::Replaying:
        // The indicator calls back later from the event loop, so the gate is held weakly and
        // checked first.
        current_ = new CampaignReplayIndicator([gate = QPointer(this)] {
            if (gate)
                gate->runReplay();
        });
        break;
    case Step::Content:
        current_ = build_ ? build_() : nullptr;
        // Without a builder, or when it returns null, an empty widget stands in, so the layout
        // below gets a real widget.
        if (!current_)
            current_ = new QWidget();
        break;
    case Step::Preview:
        // Four pages, matching the four that fillPreviewPage() lays out.
        current_ = new SVNovemberCampaignPreview(markNovemberCampaignPreviewSeen, 4);
        break;
    case Step::Terms:
        current_ = new SVNovemberCampaignTerms(acceptNovemberCampaignTerms);
        break;
    }
    layout()->addWidget(current_);
    // Emitted last, when step(), current() and content() already agree with each other.
    Q_EMIT stepChanged();
}

void SVNovemberCampaignGate::runReplay() {
    // An indicator already replaced (another gate replayed first, or the member changed) has
    // nothing left to do.
    if (step_ != Step::Replaying)
        return;
    // The result is not needed: the changed keys bring the gate to its next step. The call checks
    // the marker itself, so a second gate does not wipe progress made since the first replay.
    replayNovemberCampaignIfNeeded(userID_, Preferences::shared());
}

void SVNovemberCampaignGate::keyPressEvent(QKeyEvent* event) {
    // Nothing dismisses the preview or the terms; Escape in particular must not reach the window.
    if (step_ != Step::Content && event->key() == Qt::Key_Escape) {
        // An accepted key event stops here, whereas QWidget's own handler would let it travel on
        // to the parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace skyvane
