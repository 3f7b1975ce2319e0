#pragma once

#include <QLayout>
#include <QList>

namespace skyvane {

// An adaptive grid: as many columns as fit between a minimum and a maximum width, the row centred
// when the widest columns leave space over; each row as tall as its tallest item at that width.
// For the short lists of a page (tens of items); long lists want a list view.
class MacAdaptiveGridLayout : public QLayout {
public:
    // A maximum of 0 means no maximum.
    MacAdaptiveGridLayout(int minimumColumnWidth, int maximumColumnWidth, int columnSpacing, int rowSpacing,
                          QWidget* parent = nullptr);
    ~MacAdaptiveGridLayout() override;

    // The column count and width at a given width.
    int columnCount(int width) const;
    int columnWidth(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minimum_;
    int maximum_;
    int columnSpacing_;
    int rowSpacing_;
};

} // namespace skyvane
