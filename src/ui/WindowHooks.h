#pragma once

// Opening and closing the application's windows from any feature folder. The window registry
// lives in the application layer, which feature folders may not link; the application points
// these hooks at it when it starts, and tests replace them to record what a view asked for.

#include <QAnyStringView>
#include <QString>

#include <functional>
#include <optional>

namespace skyvane {

// The scene identifiers that open-window requests name.
namespace scene {
inline constexpr const char* kMain = "main";
inline constexpr const char* kPhoto = "photo"; // value: the photo id
inline constexpr const char* kUpload = "upload";
inline constexpr const char* kReupload = "reupload"; // value: the photo id
inline constexpr const char* kProfile = "profile";   // value: the user id
inline constexpr const char* kActivity = "activity"; // value: the activity id
inline constexpr const char* kNovemberCampaign = "november-campaign";
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kNotifications = "notifications";
inline constexpr const char* kAdmin = "admin";
} // namespace scene

using WindowHook = std::function<void(const QString& sceneID, std::optional<qint64> value)>;

// Opens the window of a scene for a value, or brings forward the one already open
// (openWindow(scene::kPhoto, 42)). Main thread only.
void openWindow(QAnyStringView sceneID, std::optional<qint64> value = std::nullopt);
// Closes the open window of a scene for a value, if there is one. Main thread only.
void dismissWindow(QAnyStringView sceneID, std::optional<qint64> value = std::nullopt);

// Replace the hooks and return the previous ones. Until the application sets them, both only
// log a warning. An empty hook restores that default. Tests: support/WindowHookRecorder.h.
WindowHook setOpenWindowHook(WindowHook hook);
WindowHook setDismissWindowHook(WindowHook hook);

} // namespace skyvane
