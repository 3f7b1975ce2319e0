/*
 * Shows one activity with its join, chat, member and disband controls, and provides a window that
 * hosts this page in a navigation stack. Loads end in fetch, which accepts a reply only for the
 * current id and stores it in detail_ together with shownID_. The sync method then derives the
 * widgets from that state, and the actions work only while shownID_ equals activityID_. Joining
 * and disbanding send their request first, then either reload or leave the page, or put the
 * failure into error_. Title changes travel by signal from the detail to the window.
 */
#include "activities/MacActivityDetail.h"

#include "activities/ActivityEndpoints.h"
#include "activities/MacActivityChat.h"
#include "activities/MacActivityMembers.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "ui/MacErrorView.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kActivityColumnWidth = 1000;
constexpr int kActivityColumnPadding = 28;
constexpr int kActivityColumnSpacing = 24;

// The cover: 16:9 of the column's width, its corners rounded.
class ActivityCoverImage : public MacRemoteImage {
public:
    ActivityCoverImage() : MacRemoteImage(std::nullopt, true, 960) {
        // Layouts ask for heightForWidth only when the size policy carries this flag, so the
        // override alone would not keep the proportions.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Whole-number arithmetic: a column of 1000 less its two paddings of 28 leaves 944, which
    // gives a height of 944 * 9 / 16 = 531.
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {640, 360}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        MacRemoteImage::resizeEvent(event);
        // A mask is fixed in widget coordinates and does not scale, so it is built anew for each
        // size.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

QLabel* activityPlainLabel(TextStyle style, QWidget* parent, std::optional<QFont::Weight> weight = {}) {
    QLabel* label = makeStyledLabel(QString(), style, parent, weight);
    label->setWordWrap(true);
    return label;
}

// Waits for an action and gives its failure text (the server's message, "操作失败", or the
// request's error), none when the server took it.
QCoro::Task<std::optional<QString>> settleActivityAction(QCoro::Task<ActionMessageResponse> action) {
    try {
        const ActionMessageResponse reply = co_await std::move(action);
        if (reply.success)
            co_return std::nullopt;
        co_return reply.message.value_or(localizedText(QStringLiteral("操作失败")));
    } catch (...) {
        // Turning every exception into text lets join and disband go on to their own checks, and
        // lets join clear joining_, without a try block in either.
        co_return describeError(std::current_exception());
    }
}

} // namespace

MacActivityDetail::MacActivityDetail(qint64 activityID, QWidget* parent)
    : QWidget(parent), activityID_(activityID), content_(new QWidget()), cover_(new ActivityCoverImage()),
      title_(activityPlainLabel(TextStyle::LargeTitle, nullptr, QFont::Bold)),
      startTime_(activityPlainLabel(TextStyle::Body, nullptr)),
      place_(activityPlainLabel(TextStyle::Body, nullptr)),
      description_(activityPlainLabel(TextStyle::Body, nullptr)),
      countLabel_(makeStyledLabel(QString(), TextStyle::Body)),
      count_(makeStyledLabel(QString(), TextStyle::Body)),
      joined_(makeStyledLabel(QString(), TextStyle::Body)),
      pending_(makeStyledLabel(QString(), TextStyle::Body)), joinButton_(new QPushButton()),
      chatLink_(nullptr), membersLink_(nullptr), disbandButton_(new QPushButton()),
      progress_(makeLoadingIndicator(QStringLiteral("activityProgress"))),
      errorView_(
          new MacErrorView(QString(), [self = QPointer<MacActivityDetail>(this)]() -> QCoro::Task<void> {
              // The callback holds a QPointer and not a bare this, so calling it after the page is
              // gone does nothing.
              if (!self)
                  co_return;
              auto loading = self->load();
              co_await std::move(loading);
          })) {
    setObjectName(QStringLiteral("activityDetail"));
    // The key is read from activityID_ at each call. That is why setActivityID changes the id
    // before it reports a possible key change.
    keyed_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return fetch(std::move(run)); },
        [this] { return QString::number(activityID_); });

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("activityColumn"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kActivityColumnPadding, kActivityColumnPadding, kActivityColumnPadding,
                                     kActivityColumnPadding);
    columnLayout->setSpacing(kActivityColumnSpacing);

    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(kActivityColumnSpacing);
    cover_->setObjectName(QStringLiteral("activityCover"));
    title_->setObjectName(QStringLiteral("activityTitle"));
    startTime_->setObjectName(QStringLiteral("activityStartTime"));
    place_->setObjectName(QStringLiteral("activityPlace"));
    description_->setObjectName(QStringLiteral("activityDescription"));
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    description_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    applyTextTone(startTime_, TextTone::Secondary);
    applyTextTone(place_, TextTone::Secondary);
    contentLayout->addWidget(cover_);
    contentLayout->addWidget(title_);
    contentLayout->addWidget(startTime_);
    contentLayout->addWidget(place_);
    contentLayout->addWidget(description_);

    auto* countRow = new QHBoxLayout();
    countLabel_->setObjectName(QStringLiteral("activityCountLabel"));
    count_->setObjectName(QStringLiteral("activityCount"));
    countRow->addWidget(countLabel_);
    countRow->addStretch(1);
    countRow->addWidget(count_);
    contentLayout->addLayout(countRow);

    joined_->setObjectName(QStringLiteral("activityJoined"));
    // The icon and its text share one widget, so sync can show or hide them together.
    joinedRow_ = new QWidget();
    auto* joinedLayout = new QHBoxLayout(joinedRow_);
    joinedLayout->setContentsMargins(0, 0, 0, 0);
    joinedLayout->setSpacing(6);
    joinedIcon_ = new QLabel();
    joinedIcon_->setObjectName(QStringLiteral("activityJoinedIcon"));
    joinedLayout->addWidget(joinedIcon_);
    joinedLayout->addWidget(joined_);
    pending_->setObjectName(QStringLiteral("activityPending"));
    applyTextTone(pending_, TextTone::Secondary);
    joinButton_->setObjectName(QStringLiteral("activityJoinButton"));
    joinButton_->setDefault(true);
    auto* joinRow = new QHBoxLayout();
    joinRow->addWidget(joinedRow_);
    joinRow->addWidget(pending_);
    joinRow->addWidget(joinButton_);
    joinRow->addStretch(1);
    contentLayout->addLayout(joinRow);
    connect(joinButton_, &QPushButton::clicked, this, [this] {
        auto joiningTask = join();
        Q_UNUSED(joiningTask);
    });

    // The page is built when the lambda is called and takes the id held at that moment, so the
    // link need not be replaced when the page moves to another activity.
    chatLink_ =
        makeTitledNavigationLink([this]() -> QWidget* { return new MacActivityChat(activityID_); },
                                 QStringLiteral("活动聊天"), QStringLiteral("activityChatLink"), content_);
    membersLink_ = makeTitledNavigationLink(
        [this]() -> QWidget* {
            // Ownership is read when the member list is opened, from the latest reply. Without a
            // reply the viewer does not count as the owner.
            const bool owner = detail_ && detail_->role == QStringLiteral("owner");
            return new MacActivityMembers(activityID_, owner);
        },
        QStringLiteral("参与者"), QStringLiteral("activityMembersLink"), content_);
    contentLayout->addWidget(chatLink_);
    contentLayout->addWidget(membersLink_);

    disbandButton_->setObjectName(QStringLiteral("activityDisbandButton"));
    applyDestructiveTone(disbandButton_);
    auto* disbandRow = new QHBoxLayout();
    disbandRow->addWidget(disbandButton_);
    disbandRow->addStretch(1);
    contentLayout->addLayout(disbandRow);
    connect(disbandButton_, &QPushButton::clicked, this, [this] { openDisbandConfirmation(); });

    errorView_->setObjectName(QStringLiteral("activityError"));
    // The three parts are separate siblings so that the error can appear below the content: a
    // failed join or reload leaves the loaded activity visible.
    columnLayout->addWidget(content_);
    columnLayout->addWidget(progress_);
    columnLayout->addWidget(errorView_);

    scroll_ = makeCentredScrollArea(column, kActivityColumnWidth);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    sync();
}

