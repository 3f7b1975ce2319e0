#pragma once

#include "community/DMRecords.h"
#include "community/VoiceCapture.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace skyvane {

class KeyedLoad;
class MacChatModel;
class MacErrorView;
class WindowPhaseWatcher;

// One conversation: its messages (newest at the bottom, older pages on "加载更多"), the status line,
// the compose bar and the settings and photo sheets. Polls every 8 s while the application is
// active. Rows are painted by a delegate: no widget per message.
class MacChatView : public QWidget {
    Q_OBJECT
public:
    explicit MacChatView(DMConversation initial, QWidget* parent = nullptr,
                         std::unique_ptr<VoiceCapture> capture = {}, VoicePlayer* player = nullptr);
    ~MacChatView() override;

    MacChatModel* model() const { return model_; }
    QListView* messageList() const { return list_; }
    QPlainTextEdit* textField() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    QToolButton* photoButton() const { return photoButton_; }
    QToolButton* voiceButton() const { return voiceButton_; }
    QPushButton* loadMoreButton() const { return loadMore_; }
    QLabel* statusLine() const { return status_; }
    // The failure of the last load with "重试", above the messages; hidden after a success.
    MacErrorView* errorView() const { return error_; }
    WindowPhaseWatcher* phaseWatcher() const { return phase_; }

    // The sheets, opened as the toolbar and the compose bar do.
    QWidget* openSettings();
    QWidget* openPhotoPicker();

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    void syncConversation();
    void syncControls();
    void syncLoadFailure();
    void fitFieldHeight();
    void activateRow(const QModelIndex& index);
    void showRowMenu(const QPoint& position);

    MacChatModel* model_;
    WindowPhaseWatcher* phase_;
    KeyedLoad* load_;
    QLabel* title_;
    QToolButton* settingsButton_;
    QPushButton* loadMore_;
    MacErrorView* error_;
    QListView* list_;
    QLabel* status_;
    QToolButton* photoButton_;
    QToolButton* voiceButton_;
    QPlainTextEdit* field_;
    QPushButton* send_;
    bool stickToBottom_ = false;
    QPointer<QWidget> settingsSheet_;
    QPointer<QWidget> photoSheet_;
};

} // namespace skyvane
