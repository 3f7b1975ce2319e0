/*
 * Shows a searchable table of activities beside a panel for the selected one and, in the pending
 * mode, sends staff decisions. Loads put the reply into items_; recompute derives visible_ from
 * items_ and query_, then refills the table and brings overlay, row selection, panel and buttons
 * into line. Loads overlap freely: each takes generation_ through its ticket, and a reply that no
 * longer counts is dropped. A decision runs through action_ and removes its activity from items_
 * locally. Code that changes items_, query_ or selection_ directly must call recompute afterwards
 * and emit the signals itself.
 */
#include "review/MacAdminActivities.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "review/AdminAPI.h"
#include "review/ConsolePageParts.h"
#include "review/MacAdminActivityInformationView.h"
#include "review/MacAdminInformationField.h"
#include "ui/KeyedLoad.h"
#include "ui/KeyedView.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacErrorView.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

// The minimums add up to 120 + 70 + 70 = 260, which fits in the 300 of kListMinimum.
constexpr int kActivityTitleMinimum = 120;
constexpr int kActivityTitleIdeal = 160;
constexpr int kActivityCreatorMinimum = 70;
constexpr int kActivityCreatorIdeal = 90;
constexpr int kActivityStatusWidth = 70;

// The order is the column order of the table, and the last entry is the number of columns, here 3.
enum ActivityColumn { ActivityTitleColumn, ActivityCreatorColumn, ActivityStatusColumn, ActivityColumnCount };

// The reply's activities with a real id, each id once: the first occurrence stands.
QList<AdminActivityItem> keptActivities(const QList<AdminActivityItem>& listed) {
    // Rows are found again by id, so two rows with one id would make the selection ambiguous. Ids
    // 5, 0, 5, 7 give 5, 7, in the reply's order.
    QList<AdminActivityItem> out;
    QSet<qint64> seen;
    for (const AdminActivityItem& activity : listed) {
        if (activity.id <= 0 || seen.contains(activity.id))
            continue;
        seen.insert(activity.id);
        out.append(activity);
    }
    return out;
}

// The cell has no owner until setItem hands it to the table.
QTableWidgetItem* makeActivityCell(const QString& text, bool withToolTip) {
    auto* cell = new QTableWidgetItem(text);
    if (withToolTip)
        cell->setToolTip(plainToolTip(text));
    return cell;
}

} // namespace

