#pragma once

#include "community/DMRecords.h"
#include "net/CancellationToken.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

class MacActionState;

// The member's conversations as the server last sent them, the search over their names and
// previews, and the selected conversation. The rows are the conversations that pass the search.
// Main thread only.
class MacConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ConversationIDRole = Qt::UserRole + 1 };

    explicit MacConversationListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QList<DMConversation>& conversations() const { return conversations_; }
    const DMConversation& conversationAt(int row) const { return conversations_.at(rows_.at(row)); }
    // The filtered list, in server order.
    QList<DMConversation> filteredConversations() const;
    void setConversations(QList<DMConversation> conversations);
    // Replaces the held copy of that conversation (by id) with a newer one the chat got from the
    // server, so its row shows the preview and unread count after reading and sending. A
    // conversation not in the list is ignored.
    void updateConversation(const DMConversation& conversation);

    const QString& query() const { return query_; }
    // Used as typed, not trimmed.
    void setQuery(const QString& query);

    std::optional<qint64> selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<qint64> id);
    // The selected conversation looked up in the whole list (the first with that id), not only in
    // the rows the search lets through.
    std::optional<DMConversation> selectedConversation() const;
    // The row of the selected conversation, or -1 when the search hides it.
    int selectedRow() const;

    MacActionState* action() const { return action_; }

    // Fetches the list and replaces it whole, unless the token was cancelled or another member
    // signed in meanwhile. A failure goes to action(), and a success clears it.
    QCoro::Task<void> loadConversations(CancellationToken token = {});

Q_SIGNALS:
    void selectionChanged(std::optional<qint64> id);

private:
    void refilter();

    QList<DMConversation> conversations_;
    QList<QString> foldedNames_;    // folded once per load
    QList<QString> foldedPreviews_; // folded once per load
    QList<int> rows_;               // indices into conversations_ that pass the search
    QString query_;
    std::optional<qint64> selectedID_;
    std::optional<qint64> listedMember_;
    MacActionState* action_;
};

} // namespace skyvane
