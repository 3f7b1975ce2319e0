#include "LocalizedSearch.h"

#include "Localization.h"

namespace skyvane {

QString foldedForSearch(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const char32_t code = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                                  ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                                  : decomposed.at(i).unicode();
        const qsizetype width = code > 0xFFFF ? 2 : 1;
        const auto category = QChar::category(code);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            bare.append(decomposed.mid(i, width));
        i += width - 1;
    }
    // Lower-casing goes through the locale so that, for example, Turkish dotted and dotless i
    // fold as a Turkish reader expects; toCaseFolded then evens out what lower-casing leaves
    // apart (German ß and "ss" stay distinct, as they do for the platform's own search).
    return currentLocale().toLower(bare).toCaseFolded().normalized(QString::NormalizationForm_C);
}

bool foldedContains(const QString& foldedText, const QString& query) {
    const QString needle = foldedForSearch(query);
    return !needle.isEmpty() && foldedText.contains(needle);
}

bool localizedStandardContains(const QString& text, const QString& query) {
    return foldedContains(foldedForSearch(text), query);
}

} // namespace skyvane
