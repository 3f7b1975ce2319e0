#pragma once

#include <QWidget>

class QBoxLayout;
class QPushButton;

namespace skyvane {

// The inspection switches under the photo under review: the rule-of-thirds grid, the dust-spot
// view and fit against actual pixels. One row when the row fits the width, else a column.
class MacReviewAidBar : public QWidget {
    Q_OBJECT
public:
    explicit MacReviewAidBar(QWidget* parent = nullptr);

    QPushButton* gridButton() const { return grid_; }
    QPushButton* spotButton() const { return spot_; }
    QPushButton* pixelsButton() const { return pixels_; }
    bool arrangedInRow() const;

    // Sets the checked states and the third button's label without emitting anything.
    void sync(bool grid, bool spot, bool actualPixels);

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void gridToggled(bool on);
    void spotToggled(bool on);
    void pixelsPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int rowWidth() const;
    void arrange(int width);
    void retranslate();

    QPushButton* grid_;
    QPushButton* spot_;
    QPushButton* pixels_;
    QBoxLayout* layout_;
    bool actualPixels_ = false;
};

} // namespace skyvane
