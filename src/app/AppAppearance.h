#pragma once

#include <QPalette>
#include <QString>

#include <optional>

namespace skyvane {

enum class ColorScheme { Light, Dark };

// The scheme the preference "sv.mac.appearance" asks for: none for "system" (follow the desktop),
// dark for "dark", light for any other text. Exact, case-sensitive comparisons.
std::optional<ColorScheme> preferredColorScheme(const QString& appearance);

// Our own palettes for the Fusion style.
QPalette lightPalette();
QPalette darkPalette();

// Applies the appearance preference to the whole application.
class AppAppearance {
public:
    // Call once, before any palette of ours is set: "system" then follows what the desktop gave.
    static void rememberSystemPalette();
    static ColorScheme systemColorScheme();
    static void apply(const QString& appearance);
    // What is on screen now.
    static ColorScheme current();
};

} // namespace skyvane
