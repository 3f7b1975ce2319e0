#pragma once

class QAbstractButton;
class QLabel;

namespace skyvane {

enum class TextTone {
    Error,     // red: what went wrong
    Secondary, // grey: explanations beside the main text
};

// Colours a label's text for its tone in any host. A label paints with the role its host's
// background implies (Text on a Base background, WindowText elsewhere), so the role is fixed here
// together with its colour, and follows the appearance's palette.
void applyTextTone(QLabel* label, TextTone tone);

// The red label of a button whose action cannot be undone (signing out a device, deleting).
void applyDestructiveTone(QAbstractButton* button);

} // namespace skyvane
