#pragma once

// The inline failure banner: the failure text with a warning symbol, and "重试". Each press starts
// another run of the retry action, even while one runs: the caller's action (usually a keyed
// load's reload) decides what overlapping runs do. The banner reports nothing of the outcome; the
// caller replaces or removes it when its own state changes.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace skyvane {

class MacErrorView : public QWidget {
    Q_OBJECT
public:
    using Retry = std::function<QCoro::Task<void>()>;

    // `message` is shown unchanged, as plain text. The button's object name is "errorRetryButton".
    MacErrorView(QString message, Retry retry, QWidget* parent = nullptr);

    QString message() const { return message_; }
    void setMessage(QString message);
    // Shows the banner with the failure's text, or hides it when there is none: a page's load
    // failure maps onto it one to one.
    void setFailure(const std::optional<QString>& failure);
    QPushButton* retryButton() const { return retryButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QString message_;
    Retry retry_;
    QLabel* symbol_;
    QLabel* messageLabel_;
    QPushButton* retryButton_;
};

} // namespace skyvane
