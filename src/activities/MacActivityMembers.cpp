/*
 * Shows the participants of one activity as a column of rows and lets the owner switch a
 * participant's administrator role. The keyed load and load() both go through fetch(), which
 * stores the reply in members_ and rebuilds the rows from it. A role change runs inside the shared
 * action state and ends with another fetch(), so the rows come from the server's list and not from
 * a local edit. Failures of loading and of role changes both end up at that action state, and its
 * busy flag decides whether the role buttons can be pressed.
 */
#include "activities/MacActivityMembers.h"

#include "activities/ActivityEndpoints.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// The caption names the action a click performs, not the current role: "admin" gives "取消管理员",
// while "participant" or a missing role gives "设为管理员".
QString memberRoleButtonKey(const ActivityMemberItem& member) {
    return member.role == QStringLiteral("admin") ? QStringLiteral("取消管理员")
                                                  : QStringLiteral("设为管理员");
}

} // namespace

MacActivityMembers::MacActivityMembers(qint64 activityID, bool owner, QWidget* parent)
    : QWidget(parent), activityID_(activityID), owner_(owner), action_(new MacActionState(this)) {
    setObjectName(QStringLiteral("activityMembers"));
    alert_ = new ActionAlert(this, action_);
    // The activity id as text is the key of the load, and each run is handed to fetch() so that a
    // superseded one can be recognised there.
    keyed_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return fetch(std::move(run)); },
        [this] { return QString::number(activityID_); });
    connect(action_, &MacActionState::busyChanged, this, &MacActivityMembers::syncButtons);

    auto* host = new QWidget();
    host->setObjectName(QStringLiteral("memberRows"));
    rowsLayout_ = new QVBoxLayout(host);
    rowsLayout_->setContentsMargins(20, 16, 20, 16);
    rowsLayout_->setSpacing(0);
    // The stretch stays the last item of the layout and keeps a short list at the top;
    // rebuildRows() inserts its rows in front of it.
    rowsLayout_->addStretch(1);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(host);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

// A row without a user id gets no button because the role request needs that id; toggleAdmin()
// relies on this check before it dereferences userID.
bool MacActivityMembers::offersRoleButton(const ActivityMemberItem& member) const {
    return owner_ && member.role != QStringLiteral("owner") && member.userID.has_value();
}

// An index outside the list yields null, as does a row built without a button, so callers have to
// test the result.
QPushButton* MacActivityMembers::roleButton(int index) const {
    QWidget* row = rows_.value(index);
    return row ? row->findChild<QPushButton*>(QStringLiteral("memberRoleButton")) : nullptr;
}

QCoro::Task<void> MacActivityMembers::load() {
    auto fetching = fetch(std::nullopt);
    co_await std::move(fetching);
}

QCoro::Task<void> MacActivityMembers::fetch(std::optional<KeyedLoad::Run> run) {
    // The widget can be destroyed while the request is under way; the guarded pointer turns null
    // then, and members are touched after the wait only once it has been tested.
    const QPointer<MacActivityMembers> self(this);
    std::optional<ActivityParticipantsUserResponse> reply;
    std::exception_ptr failure;
    try {
        // Without a run, as from load() or after a role change, the request gets a fresh token and
        // the later check for a current run is skipped.
        auto fetching = fetchActivityParticipants(activityID_, run ? run->token() : CancellationToken());
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        // The exception is kept rather than reported here, so that the check for a vanished list
        // or a replaced load comes before action_ is used.
        failure = std::current_exception();
    }
    // A list that is gone, or a load another one replaced, shows nothing.
    if (!self || (run && !run->isCurrent()))
        co_return;
    if (failure) {
        action_->setMessage(describeError(failure));
        co_return;
    }
    if (!reply->success) {
        action_->setMessage(reply->message.value_or(localizedText(QStringLiteral("加载失败"))));
        co_return;
    }
    // A successful reply without data counts as an empty list and clears the rows, whereas the
    // failure paths above leave the previous rows in place.
    members_ = reply->data.value_or(QList<ActivityMemberItem>());
    rebuildRows();
}

