/*
 * Turns the appearance preference into a colour scheme and installs one of two fixed palettes on
 * the whole application. rememberSystemPalette samples the desktop's window colour into file-level
 * state, and apply falls back on that sample when the preference names no scheme of its own. The
 * sample has to come before the first apply, because afterwards the application palette is one of
 * those built here. The state has no lock and belongs to the GUI thread, like the palette itself.
 */
#include "app/AppAppearance.h"

#include <QApplication>

namespace skyvane {

namespace {

// Empty until rememberSystemPalette has run. Nothing resets it, so a later change of the desktop's
// scheme is not seen.
std::optional<ColorScheme> gSystemScheme;
ColorScheme gCurrent = ColorScheme::Light;

// The designated initializers in lightPalette and darkPalette must name the fields in this order,
// and a field left out there becomes an invalid QColor without an error.
struct Colors {
    QColor window, windowText, base, alternateBase, text, placeholder, button, buttonText, light, midlight,
        mid, dark, shadow, highlight, highlightedText, link, linkVisited, toolTipBase, toolTipText,
        disabledText, disabledHighlight;
};

QPalette makePalette(const Colors& c) {
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor& color) {
        // All writes the Active, Inactive and Disabled groups together, so the exceptions for
        // single groups have to come after these calls or they would be overwritten.
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, c.window);
    set(QPalette::WindowText, c.windowText);
    set(QPalette::Base, c.base);
    set(QPalette::AlternateBase, c.alternateBase);
    set(QPalette::Text, c.text);
    set(QPalette::PlaceholderText, c.placeholder);
    set(QPalette::Button, c.button);
    set(QPalette::ButtonText, c.buttonText);
    set(QPalette::BrightText, QColor(0xff, 0x45, 0x3a));
    set(QPalette::Light, c.light);
    set(QPalette::Midlight, c.midlight);
    set(QPalette::Mid, c.mid);
    set(QPalette::Dark, c.dark);
    set(QPalette::Shadow, c.shadow);
    set(QPalette::Highlight, c.highlight);
    set(QPalette::HighlightedText, c.highlightedText);
    set(QPalette::Link, c.link);
    set(QPalette::LinkVisited, c.linkVisited);
    set(QPalette::ToolTipBase, c.toolTipBase);
    set(QPalette::ToolTipText, c.toolTipText);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c.disabledHighlight);
    // An inactive window shows its selection in the same muted colour as a disabled one. The
    // selected text must change with it: in the light palette, white on #d4d4d9 would be hard to
    // read, so the normal text colour is used.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, c.disabledHighlight);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, c.text);
    return palette;
}

} // namespace

std::optional<ColorScheme> preferredColorScheme(const QString& appearance) {
    if (appearance == u"system")
        return std::nullopt;
    if (appearance == u"dark")
        return ColorScheme::Dark;
    return ColorScheme::Light;
}

QPalette lightPalette() {
    return makePalette(Colors{
        .window = QColor(0xf5, 0xf5, 0xf7),
        .windowText = QColor(0x1d, 0x1d, 0x1f),
        .base = QColor(0xff, 0xff, 0xff),
        .alternateBase = QColor(0xf2, 0xf2, 0xf4),
        .text = QColor(0x1d, 0x1d, 0x1f),
        .placeholder = QColor(0x8e, 0x8e, 0x93),
        .button = QColor(0xff, 0xff, 0xff),
        .buttonText = QColor(0x1d, 0x1d, 0x1f),
        .light = QColor(0xff, 0xff, 0xff),
        .midlight = QColor(0xe9, 0xe9, 0xeb),
        .mid = QColor(0xc8, 0xc8, 0xcc),
        .dark = QColor(0xa0, 0xa0, 0xa5),
        .shadow = QColor(0x60, 0x60, 0x66),
        .highlight = QColor(0x0a, 0x6c, 0xe0),
        .highlightedText = QColor(0xff, 0xff, 0xff),
        .link = QColor(0x0a, 0x6c, 0xe0),
        .linkVisited = QColor(0x6e, 0x4f, 0xbf),
        .toolTipBase = QColor(0xff, 0xff, 0xff),
        .toolTipText = QColor(0x1d, 0x1d, 0x1f),
        .disabledText = QColor(0xa7, 0xa7, 0xac),
        .disabledHighlight = QColor(0xd4, 0xd4, 0xd9),
    });
}

QPalette darkPalette() {
    return makePalette(Colors{
        .window = QColor(0x1e, 0x1e, 0x20),
        .windowText = QColor(0xec, 0xec, 0xee),
        .base = QColor(0x26, 0x26, 0x29),
        .alternateBase = QColor(0x2c, 0x2c, 0x2f),
        .text = QColor(0xec, 0xec, 0xee),
        .placeholder = QColor(0x8e, 0x8e, 0x93),
        .button = QColor(0x35, 0x35, 0x38),
        .buttonText = QColor(0xec, 0xec, 0xee),
        .light = QColor(0x4a, 0x4a, 0x4e),
        .midlight = QColor(0x3c, 0x3c, 0x40),
        .mid = QColor(0x48, 0x48, 0x4c),
        .dark = QColor(0x14, 0x14, 0x16),
        .shadow = QColor(0x00, 0x00, 0x00),
        .highlight = QColor(0x0a, 0x84, 0xff),
        .highlightedText = QColor(0xff, 0xff, 0xff),
        .link = QColor(0x40, 0x9c, 0xff),
        .linkVisited = QColor(0xa4, 0x8b, 0xf0),
        .toolTipBase = QColor(0x2c, 0x2c, 0x2f),
        .toolTipText = QColor(0xec, 0xec, 0xee),
        .disabledText = QColor(0x6c, 0x6c, 0x72),
        .disabledHighlight = QColor(0x3a, 0x3a, 0x3e),
    });
}

void AppAppearance::rememberSystemPalette() {
    if (gSystemScheme)
        return;
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Window);
    // HSL lightness runs from 0 to 255 and is the mean of the largest and smallest channel. A
    // window of #1e1e20 gives (32 + 30) / 2 = 31, so Dark; #f5f5f7 gives 246, so Light.
    gSystemScheme = window.lightness() < 128 ? ColorScheme::Dark : ColorScheme::Light;
}

ColorScheme AppAppearance::systemColorScheme() {
    return gSystemScheme.value_or(ColorScheme::Light);
}

void AppAppearance::apply(const QString& appearance) {
    // Set before the palette, so code that reacts to the palette change already gets the new
    // scheme from current().
    gCurrent = preferredColorScheme(appearance).value_or(systemColorScheme());
    QApplication::setPalette(gCurrent == ColorScheme::Dark ? darkPalette() : lightPalette());
}

ColorScheme AppAppearance::current() {
    return gCurrent;
}

} // namespace skyvane
