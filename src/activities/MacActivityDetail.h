#pragma once

#include "activities/ActivityRecords.h"
#include "model/User.h"
#include "ui/KeyedLoad.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;

namespace skyvane {

class MacErrorView;
class MacNavigationLink;
class MacNavigationStack;
class MacRemoteImage;

// What the detail offers about joining, from the server's word on the viewer.
enum class ActivityJoinState {
    Joined,     // "已加入"
    Pending,    // "待处理"
    CanRequest, // the button "申请加入"
    Hidden,     // signed out, neither joined nor pending
};

// The screen of one activity: cover, title, time, place, description and head count, the join
// request, the way to its chat and member list, and disbanding. Rights come from the server's
// reply alone, except that staff who may manage activities see the member tools of every one.
// Loads when shown, again when the person comes back to it from a screen pushed over it, when the
// signed-in member or the activity id changes, after a join and from "重试".
class MacActivityDetail : public QWidget {
    Q_OBJECT
public:
    explicit MacActivityDetail(qint64 activityID, QWidget* parent = nullptr);
    ~MacActivityDetail() override;

    qint64 activityID() const { return activityID_; }
    // Shows another activity in the same place. What is on screen stays until the new reply, but
    // nothing on it acts any more.
    void setActivityID(qint64 activityID);

    const std::optional<ActivityDetailResponse>& detail() const { return detail_; }
    // The id the reply on screen was asked for.
    std::optional<qint64> shownActivityID() const { return shownID_; }
    const std::optional<QString>& error() const { return error_; }
    bool joining() const { return joining_; }
    // The reply on screen belongs to the current id: only then do its buttons act.
    bool actionsEnabled() const;
    // The activity's title, "活动" until one is loaded.
    QString titleText() const;

    // The rules of the join row and of the member tools, for any reply and viewer.
    static ActivityJoinState joinStateFor(const ActivityDetailResponse& reply, bool signedIn);
    static bool memberToolsFor(const ActivityDetailResponse& reply, const std::optional<User>& viewer);

    QCoro::Task<void> load();
    QCoro::Task<void> join();
    QCoro::Task<void> disband();
    // The confirmation "确定解散此活动？" with "解散" and "取消"; "解散" runs disband().
    QMessageBox* openDisbandConfirmation();

    QPushButton* joinButton() const { return joinButton_; }
    QLabel* joinedLabel() const { return joined_; }
    QLabel* pendingLabel() const { return pending_; }
    MacNavigationLink* chatLink() const { return chatLink_; }
    MacNavigationLink* membersLink() const { return membersLink_; }
    QPushButton* disbandButton() const { return disbandButton_; }
    MacErrorView* errorView() const { return errorView_; }
    QWidget* progressIndicator() const { return progress_; }
    QWidget* content() const { return content_; }

Q_SIGNALS:
    void titleChanged(const QString& title);
    // A load, a join or a failure changed what the screen shows.
    void stateChanged();
    // The activity was disbanded; the screen is leaving.
    void disbanded(qint64 activityID);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> fetch(std::optional<KeyedLoad::Run> run);
    void watchStack();
    void stackChanged();
    void leaveAfterDisband(qint64 activityID);
    void sync();

    qint64 activityID_;
    std::optional<ActivityDetailResponse> detail_;
    std::optional<qint64> shownID_;
    std::optional<QString> error_;
    bool joining_ = false;
    QString shownTitle_;

    KeyedLoad* keyed_;
    QPointer<MacNavigationStack> stack_;
    bool coveredInStack_ = false;
    QScrollArea* scroll_;
    QWidget* content_;
    MacRemoteImage* cover_;
    QLabel* title_;
    QLabel* startTime_;
    QLabel* place_;
    QLabel* description_;
    QLabel* countLabel_;
    QLabel* count_;
    QLabel* joined_;
    QWidget* joinedRow_ = nullptr;
    QLabel* joinedIcon_ = nullptr;
    QLabel* pending_;
    QPushButton* joinButton_;
    MacNavigationLink* chatLink_;
    MacNavigationLink* membersLink_;
    QPushButton* disbandButton_;
    QWidget* progress_;
    MacErrorView* errorView_;
};

// The "activity" window's content: the detail as the root of a navigation stack of its own, the
// window titled after the activity.
class MacActivityWindow : public QWidget {
    Q_OBJECT
public:
    explicit MacActivityWindow(qint64 activityID, QWidget* parent = nullptr);

    MacActivityDetail* detail() const { return detail_; }
    MacNavigationStack* navigation() const { return navigation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTitle();

    MacNavigationStack* navigation_;
    MacActivityDetail* detail_;
};

} // namespace skyvane
