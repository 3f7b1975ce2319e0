/*
 * Fills a category axis with labels whose repeated texts are told apart by invisible trailing
 * marks, and reads the texts back without them.
 */
#include "admin/CategoryAxisLabels.h"

#include <QCategoryAxis>

namespace skyvane {

namespace {
constexpr QChar kAxisLabelMark(0x200B); // zero width space
} // namespace

void setAxisCategories(QCategoryAxis* axis, double start, const QList<QPair<double, QString>>& marks) {
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    axis->setStartValue(start);
    QStringList used;
    for (const auto& [position, text] : marks) {
        QString label = text;
        // A third "08:00" finds both the plain and the once-marked text taken, so it ends up with
        // two marks.
        while (used.contains(label))
            label.append(kAxisLabelMark);
        used.append(label);
        axis->append(label, position);
    }
}

QStringList axisCategoryTexts(QCategoryAxis* axis) {
    QStringList labels = axis ? axis->categoriesLabels() : QStringList();
    for (QString& label : labels)
        label.remove(kAxisLabelMark);
    return labels;
}

} // namespace skyvane