MacActivityDetail::~MacActivityDetail() = default;

// The old detail_ stays until the new reply arrives. Going from 7 to 9 keeps activity 7 on screen
// with its actions disabled, since shownID_ is still 7; they come back once fetch has stored 9. An
// error of the old activity is dropped at once.
void MacActivityDetail::setActivityID(qint64 activityID) {
    if (activityID == activityID_)
        return;
    activityID_ = activityID;
    error_.reset();
    sync();
    keyed_->keyMayHaveChanged();
}

// Guards against acting on one activity while another's details and rights are on screen. Both the
// buttons and the request methods rely on it.
bool MacActivityDetail::actionsEnabled() const {
    return detail_ && shownID_ == activityID_;
}

QString MacActivityDetail::titleText() const {
    if (detail_ && detail_->data)
        return detail_->data->displayTitle();
    return localizedText(QStringLiteral("活动"));
}

// The order decides when several conditions hold: joined wins over pending, and both win over the
// sign-in state. A reply with neither flag gives CanRequest to a signed-in viewer and Hidden to
// anyone else.
ActivityJoinState MacActivityDetail::joinStateFor(const ActivityDetailResponse& reply, bool signedIn) {
    if (reply.joined.value_or(false))
        return ActivityJoinState::Joined;
    if (reply.joinPending.value_or(false))
        return ActivityJoinState::Pending;
    return signedIn ? ActivityJoinState::CanRequest : ActivityJoinState::Hidden;
}

