#include "ui/InterfaceFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <optional>

namespace skyvane {

namespace {

// The desktop's font before the first change, so that each language starts from it again.
const QFont& desktopFont() {
    static const QFont font = QApplication::font();
    return font;
}

} // namespace

QStringList cjkFontFamilies(const QString& language) {
    const QString sc = QStringLiteral("Noto Sans CJK SC");
    const QString tc = QStringLiteral("Noto Sans CJK TC");
    const QString hk = QStringLiteral("Noto Sans CJK HK");
    const QString jp = QStringLiteral("Noto Sans CJK JP");
    const QString kr = QStringLiteral("Noto Sans CJK KR");
    const QString tag = language.toLower();
    if (tag == u"zh-hant" || tag == u"zh-tw" || tag.startsWith(u"zh-hant-"))
        return {tc, hk, sc, jp, kr};
    if (tag == u"zh-hk" || tag == u"zh-mo")
        return {hk, tc, sc, jp, kr};
    if (tag == u"ja" || tag.startsWith(u"ja-"))
        return {jp, sc, tc, kr};
    if (tag == u"ko" || tag.startsWith(u"ko-"))
        return {kr, sc, tc, jp};
    return {sc, tc, hk, jp, kr};
}

QFont withCJKFamilies(QFont font, const QString& language) {
    // The family the font resolves to, not the one it names: a generic name such as "monospace" is
    // no family of the database, and at the head of a list it would be passed over for the next.
    QStringList families{QFontInfo(font).family()};
    families.append(cjkFontFamilies(language));
    font.setFamilies(families);
    return font;
}

void applyInterfaceFont(const QString& language) {
    const QFont& desktop = desktopFont();
    std::optional<QString> cjk;
    for (const QString& family : cjkFontFamilies(language)) {
        if (QFontDatabase::hasFamily(family)) {
            cjk = family;
            break;
        }
    }
    QFont font = desktop;
    // Latin letters and the line height stay the desktop face's; every glyph it lacks is looked up
    // in the chosen CJK face before fontconfig is asked.
    if (cjk)
        font.setFamilies({desktop.family(), *cjk});
    if (font != QApplication::font() || font.families() != QApplication::font().families())
        QApplication::setFont(font);
}

} // namespace skyvane
