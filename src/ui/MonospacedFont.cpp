/*
 * Picks a font for text in columns by measuring characters. monospacedFont takes the desktop's
 * fixed font at the wanted size and weight, and monospacedFrom keeps it if its advances agree or
 * searches the installed families in two rounds, the well-known names first. The answer is cached
 * for the process, and the CJK families are added to it on each call.
 */
#include "ui/MonospacedFont.h"

#include "net/Localization.h"
#include "ui/InterfaceFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

#include <optional>

namespace skyvane {

namespace {

// Monospaced families found on most Linux desktops, tried before the rest of the font list.
const QStringList& wellKnownMonospacedFamilies() {
    static const QStringList families{
        QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
        QStringLiteral("Liberation Mono"),  QStringLiteral("Noto Mono"),
        QStringLiteral("Ubuntu Mono"),      QStringLiteral("Cousine"),
        QStringLiteral("FreeMono"),         QStringLiteral("Noto Sans Mono CJK SC"),
    };
    return families;
}

QFont withFamily(const QFont& candidate, const QString& family) {
    QFont font = candidate;
    font.setFamilies({family});
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

bool sharesOneAdvance(const QFont& font, QStringView sample) {
    if (sample.isEmpty())
        return true;
    const QFontMetricsF metrics(font);
    // The first character sets the measure for the rest. A width of zero or less would let a font
    // without usable metrics pass, so it counts as a failure.
    const qreal first = metrics.horizontalAdvance(sample.front());
    if (first <= 0)
        return false;
    for (const QChar character : sample.mid(1)) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(character), first))
            return false;
    }
    return true;
}

QFont monospacedFrom(const QFont& candidate) {
    if (sharesOneAdvance(candidate))
        return candidate;
    QStringList tried;
    const auto firstMonospaced = [&](const QStringList& families) -> std::optional<QFont> {
        for (const QString& family : families) {
            // A family that failed among the well-known ones can turn up again in the fixed-pitch
            // round; it is not measured twice.
            if (tried.contains(family) || !QFontDatabase::hasFamily(family))
                continue;
            tried.append(family);
            QFont font = withFamily(candidate, family);
            if (sharesOneAdvance(font))
                return font;
        }
        return std::nullopt;
    };
    if (auto font = firstMonospaced(wellKnownMonospacedFamilies()))
        return *font;
    QStringList fixedPitch;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family))
            fixedPitch.append(family);
    }
    if (auto font = firstMonospaced(fixedPitch))
        return *font;
    QFont font = candidate;
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont monospacedFont(const QFont& like) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize is -1 for a font sized in points, so the size is copied in the unit that `like`
    // really uses.
    if (like.pixelSize() > 0)
        font.setPixelSize(like.pixelSize());
    else
        font.setPointSizeF(like.pointSizeF());
    font.setWeight(like.weight());
    // Every card and row asks again, and a desktop whose fixed font fails the measure would walk
    // the whole font list each time; the answer for one font stays the same for the process.
    static QHash<QString, QFont> chosen;
    // The key covers size and weight as well as family, so each combination is measured once.
    const QString key = font.key();
    auto known = chosen.constFind(key);
    if (known == chosen.constEnd())
        known = chosen.insert(key, monospacedFrom(font));
    // Added after the cache, so a change of interface language takes effect without measuring
    // again.
    return withCJKFamilies(*known, currentLanguage());
}

} // namespace skyvane
