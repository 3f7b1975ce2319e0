#pragma once

#include <QString>

namespace skyvane {

// Qt's own interface texts (the file dialog, the menu of every text field, standard buttons)
// in the interface language, from the translations the system installs for Qt
// (qt6-translations-l10n). English is Qt's own language and needs none.
class QtTranslations {
public:
    // Replaces the installed translation with the one for `language` ("zh-Hans", "zh-Hant",
    // "en"). Qt then retranslates every widget. False when the system has none for it.
    static bool apply(const QString& language);
};

} // namespace skyvane
