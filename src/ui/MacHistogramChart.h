#pragma once

#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <QWidget>

namespace skyvane {

// The filled area of one histogram channel (index 0 darkest) over a faint backdrop: the upload
// preview shows the photo's brightness with it, the staff console the photo under review.
class MacHistogramChart : public QWidget {
    Q_OBJECT
public:
    explicit MacHistogramChart(QList<double> values = {}, QWidget* parent = nullptr);

    const QList<double>& values() const { return values_; }
    void setValues(QList<double> values);

    // The area for a drawing `size`: from the bottom-left corner along the bins, each bin's height
    // relative to the largest (at least 1), one step of width / 255 per bin whatever their count,
    // back down to the bottom-right corner.
    static QPainterPath areaPath(const QList<double>& values, QSizeF size);

    QSize sizeHint() const override { return QSize(256, 100); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QList<double> values_;
};

} // namespace skyvane
