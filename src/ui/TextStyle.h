#pragma once

// The one table of text styles. Sizes are relative to the application font, so the styles follow
// the desktop's font size; on a 10 pt desktop font the body is 10 pt and the large title 17.5 pt.

#include <QColor>
#include <QFont>
#include <QPalette>

#include <optional>

class QWidget;

namespace skyvane {

enum class TextStyle {
    LargeTitle,
    Title,
    Title2,
    Title3,
    Headline, // the body size, semi-bold
    Subheadline,
    Body,
    Callout,
    Footnote,
    Caption,
};

// The style's font, built on `base` (the application font when none is given).
QFont textStyleFont(TextStyle style);
QFont textStyleFont(TextStyle style, const QFont& base);
// Sets the style's font on the widget (on top of the application font), keeping a bold or
// semi-bold weight the caller asks for.
void applyTextStyle(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

// The secondary colour of text and symbols, from a palette.
QColor secondaryTextColor(const QPalette& palette);
// Gives the widget's text the secondary colour of `source` (its parent's palette). Call again
// when that palette changes: the colour set here does not follow the appearance by itself.
void applySecondaryTextColor(QWidget* widget, const QPalette& source);

} // namespace skyvane
