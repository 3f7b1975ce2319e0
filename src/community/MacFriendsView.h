#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace skyvane {

class KeyedLoad;
class MacChatView;
class MacErrorView;
class MacConversationListModel;

// The page "好友": the member's conversations beside the chat of the selected one. The list loads
// when the page shows, when the member changes and on "刷新"; it is not polled. A failed load
// shows inline above the list, which keeps what it had.
class MacFriendsView : public QWidget {
    Q_OBJECT
public:
    explicit MacFriendsView(QWidget* parent = nullptr);

    MacConversationListModel* model() const { return model_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* refreshButton() const { return refresh_; }
    QListView* conversationList() const { return list_; }
    QSplitter* splitter() const { return splitter_; }
    // The chat shown on the right, none while the empty state shows.
    MacChatView* chat() const { return chat_; }
    // The failure of the last load with "重试", shown above the list; hidden after a success.
    MacErrorView* errorView() const { return error_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void showSelected();
    void syncListSelection();
    void syncError();

    MacConversationListModel* model_;
    KeyedLoad* load_;
    QLineEdit* search_;
    QPushButton* refresh_;
    MacErrorView* error_;
    QSplitter* splitter_;
    QListView* list_;
    QStackedWidget* detail_;
    QWidget* empty_;
    QLabel* emptyDescription_;
    MacChatView* chat_ = nullptr;
    std::optional<qint64> shownID_;
};

} // namespace skyvane
