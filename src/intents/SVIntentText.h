#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <variant>

namespace skyvane {

// The intents' own texts (titles, dialogs, answer sentences, kind titles) answer in the language of
// the system locale, not in the application's language preference: whoever runs an intent from a
// script or a terminal reads it in the language of their session. Simplified Chinese is the key
// and the fallback.

// "zh-Hans", "zh-Hant" or "en": the first of the locale's interface languages that the catalog
// carries, Simplified Chinese when none is.
QString intentLanguage(const QLocale& locale = QLocale());
// The key in the intents' language.
QString intentText(const QString& key);
// What goes between a sentence and a text that follows it (the server's own text, which no catalog
// entry can carry a space for): nothing in Chinese, which runs its sentences together, a space in
// English.
QString intentSentenceGap();
// The locale dates and times of the answers are written in: the system's, or Simplified Chinese
// for the bare "C" locale, which has no language of its own.
QLocale intentLocale();

// One value put into a sentence: an integer for "%lld" (plain digits, no grouping) or a text for
// "%@" (put in unchanged).
using IntentArgument = std::variant<qlonglong, QString>;
// Looks the sentence up by its key (with the placeholders), then fills the placeholders in order.
QString intentFormat(const QString& key, const QList<IntentArgument>& arguments);

} // namespace skyvane
