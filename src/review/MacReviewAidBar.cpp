/*
 * Builds a bar of three buttons, relays their signals as its own, and switches between one row and
 * one column as its width changes. Resizing and relabelling both lead to arrange(), which compares
 * the width with what a row needs and turns the single box layout. State comes in from outside
 * through sync(), which sets the buttons with their signals blocked. The labels depend on the
 * stored actual-pixels flag and on the current language, so a change of either runs retranslate().
 */
#include "review/MacReviewAidBar.h"

#include "net/Localization.h"
#include "ui/TextStyle.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPushButton>

namespace skyvane {

namespace {

constexpr int kAidBarInset = 12;
constexpr int kAidBarRowSpacing = 12;
constexpr int kAidBarColumnSpacing = 8;

} // namespace

MacReviewAidBar::MacReviewAidBar(QWidget* parent)
    : QWidget(parent), grid_(new QPushButton()), spot_(new QPushButton()), pixels_(new QPushButton()),
      layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    setObjectName(QStringLiteral("reviewAidBar"));
    grid_->setObjectName(QStringLiteral("reviewGrid"));
    spot_->setObjectName(QStringLiteral("reviewSpot"));
    pixels_->setObjectName(QStringLiteral("reviewPixels"));
    for (QPushButton* button : {grid_, spot_, pixels_}) {
        // The small control size: the footnote face on a button of its own height.
        applyTextStyle(button, TextStyle::Footnote);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setAutoDefault(false);
    }
    grid_->setCheckable(true);
    spot_->setCheckable(true);
    connect(grid_, &QPushButton::toggled, this, &MacReviewAidBar::gridToggled);
    connect(spot_, &QPushButton::toggled, this, &MacReviewAidBar::spotToggled);
    connect(pixels_, &QPushButton::clicked, this, &MacReviewAidBar::pixelsPressed);

    layout_->setContentsMargins(kAidBarInset, kAidBarInset, kAidBarInset, kAidBarInset);
    layout_->setSpacing(kAidBarRowSpacing);
    // The bar chooses its own arrangement from the width it is given, so the row's width must not
    // become the bar's minimum.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    layout_->addWidget(grid_);
    layout_->addWidget(spot_);
    layout_->addWidget(pixels_);
    // Takes up the spare length, so the fixed-size buttons stay packed at the start of the row or
    // column.
    layout_->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    retranslate();
}

bool MacReviewAidBar::arrangedInRow() const {
    return layout_->direction() == QBoxLayout::LeftToRight;
}

void MacReviewAidBar::sync(bool grid, bool spot, bool actualPixels) {
    // Without the blockers setChecked() would fire toggled, and the caller would get its own
    // update back as gridToggled or spotToggled.
    const QSignalBlocker quietGrid(grid_);
    const QSignalBlocker quietSpot(spot_);
    grid_->setChecked(grid);
    spot_->setChecked(spot);
    if (actualPixels_ != actualPixels) {
        actualPixels_ = actualPixels;
        retranslate();
    }
}

// Adds up size hints rather than asking the layout, so the answer is the same while the bar stands
// as a column. Hints of 60, 80 and 50 give 24 + 24 + 190 = 238.
int MacReviewAidBar::rowWidth() const {
    int width = 2 * kAidBarInset + 2 * kAidBarRowSpacing;
    for (const QPushButton* button : {grid_, spot_, pixels_})
        width += button->sizeHint().width();
    return width;
}

// The width is that of the column, the narrowest arrangement: with a widest button of 80 it is 80
// + 24 = 104. The height follows the present arrangement, so it changes when arrange() turns the
// layout.
QSize MacReviewAidBar::minimumSizeHint() const {
    int widest = 0;
    for (const QPushButton* button : {grid_, spot_, pixels_})
        widest = std::max(widest, button->sizeHint().width());
    return {widest + 2 * kAidBarInset, layout_->minimumSize().height()};
}

void MacReviewAidBar::arrange(int width) {
    const bool row = width >= rowWidth();
    const auto direction = row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (layout_->direction() == direction)
        return;
    layout_->setDirection(direction);
    layout_->setSpacing(row ? kAidBarRowSpacing : kAidBarColumnSpacing);
    updateGeometry();
}

void MacReviewAidBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width());
}

void MacReviewAidBar::retranslate() {
    grid_->setText(localizedLabel(QStringLiteral("三分线")));
    grid_->setToolTip(localizedText(QStringLiteral("三分线")) + QStringLiteral(" (Alt+G)"));
    spot_->setText(localizedLabel(QStringLiteral("脏点检查")));
    spot_->setToolTip(localizedText(QStringLiteral("脏点检查")) + QStringLiteral(" (Alt+D)"));
    // "100%" is a figure, not a word: it is shown as it is in every language.
    pixels_->setText(actualPixels_ ? localizedLabel(QStringLiteral("适合窗口")) : QStringLiteral("100%"));
    pixels_->setToolTip(pixels_->text() + QStringLiteral(" (Ctrl+1)"));
    // New texts change the button widths, so the row may start or stop fitting although the bar
    // itself was not resized.
    arrange(width());
    // arrange() announces a new geometry only when the direction turns; the size hints have
    // changed even if it did not.
    updateGeometry();
}

void MacReviewAidBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
