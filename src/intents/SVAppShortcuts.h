#pragma once

// The ready-made shortcuts: which intent each runs, its short title, its symbol and the phrases
// that run it. On Linux `skyvane intent list` shows them and a phrase given as the command's
// argument runs its shortcut's intent.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace skyvane {

struct SVAppShortcut {
    QString intent;     // the intent's type name, made without parameters
    QString shortTitle; // Chinese key
    QString systemImage;
    QStringList phrases; // with the application's name in place

    friend bool operator==(const SVAppShortcut&, const SVAppShortcut&) = default;
};

class SVAppShortcuts {
public:
    // What stands for the application's name in the phrase templates.
    static constexpr const char* kApplicationNameToken = "${applicationName}";
    static constexpr const char* kApplicationName = "Skyvane";
    // The tile colour, as information.
    static constexpr const char* kTileColor = "blue";

    // The ten shortcuts in their fixed order, built anew on each call.
    static QList<SVAppShortcut> appShortcuts();
    // The phrase templates of the shortcut at `index`, the token not yet replaced.
    static QStringList phraseTemplates(qsizetype index);
    // The shortcut whose phrase equals `text` exactly.
    static std::optional<SVAppShortcut> shortcutForPhrase(const QString& text);
};

} // namespace skyvane
