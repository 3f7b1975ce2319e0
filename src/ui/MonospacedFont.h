#pragma once

// Fonts whose characters line up in columns: registrations, codes, countdowns and counters.
//
// The desktop's fixed-pitch font is not always monospaced as Qt sees it: Qt may report a family
// with equal advances as proportional, and fontconfig may answer "monospace" with a proportional
// family when no monospaced one is configured. What counts is what the user sees, so a font is
// taken by the advances of its characters, not by what it says of itself.

#include <QFont>
#include <QStringView>

namespace skyvane {

// The characters whose advances must agree: digits, Latin letters and the separators of
// registrations, dates and times.
inline constexpr QStringView kMonospacedSample =
    u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz -.:/";

// Whether every character of `sample` has the same advance in `font`.
bool sharesOneAdvance(const QFont& font, QStringView sample = kMonospacedSample);

// `candidate` when it is monospaced, else the first installed family that is, at the size and
// weight of `candidate`. When no family is, `candidate` asks for a fixed pitch as best it can.
QFont monospacedFrom(const QFont& candidate);

// The desktop's fixed-pitch font at the size and weight of `like`, made monospaced as above, with
// the interface language's CJK faces behind it (withCJKFamilies).
QFont monospacedFont(const QFont& like);

} // namespace skyvane
