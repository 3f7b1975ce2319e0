/*
 * Shows the mail settings, the push permission and a group of push switches for the signed-in
 * member. A load fills preferences_ and owner_ together, toggles edit preferences_ in memory, and
 * save() sends the whole set and takes over what the server returns. Every state change ends in
 * sync(), which derives the widgets from the fields. When the member changes, generation_ goes up,
 * so a load or save begun earlier finds its number outdated and leaves the new state alone.
 */
#include "account/MacPrivacySettings.h"

#include "account/MacMailSettings.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacTextTone.h"
#include "ui/MacViewFactory.h"
#include "ui/PageParts.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <iterator>

namespace skyvane {

namespace {

// Ties a label to the preference it controls through a pointer to member, so building, labelling,
// reading and writing the switches all run over one table. A new switch needs just a new row.
struct PushSwitchRow {
    const char* label;
    bool PushPreferences::*field;
};

// "自定义通知" first; the thirteen categories follow it in this order.
constexpr PushSwitchRow kPushSwitchRows[] = {
    {"自定义通知", &PushPreferences::customEnabled},
    {"审核通过", &PushPreferences::reviewApproved},
    {"审核拒绝", &PushPreferences::reviewRejected},
    {"申诉通过", &PushPreferences::appealApproved},
    {"申诉拒绝", &PushPreferences::appealRejected},
    {"精选照片", &PushPreferences::featured},
    {"点赞", &PushPreferences::like},
    {"评论", &PushPreferences::comment},
    {"评论回复", &PushPreferences::commentReply},
    {"照片删除", &PushPreferences::photoDeleted},
    {"客服反馈", &PushPreferences::feedbackReply},
    {"权限变更", &PushPreferences::permissionChange},
    {"私信", &PushPreferences::dmPrivate},
    {"好友", &PushPreferences::dmFriend},
};
// Counts the master switch too: 1 + 13 = 14 rows, with valid indexes 0 to 13.
constexpr int kPushSwitchCount = int(std::size(kPushSwitchRows));

} // namespace

MacPrivacySettings::MacPrivacySettings(QWidget* parent)
    : QWidget(parent), load_(nullptr), scroll_(nullptr), mail_(new MacMailSettings),
      permission_(MacViewFactory::shared().makePushPermissionSetting()), signedOut_(nullptr),
      progress_(makeLoadingIndicator(QStringLiteral("pushPreferencesProgress"))), save_(new QPushButton),
      errorLabel_(nullptr) {
    setObjectName(QStringLiteral("privacySettings"));
    save_->setObjectName(QStringLiteral("pushSave"));
    save_->setAutoDefault(false);

    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);
    layout->addWidget(mail_);
    layout->addWidget(permission_);

    auto* push = new QGroupBox();
    push->setObjectName(QStringLiteral("pushPreferences"));
    auto* rows = new QVBoxLayout(push);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(8);
    signedOut_ = makeStyledLabel(QString(), TextStyle::Body, push);
    signedOut_->setObjectName(QStringLiteral("pushSignedOut"));
    rows->addWidget(signedOut_);
    rows->addWidget(progress_);
    // The categories sit under "自定义通知", indented, close together so that all fit in the tab.
    auto* categories = new QVBoxLayout();
    categories->setContentsMargins(20, 0, 0, 0);
    categories->setSpacing(2);
    // The position in switches_ equals the row in kPushSwitchRows, and the other methods rely on
    // that. The index is captured by value, so each box keeps its own number after the loop moves
    // on.
    for (int i = 0; i < kPushSwitchCount; ++i) {
        auto* box = new QCheckBox(push);
        box->setObjectName(QStringLiteral("pushSwitch"));
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { setSwitch(i, on); });
        if (i == 0)
            rows->addWidget(box);
        else
            categories->addWidget(box);
        switches_.append(box);
    }
    rows->addLayout(categories);
    rows->addWidget(save_, 0, Qt::AlignLeft);
    layout->addWidget(push);

    errorLabel_ = makeStyledLabel(QString(), TextStyle::Body, column);
    errorLabel_->setObjectName(QStringLiteral("pushError"));
    errorLabel_->setWordWrap(true);
    applyTextTone(errorLabel_, TextTone::Secondary);
    layout->addWidget(errorLabel_);

    scroll_ = makeCentredScrollArea(column, 560);
    scroll_->setObjectName(QStringLiteral("privacySettingsScroll"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    // Before the load helper's own connection: the old member's state goes before the new load starts.
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacPrivacySettings::memberChanged);
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
    connect(save_, &QPushButton::clicked, this, [this] {
        auto saving = save();
        Q_UNUSED(saving);
    });
    // Needs the complete list of switches and the error label, since it sets their texts and then
    // calls sync().
    retranslate();
}

// Returns the untranslated labels in table order; retranslate() puts the same strings through
// localizedLabel() for display.
QList<QString> MacPrivacySettings::switchLabels() {
    QList<QString> labels;
    for (const PushSwitchRow& row : kPushSwitchRows)
        labels.append(QString::fromUtf8(row.label));
    return labels;
}

