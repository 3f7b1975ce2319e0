/*
 * Builds the account page once and then only refreshes it. syncMember() follows the session,
 * filling the header and showing the staff buttons the role allows, while load() fills the
 * editable city and introduction and fetches the statistics. save() sends those two fields back
 * through the session and reports the outcome in the page's alert. The constructor leaves titles
 * and button texts empty for retranslate(), which also runs on each language change.
 */
#include "account/MacAccountView.h"

#include "account/AccountEndpoints.h"
#include "account/MacProfileMediaEditor.h"
#include "account/RoundedRemoteImage.h"
#include "community/SVProfileHeaderMetrics.h"
#include "model/User.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "ui/MacActionState.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/WindowHooks.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kAccountAvatarSide = 64;
constexpr int kAccountMetricsWidth = 400;
constexpr int kAccountColumnWidth = 760;

// Callers cast the layout of this box back to QVBoxLayout to set alignments, so the layout type
// made here must stay as it is.
QGroupBox* accountSection(const QString& objectName, QWidget* parent) {
    auto* box = new QGroupBox(parent);
    box->setObjectName(objectName);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    return box;
}

} // namespace

// The widgets come first, then the connections, and the two refresh calls last, because
// retranslate() and syncMember() use nearly every widget without a null check.
MacAccountView::MacAccountView(QWidget* parent) : QWidget(parent), alertState_(new MacActionState(this)) {
    setObjectName(QStringLiteral("MacAccountView"));
    alert_ = new ActionAlert(this, alertState_);

    form_ = new QWidget();
    form_->setObjectName(QStringLiteral("accountForm"));
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(28, 20, 28, 28);
    column->setSpacing(18);

    // Section 1: the header and "我的主页".
    auto* headerBox = accountSection(QStringLiteral("accountHeaderSection"), form_);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 8, 0, 8);
    header->setSpacing(18);
    avatar_ = new RoundedRemoteImage(std::nullopt, false, 960, -1, headerBox);
    avatar_->setObjectName(QStringLiteral("accountAvatar"));
    avatar_->setFixedSize(kAccountAvatarSide, kAccountAvatarSide);
    name_ = new MacElidedLabel(QString(), headerBox);
    name_->setObjectName(QStringLiteral("accountName"));
    applyTextStyle(name_, TextStyle::Title2, QFont::DemiBold);
    metrics_ = new SVProfileHeaderMetrics(std::nullopt, std::nullopt, QColor(), headerBox);
    // Caps the statistics so that on a wide page the spare width goes to the name, which shares
    // the row with the same stretch factor.
    metrics_->setMaximumWidth(kAccountMetricsWidth);
    header->addWidget(avatar_, 0, Qt::AlignVCenter);
    header->addWidget(name_, 1, Qt::AlignVCenter);
    header->addSpacing(16);
    header->addWidget(metrics_, 1, Qt::AlignVCenter);
    headerBox->layout()->addItem(header);
    profileButton_ = new QPushButton(headerBox);
    profileButton_->setObjectName(QStringLiteral("myProfileButton"));
    headerBox->layout()->addWidget(profileButton_);
    // Without an alignment the vertical layout would stretch the button across the whole section;
    // the buttons of the last section get the same treatment.
    static_cast<QVBoxLayout*>(headerBox->layout())->setAlignment(profileButton_, Qt::AlignLeft);
    column->addWidget(headerBox);

    // Section 2: "个人信息".
    infoSection_ = accountSection(QStringLiteral("accountInfoSection"), form_);
    editor_ = new MacProfileMediaEditor(infoSection_);
    city_ = new QLineEdit(infoSection_);
    city_->setObjectName(QStringLiteral("cityField"));
    bio_ = new QPlainTextEdit(infoSection_);
    bio_->setObjectName(QStringLiteral("bioField"));
    // Tab moves on to the next control instead of typing a tab character into the introduction.
    bio_->setTabChangesFocus(true);
    fitPlainTextHeight(bio_, 3, 6);
    // Setting the text from code emits textChanged too, so the height also follows the
    // introduction that load() puts in, not just typing.
    connect(bio_, &QPlainTextEdit::textChanged, this, [this] { fitPlainTextHeight(bio_, 3, 6); });
    auto* saveRow = new QHBoxLayout();
    savingIndicator_ = new QProgressBar(infoSection_);
    savingIndicator_->setObjectName(QStringLiteral("savingIndicator"));
    // An equal minimum and maximum of 0 turns the bar into a busy indicator, which suits a save
    // whose progress is unknown.
    savingIndicator_->setRange(0, 0);
    savingIndicator_->setTextVisible(false);
    savingIndicator_->setMaximumWidth(80);
    savingIndicator_->hide();
    save_ = new QPushButton(infoSection_);
    save_->setObjectName(QStringLiteral("saveProfileButton"));
    save_->setDefault(true);
    saveRow->addWidget(savingIndicator_);
    saveRow->addStretch(1);
    saveRow->addWidget(save_);
    auto* info = static_cast<QVBoxLayout*>(infoSection_->layout());
    info->addWidget(editor_);
    info->addWidget(city_);
    info->addWidget(bio_);
    info->addLayout(saveRow);
    column->addWidget(infoSection_);

    // Section 3: staff entries and sign-out.
    auto* endBox = accountSection(QStringLiteral("accountEndSection"), form_);
    data_ = new QPushButton(endBox);
    data_->setObjectName(QStringLiteral("dataButton"));
    admin_ = new QPushButton(endBox);
    admin_->setObjectName(QStringLiteral("adminConsoleButton"));
    logout_ = new QPushButton(endBox);
    logout_->setObjectName(QStringLiteral("logoutButton"));
    applyDestructiveTone(logout_);
    // The order in this list is the order of the buttons on the page.
    for (QPushButton* button : {data_, admin_, logout_}) {
        endBox->layout()->addWidget(button);
        static_cast<QVBoxLayout*>(endBox->layout())->setAlignment(button, Qt::AlignLeft);
    }
    column->addWidget(endBox);
    column->addStretch(1);

    auto* scroll = makeCentredScrollArea(form_, kAccountColumnWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The member is looked up at the click, not when the page is built, so the button opens the
    // profile of whoever is signed in then.
    connect(profileButton_, &QPushButton::clicked, this, [] {
        if (const std::optional<qint64> id = MacSession::shared().userID())
            openWindow(scene::kProfile, *id);
    });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and save() turns every failure of the request into an alert text, so no error is
    // lost here.
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(data_, &QPushButton::clicked, this, &MacAccountView::dataPageRequested);
    connect(admin_, &QPushButton::clicked, this, [] { openWindow(scene::kAdmin); });
    connect(logout_, &QPushButton::clicked, this, [] { MacSession::shared().logout(); });
    // syncMember() does not touch the city and introduction fields, so a changed member record
    // updates the name and avatar without overwriting what is being typed.
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacAccountView::syncMember);

    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
    retranslate();
    syncMember();
}

