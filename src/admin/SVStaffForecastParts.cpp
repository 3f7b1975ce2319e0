/*
 * Builds the widgets that forecast views share: a rounded card whose column callers fill, a row of
 * four caption and value cells, and two kinds of small secondary label. The summary makes its
 * cells empty in the constructor; setComparison then writes the title, captions and numbers in one
 * pass. Captions are looked up afresh on that call, so calling it again also brings them into a
 * new interface language.
 */
#include "admin/SVStaffForecastParts.h"

#include "admin/SVStaffForecastDisplay.h"
#include "net/Localization.h"
#include "ui/PageParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace skyvane {

SVForecastCard::SVForecastCard(QWidget* parent) : QFrame(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(18, 18, 18, 18);
    column_->setSpacing(16);
}

// The surface is painted here without QFrame's own painting, so a frame style set on the card
// would not show. The colour is read at each paint and so follows the palette.
void SVForecastCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 22, 22);
    painter.fillPath(path, palette().color(QPalette::AlternateBase));
}

SVForecastComparisonSummary::SVForecastComparisonSummary(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    title_ = makeStyledLabel(QString(), TextStyle::Subheadline, this, QFont::DemiBold);
    title_->setObjectName(QStringLiteral("comparisonTitle"));
    column->addWidget(title_);
    auto* cells = new QGridLayout();
    cells->setHorizontalSpacing(18);
    cells->setVerticalSpacing(6);
    // Cell i takes grid column i, caption above value, and both lists grow in that order, so an
    // index means the same cell in setComparison and valueText.
    for (int i = 0; i < 4; ++i) {
        QLabel* label = makeStyledLabel(QString(), TextStyle::Caption, this);
        applySecondaryTextColor(label, palette());
        QLabel* value = makeStyledLabel(QString(), TextStyle::Body, this, QFont::DemiBold);
        value->setObjectName(QStringLiteral("comparisonValue%1").arg(i));
        cells->addWidget(label, 0, i, Qt::AlignLeft | Qt::AlignTop);
        cells->addWidget(value, 1, i, Qt::AlignLeft | Qt::AlignTop);
        cells->setColumnStretch(i, 1);
        labels_.append(label);
        values_.append(value);
    }
    column->addLayout(cells);
}

void SVForecastComparisonSummary::setComparison(const QString& title,
                                                const SVStaffForecastComparison& comparison) {
    title_->setText(title);
    // The order must match the values_ assignments below, since only the index ties a caption to
    // its number.
    const char* const names[] = {"预测", "实际", "绝对误差", "百分比误差"};
    for (int i = 0; i < 4; ++i)
        labels_[i]->setText(localizedText(QString::fromUtf8(names[i])));
    values_[0]->setText(forecastNumberText(comparison.predicted));
    values_[1]->setText(forecastNumberText(comparison.actual));
    values_[2]->setText(forecastNumberText(comparison.absolute_error));
    values_[3]->setText(forecastPercentText(comparison.percentage_error));
}

QString SVForecastComparisonSummary::title() const {
    return title_->text();
}

QString SVForecastComparisonSummary::valueText(int cell) const {
    // QList::value gives null for an index outside the list, so cell 4 or -1 returns an empty
    // string instead of reading out of bounds.
    return values_.value(cell) ? values_[cell]->text() : QString();
}

QLabel* makeForecastDateLabel(QWidget* parent) {
    QLabel* label = makeStyledLabel(QString(), TextStyle::Caption, parent);
    // Without a parent the label's own palette supplies the colour.
    applySecondaryTextColor(label, parent ? parent->palette() : label->palette());
    return label;
}

QLabel* makeForecastNote(const QString& text, QWidget* parent) {
    QLabel* label = makeStyledLabel(text, TextStyle::Footnote, parent);
    applySecondaryTextColor(label, parent ? parent->palette() : label->palette());
    label->setWordWrap(true);
    return label;
}

} // namespace skyvane
