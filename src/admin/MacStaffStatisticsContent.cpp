/*
 * Builds a column of counters, an own card, three charts, a ranking and, for administrators, a
 * team table, and fills it from two separate sources. The hub reply is pushed in from outside
 * through setHub and drawn by renderHub. The review and site details are fetched by load(), which
 * the keyed loader runs with the chosen period as its key, and are drawn by renderDetail. Both
 * render methods work from the stored replies, so a language change can repeat them without a
 * request, and both end by emitting changed(). The team table follows the session's user instead
 * of either source.
 */
#include "admin/MacStaffStatisticsContent.h"

#include "admin/ReviewTeamViews.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "review/AdminAPI.h"
#include "ui/KeyedLoad.h"
#include "ui/KeyedView.h"
#include "ui/MacActionState.h"
#include "ui/MacAdaptiveGridLayout.h"
#include "ui/PageParts.h"
#include "ui/TextStyle.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skyvane {

// ---- chart -------------------------------------------------------------------------------------

SVStatisticsChart::SVStatisticsChart(QWidget* parent) : StaffChartFrame(parent) {
    setFixedHeight(200);
    // Without a charts module view_ stays null and the frame is given no widget to host, so each
    // later use of view_ has to check it.
    if (StaffChartsModule* module = chartsModule())
        view_ = module->createStatisticsChart(chartEnvironment(), this);
    host(view_ ? view_->widget() : nullptr);
}

void SVStatisticsChart::setPoints(const QList<AdminStatsPoint>& points, const QString& seriesName) {
    // The count and the accessible name are kept even when there is no view to draw the points.
    count_ = points.size();
    setAccessibleName(seriesName);
    fitChart();
    if (view_)
        view_->setPoints(points, seriesName);
}

QStringList SVStatisticsChart::visibleLabels() const {
    return view_ ? view_->visibleLabels() : QStringList();
}

// ---- the block ---------------------------------------------------------------------------------

MacStaffStatisticsContent::MacStaffStatisticsContent(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("staffStatistics"));
    action_ = new MacActionState(this);
    alert_ = new ActionAlert(this, action_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    QLabel* title = makeStyledLabel(QString(), TextStyle::Title, this, QFont::Bold);
    setFixedText(title, QStringLiteral("审核统计"));
    column->addWidget(title);

    auto* counters = new MacAdaptiveGridLayout(160, 0, 12, 12);
    // The order is a contract with counterTexts: renderHub writes text i into the i-th label
    // appended to counters_. Reordering one list without the other would put numbers under the
    // wrong headings.
    const char* const titles[] = {"我的总审核数", "我的审核拒绝", "我的审核通过率", "我的申诉处理"};
    for (const char* title : titles) {
        auto* card = new QWidget(this);
        applyReviewTeamGlass(card, GlassShape::roundedRectangle(16), false);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 12, 14, 12);
        cardColumn->setSpacing(6);
        QLabel* heading = makeStyledLabel(QString(), TextStyle::Footnote, card, QFont::DemiBold);
        setFixedText(heading, QString::fromUtf8(title));
        applySecondaryTextColor(heading, palette());
        cardColumn->addWidget(heading);
        // The dash is what an absent value shows, so a card reads the same before a reply as after
        // one that lacks the number.
        QLabel* value = makeStyledLabel(QStringLiteral("—"), TextStyle::Title, card, QFont::Bold);
        value->setObjectName(QStringLiteral("statisticsCounter"));
        cardColumn->addWidget(value);
        counters_.append(value);
        counters->addWidget(card);
    }
    column->addLayout(counters);

    selfHost_ = new QVBoxLayout();
    selfHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(selfHost_);

    auto* rangeRow = new QHBoxLayout();
    QLabel* rangeTitle = makeStyledLabel(QString(), TextStyle::Callout, this);
    setFixedText(rangeTitle, QStringLiteral("范围"));
    applySecondaryTextColor(rangeTitle, palette());
    rangeRow->addWidget(rangeTitle);
    rangePicker_ = new QButtonGroup(this);
    rangePicker_->setExclusive(true);
    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    // A button's id is its position in ranges(). The click handler turns the id back into a wire
    // value and setRange finds the button by the same position, so the ids must keep following the
    // list.
    const QList<QPair<QString, QString>> periods = ranges();
    for (int i = 0; i < periods.size(); ++i) {
        auto* button = new QPushButton(this);
        setFixedText(button, periods[i].first);
        button->setObjectName(QStringLiteral("statisticsRange-") + periods[i].second);
        button->setCheckable(true);
        button->setChecked(periods[i].second == range_);
        rangePicker_->addButton(button, i);
        segments->addWidget(button);
    }
    rangeRow->addLayout(segments);
    rangeRow->addStretch(1);
    column->addLayout(rangeRow);

    auto* chartGrid = new MacAdaptiveGridLayout(340, 0, 28, 28);
    // renderDetail addresses these charts by position: 0 is fed by the review reply, 1 and 2 by
    // the site reply.
    for (const char* title : {"审核量", "上传量", "通过率"}) {
        auto* cell = new QWidget(this);
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        QLabel* chartTitle = makeStyledLabel(QString(), TextStyle::Headline, cell, QFont::DemiBold);
        setFixedText(chartTitle, QString::fromUtf8(title));
        cellColumn->addWidget(chartTitle);
        auto* chart = new SVStatisticsChart(cell);
        chart->setObjectName(QStringLiteral("statisticsChart"));
        chart->setPoints({}, localizedText(QString::fromUtf8(title)));
        cellColumn->addWidget(chart);
        charts_.append(chart);
        chartGrid->addWidget(cell);
    }
    column->addLayout(chartGrid);

    ranking_ = new QWidget(this);
    ranking_->setObjectName(QStringLiteral("statisticsRanking"));
    rankingRows_ = new QVBoxLayout(ranking_);
    rankingRows_->setContentsMargins(0, 0, 0, 0);
    rankingRows_->setSpacing(6);
    column->addWidget(ranking_);

    teamHost_ = new QVBoxLayout();
    teamHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(teamHost_);

    // idClicked reports user clicks only, so the setChecked() in setRange does not come back here.
    // An id outside the list would give an empty wire value, which setRange refuses.
    connect(rangePicker_, &QButtonGroup::idClicked, this,
            [this](int id) { setRange(ranges().value(id).second); });
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacStaffStatisticsContent::syncTeam);
    // The key is read from range_ when the loader asks for it, so range_ has to be changed before
    // keyMayHaveChanged() is called.
    load_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return load(run.token()); }, [this] { return range_; });
    // The first rendering has no replies: it puts dashes in the counters, creates the own card
    // without a member and hides the ranking.
    renderHub();
    renderDetail();
    syncTeam();
}

