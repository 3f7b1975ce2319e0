// The staff data page's charts with Qt Charts. The time axis of the forecast is a value axis in
// seconds since 1970 whose labels come from the client, because Qt's date axis can only label in
// the computer's own zone and every forecast date is Beijing time.

#include "admin/StaffChartsModule.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChartView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QScrollBar>
#include <QValueAxis>
#include <QWheelEvent>
#include <QtPlugin>

#include <cmath>

namespace skyvane {

namespace {

constexpr qint64 kForecastDaySeconds = 86400;
// The scroll bar counts in integers, so it works in minutes from the first point: 30 days are
// 43200 units, where seconds since 1970 would press against the range of an int.
constexpr int kScrollUnitSeconds = 60;
constexpr QChar kAxisLabelMark(0x200B); // zero width space

// Replaces the axis's labels with `marks` (position, text), starting the axis at `start`. Qt keys
// a category by its text, so a text that repeats (the same clock time on two days, a repeated
// category) gets an invisible mark to remain a label of its own.
void setAxisCategories(QCategoryAxis* axis, double start, const QList<QPair<double, QString>>& marks) {
    // The old categories go first because append ignores a text already present and an end value
    // not above the last one. For the same reason `marks` must come in rising order of position.
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    axis->setStartValue(start);
    QStringList used;
    for (const auto& [position, text] : marks) {
        // With "08:00" three times, the second gets one invisible mark and the third two, so all
        // three are kept and look alike.
        QString label = text;
        while (used.contains(label))
            label.append(kAxisLabelMark);
        used.append(label);
        axis->append(label, position);
    }
}

// The texts the axis shows, without those marks.
QStringList axisCategoryTexts(QCategoryAxis* axis) {
    QStringList labels = axis ? axis->categoriesLabels() : QStringList();
    for (QString& label : labels)
        label.remove(kAxisLabelMark);
    return labels;
}

// Swift-style symbol sizes are areas; Qt's marker size is a diameter.
double markerDiameterForArea(double area) {
    // An area of 12 gives the root of 15.3, about 3.9, so a 4 pixel marker; an area of 42 gives 7.
    return std::round(std::sqrt(area * 4.0 / M_PI));
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The width must not be zero, as it divides the dash lengths. A pen 2 wide with 5 on and 4 off
// gets the pattern 2.5 and 2, which draws as 5 and 4 pixels.
QPen dashedPen(const QColor& color, double width, double on, double off) {
    QPen pen(color);
    pen.setWidthF(width);
    // Qt's dash lengths are in pen widths.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

// Each point's label as a category along the bottom (thinned to what fits; every point is still
// drawn) and its value, or 0, up the side.
class QtStatisticsChartView final : public QChartView, public StatisticsChartView {
public:
    QtStatisticsChartView(StaffChartEnvironment environment, QWidget* parent)
        : QChartView(parent), environment_(std::move(environment)) {
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        chart()->legend()->hide();
        chart()->setBackgroundVisible(false);
        chart()->setMargins(QMargins(0, 4, 4, 0));
    }

    QWidget* widget() override { return this; }

    // Rebuilds the series and both axes from the list, with a point's index as its x position. The
    // labels and their greatest width are kept in members so that relabel can thin them again on a
    // resize without the points.
    void setPoints(const QList<AdminStatsPoint>& points, const QString& seriesName) override {
        QChart* chart = this->chart();
        chart->removeAllSeries();
        for (QAbstractAxis* axis : chart->axes())
            chart->removeAxis(axis);
        // A real step is at least 1, so 0 can't match and the relabel call at the end is sure to
        // fill the new axis.
        labelStep_ = 0;
        // The longest label by characters stands for the widest: measuring every one of a long
        // series would cost more than drawing the chart.
        qsizetype longest = -1;
        labels_.clear();
        labels_.reserve(points.size());
        QList<QPointF> values;
        values.reserve(points.size());
        // Both bounds start at zero, which keeps zero on the axis even when every value lies well
        // above or below it.
        double high = 0;
        double low = 0;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double value = points[i].value.value_or(0);
            values.append(QPointF(double(i), value));
            labels_.append(points[i].label);
            if (longest < 0 || points[i].label.size() > labels_[longest].size())
                longest = i;
            high = std::max(high, value);
            low = std::min(low, value);
        }
        const QFont caption = environment_.captionFont();
        // `longest` stays -1 only for an empty list, where there is no label to measure.
        widestLabel_ = longest < 0 ? 0 : QFontMetrics(caption).horizontalAdvance(labels_[longest]);
        const QColor primary = palette().color(QPalette::WindowText);
        const QColor secondary = environment_.secondaryTextColor(palette());
        auto* xAxis = new QCategoryAxis();
        xAxis->setTitleText(environment_.localized(QStringLiteral("日期")));
        xAxis->setTitleVisible(false);
        xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        xAxis->setLabelsFont(caption);
        xAxis->setLabelsColor(secondary);
        xAxis->setGridLineVisible(false);
        auto* yAxis = new QValueAxis();
        yAxis->setLabelsFont(caption);
        yAxis->setLabelsColor(secondary);
        yAxis->setLabelFormat(QStringLiteral("%.0f"));
        yAxis->setTickCount(4);
        // The axes, and later the series, must belong to the chart before attachAxis can join
        // them.
        chart->addAxis(xAxis, Qt::AlignBottom);
        chart->addAxis(yAxis, Qt::AlignLeft);
        auto* series = new QLineSeries();
        series->setName(seriesName);
        QPen pen(primary);
        pen.setWidthF(2);
        series->setPen(pen);
        // One call for the whole list: appending point by point redraws at every point.
        series->replace(values);
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        // If every value is 0, or there are no points, the bounds are equal and the range becomes
        // 0 to 1. applyNiceNumbers then rounds it to even ticks.
        yAxis->setRange(low, high > low ? high : low + 1);
        yAxis->applyNiceNumbers();
        // One point would give a range of no width and an empty list a negative end; both become 0
        // to 1.
        xAxis->setRange(0, std::max(1.0, double(points.size() - 1)));
        setAccessibleName(seriesName);
        // Comes last because it needs the new axis in the chart as well as labels_ and
        // widestLabel_.
        relabel();
    }

    QStringList visibleLabels() const override {
        return axisCategoryTexts(qobject_cast<QCategoryAxis*>(chart()->axes(Qt::Horizontal).value(0)));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QChartView::resizeEvent(event);
        relabel();
    }

private:
    void relabel() {
        auto* xAxis = qobject_cast<QCategoryAxis*>(chart()->axes(Qt::Horizontal).value(0));
        if (!xAxis)
            return;
        // Room for the widest label, so none is cut short.
        const int step = statisticsLabelStep(labels_.size(), std::max(1, width() - 40), widestLabel_);
        // Changing the labels lays the whole chart out again, every point included: only when the
        // number that fits has changed.
        if (step == labelStep_ && !xAxis->categoriesLabels().isEmpty())
            return;
        labelStep_ = step;
        QList<QPair<double, QString>> marks;
        for (qsizetype i = 0; i < labels_.size(); i += step)
            marks.append({double(i), labels_[i]});
        setAxisCategories(xAxis, 0, marks);
    }

    StaffChartEnvironment environment_;
    QStringList labels_;
    int labelStep_ = 0;
    int widestLabel_ = 0;
};

// Draws forecast points as series over a time axis. setPoints stores points and options and
// rebuilds everything; scrolling and resizing only move the visible range through
// applyVisibleRange. start_ holds the scroll position, which the bar mirrors in minutes. The view
// never changes its own selection: mouse and keys report an instant through the callback, and a
// rule and dot appear once setPoints brings a matching selectedTime.
class QtForecastChartView final : public QChartView, public ForecastChartView {
public:
    QtForecastChartView(StaffChartEnvironment environment, std::function<void(double)> selectionRequested,
                        QWidget* parent)
        : QChartView(parent), environment_(std::move(environment)),
          selectionRequested_(std::move(selectionRequested)) {
        setRenderHint(QPainter::Antialiasing);
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::NoFrame);
        chart()->legend()->hide();
        chart()->setBackgroundVisible(false);
        chart()->setMargins(QMargins(0, 4, 4, 0));
        scrollBar_ = new QScrollBar(Qt::Horizontal, this);
        scrollBar_->setObjectName(QStringLiteral("forecastChartScroll"));
        scrollBar_->hide();
        // Turns the bar's minutes back into an instant. Only movement by the person or by
        // wheelEvent arrives here, because applyVisibleRange blocks the bar's signals while it
        // writes to it.
        connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
            if (points_.isEmpty())
                return;
            start_ = double(points_.first().time) + double(value) * kScrollUnitSeconds;
            applyVisibleRange();
        });
    }

