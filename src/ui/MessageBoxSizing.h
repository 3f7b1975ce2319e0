#pragma once

class QMessageBox;

namespace skyvane {

// The width a message box needs for its title to show whole in the title bar: the title in a bold
// interface font and the room the window manager keeps for its buttons.
int messageBoxTitleWidth(const QMessageBox* box);

// Keeps `box` wide enough for its title each time Qt sizes it again (on showing it, on a new text
// or title). Qt sizes a message box to its text alone, so a short text left a box too narrow for
// any title ("已保存" under "提示"). The style calls it for every message box.
void keepMessageBoxTitleWhole(QMessageBox* box);

} // namespace skyvane
