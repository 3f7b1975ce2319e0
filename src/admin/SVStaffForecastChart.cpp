/*
 * Wraps the forecast chart view that the charts module creates, and passes points in and picked
 * instants out. Without a module or a view it stays usable: points are dropped and the getters
 * answer 0 or null.
 */
#include "admin/SVStaffForecastChart.h"

#include "net/Localization.h"

#include <QPointer>

namespace skyvane {

SVStaffForecastChart::SVStaffForecastChart(QWidget* parent) : StaffChartFrame(parent) {
    if (StaffChartsModule* module = chartsModule()) {
        // The view keeps the callback, so it holds a QPointer, which turns null once this widget
        // is destroyed; a late pick then does nothing.
        QPointer<SVStaffForecastChart> self(this);
        view_ = module->createForecastChart(
            chartEnvironment(),
            [self](double seconds) {
                if (self)
                    Q_EMIT self->selectionRequested(seconds);
            },
            this);
    }
    host(view_ ? view_->widget() : nullptr);
}

void SVStaffForecastChart::setPoints(const QList<SVStaffForecastPoint>& points, const Options& options) {
    // Set before the view is checked, so the widget has its accessible name even without a chart.
    setAccessibleName(options.metricTitle + localizedText(QStringLiteral("，")) +
                      localizedText(QStringLiteral("预测曲线")));
    fitChart();
    if (view_)
        view_->setPoints(points, options);
}

double SVStaffForecastChart::visibleStart() const {
    return view_ ? view_->visibleStart() : 0;
}

double SVStaffForecastChart::visibleEnd() const {
    return view_ ? view_->visibleEnd() : 0;
}

QScrollBar* SVStaffForecastChart::scrollBar() const {
    return view_ ? view_->scrollBar() : nullptr;
}

qsizetype SVStaffForecastChart::seriesCount() const {
    return view_ ? view_->seriesCount() : 0;
}

} // namespace skyvane
