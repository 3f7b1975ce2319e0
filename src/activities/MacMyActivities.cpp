/*
 * Loads four lists in one go and rebuilds a single scrolling column from them, with approve and
 * reject buttons on the join requests. Showing the page, pressing F5 and finishing a decision all
 * go through `load`, which replaces the four stored lists only when every reply succeeded and then
 * calls `rebuild`. `rebuild` reads nothing but those lists and the busy state, so a language
 * change redraws the page without a request. The coroutines hold a QPointer to the page and check
 * it after waiting, since the page may be deleted meanwhile.
 */
#include "activities/MacMyActivities.h"

#include "activities/ActivityEndpoints.h"
#include "activities/MacActivityDetail.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kMyActivitiesColumnWidth = 760;

// A successful reply without data counts as an empty list, so the section shows just its header.
template <class T> QList<T> myActivitiesData(const ActivityDataListResponse<T>& reply) {
    return reply.data.value_or(QList<T>());
}

// Awaits one of the four list calls; the first failure cancels the others' requests.
template <class T>
QCoro::Task<std::optional<ActivityDataListResponse<T>>>
awaitMyActivitiesList(QCoro::Task<ActivityDataListResponse<T>>& task, CancellationSource& siblings,
                      std::exception_ptr& failure) {
    // The exception stops here so that the caller can go on to await the remaining tasks. An empty
    // result therefore means that `failure` is set.
    try {
        ActivityDataListResponse<T> reply = co_await std::move(task);
        co_return reply;
    } catch (...) {
        // Siblings cancelled below may fail in turn with their own errors; keeping the first one
        // caught leaves the real cause to be shown. First means first in the order `load` awaits
        // them: created, joined, applications, requests.
        if (!failure)
            failure = std::current_exception();
        siblings.cancel();
    }
    co_return std::nullopt;
}

// The text is translated once, when the header is made; a language change gets new headers through
// `rebuild`. The untranslated key stays readable as the `titleKey` property.
QWidget* makeMyActivitiesSection(const QString& titleKey, QWidget* parent) {
    auto* header = makeStyledLabel(localizedText(titleKey), TextStyle::Headline, parent);
    header->setObjectName(QStringLiteral("myActivitiesSection"));
    header->setProperty("titleKey", titleKey);
    header->setContentsMargins(12, 16, 12, 4);
    return header;
}

} // namespace

QString activityApplicationStatusText(const std::optional<QString>& requestStatus) {
    if (requestStatus == u"approved")
        return localizedText(QStringLiteral("已通过"));
    if (requestStatus == u"rejected")
        return localizedText(QStringLiteral("已拒绝"));
    // A missing status and any value other than the two above end here, so both nullopt and
    // "pending" read as "待处理".
    return localizedText(QStringLiteral("待处理"));
}

