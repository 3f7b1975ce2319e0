#include "admin/SVStaffForecastChart.h"

#include "admin/CategoryAxisLabels.h"
#include "admin/SVStaffForecastDisplay.h"
#include "net/Localization.h"
#include "ui/TextStyle.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QScrollBar>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

constexpr qint64 kForecastDaySeconds = 86400;
constexpr int kScrollUnitSeconds = 60;

// Swift-style symbol sizes are areas; Qt's marker size is a diameter.
double markerDiameterForArea(double area) {
    return std::round(std::sqrt(area * 4.0 / M_PI));
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The midnights (Beijing time) from the first day that starts at or after `from` up to `to`.
QList<qint64> dayStartsBetween(double from, double to) {
    QList<qint64> starts;
    QDateTime day = staffForecastInstant(qint64(std::floor(from)));
    day = QDateTime(day.date(), QTime(0, 0), staffForecastTimeZone());
    if (double(day.toSecsSinceEpoch()) < from)
        day = day.addDays(1);
    for (; double(day.toSecsSinceEpoch()) <= to && starts.size() < 400; day = day.addDays(1))
        starts.append(day.toSecsSinceEpoch());
    return starts;
}

QPen dashedPen(const QColor& color, double width, double on, double off) {
    QPen pen(color);
    pen.setWidthF(width);
    // Qt's dash lengths are in pen widths.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

} // namespace

SVStaffForecastChart::SVStaffForecastChart(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    chart()->legend()->hide();
    chart()->setBackgroundVisible(false);
    chart()->setMargins(QMargins(0, 4, 4, 0));
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setObjectName(QStringLiteral("forecastChartScroll"));
    scrollBar_->hide();
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (points_.isEmpty())
            return;
        start_ = double(points_.first().time) + double(value) * kScrollUnitSeconds;
        applyVisibleRange();
    });
}

void SVStaffForecastChart::setPoints(const QList<SVStaffForecastPoint>& points, const Options& options) {
    const bool sameTimes = points_.size() == points.size() &&
                           std::equal(points.cbegin(), points.cend(), points_.cbegin(),
                                      [](const auto& a, const auto& b) { return a.time == b.time; });
    points_ = points;
    options_ = options;
    if (!sameTimes && !points_.isEmpty())
        start_ = double(points_.first().time);
    setAccessibleName(options_.metricTitle + localizedText(QStringLiteral("，")) +
                      localizedText(QStringLiteral("预测曲线")));
    rebuild();
}

double SVStaffForecastChart::visibleStart() const {
    const auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
    return axis ? axis->min() : 0;
}

double SVStaffForecastChart::visibleEnd() const {
    const auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
    return axis ? axis->max() : 0;
}

void SVStaffForecastChart::rebuild() {
    QChart* chart = this->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    scrollBar_->setVisible(options_.scrolling && !points_.isEmpty());
    if (points_.isEmpty())
        return;

    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = withAlpha(primary, 0.55);
    auto* xAxis = new QCategoryAxis();
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    xAxis->setGridLineColor(withAlpha(secondary, 0.12));
    xAxis->setLabelsColor(secondary);
    xAxis->setLineVisible(true);
    // Fourteen day marks share the width of a window: small labels keep them whole.
    xAxis->setLabelsFont(textStyleFont(TextStyle::Caption));
    auto* yAxis = new QValueAxis();
    yAxis->setLabelsColor(secondary);
    yAxis->setGridLineColor(withAlpha(secondary, 0.12));
    yAxis->setLabelFormat(QStringLiteral("%.0f"));
    yAxis->setLabelsFont(textStyleFont(TextStyle::Caption));
    // Qt Charts cuts value labels short when ticks crowd a low chart (the backtest's 150 px).
    yAxis->setTickCount(options_.backtest ? 4 : 5);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    double low = 0;
    double high = 0;
    const auto include = [&](double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    };
    const auto attach = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    };

    if (!options_.backtest) {
        // The predicted range: one band for each run of points that have both bounds.
        QLineSeries* upper = nullptr;
        QLineSeries* lower = nullptr;
        const auto closeBand = [&] {
            if (!upper)
                return;
            auto* band = new QAreaSeries(upper, lower);
            band->setColor(withAlpha(secondary, 0.12));
            band->setBorderColor(Qt::transparent);
            attach(band);
            upper = lower = nullptr;
        };
        for (const SVStaffForecastPoint& point : points_) {
            if (!point.lower || !point.upper) {
                closeBand();
                continue;
            }
            if (!upper) {
                upper = new QLineSeries();
                lower = new QLineSeries();
            }
            upper->append(double(point.time), *point.upper);
            lower->append(double(point.time), *point.lower);
            include(*point.lower);
            include(*point.upper);
        }
        closeBand();
    }

    auto* predicted = new QLineSeries();
    predicted->setName(options_.backtest ? localizedText(QStringLiteral("预测")) : options_.metricTitle);
    predicted->setPen(options_.backtest ? dashedPen(secondary, 1.7, 5, 4) : dashedPen(primary, 2, 5, 4));
    auto* actual = options_.backtest ? new QLineSeries() : nullptr;
    for (const SVStaffForecastPoint& point : points_) {
        predicted->append(double(point.time), point.predicted);
        include(point.predicted);
        if (actual && point.actual) {
            actual->append(double(point.time), *point.actual);
            include(*point.actual);
        }
    }
    attach(predicted);
    if (actual) {
        actual->setName(localizedText(QStringLiteral("实际")));
        QPen solid(primary);
        solid.setWidthF(2);
        actual->setPen(solid);
        attach(actual);
    }
    if (options_.dailyDots) {
        auto* dots = new QScatterSeries();
        dots->setMarkerSize(markerDiameterForArea(12));
        dots->setColor(withAlpha(primary, 0.6));
        dots->setBorderColor(Qt::transparent);
        for (const SVStaffForecastPoint& point : points_)
            dots->append(double(point.time), point.predicted);
        attach(dots);
    }

    // Zero always belongs to the vertical range.
    if (high <= low)
        high = low + 1;
    yAxis->setRange(low, high);
    yAxis->applyNiceNumbers();

    if (options_.selectedTime) {
        const auto selected = std::find_if(points_.cbegin(), points_.cend(), [this](const auto& point) {
            return point.time == *options_.selectedTime;
        });
        if (selected != points_.cend()) {
            auto* rule = new QLineSeries();
            rule->setPen(dashedPen(withAlpha(secondary, 0.45), 1, 3, 3));
            rule->append(double(selected->time), yAxis->min());
            rule->append(double(selected->time), yAxis->max());
            attach(rule);
            auto* dot = new QScatterSeries();
            dot->setMarkerSize(markerDiameterForArea(42));
            dot->setColor(primary);
            dot->setBorderColor(Qt::transparent);
            dot->append(double(selected->time), selected->predicted);
            attach(dot);
        }
    }
    applyVisibleRange();
}

