#pragma once

#include "app/MacSessionGate.h"
#include "app/SceneDefinition.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

#include <optional>

namespace skyvane {

class MacCommands;

// One window of a scene: its fixed title and default size, the menu bar, and its content inside
// the session gate (the settings window's without). Per-window state that views keep ("scene
// storage", such as "sv.native.page") lives in dynamic properties of this window.
class SceneWindow : public QMainWindow {
    Q_OBJECT
public:
    SceneWindow(SceneDefinition scene, std::optional<qint64> value, QWidget* parent = nullptr);

    const SceneDefinition& scene() const { return scene_; }
    const QString& sceneID() const { return scene_.id; }
    std::optional<qint64> value() const { return value_; }
    MacSessionGate* gate() const { return gate_; }
    MacCommands* commands() const { return commands_; }
    // What the window shows inside its gate (null while the gate is closed).
    QWidget* content() const;

    // Size, position and scene storage, as the platform would keep them for the next launch.
    QVariantMap savedState() const;
    void restoreState(const QVariantMap& state);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    SceneDefinition scene_;
    std::optional<qint64> value_;
    QPointer<MacSessionGate> gate_;
    QPointer<QWidget> ungatedContent_;
    MacCommands* commands_;
};

} // namespace skyvane