// `alert_` is built from `action_`, so `action_` must stay declared before it in the class. The
// closing `retranslate` also does the first `rebuild`, which needs `column_` and `refreshAction_`
// to exist; with nothing loaded yet it shows four bare headers.
MacMyActivities::MacMyActivities(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), alert_(new ActionAlert(this, action_)) {
    setObjectName(QStringLiteral("myActivities"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget();
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(2);
    layout->addWidget(makeCentredScrollArea(column, kMyActivitiesColumnWidth));

    refreshAction_ = new QAction(symbolIcon(QStringLiteral("arrow.clockwise")), QString(), this);
    refreshAction_->setObjectName(QStringLiteral("myActivitiesRefresh"));
    refreshAction_->setShortcut(QKeySequence(Qt::Key_F5));
    refreshAction_->setShortcutContext(Qt::WindowShortcut); // F5 anywhere in the window showing the page
    addAction(refreshAction_);
    // Dropping the returned task does not stop the load: a QCoro task starts at once and runs on
    // without its handle.
    connect(refreshAction_, &QAction::triggered, this, [this] {
        auto loading = load();
        Q_UNUSED(loading);
    });
    connect(action_, &MacActionState::busyChanged, this, [this] {
        // Every request row waits while a decision runs.
        for (QWidget* row : findChildren<QWidget*>(QStringLiteral("joinRequest")))
            row->setEnabled(!action_->busy());
    });
    retranslate();
}

MacMyActivities::~MacMyActivities() = default;

void MacMyActivities::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program reloads the lists.
    if (event->spontaneous())
        return;
    auto loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<void> MacMyActivities::load() {
    QPointer<MacMyActivities> self(this);
    // This load's own requests: the page going cancels them, and so does a sibling's failure.
    CancellationSource requests;
    const CancellationToken page = pageCancel_.token();
    // The callback refers to `requests` in this coroutine's frame. `link` is declared after it and
    // so is destroyed before it.
    const auto link = page.onCancel([&requests] { requests.cancel(); });
    const CancellationToken cancel = requests.token();
    // All four calls are started before the first await, so they run side by side; the awaits
    // below only collect the results in a fixed order.
    auto createdCall = fetchMyCreatedActivities(cancel);
    auto joinedCall = fetchMyJoinedActivities(cancel);
    auto applicationsCall = fetchMyApplications(cancel);
    auto requestsCall = fetchJoinRequests(cancel);
    std::exception_ptr failure;
    auto createdWait = awaitMyActivitiesList(createdCall, requests, failure);
    const auto created = co_await std::move(createdWait);
    auto joinedWait = awaitMyActivitiesList(joinedCall, requests, failure);
    const auto joined = co_await std::move(joinedWait);
    auto applicationsWait = awaitMyActivitiesList(applicationsCall, requests, failure);
    const auto applications = co_await std::move(applicationsWait);
    auto requestsWait = awaitMyActivitiesList(requestsCall, requests, failure);
    const auto requestList = co_await std::move(requestsWait);
    // Must come before any use of a member, as the page may have gone during the awaits. This exit
    // does not emit `loadFinished`; every later one does.
    if (!self || page.isCancelled())
        co_return;
    if (failure) {
        action_->setMessage(describeError(failure));
        Q_EMIT loadFinished();
        co_return;
    }
    // A refusal counts as a failure like that of every other load; the lists stay as they were.
    std::optional<QString> refusal;
    // Keeps the first refusal in call order. If joined is refused without a message and
    // applications with "X", the text shown is "加载失败", not "X".
    const auto refused = [&refusal](bool success, const std::optional<QString>& message) {
        if (!success && !refusal)
            refusal = message.value_or(localizedText(QStringLiteral("加载失败")));
    };
    // Dereferencing is sound here because an empty optional always comes with `failure`, which has
    // already returned.
    refused(created->success, created->message);
    refused(joined->success, joined->message);
    refused(applications->success, applications->message);
    refused(requestList->success, requestList->message);
    if (refusal) {
        action_->setMessage(APIError::server(*refusal).description());
        Q_EMIT loadFinished();
        co_return;
    }
    // Nothing suspends between these assignments and `rebuild`, so no other code on this thread
    // sees a mix of old and new lists.
    created_ = myActivitiesData(*created);
    joined_ = myActivitiesData(*joined);
    applications_ = myActivitiesData(*applications);
    requests_ = myActivitiesData(*requestList);
    rebuild();
    Q_EMIT loadFinished();
}

QCoro::Task<void> MacMyActivities::decide(qint64 requestID, QString decision) {
    QPointer<MacMyActivities> self(this);
    const CancellationToken page = pageCancel_.token();
    auto running = action_->run([self, requestID, decision, page]() -> QCoro::Task<void> {
        auto deciding = decideJoinRequest(requestID, decision, page);
        const ActionMessageResponse reply = co_await std::move(deciding);
        // A refusal is thrown so that it leaves the action the same way as a failed request, and
        // the reload is skipped.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
        if (!self || page.isCancelled())
            co_return;
        // The rows stay disabled until the lists are back.
        auto reloading = self->load();
        // `load` reports its own failures as a message and does not throw them, so a failed reload
        // does not make the decision itself look failed.
        co_await std::move(reloading);
    });
    co_await std::move(running);
}

// Throws away every row and builds the column anew from the stored lists. Widgets made without a
// parent here are owned by the column's widget once added to the layout.
void MacMyActivities::rebuild() {
    // The list's title "我的活动" is the page's own, shown by the window above it.
    discardLayoutItems(column_);

    const auto addActivityLinks = [this](const QString& titleKey, const QList<ActivityItem>& items,
                                         const QString& objectName) {
        column_->addWidget(makeMyActivitiesSection(titleKey, nullptr));
        for (const ActivityItem& item : items) {
            // The id is copied because the link creates its detail page later, when `item` may
            // belong to a list that has since been replaced.
            const qint64 activityID = item.id;
            auto* link = new MacNavigationLink([activityID] { return new MacActivityDetail(activityID); },
                                               item.displayTitle(), nullptr, false);
            link->setObjectName(objectName);
            link->setProperty("activityID", activityID);
            auto* row = new QHBoxLayout(link);
            row->setContentsMargins(12, 8, 12, 8);
            row->addWidget(new MacElidedLabel(item.displayTitle(), link), 1);
            QLabel* chevron = makeStyledLabel(QStringLiteral("›"), TextStyle::Body, link);
            applyTextTone(chevron, TextTone::Secondary);
            row->addWidget(chevron);
            column_->addWidget(link);
        }
    };
    addActivityLinks(QStringLiteral("我创建的"), created_, QStringLiteral("myCreatedActivity"));
    addActivityLinks(QStringLiteral("我加入的"), joined_, QStringLiteral("myJoinedActivity"));

    column_->addWidget(makeMyActivitiesSection(QStringLiteral("我的申请"), nullptr));
    for (const ActivityApplicationItem& application : std::as_const(applications_)) {
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("myApplication"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->addWidget(new MacElidedLabel(application.title.value_or(QString()), row), 1);
        QLabel* status =
            makeStyledLabel(activityApplicationStatusText(application.requestStatus), TextStyle::Body, row);
        status->setObjectName(QStringLiteral("myApplicationStatus"));
        applyTextTone(status, TextTone::Secondary);
        line->addWidget(status, 0, Qt::AlignVCenter);
        column_->addWidget(row);
    }

    column_->addWidget(makeMyActivitiesSection(QStringLiteral("加入申请"), nullptr));
    // The reload after a decision rebuilds while the action is still busy, so new rows must start
    // disabled. The `busyChanged` handler enables them afterwards, finding them by the object name
    // "joinRequest"; renaming one side breaks that.
    const bool busy = action_->busy();
    for (const ActivityJoinRequestItem& request : std::as_const(requests_)) {
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("joinRequest"));
        row->setProperty("requestID", request.id);
        row->setEnabled(!busy);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        auto* names = new QVBoxLayout();
        names->setSpacing(2);
        names->addWidget(new MacElidedLabel(request.applicantName.value_or(QString()), row));
        auto* title = new MacElidedLabel(request.title.value_or(QString()), row);
        applyTextTone(title, TextTone::Secondary);
        names->addWidget(title);
        line->addLayout(names, 1);
        auto* approve = new QPushButton(localizedLabel(QStringLiteral("通过")), row);
        approve->setObjectName(QStringLiteral("joinRequestApprove"));
        auto* reject = new QPushButton(localizedLabel(QStringLiteral("拒绝")), row);
        reject->setObjectName(QStringLiteral("joinRequestReject"));
        applyDestructiveTone(reject);
        line->addWidget(approve, 0, Qt::AlignVCenter);
        line->addWidget(reject, 0, Qt::AlignVCenter);
        // Copied for the click handlers, which outlive this loop's reference.
        const qint64 requestID = request.id;
        connect(approve, &QPushButton::clicked, this, [this, requestID] {
            auto deciding = decide(requestID, QStringLiteral("approve"));
            Q_UNUSED(deciding);
        });
        connect(reject, &QPushButton::clicked, this, [this, requestID] {
            auto deciding = decide(requestID, QStringLiteral("reject"));
            Q_UNUSED(deciding);
        });
        column_->addWidget(row);
    }
    // Takes up the spare height so that the rows stay at the top. It is discarded with the rows
    // and added again on each rebuild.
    column_->addStretch(1);
}

void MacMyActivities::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Section headers, status texts and buttons hold text that is already translated, so the rows are
// rebuilt, not relabelled.
void MacMyActivities::retranslate() {
    refreshAction_->setText(localizedLabel(QStringLiteral("刷新")));
    refreshAction_->setToolTip(localizedText(QStringLiteral("刷新")) + QStringLiteral(" (F5)"));
    rebuild();
}

} // namespace skyvane
