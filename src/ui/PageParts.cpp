#include "ui/PageParts.h"

#include "ui/KeyedView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

QLabel* makeStyledLabel(const QString& text, TextStyle style, QWidget* parent,
                        std::optional<QFont::Weight> weight) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, style, weight);
    return label;
}

QScrollArea* makeCentredScrollArea(QWidget* column, int maximumWidth) {
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget();
    column->setParent(canvas);
    column->setMaximumWidth(maximumWidth);
    auto* row = new QHBoxLayout();
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    auto* canvasLayout = new QVBoxLayout(canvas);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->addLayout(row);
    canvasLayout->addStretch(1);
    scroll->setWidget(canvas);
    return scroll;
}

QWidget* makeLoadingIndicator(const QString& objectName) {
    auto* holder = new QWidget();
    holder->setObjectName(objectName);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(40, 40, 40, 40);
    auto* bar = new QProgressBar(holder);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return holder;
}

void discardLayoutItems(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        discardWidget(item->widget());
        delete item;
    }
}

} // namespace skyvane
