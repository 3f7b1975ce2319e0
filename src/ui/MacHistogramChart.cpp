/*
 * Paints a list of bin values as one filled area over a faint backdrop, with colours taken from
 * the palette at each paint. The values are the only data kept; the outline is rebuilt from them
 * and the current size, so a resize needs no extra work.
 */
#include "ui/MacHistogramChart.h"

#include "net/Localization.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace skyvane {

namespace {

// The last bin sits on the right edge when there are 256 of them.
constexpr double kHistogramChartSteps = 255.0;
constexpr double kHistogramAreaOpacity = 0.6;
// A quaternary shade of the text colour, at a fifth of its strength.
constexpr double kHistogramBackdropAlpha = 0.25 * 0.2;

} // namespace

MacHistogramChart::MacHistogramChart(QList<double> values, QWidget* parent)
    : QWidget(parent), values_(std::move(values)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The height stays at the size hint's while the width takes what the layout gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    retranslate();
}

void MacHistogramChart::setValues(QList<double> values) {
    if (values == values_)
        return;
    values_ = std::move(values);
    update();
}

QPainterPath MacHistogramChart::areaPath(const QList<double>& values, QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    // Starting at 1 avoids dividing by zero when all values are 0.
    double largest = 1.0;
    for (const double value : values)
        largest = std::max(largest, value);
    QPainterPath path(QPointF(0, h));
    // Values 0, 2, 4 in a 255 by 100 area give the points (0, 100), (1, 50) and (2, 0); the next
    // line then slopes to the bottom-right corner.
    for (qsizetype i = 0; i < values.size(); ++i)
        path.lineTo(double(i) / kHistogramChartSteps * w, (1.0 - values[i] / largest) * h);
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

void MacHistogramChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor backdrop = palette().color(QPalette::WindowText);
    backdrop.setAlphaF(kHistogramBackdropAlpha);
    painter.fillRect(rect(), backdrop);
    if (values_.isEmpty())
        return;
    QColor area = secondaryTextColor(palette());
    // Multiplied, not replaced, so that any transparency the text colour already has is kept.
    area.setAlphaF(area.alphaF() * kHistogramAreaOpacity);
    painter.fillPath(areaPath(values_, QSizeF(size())), area);
}

void MacHistogramChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MacHistogramChart::retranslate() {
    setAccessibleName(localizedText(QStringLiteral("直方图")));
}

} // namespace skyvane
