#pragma once

#include "model/Comment.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace skyvane {

// The comments section of the photo window: the server's list, flat (replies are not shown), and
// one field to post a new comment. Posting is the window's: "发送" emits sendRequested.
class MacPhotoComments : public QWidget {
    Q_OBJECT
public:
    explicit MacPhotoComments(QWidget* parent = nullptr);

    void setComments(const QList<PhotoCommentItem>& comments);
    void setSignedIn(bool signedIn);
    // While a post runs "发送" ignores presses.
    void setSending(bool sending);
    QString text() const;
    void setText(const QString& text);

    QLineEdit* field() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    int rowCount() const { return rowCount_; }

Q_SIGNALS:
    void sendRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncSend();

    QList<PhotoCommentItem> comments_;
    QLabel* header_;
    QWidget* rows_ = nullptr;
    QVBoxLayout* column_;
    QLineEdit* field_;
    QPushButton* send_;
    bool signedIn_ = false;
    bool sending_ = false;
    int rowCount_ = 0;
};

} // namespace skyvane
