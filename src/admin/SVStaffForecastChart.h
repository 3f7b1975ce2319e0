#pragma once

// The charts of the forecast panel and the backtest card, drawn with Qt Charts. The time axis is
// a value axis in seconds since 1970 whose labels we write ourselves, because Qt's date axis can
// only label in the computer's own zone and every forecast date is Beijing time.

#include "admin/SVStaffForecast.h"

#include <QChartView>
#include <QList>
#include <QString>

#include <optional>

class QScrollBar;

namespace skyvane {

class SVStaffForecastChart : public QChartView {
    Q_OBJECT
public:
    struct Options {
        QString metricTitle;                // names the series and the accessible name
        bool dailyDots = false;             // a dot at each predicted value
        bool scrolling = false;             // the 30-day chart: a scrolling time axis with selection
        bool backtest = false;              // predicted dashed in the secondary colour, actual solid
        std::optional<qint64> selectedTime; // a real selection: a rule and a large dot
    };

    explicit SVStaffForecastChart(QWidget* parent = nullptr);

    void setPoints(const QList<SVStaffForecastPoint>& points, const Options& options);

    // The time range shown, in seconds since 1970.
    double visibleStart() const;
    double visibleEnd() const;
    QScrollBar* scrollBar() const { return scrollBar_; }

Q_SIGNALS:
    // The person picked an instant on the scrolling chart (seconds since 1970).
    void selectionRequested(double seconds);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void applyVisibleRange();
    void selectAt(const QPointF& position);

    QList<SVStaffForecastPoint> points_;
    Options options_;
    QScrollBar* scrollBar_ = nullptr;
    double start_ = 0; // the visible range's start while scrolling
};

} // namespace skyvane