bool MacActivityDetail::memberToolsFor(const ActivityDetailResponse& reply,
                                       const std::optional<User>& viewer) {
    // The reply's own statements are enough here, even without a signed-in user. Only when they do
    // not grant access is the account's role checked against the activities module.
    if (reply.joined.value_or(false) || reply.role == QStringLiteral("owner") ||
        reply.role == QStringLiteral("admin"))
        return true;
    return viewer && canAccessModule(QStringLiteral("activities"), viewer->role);
}

QCoro::Task<void> MacActivityDetail::load() {
    // Without a run there is no token and no test for being current, so only the id comparison in
    // fetch can drop this reply.
    auto fetching = fetch(std::nullopt);
    co_await std::move(fetching);
}

QCoro::Task<void> MacActivityDetail::fetch(std::optional<KeyedLoad::Run> run) {
    const QPointer<MacActivityDetail> self(this);
    // Every reply is tagged with the id it was asked for: one for an activity no longer shown is
    // dropped, so a slow reply cannot put another activity's title, rights or buttons on screen.
    const qint64 activityID = activityID_;
    error_.reset();
    // Shows the loading state before the first wait. The spinner appears only if no activity is
    // loaded yet; otherwise the present content stays during the reload.
    sync();

    std::optional<ActivityDetailResponse> reply;
    std::exception_ptr failure;
    try {
        auto fetchingDetail = fetchActivityDetail(activityID, run ? run->token() : CancellationToken());
        reply = co_await std::move(fetchingDetail);
    } catch (const CancelledError&) {
        // Cancelling is not a failure, so no error is set for it.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page's existence is tested first, because the last test reads a member. A reply that
    // fails one of these tests changes nothing on screen.
    if (!self || (run && !run->isCurrent()) || self->activityID_ != activityID)
        co_return;

    if (failure) {
        // detail_ is left as it was, so a failed reload keeps the last good content above the
        // error.
        error_ = describeError(failure);
    } else if (!reply->success) {
        error_ = reply->message.value_or(localizedText(QStringLiteral("加载失败")));
    } else if (!reply->data) {
        // A success without the activity would otherwise leave the spinner turning for good.
        error_ = localizedText(QStringLiteral("加载失败"));
    } else {
        // These two are set as a pair: actionsEnabled takes shownID_ as the id that detail_
        // belongs to. As this is reached only when the reply has data, a stored detail_ has an
        // activity in it.
        detail_ = std::move(reply);
        shownID_ = activityID;
    }
    sync();
}

QCoro::Task<void> MacActivityDetail::join() {
    // Refuses a second request while one is running, and any request before the details of the
    // current id have arrived.
    if (joining_ || !actionsEnabled())
        co_return;
    const QPointer<MacActivityDetail> self(this);
    const qint64 activityID = activityID_;
    joining_ = true;
    sync();
    auto sending = joinActivity(activityID);
    auto settling = settleActivityAction(std::move(sending));
    std::optional<QString> failure = co_await std::move(settling);
    // The request stands whatever became of the screen; only a screen still showing this
    // activity hears of the outcome.
    if (!self)
        co_return;
    // Reloading comes before joining_ is cleared. Otherwise the button would be enabled again
    // between the accepted request and the reply that shows the new join state.
    if (!failure && activityID_ == activityID) {
        auto reloading = fetch(std::nullopt);
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    // A failed join does no reload, so no fetch of its own clears this message again.
    if (failure && activityID_ == activityID)
        error_ = std::move(failure);
    // Cleared even when the page has moved on to another activity, whose join button would
    // otherwise stay disabled.
    joining_ = false;
    sync();
}

QCoro::Task<void> MacActivityDetail::disband() {
    if (!actionsEnabled())
        co_return;
    const QPointer<MacActivityDetail> self(this);
    const qint64 activityID = activityID_;
    auto sending = disbandActivity(activityID);
    auto settling = settleActivityAction(std::move(sending));
    std::optional<QString> failure = co_await std::move(settling);
    if (!self)
        co_return;
    if (!failure) {
        leaveAfterDisband(activityID);
        co_return;
    }
    // A failure that belongs to an activity no longer shown is dropped, so it cannot appear under
    // a different one.
    if (activityID_ != activityID)
        co_return;
    error_ = std::move(failure);
    sync();
}

void MacActivityDetail::leaveAfterDisband(qint64 activityID) {
    // Emitted before any leaving, so listeners get the id while the page is still in its place.
    Q_EMIT disbanded(activityID);
    // Pushed over another page, the detail goes back; as the root of its window, the window closes.
    MacNavigationStack* stack = MacNavigationStack::enclosing(this);
    // Depth alone is not enough. With the detail as root and the chat pushed over it the depth is
    // 2, yet going back would only uncover the disbanded activity. The root must therefore be
    // neither this page nor a widget that contains it.
    if (stack && stack->depth() > 1 && stack->root() != this && !stack->root()->isAncestorOf(this)) {
        stack->back();
        return;
    }
    dismissWindow(scene::kActivity, activityID);
}

QMessageBox* MacActivityDetail::openDisbandConfirmation() {
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("activityDisbandConfirmation"));
    // The box deletes itself when closed, so a caller must not keep the returned pointer beyond
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(localizedText(QStringLiteral("确定解散此活动？")));
    box->setText(localizedText(QStringLiteral("确定解散此活动？")));
    QPushButton* confirm =
        box->addButton(localizedLabel(QStringLiteral("解散")), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("activityDisbandConfirm"));
    applyDestructiveTone(confirm);
    QPushButton* cancel = box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("activityDisbandCancel"));
    // Return and Escape both lead to cancelling, so disbanding takes a deliberate choice of the
    // other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    const QPointer<MacActivityDetail> self(this);
    connect(confirm, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        auto disbanding = self->disband();
        Q_UNUSED(disbanding);
    });
    // Unlike exec, open returns at once; the answer arrives through the click handler above.
    box->open();
    return box;
}

