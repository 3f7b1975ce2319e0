#pragma once

#include "account/LazyPhotoGrid.h"
#include "account/MacSheet.h"
#include "community/DMRecords.h"
#include "community/SVProfileHeaderMetrics.h"
#include "model/ProfileRecords.h"
#include "ui/KeyedLoad.h"
#include "ui/MacErrorView.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skyvane {

class ActionAlert;
class MacActionState;
class MacChatView;

// One member's public page: the header with the background, avatar, name and statistics; "添加好友"
// and "私聊" for other members; the introduction and city; the grid of the member's photos. A
// conversation opened here shows in a chat sheet. Loads when shown and whenever the member shown
// (or the viewer) changes; a failure shows "重试".
class MacPublicProfile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 230;
    static constexpr int kGridMinimumColumn = 220;
    static constexpr int kGridSpacing = 20;

    explicit MacPublicProfile(qint64 userID, QWidget* parent = nullptr);
    ~MacPublicProfile() override;

    qint64 userID() const { return userID_; }
    // Shows another member: the page keeps the earlier profile until the new one is accepted.
    void setUserID(qint64 userID);

    const std::optional<UserProfileResponse>& result() const { return result_; }
    const std::optional<QString>& error() const { return error_; }
    MacActionState* action() const { return action_; }

    // Parts of the page as now shown (null when the state does not show them).
    SVProfileHeaderMetrics* metrics() const { return metrics_; }
    QWidget* header() const { return header_; }
    QWidget* buttonRow() const { return buttonRow_; }
    QPushButton* friendButton() const { return friendButton_; }
    QPushButton* privateButton() const { return privateButton_; }
    QLabel* bioLabel() const { return bio_; }
    QLabel* cityLabel() const { return city_; }
    LazyPhotoGrid* photoGrid() const { return grid_; }
    MacErrorView* errorView() const { return errorView_; }
    QWidget* loadingIndicator() const { return loading_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // The chat sheet, open while a conversation is set.
    const std::optional<DMConversation>& chat() const { return chat_; }
    MacSheet* chatSheet() const { return chatSheet_; }
    MacChatView* chatView() const;
    void closeChat();

    // Opens the conversation in `mode` ("friend" or "private") through the action state.
    QCoro::Task<void> openConversation(QString mode);

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void rebuild();
    void syncButtons();
    void retranslate();
    void presentChat(DMConversation conversation);
    QWidget* makeHeader(const UserProfileInfo& user);

    qint64 userID_;
    std::optional<UserProfileResponse> result_;
    std::optional<QString> error_;
    std::optional<DMConversation> chat_;
    MacActionState* action_;
    ActionAlert* alert_;
    KeyedLoad* load_;

    QScrollArea* scroll_;
    QVBoxLayout* column_;
    QPointer<QWidget> header_;
    QPointer<SVProfileHeaderMetrics> metrics_;
    QPointer<QWidget> buttonRow_;
    QPointer<QPushButton> friendButton_;
    QPointer<QPushButton> privateButton_;
    QPointer<QLabel> bio_;
    QPointer<QLabel> city_;
    QPointer<LazyPhotoGrid> grid_;
    QPointer<MacErrorView> errorView_;
    QPointer<QWidget> loading_;
    QPointer<MacSheet> chatSheet_;
};

} // namespace skyvane
