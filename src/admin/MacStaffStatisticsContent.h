#pragma once

// The review statistics under the staff data page's forecast: the staff member's own counters and
// card from the statistics hub, three charts for a chosen period, the reviewer ranking, and for
// administrators the review-team table.

#include "admin/StaffChartFrame.h"
#include "net/CancellationToken.h"
#include "review/AdminRecords.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace skyvane {

class ActionAlert;
class AdminReviewTeamView;
class KeyedLoad;
class MacActionState;

// A statistics line chart: each point's label as a category along the bottom (thinned to what
// fits; every point is still drawn) and its value, or 0, up the side. Drawn by the charts module;
// "加载失败" in its place when the module cannot load.
class SVStatisticsChart : public StaffChartFrame {
    Q_OBJECT
public:
    explicit SVStatisticsChart(QWidget* parent = nullptr);
    void setPoints(const QList<AdminStatsPoint>& points, const QString& seriesName);
    qsizetype pointCount() const { return count_; }
    // The labels drawn along the bottom, in order.
    QStringList visibleLabels() const;
    // Every how many points a label is drawn, for labels up to `labelWidth` wide (1 when all fit).
    static int labelStep(qsizetype points, int width, int labelWidth) {
        return statisticsLabelStep(points, width, labelWidth);
    }

private:
    StatisticsChartView* view_ = nullptr;
    qsizetype count_ = 0;
};

class MacStaffStatisticsContent : public QWidget {
    Q_OBJECT
public:
    explicit MacStaffStatisticsContent(QWidget* parent = nullptr);
    ~MacStaffStatisticsContent() override;

    // The hub reply the data page holds; the counters and the own card follow it.
    void setHub(std::optional<AdminStatsHubResponse> hub);
    const std::optional<AdminStatsHubResponse>& hub() const { return hub_; }

    // "10d", "1m", "6m", "1y" or "all"; a change loads both replies again.
    const QString& range() const { return range_; }
    void setRange(const QString& range);
    static QList<QPair<QString, QString>> ranges(); // label key, wire value

    const std::optional<AdminReviewDetailResponse>& review() const { return review_; }
    const std::optional<AdminSiteDetailResponse>& site() const { return site_; }
    MacActionState* action() const { return action_; }
    QString counterText(int index) const; // 0..3, as shown
    SVStatisticsChart* chart(int index) const { return charts_.value(index); }
    AdminReviewTeamView* teamView() const { return team_; }
    QWidget* rankingBlock() const { return ranking_; }

    // The four counters' texts from a hub reply: "—" for what is absent.
    static QStringList counterTexts(const std::optional<AdminStatsHubResponse>& hub);

Q_SIGNALS:
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(CancellationToken cancel);
    void renderHub();
    void renderDetail();
    void syncTeam();

    std::optional<AdminStatsHubResponse> hub_;
    std::optional<AdminReviewDetailResponse> review_;
    std::optional<AdminSiteDetailResponse> site_;
    QString range_ = QStringLiteral("10d");

    MacActionState* action_;
    ActionAlert* alert_;
    KeyedLoad* load_ = nullptr;
    QList<QLabel*> counters_;
    QVBoxLayout* selfHost_;
    QWidget* self_ = nullptr;
    QButtonGroup* rangePicker_;
    QList<SVStatisticsChart*> charts_;
    QWidget* ranking_;
    QVBoxLayout* rankingRows_;
    QVBoxLayout* teamHost_;
    AdminReviewTeamView* team_ = nullptr;
};

} // namespace skyvane