MacStaffStatisticsContent::~MacStaffStatisticsContent() = default;

void MacStaffStatisticsContent::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    retranslateFixedTexts(this);
    // The own card and the charts' titles are built from their data: built again.
    if (self_) {
        // Clearing self_ is what makes renderHub create a new card; with the old pointer left in
        // place it would only update the counters.
        discardWidget(self_);
        self_ = nullptr;
    }
    renderHub();
    renderDetail();
}

QList<QPair<QString, QString>> MacStaffStatisticsContent::ranges() {
    return {{QStringLiteral("10日"), QStringLiteral("10d")},
            {QStringLiteral("一个月"), QStringLiteral("1m")},
            {QStringLiteral("半年"), QStringLiteral("6m")},
            {QStringLiteral("一年"), QStringLiteral("1y")},
            {QStringLiteral("至今"), QStringLiteral("all")}};
}

// Accepts only a wire value from ranges() that differs from the current one. With "10d" current,
// "10d" and "2w" both return without a load, while "1m" checks button 1 and tells the loader.
void MacStaffStatisticsContent::setRange(const QString& range) {
    const QList<QPair<QString, QString>> periods = ranges();
    const auto found =
        std::find_if(periods.cbegin(), periods.cend(), [&](const auto& p) { return p.second == range; });
    if (found == periods.cend() || range == range_)
        return;
    range_ = range;
    rangePicker_->button(int(found - periods.cbegin()))->setChecked(true);
    load_->keyMayHaveChanged();
}

void MacStaffStatisticsContent::setHub(std::optional<AdminStatsHubResponse> hub) {
    // Compared before the move below, because afterwards hub_ already holds the new reply.
    const bool same = hub.has_value() == hub_.has_value();
    hub_ = std::move(hub);
    // The own card is rebuilt only when the hub comes or goes, or its member changes.
    const bool rebuildSelf = !same || !self_ ||
                             qobject_cast<ReviewSelfStatisticsView*>(self_)->member() !=
                                 (hub_ && hub_->review ? hub_->review->selfMember : std::nullopt);
    // Two hubs with an equal selfMember keep the same card widget and only the counters get new
    // texts. A different member needs a new widget, since this class passes the member to the card
    // only when constructing it.
    if (rebuildSelf && self_) {
        discardWidget(self_);
        self_ = nullptr;
    }
    renderHub();
}

