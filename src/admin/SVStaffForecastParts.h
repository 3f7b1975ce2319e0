#pragma once

// Pieces the forecast panel and the backtest card share: the card surface, the comparison
// summary with its four cells, and the evaluation window line.

#include "admin/SVStaffForecast.h"

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace skyvane {

// A column with an 18-point inset on a rounded surface of radius 22, 16 points between items.
class SVForecastCard : public QFrame {
    Q_OBJECT
public:
    explicit SVForecastCard(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

// The title and the cells "预测", "实际", "绝对误差", "百分比误差" of one comparison.
class SVForecastComparisonSummary : public QWidget {
    Q_OBJECT
public:
    explicit SVForecastComparisonSummary(QWidget* parent = nullptr);
    void setComparison(const QString& title, const SVStaffForecastComparison& comparison);
    QString title() const;
    QString valueText(int cell) const; // 0..3

private:
    QLabel* title_;
    QList<QLabel*> labels_;
    QList<QLabel*> values_;
};

// Small secondary text with digits of fixed width, for dates and the window line.
QLabel* makeForecastDateLabel(QWidget* parent);
// Small secondary text that wraps.
QLabel* makeForecastNote(const QString& text, QWidget* parent);

} // namespace skyvane
