/*
 * Picks the language of the intents' texts and fills in their sentences. The language is worked
 * out again on each lookup, while the catalog is loaded once, on the first lookup that needs it.
 * Simplified Chinese returns the key without touching the catalog, and a missing entry or
 * translation also ends in the key.
 */
#include "intents/SVIntentText.h"

#include "net/LocalizationCatalog.h"

namespace skyvane {

namespace {

const L10nCatalog& intentCatalog() {
    static const L10nCatalog catalog = loadCatalog(QString::fromLatin1(kL10nCatalogPath));
    return catalog;
}

// An empty result tells intentLanguage to try its next tag: "fr-FR" followed by "zh-TW" gives
// "zh-Hant".
QString languageOfTag(const QString& tag) {
    const QLocale locale(tag);
    if (locale.language() == QLocale::Chinese) {
        // One sign is enough: the script Qt resolved for the tag, or the script or region written
        // in the tag itself.
        const bool traditional = locale.script() == QLocale::TraditionalHanScript ||
                                 tag.contains(QLatin1String("Hant")) || tag.endsWith(QLatin1String("TW")) ||
                                 tag.endsWith(QLatin1String("HK")) || tag.endsWith(QLatin1String("MO"));
        return traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
    }
    if (locale.language() == QLocale::English)
        return QStringLiteral("en");
    return {};
}

} // namespace

QString intentLanguage(const QLocale& locale) {
    for (const QString& tag : locale.uiLanguages()) {
        const QString language = languageOfTag(tag);
        if (!language.isEmpty())
            return language;
    }
    return QStringLiteral("zh-Hans");
}

QString intentSentenceGap() {
    return intentLanguage() == u"en" ? QStringLiteral(" ") : QString();
}

QLocale intentLocale() {
    const QLocale locale;
    if (locale.language() != QLocale::C)
        return locale;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

QString intentText(const QString& key) {
    const QString language = intentLanguage();
    if (language == u"zh-Hans")
        return key;
    const L10nCatalog& catalog = intentCatalog();
    if (const auto entry = catalog.constFind(key); entry != catalog.cend()) {
        if (const auto text = entry->constFind(language); text != entry->cend())
            return *text;
    }
    return key;
}

QString intentFormat(const QString& key, const QList<IntentArgument>& arguments) {
    const QString format = intentText(key);
    QString out;
    out.reserve(format.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QStringView rest = QStringView(format).mid(i);
        const bool integer = rest.startsWith(QLatin1String("%lld"));
        const bool text = rest.startsWith(QLatin1String("%@"));
        // Once the arguments run out, a placeholder is copied as it stands; surplus arguments are
        // ignored.
        if ((integer || text) && next < arguments.size()) {
            const IntentArgument& argument = arguments[next++];
            // The type held by the argument decides how it is written, not which placeholder it
            // meets.
            if (const auto* number = std::get_if<qlonglong>(&argument))
                out += QString::number(*number);
            else
                out += std::get<QString>(argument);
            // The loop's own ++i skips the last character: 3 + 1 for "%lld", 1 + 1 for "%@". Only
            // the format is scanned, so a "%@" inside an inserted text stays untouched.
            i += integer ? 3 : 1;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace skyvane