// Writes one toggle into the loaded set without sending it. Index 6, for instance, selects the
// like field. Before a load has succeeded there is nothing to write to, so the call does nothing.
void MacPrivacySettings::setSwitch(int index, bool on) {
    if (!preferences_ || index < 0 || index >= kPushSwitchCount)
        return;
    (*preferences_).*(kPushSwitchRows[index].field) = on;
    // Needed even though the box already shows its new state: flipping row 0 changes whether the
    // other thirteen are enabled.
    sync();
}

void MacPrivacySettings::setError(std::optional<QString> error) {
    error_ = std::move(error);
    sync();
}

// A member's switches are never shown to, or saved for, the next one: they go at once, and
// whatever is still in flight for the member before is dropped when it lands.
void MacPrivacySettings::memberChanged() {
    // The signal may also come while the same member stays signed in, and then the unsaved edits
    // are kept. With owner_ empty, as during a load, the reset below always runs.
    if (owner_ && MacSession::shared().userID() == owner_)
        return;
    ++generation_;
    preferences_.reset();
    owner_.reset();
    // A save under way for the previous member returns early on the generation test and never
    // clears this flag itself, so without this line the save button would stay disabled.
    saving_ = false;
    sync();
}

// Clears the old switches and error first, so the page shows the progress bar while waiting, or
// the sign-in hint when the run has no member.
QCoro::Task<void> MacPrivacySettings::load(KeyedLoad::Run run) {
    const QPointer<MacPrivacySettings> self(this);
    error_.reset();
    preferences_.reset();
    owner_.reset();
    sync();
    const std::optional<qint64> member = run.memberID();
    if (!member)
        co_return;
    const quint64 generation = generation_;
    std::optional<PushPreferences> fetched;
    std::exception_ptr failure;
    try {
        auto fetching = APIClient::shared().fetchPushPreferences(run.token());
        fetched = co_await std::move(fetching);
    } catch (...) {
        // The exception is kept instead of shown here, so that the test for an outdated run below
        // covers failures as well as results.
        failure = std::current_exception();
    }
    if (!self || !run.isCurrent() || generation != self->generation_)
        co_return;
    if (failure) {
        setError(describeError(failure));
        co_return;
    }
    // Set together, so that loaded switches always have a known owner for save() to compare with.
    preferences_ = fetched;
    owner_ = member;
    sync();
}

// Sends the full set of preferences, one request at a time: a second click during a save returns
// at once.
QCoro::Task<void> MacPrivacySettings::save() {
    if (!preferences_ || saving_)
        co_return;
    const QPointer<MacPrivacySettings> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    if (!member || member != owner_) {
        // Switches loaded for someone else are never sent.
        setError(APIError::unauthorized().description());
        co_return;
    }
    // A copy, so toggles made while the request is waiting do not alter what is being sent.
    const PushPreferences sent = *preferences_;
    const quint64 generation = generation_;
    // Must be set before setError(), whose sync() then disables the button and removes the
    // previous error in one pass.
    saving_ = true;
    setError(std::nullopt);
    std::optional<PushPreferences> stored;
    std::exception_ptr failure;
    try {
        auto saving = APIClient::shared().savePushPreferences(sent);
        stored = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checks self first because generation_ can be read only while the widget exists. The member
    // is compared as well, in case the session has changed but memberChanged() has not run yet.
    if (!self || generation != self->generation_ || MacSession::shared().userID() != member)
        co_return;
    saving_ = false;
    if (failure) {
        // The member's edits stay as they are.
        setError(describeError(failure));
        co_return;
    }
    // The server's answer replaces the local set, so the switches show what was stored.
    preferences_ = stored;
    sync();
}

void MacPrivacySettings::retranslate() {
    signedOut_->setText(localizedText(QStringLiteral("请先登录")));
    for (int i = 0; i < kPushSwitchCount; ++i)
        switches_[i]->setText(localizedLabel(QString::fromUtf8(kPushSwitchRows[i].label)));
    save_->setText(localizedLabel(QStringLiteral("保存")));
    sync();
}

// The one place that decides what is visible. Signed out, only the hint and a possible error
// remain; signed in without data, the bar shows until switches or an error arrive; with data, the
// switches and the save button appear.
void MacPrivacySettings::sync() {
    const bool signedIn = MacSession::shared().signedIn();
    const bool loaded = signedIn && preferences_.has_value();
    mail_->setVisible(signedIn);
    permission_->setVisible(signedIn);
    signedOut_->setVisible(!signedIn);
    progress_->setVisible(signedIn && !preferences_ && !error_);
    for (int i = 0; i < kPushSwitchCount; ++i) {
        QCheckBox* box = switches_[i];
        box->setVisible(loaded);
        if (!loaded)
            continue;
        // Without the blocker, setChecked() would emit toggled, which calls setSwitch() and from
        // there sync() again in the middle of this loop.
        const QSignalBlocker quiet(box);
        box->setChecked((*preferences_).*(kPushSwitchRows[i].field));
        // Off, "自定义通知" greys the categories out; their values are kept and still sent.
        box->setEnabled(i == 0 || preferences_->customEnabled);
    }
    save_->setVisible(loaded);
    save_->setEnabled(!saving_);
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    // Emitted last, so listeners find the widgets already up to date.
    Q_EMIT changed();
}

void MacPrivacySettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