// approve_ and reject_ are created only in the pending mode and stay null otherwise, so code here
// that touches them must check all_ first.
MacAdminActivities::MacAdminActivities(bool all, QWidget* parent)
    : QWidget(parent), all_(all), generation_(QUuid::createUuid()), action_(new MacActionState(this)),
      title_(new QLabel()), search_(new QLineEdit()), refresh_(new QToolButton()),
      table_(new QTableWidget(0, ActivityColumnCount)),
      spinner_(makeLoadingIndicator(QStringLiteral("adminActivitiesSpinner"))),
      errorView_(new MacErrorView(QString(), [this] { return load(pageLife_.token()); })),
      empty_(new MacContentUnavailableView(QStringLiteral("暂无活动"), QStringLiteral("calendar"))),
      footer_(new QLabel()), footerProgress_(new QProgressBar()), detail_(new QStackedWidget()),
      placeholder_(new MacContentUnavailableView(QStringLiteral("选择活动"), QStringLiteral("calendar"))) {
    setObjectName(QStringLiteral("adminActivities"));
    new ActionAlert(this, action_);

    setUpConsoleSearch(search_, QStringLiteral("adminActivitiesSearch"));
    connect(search_, &QLineEdit::textChanged, this, &MacAdminActivities::setQuery);
    setUpConsoleRefresh(refresh_, QStringLiteral("adminActivitiesRefresh"));
    connect(refresh_, &QToolButton::clicked, this, &MacAdminActivities::refresh);
    QList<QWidget*> buttons{refresh_};
    if (!all_) {
        approve_ = new QToolButton();
        approve_->setObjectName(QStringLiteral("adminActivitiesApprove"));
        connect(approve_, &QToolButton::clicked, this, &MacAdminActivities::approveSelected);
        reject_ = new QToolButton();
        reject_->setObjectName(QStringLiteral("adminActivitiesReject"));
        applyDestructiveTone(reject_);
        connect(reject_, &QToolButton::clicked, this, &MacAdminActivities::rejectSelected);
        buttons << approve_ << reject_;
    }
    QWidget* bar = makeConsoleBar(QStringLiteral("adminActivities"), title_, search_, buttons);

    setUpConsoleTable(table_, QStringLiteral("adminActivitiesTable"));
    QHeaderView* header = table_->horizontalHeader();
    // A header has a single minimum for all its sections, so it gets the creator column's 70, not
    // the title's 120.
    header->setMinimumSectionSize(kActivityCreatorMinimum);
    header->setSectionResizeMode(ActivityTitleColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ActivityCreatorColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(ActivityStatusColumn, QHeaderView::Fixed);
    header->resizeSection(ActivityTitleColumn, kActivityTitleIdeal);
    header->resizeSection(ActivityCreatorColumn, kActivityCreatorIdeal);
    header->resizeSection(ActivityStatusColumn, kActivityStatusWidth);
    // Stretching the last section would override the fixed width of the status column.
    header->setStretchLastSection(false);
    table_->setMinimumWidth(kActivityTitleMinimum + kActivityCreatorMinimum + kActivityStatusWidth);
    onConsoleRowChosen(table_, this, [this](std::optional<qint64> id) { setSelection(id); });

    errorView_->setObjectName(QStringLiteral("adminActivitiesError"));
    empty_->setObjectName(QStringLiteral("adminActivitiesEmpty"));
    // The empty view and the spinner lie over the table and let clicks through to what is below.
    // The error view is left out because it carries the retry.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget* left = makeConsoleListColumn(
        QStringLiteral("adminActivities"), QStringLiteral("adminActivitiesList"), kListMinimum, kListMaximum,
        table_, {{spinner_, Qt::AlignCenter}, {errorView_, Qt::AlignCenter}, {empty_, Qt::Alignment()}},
        footer_, footerProgress_);
    applyTextTone(footer_, TextTone::Secondary);
    // Hidden by hand: loading_ starts out false, so a setLoading(false) would return without
    // touching it.
    footerProgress_->hide();

    layOutConsolePage(this, QStringLiteral("adminActivities"), bar, left, detail_,
                      QStringLiteral("adminActivitiesDetail"), placeholder_, kListIdeal, kDetailMinimum);

    installConsoleListKeys(this, search_, refresh_);
    if (!all_)
        installConsoleDecisionKeys(this, approve_, reject_);

    // Buttons depend on whether a decision is running, so they are synced when it starts and when
    // it ends.
    connect(action_, &MacActionState::busyChanged, this, &MacAdminActivities::syncButtons);
    // Keyed by the mode and the member: another member never sees the list loaded for the last.
    mainTask_ = new KeyedLoad(
        this, [this](const KeyedLoad::Run& run) { return mainRun(run.token()); },
        [this] { return all_ ? QStringLiteral("true") : QStringLiteral("false"); });

    retranslate();
    // With nothing loaded yet this shows the placeholder and the empty view and disables approve
    // and reject.
    recompute();
}

MacAdminActivities::~MacAdminActivities() {
    // load and decide both hold a token of pageLife_. Cancelling it makes a load that is still
    // waiting stop counting.
    pageLife_.cancel();
}

QString MacAdminActivities::pageTitle() const {
    return localizedText(all_ ? QStringLiteral("全部活动") : QStringLiteral("待审核活动"));
}

// ---- loading ---------------------------------------------------------------------------------

