#pragma once

// Labels of our own on a Qt Charts category axis, for the forecast and statistics charts.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QCategoryAxis;

namespace skyvane {

// Replaces the axis's labels with `marks` (position, text), starting the axis at `start`. Qt keys
// a category by its text, so a text that repeats (the same clock time on two days, a repeated
// category) gets an invisible mark to remain a label of its own.
void setAxisCategories(QCategoryAxis* axis, double start, const QList<QPair<double, QString>>& marks);

// The texts the axis shows, without those marks.
QStringList axisCategoryTexts(QCategoryAxis* axis);

} // namespace skyvane
