/*
 * Keeps one member's mail choices in value_ and draws the section from them. A load empties value_
 * first and fills it again when the reply belongs to the member who is still signed in. Edits
 * change value_ locally, and save() sends a copy and takes the server's answer as the new state.
 * Changes to value_ end in sync(); when the list of categories may differ, rebuildCategories() has
 * to run before it, because sync() works on the switches made there.
 */
#include "account/MacMailSettings.h"

#include "account/AccountEndpoints.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"
#include "ui/PageParts.h"

#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Ties a switch to its category, so sync() can look up the choice without relying on the switch's
// position.
const char* const kMailCategoryKeyProperty = "mailCategoryKey";

} // namespace

MacMailSettings::MacMailSettings(QWidget* parent)
    : QGroupBox(parent), action_(new MacActionState(this)), load_(nullptr), reload_(new QPushButton),
      enabled_(new QCheckBox), categoryBox_(new QWidget), categoryRows_(new QVBoxLayout(categoryBox_)),
      save_(new QPushButton) {
    setObjectName(QStringLiteral("mailSettings"));
    reload_->setObjectName(QStringLiteral("mailReload"));
    enabled_->setObjectName(QStringLiteral("mailEnabled"));
    save_->setObjectName(QStringLiteral("mailSave"));
    reload_->setAutoDefault(false);
    save_->setAutoDefault(false);
    // The left margin indents the categories under the master switch they depend on.
    categoryRows_->setContentsMargins(20, 0, 0, 0);
    categoryRows_->setSpacing(8);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(10);
    rows->addWidget(reload_, 0, Qt::AlignLeft);
    rows->addWidget(enabled_);
    rows->addWidget(categoryBox_);
    rows->addWidget(save_, 0, Qt::AlignLeft);

    new ActionAlert(this, action_);
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacMailSettings::memberChanged);
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
    connect(action_, &MacActionState::busyChanged, this, &MacMailSettings::sync);
    // toggled also fires when code calls setChecked(), which is why sync() blocks signals while it
    // updates the switches.
    connect(enabled_, &QCheckBox::toggled, this, &MacMailSettings::setMailEnabled);
    // The separate load: it is not tied to the action state and is never disabled.
    connect(reload_, &QPushButton::clicked, this, [this] {
        auto loading = reload();
        Q_UNUSED(loading);
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        auto saving = save();
        Q_UNUSED(saving);
    });
    // Ends in sync(), which also sets the first state: without a value just the reload button is
    // shown.
    retranslate();
}

void MacMailSettings::setMailEnabled(bool on) {
    // Nothing to do before a load has answered, or when the switch already agrees with the value.
    if (!value_ || value_->enabled == on)
        return;
    value_->enabled = on;
    sync();
}

void MacMailSettings::setCategory(const QString& key, bool on) {
    if (!value_)
        return;
    // Touching a category the server gave no entry for adds one; untouched, none is sent.
    value_->categories.insert(key, on);
    sync();
}

// Another member's choices must never stay on screen, not even until the new load answers.
void MacMailSettings::memberChanged() {
    // If the signal comes while the same member is shown, the choices and unsaved edits stay.
    if (MacSession::shared().userID() == shownFor_ && value_)
        return;
    value_.reset();
    shownFor_.reset();
    rebuildCategories();
    sync();
}

QCoro::Task<void> MacMailSettings::reload() {
    // No run means the load was asked for directly; it then takes its token from reloads_.
    auto loading = load(std::nullopt);
    co_await std::move(loading);
}

QCoro::Task<void> MacMailSettings::load(std::optional<KeyedLoad::Run> run) {
    // The widget can be destroyed during the await, so this is tested before members are touched
    // again.
    const QPointer<MacMailSettings> self(this);
    value_.reset();
    shownFor_.reset();
    rebuildCategories();
    sync();
    const std::optional<qint64> member = MacSession::shared().userID();
    // A local copy, which can still be asked after the await when the widget is gone.
    const CancellationToken token = run ? run->token() : reloads_.token();
    std::optional<MacMailPreference> reply;
    std::exception_ptr failure;
    try {
        auto fetching = fetchMailPreferences(token);
        reply = co_await std::move(fetching);
    } catch (...) {
        // Kept instead of shown at once: the checks below first decide whether this answer still
        // concerns the page.
        failure = std::current_exception();
    }
    if (!self || token.isCancelled() || (run && !run->isCurrent()))
        co_return;
    // Whatever answers for a member who is no longer the one signed in is dropped unseen.
    if (MacSession::shared().userID() != member)
        co_return;
    if (failure) {
        action_->setMessage(describeError(failure));
        co_return;
    }
    // A refusal or a reply for another member, say 7 while 5 is signed in, leaves value_ empty, so
    // the reload button stays visible.
    if (!reply->success || !member || reply->userID != *member)
        co_return;
    value_ = std::move(reply);
    shownFor_ = member;
    rebuildCategories();
    sync();
}

