/*
 * Shows two privacy switches for the signed-in member and stores them on request. privacy_ holds
 * the loaded values with any unsaved edits, owner_ the member they belong to, and sync() derives
 * the display from privacy_ and the busy state. Loading empties privacy_, notes the owner and
 * fetches through action_; saving sends privacy_ and takes over the server's answer. Both store a
 * reply only after checking that the same member is still signed in.
 */
#include "account/MacProfilePrivacy.h"

#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

MacProfilePrivacy::MacProfilePrivacy(QWidget* parent)
    : QGroupBox(parent), action_(new MacActionState(this)), load_(nullptr), reload_(new QPushButton),
      discoverable_(new QCheckBox), allowPrivateMessages_(new QCheckBox), save_(new QPushButton) {
    setObjectName(QStringLiteral("profilePrivacy"));
    reload_->setObjectName(QStringLiteral("privacyReload"));
    discoverable_->setObjectName(QStringLiteral("privacyDiscoverable"));
    allowPrivateMessages_->setObjectName(QStringLiteral("privacyAllowPrivateMessages"));
    save_->setObjectName(QStringLiteral("privacySave"));
    // Keeps Enter in a surrounding dialog from pressing one of these buttons.
    reload_->setAutoDefault(false);
    save_->setAutoDefault(false);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(10);
    rows->addWidget(reload_, 0, Qt::AlignLeft);
    rows->addWidget(discoverable_);
    rows->addWidget(allowPrivateMessages_);
    rows->addWidget(save_, 0, Qt::AlignLeft);

    new ActionAlert(this, action_);
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacProfilePrivacy::memberChanged);
    connect(action_, &MacActionState::busyChanged, this, &MacProfilePrivacy::sync);
    connect(discoverable_, &QCheckBox::toggled, this, &MacProfilePrivacy::setDiscoverable);
    connect(allowPrivateMessages_, &QCheckBox::toggled, this, &MacProfilePrivacy::setAllowPrivateMessages);
    connect(reload_, &QPushButton::clicked, this, [this] {
        auto loading = reload();
        Q_UNUSED(loading);
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        auto saving = save();
        Q_UNUSED(saving);
    });
    // Comes last because it ends in sync(), which shows the reload button. Shown before the layout
    // gave it a parent, that button would open as a window of its own.
    retranslate();
}

void MacProfilePrivacy::setDiscoverable(bool on) {
    // Without loaded values there is nothing to edit. An unchanged value stops here too, so it
    // raises no changed().
    if (!privacy_ || privacy_->discoverable == on)
        return;
    privacy_->discoverable = on;
    sync();
}

void MacProfilePrivacy::setAllowPrivateMessages(bool on) {
    if (!privacy_ || privacy_->allowPrivateMessages == on)
        return;
    privacy_->allowPrivateMessages = on;
    sync();
}

bool MacProfilePrivacy::ownerHolds() const {
    // The first test matters when signed out: two empty optionals compare equal, and would
    // otherwise count as a valid owner.
    return owner_ && MacSession::shared().userID() == owner_;
}

// Another member's switches must never stay on screen, not even until the new load answers.
void MacProfilePrivacy::memberChanged() {
    // A signal for the same member keeps unsaved edits; going from member 7 to 9 drops them and
    // asks for a new load.
    if (MacSession::shared().userID() == owner_)
        return;
    privacy_.reset();
    owner_.reset();
    sync();
    load_->keyMayHaveChanged();
}

QCoro::Task<void> MacProfilePrivacy::reload() {
    // Passes no run, so fetchStep() has no currency test to make and relies on the member check
    // alone.
    auto loading = load(std::nullopt);
    co_await std::move(loading);
}

// Empties the switches before asking, so unsaved edits are lost. If the fetch fails, privacy_
// stays empty and the reload button stays visible for another try.
QCoro::Task<void> MacProfilePrivacy::load(std::optional<KeyedLoad::Run> run) {
    privacy_.reset();
    owner_ = MacSession::shared().userID();
    sync();
    if (!owner_)
        co_return;
    const std::optional<qint64> member = owner_;
    auto running = action_->run([this, run, member] { return fetchStep(run, member); });
    co_await std::move(running);
}

QCoro::Task<void> MacProfilePrivacy::fetchStep(std::optional<KeyedLoad::Run> run,
                                               std::optional<qint64> member) {
    const QPointer<MacProfilePrivacy> self(this);
    const CancellationToken token = run ? run->token() : CancellationToken{};
    // The error is held back so that the checks after the wait come first for replies and errors
    // alike.
    std::exception_ptr failure;
    std::optional<SharedProfilePrivacy> fetched;
    try {
        auto fetching = APIClient::shared().fetchProfilePrivacy(token);
        fetched = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    // A superseded load neither stores its reply nor reports its error.
    if (!self || (run && !run->isCurrent()))
        co_return;
    if (failure)
        std::rethrow_exception(failure);
    if (MacSession::shared().userID() != member)
        co_return;
    privacy_ = fetched;
    sync();
}

QCoro::Task<void> MacProfilePrivacy::save() {
    auto running = action_->run([this] { return saveStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacProfilePrivacy::saveStep() {
    const QPointer<MacProfilePrivacy> self(this);
    if (!privacy_ || !ownerHolds())
        throw APIError::unauthorized();
    // If member 7 saves and 9 is signed in and loading before the reply, ownerHolds() is true
    // again, for 9. Only this copy shows that the reply belongs to 7.
    const std::optional<qint64> savedFor = owner_;
    auto saving = APIClient::shared().saveProfilePrivacy(*privacy_);
    const SharedProfilePrivacy stored = co_await std::move(saving);
    // A load for a newer member moves `owner` on, so the member the save ran for is checked too.
    if (!self || !ownerHolds() || owner_ != savedFor)
        co_return;
    privacy_ = stored;
    sync();
}

void MacProfilePrivacy::retranslate() {
    setTitle(localizedText(QStringLiteral("隐私")));
    reload_->setText(localizedLabel(QStringLiteral("重新加载")));
    discoverable_->setText(localizedLabel(QStringLiteral("允许其他用户搜索到我")));
    allowPrivateMessages_->setText(localizedLabel(QStringLiteral("允许陌生人私信")));
    save_->setText(localizedLabel(QStringLiteral("保存")));
    sync();
}

void MacProfilePrivacy::sync() {
    const bool loaded = privacy_.has_value();
    const bool busy = action_->busy();
    reload_->setVisible(!loaded);
    reload_->setEnabled(!busy);
    discoverable_->setVisible(loaded);
    allowPrivateMessages_->setVisible(loaded);
    save_->setVisible(loaded);
    save_->setEnabled(!busy);
    if (loaded) {
        // Blocks toggled, so filling in the boxes is not taken for an edit.
        const QSignalBlocker quietDiscoverable(discoverable_);
        const QSignalBlocker quietMessages(allowPrivateMessages_);
        discoverable_->setChecked(privacy_->discoverable);
        allowPrivateMessages_->setChecked(privacy_->allowPrivateMessages);
    }
    // Goes out after busy changes and relabelling too, so a listener cannot take it as proof of
    // new values.
    Q_EMIT changed();
}

void MacProfilePrivacy::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
