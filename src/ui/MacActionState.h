#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace skyvane {

// One action at a time for a view, and the text its alert shows when the action failed.
// Main thread only; each view owns its own.
class MacActionState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    using Action = std::function<QCoro::Task<void>()>;

    explicit MacActionState(QObject* parent = nullptr) : QObject(parent) {}

    bool busy() const { return busy_; }
    const std::optional<QString>& message() const { return message_; }
    void setMessage(std::optional<QString> message);

    // Runs the action unless one is running. A failure becomes message(), unless the signed-in
    // member changed meanwhile (the session's own screens take over then). Never throws.
    QCoro::Task<void> run(Action action);

Q_SIGNALS:
    void busyChanged();
    void messageChanged();

private:
    void setBusy(bool busy);

    bool busy_ = false;
    std::optional<QString> message_;
};

// The shared alert: while the state has a message, `view`'s window shows it in a window-modal box
// titled "提示" with the one button "确定"; closing the box clears the message.
//
// Views of one window that fail at once for one cause (the server is down, so every section's
// load fails) show one box: while the window already shows an alert with the same text, this one
// joins it instead of stacking another, and closing it clears every joined state.
class ActionAlert : public QObject {
    Q_OBJECT
public:
    ActionAlert(QWidget* view, MacActionState* state);
    // The box that shows this state's message, possibly one that another alert opened.
    QMessageBox* box() const { return box_; }

private:
    void sync();
    void attach(QMessageBox* box, bool own);
    void detach();

    QPointer<QWidget> view_;
    QPointer<MacActionState> state_;
    QPointer<QMessageBox> box_;
    bool ownsBox_ = false;
};

} // namespace skyvane
