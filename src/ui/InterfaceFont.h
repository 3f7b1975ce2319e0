#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace skyvane {

// The CJK font families that suit an interface language, the most fitting first: the Simplified
// Chinese face for "zh-Hans", the Traditional one for "zh-Hant", and so on; Simplified Chinese
// first for any other language, since members write mostly in it. Families of the Noto CJK fonts
// (Debian's fonts-noto-cjk).
QStringList cjkFontFamilies(const QString& language);

// `font` with the CJK families of `language` after its own, for a font chosen for its Latin
// glyphs (the monospaced digits of a countdown): its Chinese then comes from the same face as the
// application font's, where fontconfig would pick a face per glyph (a Japanese one under C.UTF-8).
// A missing family is passed over when glyphs are looked up, so the whole list can stand.
QFont withCJKFamilies(QFont font, const QString& language);

// Gives the whole application a font whose CJK glyphs all come from the one face that suits
// `language`, its other glyphs from the desktop's face. Without it fontconfig picks a face per glyph, and
// under Debian's default C.UTF-8 locale a Chinese line mixed glyphs of two faces. Asks the font database
// about one family at a time and stops at the first installed one; with none installed the font stays the
// desktop's.
void applyInterfaceFont(const QString& language);

} // namespace skyvane
