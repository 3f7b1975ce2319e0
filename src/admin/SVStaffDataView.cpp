/*
 * Shows one account's staff forecast and statistics and keeps them fresh. The keyed load runs
 * pageTask, which clears the old data, then loads and waits in turn until it is cancelled or the
 * view is gone; a manual refresh or the error view's retry starts an extra load beside it. Each
 * load asks for the forecast and the statistics hub together and stores what it accepts, and
 * render copies that state into the widgets. Loads can overlap, so generation_ names the newest,
 * and an older one may no longer change the results.
 */
#include "admin/SVStaffDataView.h"

#include "admin/MacStaffStatisticsContent.h"
#include "admin/SVStaffForecastPanel.h"
#include "net/APIClient.h"
#include "net/APIRequest.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "review/AdminAPI.h"
#include "ui/KeyedLoad.h"
#include "ui/KeyedView.h"
#include "ui/MacErrorView.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// The statistics hub as a child of one load: its failure is silent, so it yields none.
QCoro::Task<std::optional<AdminStatsHubResponse>> staffHubOrNone(CancellationToken cancel) {
    // Catching everything, cancellation included, lets load await this task without a handler and
    // still reach the end, where loading_ is cleared.
    try {
        auto asking = AdminAPI::statsHub(cancel);
        AdminStatsHubResponse reply = co_await std::move(asking);
        co_return reply;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

SVStaffDataView::SVStaffDataView(qint64 userID, bool isAdmin, QWidget* parent)
    : QWidget(parent), userID_(userID), isAdmin_(isAdmin) {
    setObjectName(QStringLiteral("staffData"));
    refresh_ = new QAction(symbolIcon(QStringLiteral("arrow.clockwise")), QString(), this);
    refresh_->setObjectName(QStringLiteral("staffDataRefresh"));
    refresh_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    refresh_->setShortcutContext(Qt::WindowShortcut);
    connect(refresh_, &QAction::triggered, this, &SVStaffDataView::retry);
    // Qt fires an action's shortcut only once the action belongs to a widget, so the keys depend
    // on this call.
    addAction(refresh_);

    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("staffDataColumn"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(28);
    panelHost_ = new QWidget(page);
    auto* panelLayout = new QVBoxLayout(panelHost_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panelHost_);
    progress_ = new QWidget(page);
    progress_->setObjectName(QStringLiteral("staffDataProgress"));
    auto* progressLayout = new QVBoxLayout(progress_);
    progressLayout->setContentsMargins(0, 36, 0, 36);
    progressLayout->addWidget(makeLoadingIndicator(QStringLiteral("staffDataSpinner")));
    column->addWidget(progress_);

    error_ = new MacErrorView(
        QString(),
        [self = QPointer<SVStaffDataView>(this)]() -> QCoro::Task<void> {
            if (self)
                self->retry();
            co_return;
        },
        page);
    error_->setObjectName(QStringLiteral("staffDataError"));
    error_->hide();
    column->addWidget(error_);

    statistics_ = new MacStaffStatisticsContent(page);
    column->addWidget(statistics_);
    column->addStretch(1);

    auto* scroll = makeCentredScrollArea(page, 1100);
    scroll->setObjectName(QStringLiteral("staffDataScroll"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    pageLoad_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return pageTask(run.token()); },
        [this] { return QString::number(userID_); });
    retranslate();
}

SVStaffDataView::~SVStaffDataView() = default;

QCoro::Task<void> SVStaffDataView::pageTask(CancellationToken cancel) {
    // A new run starts from nothing: the panel forgets the person's choices too.
    forecast_.reset();
    hub_.reset();
    // Rendering with forecast_ empty discards the panel now; otherwise the next reply would go to
    // the old panel through setData.
    render();
    QPointer<SVStaffDataView> self(this);
    auto first = load(cancel);
    co_await std::move(first);
    for (;;) {
        if (cancel.isCancelled() || !self)
            co_return;
        // The wait starts after the whole load has ended, so a load of 3 seconds puts the next
        // start 3 seconds later than the interval alone.
        auto sleeping = Clock::shared().wait(kReloadIntervalMs, cancel);
        co_await std::move(sleeping); // a cancelled wait ends the task quietly
        if (cancel.isCancelled() || !self)
            co_return;
        auto again = self->load(cancel);
        co_await std::move(again);
    }
}

QCoro::Task<void> SVStaffDataView::load(CancellationToken cancel) {
    QPointer<SVStaffDataView> self(this);
    const QUuid token = QUuid::createUuid();
    // Copied before the first suspension, so the reply can be checked against the account that was
    // asked for.
    const qint64 userID = userID_;
    generation_ = token;
    loading_ = true;
    render();

    // The hub runs beside the forecast; it ends with the load, or with the caller's token.
    CancellationSource child;
    const auto following = cancel.onCancel([&child] { child.cancel(); });
    // A QCoro task starts running when called, so the hub request is under way before the forecast
    // is asked for.
    auto hubbing = staffHubOrNone(child.token());

    std::optional<SVStaffForecastResponse> reply;
    std::optional<QString> failure;
    try {
        auto asking = getRecord<SVStaffForecastResponse>(
            &APIClient::shared(), QStringLiteral("api/staff_data_forecast.php"),
            {{QStringLiteral("expected_user_id"), QString::number(userID)}}, cancel);
        reply.emplace(co_await std::move(asking));
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // Needed after every suspension: the view may be gone, the token cancelled, or a newer load
    // started. If a refresh B starts during load A, A's late reply fails this test and B's stands.
    // self is tested first, as the generation is read through it.
    const auto current = [&] { return self && !cancel.isCancelled() && self->generation_ == token; };
    bool keepHub = true;
    // A failure sets only the message: an earlier forecast stays on show, and the hub reply may
    // still be used.
    if (failure) {
        if (current())
            errorMessage_ = *failure;
    } else if (!current() || reply->viewer_id != userID) {
        // Stale, cancelled or meant for another account: neither reply of this load counts.
        keepHub = false;
    } else if (reply->success) {
        forecast_ = std::move(*reply);
        errorMessage_.reset();
    } else {
        errorMessage_ = APIError::server(localizedText(QStringLiteral("预测数据暂时无法加载"))).description();
    }
    // Rendering before the hub is awaited lets a slow hub reply not hold back the forecast.
    if (current())
        render();
    if (!keepHub)
        child.cancel();
    const std::optional<AdminStatsHubResponse> hub = co_await std::move(hubbing);
    if (keepHub && current() && hub)
        hub_ = hub;
    // Cancellation is left out of this test on purpose: a cancelled load that is still the newest
    // must clear loading_, while an older one must leave it to its successor.
    if (self && self->generation_ == token) {
        loading_ = false;
        render();
    }
}

// Dropping the task does not stop it, as a QCoro coroutine runs on without its handle. The token
// is the view's own, not the page run's, and the periodic wait goes on unchanged.
void SVStaffDataView::retry() {
    auto loading = load(lifetime_.token());
    Q_UNUSED(loading);
}

void SVStaffDataView::render() {
    if (forecast_) {
        // The backtest needs both the server's permission and an administrator's view.
        const bool showBacktest = forecast_->can_backtest && isAdmin_;
        if (!panel_) {
            panel_ = new SVStaffForecastPanel(*forecast_, showBacktest, panelHost_);
            panelHost_->layout()->addWidget(panel_);
        } else {
            // Updating the existing panel, rather than building another, keeps the person's
            // choices across reloads.
            panel_->setData(*forecast_, showBacktest);
        }
    } else if (panel_) {
        discardWidget(panel_);
        panel_ = nullptr;
    }
    panelHost_->setVisible(panel_ != nullptr);
    // The spinner shows only while there is no forecast, so periodic reloads do not disturb the
    // page.
    progress_->setVisible(!forecast_ && loading_);
    error_->setFailure(errorMessage_);
    statistics_->setHub(hub_);
    Q_EMIT stateChanged();
}

void SVStaffDataView::retranslate() {
    refresh_->setText(localizedLabel(QStringLiteral("刷新")));
}

void SVStaffDataView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
