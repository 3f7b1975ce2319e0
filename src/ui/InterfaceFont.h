#pragma once

#include <QString>
#include <QStringList>

namespace skyvane {

// The CJK font families that suit an interface language, the most fitting first: the Simplified
// Chinese face for "zh-Hans", the Traditional one for "zh-Hant", and so on; Simplified Chinese
// first for any other language, since members write mostly in it. Families of the Noto CJK fonts
// (Debian's fonts-noto-cjk).
QStringList cjkFontFamilies(const QString& language);

// Gives the whole application a font whose CJK glyphs all come from the one face that suits
// `language`, its other glyphs from the desktop's face. Without it fontconfig picks a face per glyph, and
// under Debian's default C.UTF-8 locale a Chinese line mixed glyphs of two faces. Asks the font database
// about one family at a time and stops at the first installed one; with none installed the font stays the
// desktop's.
void applyInterfaceFont(const QString& language);

} // namespace skyvane
