#pragma once

#include "activities/ActivityRecords.h"
#include "ui/KeyedLoad.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;
class QVBoxLayout;

namespace skyvane {

class ActionAlert;
class MacActionState;

// The members of one activity, titled "参与者": each with the label of their role and, for the
// activity's owner, the button that makes a member an activity administrator or takes it back.
// One role change at a time; the list reloads inside the change, so its buttons stay disabled
// until the server's new list is on screen.
class MacActivityMembers : public QWidget {
    Q_OBJECT
public:
    MacActivityMembers(qint64 activityID, bool owner, QWidget* parent = nullptr);

    qint64 activityID() const { return activityID_; }
    bool owner() const { return owner_; }
    const QList<ActivityMemberItem>& members() const { return members_; }

    // Loads the list; failures go to the alert. Never throws.
    QCoro::Task<void> load();
    // Makes the member an activity administrator, or a participant again; through the action state.
    QCoro::Task<void> toggleAdmin(ActivityMemberItem member);
    // Whether a row offers the role button.
    bool offersRoleButton(const ActivityMemberItem& member) const;

    MacActionState* actionState() const { return action_; }
    int rowCount() const { return int(rows_.size()); }
    QWidget* row(int index) const { return rows_.value(index); }
    // The role button of a row; none where the row has none.
    QPushButton* roleButton(int index) const;

Q_SIGNALS:
    void membersChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> fetch(std::optional<KeyedLoad::Run> run);
    void rebuildRows();
    void syncButtons();

    qint64 activityID_;
    bool owner_;
    MacActionState* action_;
    ActionAlert* alert_;
    KeyedLoad* keyed_;
    QList<ActivityMemberItem> members_;
    QList<QWidget*> rows_;
    QVBoxLayout* rowsLayout_;
};

} // namespace skyvane