QCoro::Task<void> MacAdminActivities::mainRun(CancellationToken cancel) {
    // Unlike refresh, a main run empties the page first, so the old rows are gone while the new
    // list loads and the spinner can take their place. selection_ is reset directly because
    // recompute syncs everything that depends on it; the signals follow once the page is
    // consistent.
    items_.clear();
    selection_.reset();
    recompute();
    Q_EMIT itemsChanged();
    Q_EMIT selectionChanged();
    auto loading = load(std::move(cancel));
    co_await std::move(loading);
}

void MacAdminActivities::refresh() {
    // The rows stay on screen during this load. The task may be dropped: the coroutine runs on by
    // itself, and load turns what its request throws into a message.
    auto loading = load(pageLife_.token());
    Q_UNUSED(loading);
}

QCoro::Task<void> MacAdminActivities::load(CancellationToken cancel) {
    // The page's own end cancels every load; the main run's also ends with its key.
    const CancellationToken pageLife = pageLife_.token();
    // From here on an earlier load no longer counts. The token moves into the ticket, so the
    // requests below must take it from there.
    const ConsoleLoadTicket ticket(this, generation_, std::move(cancel));
    const auto counts = [&ticket, &pageLife] { return ticket.counts() && !pageLife.isCancelled(); };
    setLoading(true);
    loadError_.reset();
    syncOverlay();
    // A refusal by the server and an exception both end up here, so one check below decides
    // whether the page shows them.
    std::optional<QString> failure;
    try {
        // The two requests answer with different types, one with the list in data and the other in
        // activities. Both are reduced to these three values.
        std::optional<QList<AdminActivityItem>> listed;
        bool success = false;
        std::optional<QString> message;
        if (all_) {
            auto fetching = AdminAPI::allActivities(ticket.cancel());
            ActivitiesAllResponse reply = co_await std::move(fetching);
            success = reply.success;
            listed = std::move(reply.data);
            message = std::move(reply.message);
        } else {
            auto fetching = AdminAPI::activities(QStringLiteral("pending"), ticket.cancel());
            ActivitiesResponse reply = co_await std::move(fetching);
            success = reply.success;
            listed = std::move(reply.activities);
            message = std::move(reply.message);
        }
        if (!success) {
            failure = message.value_or(localizedText(QStringLiteral("加载失败")));
        } else if (counts()) {
            // A successful reply without a list counts as an empty one.
            items_ = keptActivities(listed.value_or(QList<AdminActivityItem>()));
            // Must come before the selection test, which reads visible_. A selection survives a
            // reload if its id is still listed and passes the search; otherwise it is cleared.
            recompute();
            if (selection_ && !recordWithID(visible_, selection_))
                setSelection(std::nullopt);
            Q_EMIT itemsChanged();
        }
    } catch (...) {
        // This also catches what a cancelled request throws; counts() is false by then, so nothing
        // is shown for it.
        failure = describeError(std::current_exception());
    }
    if (failure && counts()) {
        // The overlay is not synced here. setLoading(false) below does that, so loadError_ has to
        // be set before it.
        loadError_ = failure;
        errorView_->setMessage(*failure);
        // With rows on screen the error view stays hidden: the alert says it instead.
        if (!items_.isEmpty())
            action_->setMessage(*failure);
    }
    // The test is ownership, not counts(): a newest load that was cancelled must still take the
    // spinner down, while an overtaken one must leave it to its successor. If B starts while A
    // waits, A's end changes nothing and B's end stops the spinner.
    if (ticket.ownsGeneration())
        setLoading(false);
}

void MacAdminActivities::setLoading(bool loading) {
    // When a second load starts during the first, loading_ is already true and loadingChanged is
    // not emitted again.
    if (loading_ == loading)
        return;
    loading_ = loading;
    footerProgress_->setVisible(loading_);
    syncOverlay();
    syncButtons();
    Q_EMIT loadingChanged();
}

