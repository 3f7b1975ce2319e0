#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace skyvane {

class MacPasswordFlowModel;

// A new password after an e-mail code: the forgotten-password sheet of the sign-in form, or with
// `changing` the signed-in member's password change. finished() asks the host to close it.
class MacPasswordFlow : public QWidget {
    Q_OBJECT
public:
    explicit MacPasswordFlow(bool changing = false, QWidget* parent = nullptr);

    MacPasswordFlowModel* model() const { return model_; }

Q_SIGNALS:
    void finished();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    void sync();

    MacPasswordFlowModel* model_;
    QStackedWidget* steps_;
    QLabel* emailLabel_;
    QLineEdit* email_;
    QPushButton* sendCode_;
    QLabel* codeLabel_;
    QLineEdit* code_;
    QPushButton* next_;
    QLabel* passwordLabel_;
    QLineEdit* password_;
    QLabel* confirmationLabel_;
    QLineEdit* confirmation_;
    QPushButton* submit_;
    QProgressBar* progress_;
};

} // namespace skyvane
