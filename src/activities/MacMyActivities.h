#pragma once

#include "activities/ActivityRecords.h"
#include "net/CancellationToken.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAction;
class QVBoxLayout;

namespace skyvane {

class ActionAlert;
class MacActionState;

// The status shown for one of the member's join applications.
QString activityApplicationStatusText(const std::optional<QString>& requestStatus);

// "我的活动": what the member created and joined, their applications and the join requests
// waiting on them as organiser, with approve and reject. The four lists load together and change
// only together: one failing list keeps all four as they were.
class MacMyActivities : public QWidget {
    Q_OBJECT
public:
    explicit MacMyActivities(QWidget* parent = nullptr);
    ~MacMyActivities() override;

    QCoro::Task<void> load();
    // "approve" or "reject".
    QCoro::Task<void> decide(qint64 requestID, QString decision);

    const QList<ActivityItem>& created() const { return created_; }
    const QList<ActivityItem>& joined() const { return joined_; }
    const QList<ActivityApplicationItem>& applications() const { return applications_; }
    const QList<ActivityJoinRequestItem>& requests() const { return requests_; }
    MacActionState* actionState() const { return action_; }
    QAction* refreshAction() const { return refreshAction_; }

Q_SIGNALS:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void retranslate();

    MacActionState* action_;
    ActionAlert* alert_;
    QList<ActivityItem> created_;
    QList<ActivityItem> joined_;
    QList<ActivityApplicationItem> applications_;
    QList<ActivityJoinRequestItem> requests_;
    CancellationSource pageCancel_;

    QVBoxLayout* column_;
    QAction* refreshAction_;
};

} // namespace skyvane