// ---- what is shown ---------------------------------------------------------------------------

std::optional<AdminActivityItem> MacAdminActivities::selectedActivity() const {
    return recordWithID(visible_, selection_);
}

// visible_ comes first because all the later steps read it. Refilling replaces the rows, so the
// selected one is marked again from selection_. selection_ itself is not changed and no signal is
// emitted; both are left to the callers.
void MacAdminActivities::recompute() {
    visible_ = filterAdminActivities(items_, query_);
    fillConsoleTable(table_, int(visible_.size()), [this](int row) {
        const AdminActivityItem& activity = visible_.at(row);
        QTableWidgetItem* title = makeActivityCell(displayTitle(activity), true);
        title->setData(kConsoleRowIDRole, activity.id);
        table_->setItem(row, ActivityTitleColumn, title);
        table_->setItem(row, ActivityCreatorColumn, makeActivityCell(displayCreator(activity), true));
        table_->setItem(row, ActivityStatusColumn, makeActivityCell(activity.statusTitle(), false));
    });
    // Counts what the search keeps: with 12 loaded and 3 matching it says 3.
    footer_->setText(localizedFormat(QStringLiteral("共 %d 个活动"), visible_.size()));
    syncOverlay();
    syncTableSelection();
    syncDetail();
    syncButtons();
}

// Spinner and error view need items_ to be empty, so a reload over existing rows shows only the
// footer's progress. The empty view goes by visible_: 5 loaded activities of which the search
// matches none show it too.
void MacAdminActivities::syncOverlay() {
    // At most one over the table, the first that applies.
    const bool spinning = loading_ && items_.isEmpty();
    const bool failed = !spinning && loadError_ && items_.isEmpty();
    spinner_->setVisible(spinning);
    errorView_->setVisible(failed);
    empty_->setVisible(!spinning && !failed && visible_.isEmpty());
}

void MacAdminActivities::setQuery(const QString& query) {
    if (query_ == query)
        return;
    // Stored before setText, whose textChanged calls this method again; that inner call finds the
    // query equal and returns.
    query_ = query;
    if (search_->text() != query)
        search_->setText(query);
    recompute();
    // A selected activity the search hides is let go.
    if (selection_ && !recordWithID(visible_, selection_))
        setSelection(std::nullopt);
}

// An id that is not among the visible rows is accepted: selection_ holds it, but no row is marked,
// the placeholder shows and the decision buttons stay disabled.
void MacAdminActivities::setSelection(std::optional<qint64> activityID) {
    if (selection_ == activityID)
        return;
    selection_ = activityID;
    syncTableSelection();
    syncDetail();
    syncButtons();
    Q_EMIT selectionChanged();
}

void MacAdminActivities::syncTableSelection() {
    selectConsoleRow(table_, selection_);
}

void MacAdminActivities::syncDetail() {
    // The comparison below is between records, not ids. A reload that brings an equal record keeps
    // the panel, and with it the scroll position; a changed record with the same id gets a new
    // panel.
    const std::optional<AdminActivityItem> chosen = selectedActivity();
    // The panel belongs to one activity: another one gets a fresh panel.
    if (information_ && (!chosen || information_->activity() != *chosen)) {
        // removeWidget takes the panel out of the stack without deleting it, so it has to be
        // discarded separately.
        detail_->removeWidget(information_);
        discardWidget(information_);
        // The QPointer clears itself only when the panel is destroyed, so it is reset here for the
        // next test to build a new one.
        information_ = nullptr;
    }
    if (chosen && !information_) {
        information_ = new MacAdminActivityInformationView(*chosen);
        information_->setObjectName(QStringLiteral("adminActivitiesInformation"));
        detail_->addWidget(information_);
    }
    detail_->setCurrentWidget(information_ ? static_cast<QWidget*>(information_) : placeholder_);
}