QCoro::Task<void> MacMailSettings::save() {
    // saveStep() reports failure by throwing inside the action; the action's busy signal runs
    // sync(), which disables the save button meanwhile.
    auto running = action_->run([this] { return saveStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacMailSettings::saveStep() {
    const QPointer<MacMailSettings> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    if (!value_ || !member || *member != value_->userID)
        throw APIError::unauthorized();
    // A copy, because value_ can be edited or emptied during the await, and the checks afterwards
    // need the member the save was sent for.
    const MacMailPreference sent = *value_;
    auto saving = saveMailPreferences(sent.enabled, sent.categoriesText(), sent.userID);
    MacMailPreference stored = co_await std::move(saving);
    if (!self)
        co_return;
    // A refusal keeps the member's edits; it reads as an expired sign-in, as the server means it.
    if (!stored.success || MacSession::shared().userID() != stored.userID || stored.userID != sent.userID)
        throw APIError::unauthorized();
    // The member may have changed and come back meanwhile: only the choices of the member the save
    // ran for are replaced.
    if (!value_ || value_->userID != sent.userID)
        co_return;
    value_ = std::move(stored);
    // The answer brings its own list of options, so the switches are rebuilt and not just set
    // again.
    rebuildCategories();
    sync();
}

void MacMailSettings::rebuildCategories() {
    discardLayoutItems(categoryRows_);
    // The old switches have been discarded, so their pointers must go before sync() walks the
    // list.
    categorySwitches_.clear();
    if (!value_)
        return;
    for (const MacMailOption& option : value_->options) {
        auto* box = new QCheckBox(categoryBox_);
        box->setObjectName(QStringLiteral("mailCategory"));
        box->setProperty(kMailCategoryKeyProperty, option.key);
        // The server's own title, through the table like every other text of the section.
        box->setText(localizedLabel(option.title));
        // The key is captured by value because option refers into value_, which the next load
        // replaces.
        connect(box, &QCheckBox::toggled, this, [this, key = option.key](bool on) { setCategory(key, on); });
        categoryRows_->addWidget(box);
        categorySwitches_.append(box);
    }
}

void MacMailSettings::retranslate() {
    setTitle(localizedText(QStringLiteral("邮件通知")));
    reload_->setText(localizedLabel(QStringLiteral("重新加载")));
    enabled_->setText(localizedLabel(QStringLiteral("接收邮件通知")));
    save_->setText(localizedLabel(QStringLiteral("保存")));
    if (value_) {
        // Switches and options are built in the same order, so the index pairs them; both bounds
        // are checked.
        for (int i = 0; i < categorySwitches_.size() && i < value_->options.size(); ++i)
            categorySwitches_[i]->setText(localizedLabel(value_->options[i].title));
    }
    sync();
}

void MacMailSettings::sync() {
    const bool loaded = value_.has_value();
    reload_->setVisible(!loaded);
    enabled_->setVisible(loaded);
    // With no categories offered the box is hidden, so it leaves no gap between the master switch
    // and the button.
    categoryBox_->setVisible(loaded && !categorySwitches_.isEmpty());
    save_->setVisible(loaded);
    save_->setEnabled(!action_->busy());
    if (loaded) {
        // Without the blockers, setting a switch would count as an edit. A category without an
        // entry is shown on, and turning its new switch on would run setCategory(), add an entry
        // the member never chose and re-enter sync().
        const QSignalBlocker quietMaster(enabled_);
        enabled_->setChecked(value_->enabled);
        for (QCheckBox* box : std::as_const(categorySwitches_)) {
            const QSignalBlocker quiet(box);
            box->setChecked(value_->wants(box->property(kMailCategoryKeyProperty).toString()));
            // Off, the master switch greys the categories out but keeps their positions.
            box->setEnabled(value_->enabled);
        }
    }
    Q_EMIT changed();
}

void MacMailSettings::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
