#pragma once

#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace skyvane {

class SceneWindow;

// The windows of the application. Identifiers are those the open-window requests use.
namespace scene {
inline constexpr const char* kMain = "main";
inline constexpr const char* kPhoto = "photo";
inline constexpr const char* kUpload = "upload";
inline constexpr const char* kReupload = "reupload";
inline constexpr const char* kProfile = "profile";
inline constexpr const char* kActivity = "activity";
inline constexpr const char* kNovemberCampaign = "november-campaign";
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kNotifications = "notifications";
inline constexpr const char* kAdmin = "admin";
} // namespace scene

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