std::optional<QString> MacAccountView::message() const {
    return alertState_->message();
}

// Fills the fields from the session's record first, without waiting, then asks the server for the
// public statistics. The old statistics are cleared before the request, so one member's numbers
// don't stand under another's name.
QCoro::Task<void> MacAccountView::load(KeyedLoad::Run run) {
    const std::optional<User>& user = MacSession::shared().user();
    city_->setText(user ? user->city : QString());
    bio_->setPlainText(user ? user->bio : QString());
    profile_.reset();
    metrics_->setStats(std::nullopt);
    metrics_->setJoinedAt(std::nullopt);
    if (!user)
        co_return;
    // The id is copied because user refers to the session's own record, which may change while the
    // request is under way; nothing below the co_await reads user.
    const qint64 member = user->id;
    auto fetching = fetchUserProfile(member, run.token());
    std::optional<UserProfileResponse> reply;
    // The statistics are a nicety of the header: a failed load leaves them empty, silently.
    try {
        reply = co_await std::move(fetching);
    } catch (...) {
        co_return;
    }
    // The reply is used only if this run is still the current one and both the answer and the
    // session still concern the same member. When 9 signs in while the request for 7 is open, the
    // last test drops the reply.
    if (!run.isCurrent() || !reply->success || !reply->user || reply->user->id != member ||
        MacSession::shared().userID() != member)
        co_return;
    // reply is moved from here, so the header is filled from profile_.
    profile_ = std::move(reply);
    metrics_->setStats(profile_->stats);
    metrics_->setJoinedAt(profile_->user->joinedAt);
}

QCoro::Task<void> MacAccountView::save() {
    // save() is public, so the disabled button alone can't prevent a second save; this flag does.
    if (saving_)
        co_return;
    setSaving(true);
    QPointer<MacAccountView> self(this);
    std::optional<QString> outcome;
    try {
        auto saving = MacSession::shared().saveProfile(bio_->toPlainText(), city_->text());
        co_await std::move(saving);
        outcome = localizedText(QStringLiteral("已保存"));
    } catch (...) {
        // The exception is turned into text inside the handler, the only place where
        // current_exception() still returns it.
        outcome = describeError(std::current_exception());
    }
    // The page may be destroyed while the save is running, and everything below touches its
    // widgets.
    if (!self)
        co_return;
    // Both outcomes arrive here because the handler catches everything, so the button is always
    // released while the page exists.
    alertState_->setMessage(outcome);
    setSaving(false);
}

void MacAccountView::setSaving(bool saving) {
    saving_ = saving;
    savingIndicator_->setVisible(saving);
    save_->setEnabled(!saving);
}

void MacAccountView::syncMember() {
    const std::optional<User>& user = MacSession::shared().user();
    // Signed out, the whole form is hidden and the old contents stay in the hidden widgets until
    // the next member replaces them.
    form_->setVisible(user.has_value());
    if (!user)
        return;
    // The record keeps the address as the server sent it; a relative one is under the API base.
    std::optional<QUrl> avatar = user->avatarURL;
    // An absolute address is used unchanged, and a member without a picture passes an empty value
    // on to the avatar.
    if (avatar && avatar->isRelative())
        avatar = apiURL(avatar->toString());
    avatar_->setURL(avatar);
    name_->setFullText(user->username);
    // Decided again on every session change, so a member whose role changes gains or loses these
    // entries without reopening the page.
    data_->setVisible(canAccessModule(QStringLiteral("stats"), user->role));
    admin_->setVisible(canAccessModule(QStringLiteral("backend"), user->role));
}

// Sets only titles, button texts and placeholders; typed text in the two fields survives a
// language change.
void MacAccountView::retranslate() {
    profileButton_->setText(localizedLabel(QStringLiteral("我的主页")));
    infoSection_->setTitle(localizedText(QStringLiteral("个人信息")));
    city_->setPlaceholderText(localizedText(QStringLiteral("所在城市")));
    bio_->setPlaceholderText(localizedText(QStringLiteral("简介")));
    save_->setText(localizedLabel(QStringLiteral("保存")));
    data_->setText(localizedLabel(QStringLiteral("数据")));
    admin_->setText(localizedLabel(QStringLiteral("管理后台")));
    logout_->setText(localizedLabel(QStringLiteral("退出登录")));
}

void MacAccountView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