// The enabled state also governs the keyboard shortcuts, which press a button only while it is
// enabled. Refresh waits for both a running load and a running decision.
void MacAdminActivities::syncButtons() {
    const bool busy = action_->busy();
    refresh_->setEnabled(!loading_ && !busy);
    if (all_)
        return;
    const bool selected = selectedActivity().has_value();
    approve_->setEnabled(selected && !busy);
    reject_->setEnabled(selected && !busy);
}

// ---- decisions -------------------------------------------------------------------------------

QCoro::Task<void> MacAdminActivities::decide(qint64 activityID, QString decision) {
    // The page may be gone when the reply arrives, so the coroutine holds a guarded pointer and
    // tests it before touching any member.
    QPointer<MacAdminActivities> self(this);
    const CancellationToken cancel = pageLife_.token();
    auto running = action_->run([self, activityID, decision, cancel]() -> QCoro::Task<void> {
        auto sending = AdminAPI::handleActivity(activityID, decision, cancel);
        const ActionMessageResponse reply = co_await std::move(sending);
        // Throwing leaves the refusal to action_, and the activity stays in the list.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
        if (!self)
            co_return;
        // Removed from items_, not visible_, since recompute rebuilds visible_ from it.
        self->items_.removeIf([activityID](const AdminActivityItem& item) { return item.id == activityID; });
        // Staff may have picked another row in the meantime. If 5 was approved and 7 is now
        // selected, 7 stays selected.
        if (self->selection_ == activityID)
            self->selection_.reset();
        self->recompute();
        Q_EMIT self->itemsChanged();
        Q_EMIT self->selectionChanged();
    });
    co_await std::move(running);
}

void MacAdminActivities::decideSelected(const QString& decision) {
    // The id is fixed at this moment, so a later change of selection does not redirect the
    // decision. The all_ test matters because approveSelected and rejectSelected are public and
    // can be called in either mode.
    const std::optional<AdminActivityItem> activity = selectedActivity();
    if (all_ || !activity)
        return;
    auto deciding = decide(activity->id, decision);
    Q_UNUSED(deciding);
}

void MacAdminActivities::approveSelected() {
    decideSelected(QStringLiteral("approve"));
}

void MacAdminActivities::rejectSelected() {
    decideSelected(QStringLiteral("reject"));
}

// Sets the fixed texts; those in the cells come from recompute, so a language change needs both.
void MacAdminActivities::retranslate() {
    title_->setText(pageTitle());
    search_->setPlaceholderText(localizedText(QStringLiteral("搜索活动")));
    search_->setToolTip(consoleToolTip(QStringLiteral("搜索活动"), QStringLiteral("Ctrl+F")));
    refresh_->setText(localizedLabel(QStringLiteral("刷新")));
    refresh_->setToolTip(consoleToolTip(QStringLiteral("刷新"), QStringLiteral("F5 / Ctrl+R")));
    if (!all_) {
        approve_->setText(localizedLabel(QStringLiteral("通过")));
        approve_->setToolTip(consoleToolTip(QStringLiteral("通过"), QStringLiteral("Alt+A")));
        reject_->setText(localizedLabel(QStringLiteral("拒绝")));
        reject_->setToolTip(consoleToolTip(QStringLiteral("拒绝"), QStringLiteral("Alt+R")));
    }
    // The labels must follow the order of ActivityColumn.
    table_->setHorizontalHeaderLabels({localizedText(QStringLiteral("标题")),
                                       localizedText(QStringLiteral("创建者")),
                                       localizedText(QStringLiteral("状态"))});
    footer_->setText(localizedFormat(QStringLiteral("共 %d 个活动"), visible_.size()));
}

void MacAdminActivities::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The selection survives this: recompute marks its row again, and the panel, whose record
        // is unchanged, stays and rebuilds its own texts.
        retranslate();
        recompute(); // the status titles and fallback titles follow the language
    }
}

} // namespace skyvane
