#include "LocalizedSearch.h"

namespace skyvane {

namespace {

// Text of only ASCII, Latin-1 signs, CJK ideographs and CJK punctuation has no combining marks, nothing that
// decomposes and no case outside ASCII, so its fold is its ASCII letters lower-cased. Lists of
// thousands of titles fold an order of magnitude faster this way. (Kana are not among them: a
// voiced mark decomposes and is dropped like any other diacritic.)
bool foldsAsASCII(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Latin-1 signs such as "·" and "©" have neither case nor marks; "µ" folds to Greek.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xBF && u != 0xB5) || (u >= 0x3000 && u <= 0x3029) ||
            (u >= 0x3030 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF))
            continue;
        return false;
    }
    return true;
}

} // namespace

QString foldedForSearch(const QString& text) {
    if (foldsAsASCII(text)) {
        QString lowered = text;
        for (QChar& c : lowered) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        }
        return lowered;
    }
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar unit = decomposed.at(i);
        const bool pair = unit.isHighSurrogate() && i + 1 < decomposed.size();
        const char32_t code = pair ? QChar::surrogateToUcs4(unit, decomposed.at(i + 1)) : unit.unicode();
        const auto category = QChar::category(code);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing) {
            bare.append(unit);
            if (pair)
                bare.append(decomposed.at(i + 1));
        }
        i += pair ? 1 : 0;
    }
    // Case folding without a locale: the interface languages (Chinese and English) have no case
    // rules of their own, and reading the language preference for every text of a long list
    // would cost more than the fold. Both sides of a match are folded alike, so the decomposed
    // form needs no recomposing.
    return bare.toCaseFolded();
}

bool foldedContains(const QString& foldedText, const QString& query) {
    const QString needle = foldedForSearch(query);
    return !needle.isEmpty() && foldedText.contains(needle);
}

bool localizedStandardContains(const QString& text, const QString& query) {
    return foldedContains(foldedForSearch(text), query);
}

} // namespace skyvane