void MacActivityDetail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on showing because the enclosing stack depends on where the page has been placed, which
    // is not settled in the constructor.
    watchStack();
}

void MacActivityDetail::watchStack() {
    MacNavigationStack* stack = MacNavigationStack::enclosing(this);
    // Repeated shows in the same stack end here. This avoids a second connection, which would call
    // stackChanged twice, and keeps coveredInStack_ as it was.
    if (stack == stack_)
        return;
    if (stack_)
        disconnect(stack_, nullptr, this, nullptr);
    stack_ = stack;
    coveredInStack_ = false;
    if (stack_)
        connect(stack_, &MacNavigationStack::currentChanged, this, &MacActivityDetail::stackChanged);
}

void MacActivityDetail::stackChanged() {
    if (!stack_)
        return;
    QWidget* current = stack_->currentPage();
    // The stack's page may be this widget or one that contains it, and both count as being on top.
    const bool onTop = current && (current == this || current->isAncestorOf(this));
    // Coming back from the chat or the member list counts as coming on screen again.
    if (onTop && coveredInStack_)
        keyed_->reload();
    // Remembers the state for the next change. Opening the chat sets this to true; going back
    // finds the page on top and covered, reloads, and sets it to false. A change that leaves the
    // page on top throughout causes no reload.
    coveredInStack_ = !onTop;
}

void MacActivityDetail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        sync();
}

