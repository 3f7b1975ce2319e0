#pragma once

#include "app/MacHangarlyRequest.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace skyvane {

class MacActionState;
class MacHangarlyHandoff;

// Shows the Hangarly sign-in sheet for `request` on `window`'s top-level window (window-modal).
// A newer request replaces the pending one and its sheet. The sheet closes itself after a cancel or
// an accepted authorisation. `action` is the caller's action state with its alert, shared with the
// sheet (its message shows in red in the sheet as well); without one the window gets its own state
// and alert. Pass the same action on every call for a window.
void showHangarlySheet(QWidget* window, MacHangarlyRequest request, MacActionState* action = nullptr);

// The handoff sheet: the sign-in form while no member is signed in, else the confirmation for the
// signed-in member. It switches as soon as the member changes and cannot be dismissed except by its
// own buttons.
class MacHangarlySheet : public QDialog {
    Q_OBJECT
public:
    MacHangarlySheet(MacHangarlyHandoff* handoff, QWidget* parent);

    // Closes the sheet for good (the buttons' outcome, not the person's Escape key or close box).
    void finish();

    QPushButton* cancelButton() const { return cancel_; } // the signed-in content's
    QPushButton* loginCancelButton() const { return loginCancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* usernameLabel() const { return username_; }
    bool showsLogin() const;

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildLoginContent();
    void buildConfirmContent();
    void sync();
    void fixSize(QSize size);
    void retranslate();

    QPointer<MacHangarlyHandoff> handoff_;
    QStackedLayout* stack_ = nullptr;
    QWidget* login_ = nullptr;
    QWidget* confirmPage_ = nullptr;
    QPushButton* loginCancel_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* username_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    bool finishing_ = false;
};

} // namespace skyvane
