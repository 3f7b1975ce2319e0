#pragma once

#include "model/MessageItem.h"
#include "net/CancellationToken.h"

#include <QAbstractListModel>
#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

class MacActionState;

// The member's notifications as the server last listed them, and the two mark actions. The read
// state only ever changes through the reload that follows a successful mark.
class MacNotificationsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, ContentRole, TimeRole, UnreadRole, IDRole };

    explicit MacNotificationsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<MessageItem>& items() const { return items_; }
    MacActionState* action() const { return action_; }

    // Lists the notifications for the member signed in now; a reply that comes after the token was
    // cancelled or the member changed is dropped. Without a member, empties the list and sends
    // nothing. A failure (unless cancelled) becomes the action's message; never throws.
    QCoro::Task<void> load(CancellationToken cancel = {});
    // Marks one (also an already read one) or every notification read, then reloads; ignored
    // while another mark runs.
    QCoro::Task<void> markRead(qint64 messageID);
    QCoro::Task<void> markAllRead();
    // Empties the list at once, for a change of member.
    void clear();
    // Replaces the whole list, as an accepted list reply does.
    void setItems(QList<MessageItem> items);

    // The mark: only a notification whose "is_read" is exactly 1 counts as read.
    static bool isUnread(const MessageItem& item) { return item.isRead.value_or(0) != 1; }

private:
    QCoro::Task<void> markThenReload(std::optional<qint64> messageID);

    MacActionState* action_;
    QList<MessageItem> items_;
};

} // namespace skyvane