void SVStaffForecastChart::applyVisibleRange() {
    auto* xAxis = qobject_cast<QCategoryAxis*>(chart()->axes(Qt::Horizontal).value(0));
    if (!xAxis || points_.isEmpty())
        return;
    const double first = double(points_.first().time);
    const double last = double(points_.last().time);
    double from = first;
    double to = std::max(last, first + 1);
    if (options_.scrolling) {
        const double visible = double(staffForecastVisibleSeconds(width()));
        const double span = std::max(0.0, last - first - visible);
        start_ = std::clamp(start_, first, first + span);
        from = start_;
        to = start_ + visible;
        const QSignalBlocker quiet(scrollBar_);
        scrollBar_->setRange(0, int(span / kScrollUnitSeconds));
        scrollBar_->setPageStep(int(visible / kScrollUnitSeconds));
        scrollBar_->setSingleStep(int(kForecastDaySeconds / 4 / kScrollUnitSeconds));
        scrollBar_->setValue(int((start_ - first) / kScrollUnitSeconds));
    }
    // Our own labels, in Beijing time: a mark per calendar day, or every six hours on a range
    // of two days or less (the backtest's 24 hours).
    const bool hourly = to - from <= 2.0 * kForecastDaySeconds;
    QList<qint64> times;
    if (hourly) {
        for (qint64 mark = qint64(std::ceil(from / 21600.0)) * 21600; double(mark) <= to; mark += 21600)
            times.append(mark);
    } else {
        times = dayStartsBetween(from, to);
    }
    QList<QPair<double, QString>> marks;
    for (const qint64 time : times)
        marks.append({double(time), hourly ? staffForecastInstant(time).toString(QStringLiteral("HH:mm"))
                                           : staffForecastDayText(time)});
    setAxisCategories(xAxis, from, marks);
    xAxis->setRange(from, to);
}

void SVStaffForecastChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    const int barHeight = scrollBar_->sizeHint().height();
    scrollBar_->setGeometry(0, height() - barHeight, width(), barHeight);
    if (options_.scrolling)
        applyVisibleRange();
}

void SVStaffForecastChart::selectAt(const QPointF& position) {
    if (!options_.scrolling || points_.isEmpty())
        return;
    const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(position.toPoint())));
    Q_EMIT selectionRequested(std::clamp(value.x(), visibleStart(), visibleEnd()));
}

void SVStaffForecastChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        selectAt(event->position());
    QChartView::mousePressEvent(event);
}

void SVStaffForecastChart::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        selectAt(event->position());
    QChartView::mouseMoveEvent(event);
}

void SVStaffForecastChart::wheelEvent(QWheelEvent* event) {
    if (!options_.scrolling || !scrollBar_->isVisible()) {
        QChartView::wheelEvent(event);
        return;
    }
    // A horizontal wheel (or a vertical one) moves the time axis by a quarter day a notch.
    const QPoint delta = event->angleDelta();
    const int notches = (delta.x() != 0 ? delta.x() : delta.y()) / 120;
    scrollBar_->setValue(scrollBar_->value() - notches * scrollBar_->singleStep());
    event->accept();
}

void SVStaffForecastChart::keyPressEvent(QKeyEvent* event) {
    if (!options_.scrolling || points_.isEmpty() ||
        (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
        QChartView::keyPressEvent(event);
        return;
    }
    qsizetype index = 0;
    if (options_.selectedTime) {
        for (qsizetype i = 0; i < points_.size(); ++i) {
            if (points_[i].time == *options_.selectedTime)
                index = i;
        }
    }
    index = std::clamp<qsizetype>(index + (event->key() == Qt::Key_Left ? -1 : 1), 0, points_.size() - 1);
    const double time = double(points_[index].time);
    // Keep the chosen point in view.
    if (time < visibleStart() || time > visibleEnd()) {
        start_ = time - (visibleEnd() - visibleStart()) / 2;
        applyVisibleRange();
    }
    Q_EMIT selectionRequested(time);
    event->accept();
}

void SVStaffForecastChart::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        rebuild();
}

} // namespace skyvane
