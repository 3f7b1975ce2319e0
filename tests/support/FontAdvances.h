#pragma once

// What a reader sees of a column of registrations, codes or counters: whether its characters all
// take the same width. Measured, never taken from what the font says of itself.

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringView>

namespace skyvane::test {

inline constexpr QStringView kColumnCharacters =
    u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Empty when every character of `text` has the advance of the first one in `font`; else the
// first that differs, as "'W' is 10.5 px wide, '0' 7 px", for the failure message.
inline QString unequalAdvance(const QFont& font, QStringView text = kColumnCharacters) {
    const QFontMetricsF metrics(font);
    const qreal first = metrics.horizontalAdvance(text.front());
    for (const QChar character : text) {
        const qreal advance = metrics.horizontalAdvance(character);
        if (!qFuzzyCompare(advance, first)) {
            return QStringLiteral("'%1' is %2 px wide, '%3' %4 px (%5)")
                .arg(character)
                .arg(advance)
                .arg(text.front())
                .arg(first)
                .arg(font.family());
        }
    }
    return {};
}

} // namespace skyvane::test