    QWidget* widget() override { return this; }

    void setPoints(const QList<SVStaffForecastPoint>& points,
                   const SVStaffForecastChartOptions& options) override {
        // Points at the same times, such as another metric or just a new selection, keep the
        // scroll position; any other set of times starts again at its first point. The comparison
        // must run before points_ is replaced.
        const bool sameTimes = points_.size() == points.size() &&
                               std::equal(points.cbegin(), points.cend(), points_.cbegin(),
                                          [](const auto& a, const auto& b) { return a.time == b.time; });
        points_ = points;
        options_ = options;
        if (!sameTimes && !points_.isEmpty())
            start_ = double(points_.first().time);
        setAccessibleName(options_.metricTitle + environment_.localized(QStringLiteral("，")) +
                          environment_.localized(QStringLiteral("预测曲线")));
        rebuild();
    }

    double visibleStart() const override {
        // The axis is a QCategoryAxis, which derives from QValueAxis, so the cast succeeds.
        // Without points there is no axis and the result is 0.
        const auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
        return axis ? axis->min() : 0;
    }

    double visibleEnd() const override {
        const auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
        return axis ? axis->max() : 0;
    }

    QScrollBar* scrollBar() const override { return scrollBar_; }
    qsizetype seriesCount() const override { return chart()->series().size(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QChartView::resizeEvent(event);
        // The bar is a plain child of the view, outside any layout, so it is placed along the
        // bottom edge by hand. A new width can also change how many seconds are visible, hence the
        // new range.
        const int barHeight = scrollBar_->sizeHint().height();
        scrollBar_->setGeometry(0, height() - barHeight, width(), barHeight);
        if (options_.scrolling)
            applyVisibleRange();
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            selectAt(event->position());
        QChartView::mousePressEvent(event);
    }

    // Dragging with the left button reports a selection at every move; selectAt ignores it on a
    // chart that does not scroll.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton)
            selectAt(event->position());
        QChartView::mouseMoveEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override {
        if (!options_.scrolling || !scrollBar_->isVisible()) {
            QChartView::wheelEvent(event);
            return;
        }
        // A horizontal wheel (or a vertical one) moves the time axis by a quarter day a notch.
        const QPoint delta = event->angleDelta();
        // A wheel notch is 120 units. One notch of +120 takes 360 minutes off the bar's value,
        // moving the view six hours earlier; setValue keeps the result within the bar's range.
        const int notches = (delta.x() != 0 ? delta.x() : delta.y()) / 120;
        scrollBar_->setValue(scrollBar_->value() - notches * scrollBar_->singleStep());
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (!options_.scrolling || points_.isEmpty() ||
            (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
            QChartView::keyPressEvent(event);
            return;
        }
        // With no selection, or one that matches no point, counting starts at the first point:
        // Right goes to the second and Left stays on the first. The clamp below stops at both
        // ends.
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
            // Centres the window on the point: for day 20 in a window of 14 days the start becomes
            // day 13. applyVisibleRange then pulls it back if that would pass either end of the
            // data.
            start_ = time - (visibleEnd() - visibleStart()) / 2;
            applyVisibleRange();
        }
        // Called without a check, so a scrolling chart needs a callback that is not empty.
        selectionRequested_(time);
        event->accept();
    }

    void changeEvent(QEvent* event) override {
        QChartView::changeEvent(event);
        // Colours and texts are copied into the series and axes when they are made, so a new
        // palette or language needs them made again. start_ is untouched and the scroll position
        // survives.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
            rebuild();
    }

private:
    // Makes axes and series anew from points_ and options_. Later series are drawn over earlier
    // ones, so the order is bands, lines, daily dots, then the selection's rule and dot.
    void rebuild() {
        QChart* chart = this->chart();
        chart->removeAllSeries();
        for (QAbstractAxis* axis : chart->axes())
            chart->removeAxis(axis);
        // Set before the early return, so that an empty list also hides the bar.
        scrollBar_->setVisible(options_.scrolling && !points_.isEmpty());
        if (points_.isEmpty())
            return;

        const QColor primary = palette().color(QPalette::WindowText);
        const QColor secondary = withAlpha(primary, 0.55);
        const QFont caption = environment_.captionFont();
        auto* xAxis = new QCategoryAxis();
        xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        xAxis->setGridLineColor(withAlpha(secondary, 0.12));
        xAxis->setLabelsColor(secondary);
        xAxis->setLineVisible(true);
        // Fourteen day marks share the width of a window: small labels keep them whole.
        xAxis->setLabelsFont(caption);
        auto* yAxis = new QValueAxis();
        yAxis->setLabelsColor(secondary);
        yAxis->setGridLineColor(withAlpha(secondary, 0.12));
        yAxis->setLabelFormat(QStringLiteral("%.0f"));
        yAxis->setLabelsFont(caption);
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
        // Every series goes through here: it must be in the chart before it can be attached, and
        // sharing both axes puts all of them on one scale.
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
            // A point lacking either bound ends the current band. If points 1 to 3 and 5 to 6 have
            // both bounds and point 4 has not, two bands are drawn with a gap between them.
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
            // A run that reaches the last point meets no point that would close it, so it is
            // closed here; without a run this does nothing.
            closeBand();
        }

        auto* predicted = new QLineSeries();
        predicted->setName(options_.backtest ? environment_.localized(QStringLiteral("预测"))
                                             : options_.metricTitle);
        predicted->setPen(options_.backtest ? dashedPen(secondary, 1.7, 5, 4) : dashedPen(primary, 2, 5, 4));
        // Null outside the backtest, which is what switches off the actual line below.
        auto* actual = options_.backtest ? new QLineSeries() : nullptr;
        for (const SVStaffForecastPoint& point : points_) {
            predicted->append(double(point.time), point.predicted);
            include(point.predicted);
            // A point without an actual value is left out, not drawn as 0, so the line runs
            // straight between its neighbours.
            if (actual && point.actual) {
                actual->append(double(point.time), *point.actual);
                include(*point.actual);
            }
        }
        attach(predicted);
        if (actual) {
            actual->setName(environment_.localized(QStringLiteral("实际")));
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
        // Both bounds began at 0, so they are equal only when every value is 0, and the range is
        // then 0 to 1. This must precede the selection's rule, which takes its ends from the
        // rounded axis.
        yAxis->setRange(low, high);
        yAxis->applyNiceNumbers();

        if (options_.selectedTime) {
            // Only an exact match with a point's time is drawn. An instant between two points
            // shows nothing, so whoever receives a mouse selection has to settle on a point before
            // passing it back.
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
        // The horizontal axis has neither range nor labels until this call, on the scrolling chart
        // and the fixed one alike.
        applyVisibleRange();
    }

    void applyVisibleRange() {
        auto* xAxis = qobject_cast<QCategoryAxis*>(chart()->axes(Qt::Horizontal).value(0));
        if (!xAxis || points_.isEmpty())
            return;
        // The first and last entries are taken as the ends of the time range, so points_ must be
        // in rising order of time.
        const double first = double(points_.first().time);
        const double last = double(points_.last().time);
        double from = first;
        // A single point would leave a range of no width, so the end is at least one second after
        // the start.
        double to = std::max(last, first + 1);
        if (options_.scrolling) {
            const double visible = double(environment_.forecastVisibleSeconds(width()));
            // The span is how far the window can move. Points over 29 days with 14 visible leave
            // 15 days: the bar runs from 0 to 21600 minutes with a page of 20160. If everything
            // fits, the span is 0 and the window stays at the first point.
            const double span = std::max(0.0, last - first - visible);
            start_ = std::clamp(start_, first, first + span);
            from = start_;
            to = start_ + visible;
            // Without the blocker, setRange and setValue would emit valueChanged and call this
            // method again from within itself, with start_ cut to a whole minute.
            const QSignalBlocker quiet(scrollBar_);
            scrollBar_->setRange(0, int(span / kScrollUnitSeconds));
            scrollBar_->setPageStep(int(visible / kScrollUnitSeconds));
            scrollBar_->setSingleStep(int(kForecastDaySeconds / 4 / kScrollUnitSeconds));
            scrollBar_->setValue(int((start_ - first) / kScrollUnitSeconds));
        }
        setAxisCategories(xAxis, from, environment_.forecastAxisMarks(from, to));
        xAxis->setRange(from, to);
    }

    void selectAt(const QPointF& position) {
        if (!options_.scrolling || points_.isEmpty())
            return;
        // The position goes from view to scene to chart before it becomes a value. mapToValue uses
        // the chart's first series by default, and any would do because they share the axes.
        const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(position.toPoint())));
        // A press beside the plot, on the value labels for instance, counts as the nearest visible
        // edge. The instant is not moved to a point.
        selectionRequested_(std::clamp(value.x(), visibleStart(), visibleEnd()));
    }

    StaffChartEnvironment environment_;
    std::function<void(double)> selectionRequested_;
    QList<SVStaffForecastPoint> points_;
    SVStaffForecastChartOptions options_;
    QScrollBar* scrollBar_ = nullptr;
    double start_ = 0; // the visible range's start while scrolling
};

} // namespace

// The plugin's entry object. The IID in its metadata has to equal the one declared with the
// interface in StaffChartsModule.h, or a cast to that interface fails.
class QtStaffChartsModule final : public QObject, public StaffChartsModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.skyvane.StaffChartsModule/1")
    Q_INTERFACES(skyvane::StaffChartsModule)
public:
    StatisticsChartView* createStatisticsChart(const StaffChartEnvironment& environment,
                                               QWidget* parent) override {
        // The view takes its own copy of the environment and belongs to `parent`, so the returned
        // pointer is valid only until the parent deletes its children.
        return new QtStatisticsChartView(environment, parent);
    }
    ForecastChartView* createForecastChart(const StaffChartEnvironment& environment,
                                           std::function<void(double)> selectionRequested,
                                           QWidget* parent) override {
        return new QtForecastChartView(environment, std::move(selectionRequested), parent);
    }
};

} // namespace skyvane

#include "StaffChartViews.moc"
