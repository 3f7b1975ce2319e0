#pragma once

#include <QByteArray>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace skyvane {

class MacLegalDocuments;
class MacRegisterModel;

// The registration form: user name, e-mail with its code, password twice, avatar and agreement to
// the terms. A successful registration signs the new member in and emits finished().
class MacRegisterView : public QWidget {
    Q_OBJECT
public:
    explicit MacRegisterView(QWidget* parent = nullptr);

    MacRegisterModel* model() const { return model_; }

Q_SIGNALS:
    void finished();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void sync();
    void showTerms(bool shown);

    MacRegisterModel* model_;
    QStackedWidget* stack_;
    QWidget* form_;
    QLabel* usernameLabel_;
    QLineEdit* username_;
    QLabel* emailLabel_;
    QLineEdit* email_;
    QPushButton* sendCode_;
    QLabel* codeLabel_;
    QLineEdit* code_;
    QLabel* passwordLabel_;
    QLineEdit* password_;
    QLabel* confirmationLabel_;
    QLineEdit* confirmation_;
    QLabel* avatarPreview_;
    QPushButton* pickAvatar_;
    QPushButton* readTerms_;
    QCheckBox* agreed_;
    QPushButton* submit_;
    QProgressBar* progress_;
    QPushButton* termsBack_;
    MacLegalDocuments* terms_ = nullptr;
    QByteArray shownAvatar_;
};

} // namespace skyvane
