#pragma once

#include "activities/ActivityRecords.h"
#include "net/CancellationToken.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skyvane {

class ActionAlert;
class MacActionState;
class WindowPhaseWatcher;

// The group chat of one activity, titled "活动聊天": every message of the server's list in its
// order, and the composer for a text or a picture, or the notice for a viewer who may only read.
// While it is shown it reloads at once and then 8 seconds after each reload has ended, skipping
// the reload while no Skyvane window has the focus.
class MacActivityChat : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPollIntervalMs = 8000;

    explicit MacActivityChat(qint64 activityID, QWidget* parent = nullptr);
    ~MacActivityChat() override;

    qint64 activityID() const { return activityID_; }
    const QList<ActivityChatMessage>& messages() const { return messages_; }
    bool readOnly() const { return readOnly_; }
    QString text() const;
    void setText(const QString& text);

    // Loads the list and shows it; failures go to the alert. Never throws.
    QCoro::Task<void> reload();
    // "发送": the typed text as it stands; the field empties once the server took it.
    QCoro::Task<void> sendText();
    // "发送图片": a picture picked from a file, the typed text left alone.
    QCoro::Task<void> sendPicture();
    // Applies a list as a reload does; rows already showing the same message stay as they are.
    void applyMessages(QList<ActivityChatMessage> messages);

    MacActionState* actionState() const { return action_; }
    WindowPhaseWatcher* phaseWatcher() const { return phase_; }
    QLineEdit* field() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* pictureButton() const { return picture_; }
    QWidget* composer() const { return composer_; }
    QLabel* readOnlyNotice() const { return notice_; }
    // The rows on screen, one per message.
    int rowCount() const { return int(rows_.size()); }
    QWidget* row(int index) const { return rows_.value(index); }

Q_SIGNALS:
    void messagesChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> poll(CancellationToken token);
    // `tick`: a reload of the polling's 8-second rhythm, which does not raise again the failure
    // the member was already shown since the last successful reload.
    QCoro::Task<void> fetchInto(CancellationToken token, bool tick = false);
    void reportLoadFailure(const QString& failure, bool tick);
    QCoro::Task<void> sendMessage(QString content, bool withPicture);
    void fillRow(QWidget* row, const ActivityChatMessage& message);
    void sync();

    qint64 activityID_;
    MacActionState* action_;
    ActionAlert* alert_;
    WindowPhaseWatcher* phase_;
    QList<ActivityChatMessage> messages_;
    QList<QWidget*> rows_;
    bool readOnly_ = true;
    CancellationSource polling_;
    bool pollingRunning_ = false;
    // The reload failure shown since the last successful reload, if any.
    std::optional<QString> shownLoadFailure_;

    QScrollArea* scroll_;
    QVBoxLayout* rowsLayout_;
    QLabel* notice_;
    QWidget* composer_;
    QPushButton* picture_;
    QLineEdit* field_;
    QPushButton* send_;
};

} // namespace skyvane
