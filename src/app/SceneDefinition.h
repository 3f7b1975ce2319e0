#pragma once

#include <QSize>
#include <QString>

#include "ui/WindowHooks.h"

#include <optional>

class QWidget;

namespace skyvane {

class SceneWindow;

// The scene identifiers (scene::kMain, ...) are in ui/WindowHooks.h.

struct SceneDefinition {
    enum class Kind {
        Group,    // one window per distinct value; without a value each open makes a new window
        Single,   // at most one window
        Settings, // the settings window: single, and not behind the session gate
    };

    QString id;
    Kind kind = Kind::Single;
    // Fixed, not translated; empty for the main window, which carries the application's name.
    QString title;
    QSize defaultSize; // invalid: the content decides
};

// The definition of a scene identifier; none for an unknown one.
std::optional<SceneDefinition> sceneDefinition(const QString& id);
const QList<SceneDefinition>& allSceneDefinitions();

// The content a scene's window shows for a value (inside the session gate, except settings).
QWidget* buildSceneContent(const SceneDefinition& scene, std::optional<qint64> value, SceneWindow* window);

} // namespace skyvane