QStringList MacStaffStatisticsContent::counterTexts(const std::optional<AdminStatsHubResponse>& hub) {
    // A missing hub and a hub without a review part are treated alike: four dashes.
    const std::optional<AdminStatsReviewSummary> review = hub ? hub->review : std::nullopt;
    const auto integer = [](const std::optional<qint64>& value) {
        return value ? QString::number(*value) : QStringLiteral("—");
    };
    if (!review)
        return {QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
    // The rate is printed as it arrives, with one decimal and no scaling, so 92.5 becomes "92.5%".
    // Each absent field falls back to a dash on its own.
    return {integer(review->totalReviewed), integer(review->rejectedCount),
            review->approvalRate ? QString::asprintf("%.1f%%", *review->approvalRate) : QStringLiteral("—"),
            integer(review->appealsHandled)};
}

QString MacStaffStatisticsContent::counterText(int index) const {
    // value() gives null for an index out of range, so such an index yields an empty string
    // instead of an invalid access.
    return counters_.value(index) ? counters_[index]->text() : QString();
}

void MacStaffStatisticsContent::renderHub() {
    const QStringList texts = counterTexts(hub_);
    for (int i = 0; i < counters_.size(); ++i)
        counters_[i]->setText(texts.value(i));
    // Creates the card only if none exists; setHub and changeEvent discard the old one when its
    // content must change.
    if (!self_) {
        self_ = new ReviewSelfStatisticsView(hub_ && hub_->review ? hub_->review->selfMember : std::nullopt,
                                             this);
        selfHost_->addWidget(self_);
    }
    Q_EMIT changed();
}

void MacStaffStatisticsContent::renderDetail() {
    // A missing reply or series is drawn as an empty list, which also removes the points of an
    // earlier reply.
    const QList<AdminStatsPoint> none;
    charts_[0]->setPoints(review_ && review_->reviewCountSeries ? *review_->reviewCountSeries : none,
                          localizedText(QStringLiteral("审核量")));
    charts_[1]->setPoints(site_ && site_->uploadSeries ? *site_->uploadSeries : none,
                          localizedText(QStringLiteral("上传量")));
    charts_[2]->setPoints(site_ && site_->passRateSeries ? *site_->passRateSeries : none,
                          localizedText(QStringLiteral("通过率")));
    // The rows are rebuilt from nothing each time; without this the new ranking would be appended
    // below the old one.
    discardLayoutItems(rankingRows_);
    // Visibility depends on the list being present, not on its length: an empty ranking still
    // shows its block, without rows.
    const bool ranked = review_ && review_->leaderboard && review_->leaderboard->rankings;
    ranking_->setVisible(ranked);
    if (ranked) {
        for (const AdminLeaderboardEntry& entry : *review_->leaderboard->rankings) {
            auto* row = new QWidget(ranking_);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new MacElidedLabel(entry.username, row), 1);
            QLabel* count = makeStyledLabel(QString::number(entry.totalReviews), TextStyle::Body, row);
            count->setObjectName(QStringLiteral("rankingCount"));
            layout->addWidget(count);
            rankingRows_->addWidget(row);
        }
    }
    Q_EMIT changed();
}

// Safe to repeat on each userChanged: the table is created only on becoming administrator and
// discarded only on ceasing to be one, so an unchanged role keeps the existing table and its
// state.
void MacStaffStatisticsContent::syncTeam() {
    const std::optional<User>& user = MacSession::shared().user();
    const bool admin = user && user->role == u"admin";
    if (admin && !team_) {
        team_ = new AdminReviewTeamView(this);
        teamHost_->addWidget(team_);
    } else if (!admin && team_) {
        discardWidget(team_);
        team_ = nullptr;
    }
}

QCoro::Task<void> MacStaffStatisticsContent::load(CancellationToken cancel) {
    QPointer<MacStaffStatisticsContent> self(this);
    // Both requests leave together; only the site detail carries the period.
    auto reviewing = AdminAPI::reviewDetail(cancel);
    auto siting = AdminAPI::siteDetail(range_, cancel);
    std::optional<AdminReviewDetailResponse> review;
    std::optional<AdminSiteDetailResponse> site;
    // Each reply is awaited in its own try block, so a failed first request does not skip the
    // second. If both fail, the first error is the one reported.
    std::optional<QString> failure;
    try {
        review.emplace(co_await std::move(reviewing));
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    try {
        site.emplace(co_await std::move(siting));
    } catch (...) {
        if (!failure)
            failure = describeError(std::current_exception());
    }
    // Checked before any member is used: the widget may be gone, or this run may have been
    // cancelled while it waited, and then neither its data nor its error is shown.
    if (!self || cancel.isCancelled())
        co_return;
    // One failure drops both replies, so review_ and site_ stay the pair from the last run in
    // which both arrived.
    if (failure) {
        action_->setMessage(*failure);
        co_return;
    }
    review_ = std::move(review);
    site_ = std::move(site);
    renderDetail();
}

} // namespace skyvane
