#include "ui/TextStyle.h"

#include <QApplication>
#include <QWidget>

namespace skyvane {

namespace {

struct TextStyleRow {
    TextStyle style;
    qreal scale; // of the application font's size
    QFont::Weight weight;
};

// Sized after the design's 13-point body: 26, 22, 17, 15, 13 semi-bold, 11, 13, 12, 10, 10.
constexpr TextStyleRow kTextStyles[] = {
    {TextStyle::LargeTitle, 1.75, QFont::Normal}, {TextStyle::Title, 1.45, QFont::Normal},
    {TextStyle::Title2, 1.3, QFont::Normal},      {TextStyle::Title3, 1.15, QFont::Normal},
    {TextStyle::Headline, 1.0, QFont::DemiBold},  {TextStyle::Subheadline, 0.9, QFont::Normal},
    {TextStyle::Body, 1.0, QFont::Normal},        {TextStyle::Callout, 0.95, QFont::Normal},
    {TextStyle::Footnote, 0.85, QFont::Normal},   {TextStyle::Caption, 0.85, QFont::Normal},
};

// Below this the interface's Chinese text stops being legible; smaller styles stop here (or at the
// desktop's own size, when that is smaller still).
constexpr qreal kSmallestTextPoints = 7.5;

const TextStyleRow& textStyleRow(TextStyle style) {
    for (const TextStyleRow& row : kTextStyles) {
        if (row.style == style)
            return row;
    }
    return kTextStyles[6];
}

} // namespace

QFont textStyleFont(TextStyle style) {
    return textStyleFont(style, QApplication::font());
}

QFont textStyleFont(TextStyle style, const QFont& base) {
    const TextStyleRow& row = textStyleRow(style);
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(
            std::max(std::min(kSmallestTextPoints, base.pointSizeF()), base.pointSizeF() * row.scale));
    else
        font.setPixelSize(std::max(10, qRound(base.pixelSize() * row.scale)));
    font.setWeight(row.weight);
    return font;
}

void applyTextStyle(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight) {
    const QFont styled = textStyleFont(style);
    // Only the size and the weight are the style's own: the family stays inherited, so the
    // widget follows the application font when the interface language changes it.
    QFont font;
    if (styled.pointSizeF() > 0)
        font.setPointSizeF(styled.pointSizeF());
    else
        font.setPixelSize(styled.pixelSize());
    font.setWeight(weight.value_or(styled.weight()));
    widget->setFont(font);
}

QColor secondaryTextColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

void applySecondaryTextColor(QWidget* widget, const QPalette& source) {
    QPalette palette = widget->palette();
    const QColor color = secondaryTextColor(source);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace skyvane
