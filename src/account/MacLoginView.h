#pragma once

#include "account/MacSheet.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace skyvane {

// The sign-in form of the shared Skyvane ID account: account or e-mail and password, handed to the
// shared session, and the registration and forgotten-password sheets. It never navigates: whoever
// shows it replaces it with its own content once the session has a member.
class MacLoginView : public QWidget {
    Q_OBJECT
public:
    explicit MacLoginView(QWidget* parent = nullptr);

    // The open sheets; none while closed, however they were dismissed.
    MacSheet* registerSheet() const { return register_; }
    MacSheet* forgotSheet() const { return forgot_; }
    void openRegister();
    void openForgot();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void sync();
    void signIn();
    void paintLogo();

    QLabel* logo_;
    QLabel* intro_;
    QLabel* title_;
    QLineEdit* login_;
    QLineEdit* password_;
    QLabel* error_;
    QPushButton* registerButton_;
    QPushButton* forgotButton_;
    QProgressBar* progress_;
    QPushButton* signIn_;
    QPointer<MacSheet> register_;
    QPointer<MacSheet> forgot_;
};

} // namespace skyvane
