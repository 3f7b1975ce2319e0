#pragma once

#include <QIcon>
#include <QString>

class QLabel;

namespace skyvane {

// The icon for a symbol name of the design ("house", "lock.shield", ...): the matching icon of the
// freedesktop icon theme (Adwaita when the desktop names none), drawn in the palette's text colour
// so it follows the light and dark appearance; a style icon when the theme has none.
QIcon symbolIcon(const QString& symbol);

// The theme icon name of a symbol; empty for a symbol the table does not know.
QString themeIconName(const QString& symbol);

// Shows a symbol of `side` pixels in `label`, and draws it again whenever the label's palette
// changes, so that it keeps the text colour when the appearance is switched with the window open.
void showSymbol(QLabel* label, const QString& symbol, int side, QIcon::Mode mode = QIcon::Normal);

} // namespace skyvane
