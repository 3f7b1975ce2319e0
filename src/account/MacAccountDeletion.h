#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace skyvane {

class MacAccountDeletionModel;

// The account deletion page, pushed from the security page. It closes itself (leaving the
// navigation stack) once the account is deleted or the member it was opened for is gone.
class MacAccountDeletion : public QWidget {
    Q_OBJECT
public:
    explicit MacAccountDeletion(QWidget* parent = nullptr);
    MacAccountDeletionModel* model() const { return model_; }
    // The rows on show: "locked", "final", "code", "apple" or "password".
    QString shownCase() const;

Q_SIGNALS:
    void closed();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    void sync();
    void syncDialogs();
    void close();

    MacAccountDeletionModel* model_;
    QLabel* title_;
    QStackedWidget* rows_;
    QLabel* locked_;
    QLabel* finalHeadline_;
    QList<QLabel*> finalItems_;
    QPushButton* delete_;
    QLabel* codePrompt_;
    QLineEdit* code_;
    QPushButton* verify_;
    QPushButton* resend_;
    QLabel* applePrompt_;
    QPushButton* apple_;
    QLabel* appleUnavailable_;
    QLineEdit* password_;
    QPushButton* authenticate_;
    QProgressBar* progress_;
    QPointer<QMessageBox> emailDialog_;
    QPointer<QMessageBox> deleteDialog_;
    bool closing_ = false;
};

} // namespace skyvane
