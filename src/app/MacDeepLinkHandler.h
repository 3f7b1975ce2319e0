#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace skyvane {

class ActionAlert;
class MacActionState;

// Receives the links opened in the application for one main window. It sits on the window itself,
// outside the session gate, so links are handled while the session restores, while a gate is
// shown and while signed out. Photo, profile, activity and campaign links open their windows, a
// Hangarly sign-in link opens the handoff sheet, and anything else shows "链接无效" in the shared
// alert.
class MacDeepLinkHandler : public QObject {
    Q_OBJECT
public:
    explicit MacDeepLinkHandler(QWidget* window);

    MacActionState* action() const { return action_; }
    ActionAlert* alert() const { return alert_; }
    QWidget* window() const { return window_; }

    void handle(const QUrl& url);

private:
    QPointer<QWidget> window_;
    MacActionState* action_;
    ActionAlert* alert_;
};

} // namespace skyvane