// Writes the whole state to the widgets and can be repeated at will. The fixed texts are set
// outside the activity branch, so a language change reaches them even before anything has loaded.
void MacActivityDetail::sync() {
    const std::optional<ActivityItem>* activity = detail_ ? &detail_->data : nullptr;
    const bool hasActivity = activity && activity->has_value();
    const bool actionable = actionsEnabled();
    content_->setVisible(hasActivity);
    // An error ends the spinner too, so with nothing loaded exactly one of spinner and error is
    // shown.
    progress_->setVisible(!hasActivity && !error_);
    errorView_->setVisible(error_.has_value());
    if (error_)
        errorView_->setMessage(*error_);

    if (hasActivity) {
        const ActivityItem& item = **activity;
        const std::optional<QUrl> cover = item.coverURL();
        cover_->setVisible(cover.has_value());
        cover_->setURL(cover);
        title_->setText(item.displayTitle());
        startTime_->setText(item.startTime.value_or(QString()));
        place_->setText(item.displayPlace());
        description_->setText(item.displayText());
        // The reply's own count comes first, then the one in the activity, then 0. With 12 in the
        // reply, 10 in the activity and a capacity of 30 the label reads "12 / 30".
        const qint64 participants = detail_->participantCount.value_or(item.participantCount.value_or(0));
        count_->setText(QString::number(participants) + QStringLiteral(" / ") +
                        QString::number(item.capacity.value_or(0)));

        // Read afresh on every sync, so the join button and the member tools follow the user
        // signed in at that time.
        const std::optional<User>& viewer = MacSession::shared().user();
        const ActivityJoinState state = joinStateFor(*detail_, viewer.has_value());
        joinedRow_->setVisible(state == ActivityJoinState::Joined);
        pending_->setVisible(state == ActivityJoinState::Pending);
        joinButton_->setVisible(state == ActivityJoinState::CanRequest);
        joinButton_->setEnabled(!joining_ && actionable);
        const bool tools = memberToolsFor(*detail_, viewer);
        chatLink_->setVisible(tools);
        membersLink_->setVisible(tools);
        chatLink_->setEnabled(actionable);
        membersLink_->setEnabled(actionable);
        // Whether disbanding is offered is the server's decision; a reply without that field hides
        // the button.
        disbandButton_->setVisible(detail_->canDelete.value_or(false));
        disbandButton_->setEnabled(actionable);
    }
    countLabel_->setText(localizedText(QStringLiteral("参加人数")));
    const int iconSize = joined_->fontMetrics().height();
    showSymbol(joinedIcon_, QStringLiteral("checkmark.circle"), iconSize);
    joined_->setText(localizedText(QStringLiteral("已加入")));
    pending_->setText(localizedText(QStringLiteral("待处理")));
    joinButton_->setText(localizedLabel(QStringLiteral("申请加入")));
    disbandButton_->setText(localizedLabel(QStringLiteral("解散活动")));
    for (MacNavigationLink* link : {chatLink_, membersLink_}) {
        // The link's label keeps its untranslated key as a property, so the text can be looked up
        // again in the current language. A link without such a label is passed over.
        if (auto* label = link->findChild<QLabel*>(QStringLiteral("linkTitle")))
            label->setText(localizedText(label->property("titleKey").toString()));
    }

    const QString title = titleText();
    // The title signal goes out only for a real change, while stateChanged below is sent on every
    // sync.
    if (title != shownTitle_) {
        shownTitle_ = title;
        Q_EMIT titleChanged(title);
    }
    Q_EMIT stateChanged();
}

MacActivityWindow::MacActivityWindow(qint64 activityID, QWidget* parent)
    : QWidget(parent), navigation_(new MacNavigationStack(this)), detail_(new MacActivityDetail(activityID)) {
    setObjectName(QStringLiteral("activityWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigation_);
    navigation_->setRoot(detail_, QStringLiteral("活动"));
    connect(detail_, &MacActivityDetail::titleChanged, this, &MacActivityWindow::applyTitle);
    // The detail ran its first sync inside its own constructor, before the connection above
    // existed, so that title has to be fetched here.
    applyTitle();
}

void MacActivityWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // By now the widget may sit inside another top-level window, which did not exist or was not
    // its window when the constructor set the title.
    applyTitle();
}

void MacActivityWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window puts back its scene title on a language change; the activity's goes over it after.
    if (event->type() == QEvent::LanguageChange)
        QTimer::singleShot(0, this, &MacActivityWindow::applyTitle);
}

void MacActivityWindow::applyTitle() {
    // The title is the organiser's text, shown as it is.
    const QString title = detail_->titleText();
    setWindowTitle(title);
    // When the widget is embedded, its own title is not the one in the title bar, so the top-level
    // window receives it as well.
    if (window() != this)
        window()->setWindowTitle(title);
}

} // namespace skyvane