// The member is taken by value because the coroutine outlives the click that started it, and the
// reload inside it replaces both the row and members_.
QCoro::Task<void> MacActivityMembers::toggleAdmin(ActivityMemberItem member) {
    if (!offersRoleButton(member))
        co_return;
    const QPointer<MacActivityMembers> self(this);
    // Copied up front, so that the request inside the action does not need the widget to be alive.
    const qint64 activityID = activityID_;
    auto running = action_->run([self, activityID, member]() -> QCoro::Task<void> {
        const QString role =
            member.role == QStringLiteral("admin") ? QStringLiteral("participant") : QStringLiteral("admin");
        auto changing = updateActivityRole(activityID, *member.userID, role);
        const ActionMessageResponse reply = co_await std::move(changing);
        // Throwing hands the server's message to the action state and skips the reload, so a
        // refused change leaves the list as it was.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
        if (!self)
            co_return;
        // Awaited inside the action, so the change is not finished until the new list has arrived
        // or its load has failed.
        auto reloading = self->fetch(std::nullopt);
        co_await std::move(reloading);
    });
    co_await std::move(running);
}

void MacActivityMembers::rebuildRows() {
    for (QWidget* row : std::as_const(rows_)) {
        // Taken out of the layout at once, so that the stretch is back at index 0 and the new rows
        // can be inserted by their position in members_; the deletion itself waits for the event
        // loop.
        rowsLayout_->removeWidget(row);
        row->deleteLater();
    }
    rows_.clear();
    // Every member of the reply has a row, in order, even where user ids repeat.
    for (qsizetype i = 0; i < members_.size(); ++i) {
        const ActivityMemberItem& member = members_.at(i);
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("memberRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 10, 4, 10);
        QLabel* name = makeStyledLabel(member.username.value_or(QString()), TextStyle::Body, row);
        name->setObjectName(QStringLiteral("memberName"));
        rowLayout->addWidget(name);
        rowLayout->addStretch(1);
        QLabel* role = makeStyledLabel(member.roleLabel(), TextStyle::Body, row);
        role->setObjectName(QStringLiteral("memberRole"));
        applyTextTone(role, TextTone::Secondary);
        rowLayout->addWidget(role);
        if (offersRoleButton(member)) {
            auto* button = new QPushButton(localizedLabel(memberRoleButtonKey(member)), row);
            button->setObjectName(QStringLiteral("memberRoleButton"));
            // Rows built by the reload within a role change start out disabled; syncButtons()
            // enables them when the busy state ends.
            button->setEnabled(!action_->busy());
            // The lambda holds its own copy of the member, since members_ is replaced by the next
            // load.
            connect(button, &QPushButton::clicked, this, [this, member] {
                auto changing = toggleAdmin(member);
                Q_UNUSED(changing);
            });
            rowLayout->addWidget(button);
        }
        // Row 0 goes in at index 0 and pushes the stretch to 1, row 1 goes in at 1 and pushes it
        // to 2, so the stretch remains last.
        rowsLayout_->insertWidget(int(i), row);
        // Shown now rather than by the layout's queued show, so the row is there once applied.
        row->show();
        rows_.append(row);
    }
    // Also emitted when the rows are merely rebuilt for another language, so a listener cannot
    // take it as proof of new data.
    Q_EMIT membersChanged();
}

void MacActivityMembers::syncButtons() {
    for (int i = 0; i < rows_.size(); ++i) {
        if (QPushButton* button = roleButton(i))
            button->setEnabled(!action_->busy());
    }
}

// Role labels and button captions are fixed when a row is built, so a language change rebuilds the
// rows from members_ without asking the server again.
void MacActivityMembers::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && !rows_.isEmpty())
        rebuildRows();
}

} // namespace skyvane
