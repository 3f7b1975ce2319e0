/*
 * Keeps one member's conversations, the search over them and the selection, and offers the
 * matching ones as list rows. A load or an update changes the conversation list and its folded
 * search texts together, then refilter() rebuilds rows_, which maps each row to an index in that
 * list. The selection is kept by id, so it survives reloads and searches that move or hide its
 * row. A change of signed-in member empties the list and the selection at once.
 */
#include "community/MacConversationListModel.h"

#include "community/DMEndpoints.h"
#include "net/Errors.h"
#include "net/LocalizedSearch.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <QPointer>

namespace skyvane {

MacConversationListModel::MacConversationListModel(QObject* parent)
    : QAbstractListModel(parent), action_(new MacActionState(this)) {
    // Remembered so that a userChanged signal for the same member does not empty the list.
    listedMember_ = MacSession::shared().userID();
    // Another member's conversations never stay on screen, not even until the reload arrives.
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] {
        const std::optional<qint64> member = MacSession::shared().userID();
        if (member == listedMember_)
            return;
        listedMember_ = member;
        // Cleared before the list, so the selectionChanged that setConversations() sends already
        // carries no selection.
        setSelectedID(std::nullopt);
        setConversations({});
    });
}

int MacConversationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MacConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const DMConversation& conversation = conversationAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return conversation.peer.username;
    case ConversationIDRole:
        return conversation.id;
    default:
        return {};
    }
}

QList<DMConversation> MacConversationListModel::filteredConversations() const {
    QList<DMConversation> out;
    out.reserve(rows_.size());
    for (int index : rows_)
        out.append(conversations_.at(index));
    return out;
}

// The folded lists run parallel to conversations_, with the same index for the same conversation,
// and must be complete before refilter() reads them.
void MacConversationListModel::setConversations(QList<DMConversation> conversations) {
    beginResetModel();
    conversations_ = std::move(conversations);
    foldedNames_.clear();
    foldedPreviews_.clear();
    foldedNames_.reserve(conversations_.size());
    foldedPreviews_.reserve(conversations_.size());
    for (const DMConversation& conversation : conversations_) {
        foldedNames_.append(foldedForSearch(conversation.peer.username));
        foldedPreviews_.append(foldedForSearch(conversation.lastMessagePreview));
    }
    refilter();
    endResetModel();
    // Sent even though the id is unchanged, because the conversation behind it may now have new
    // content or be gone.
    Q_EMIT selectionChanged(selectedID_);
}

void MacConversationListModel::updateConversation(const DMConversation& conversation) {
    for (qsizetype i = 0; i < conversations_.size(); ++i) {
        // A copy equal to the held one is passed over, so an update that changes nothing sends no
        // signals.
        if (conversations_.at(i).id != conversation.id || conversations_.at(i) == conversation)
            continue;
        conversations_[i] = conversation;
        foldedNames_[i] = foldedForSearch(conversation.peer.username);
        foldedPreviews_[i] = foldedForSearch(conversation.lastMessagePreview);
        // Kept to see whether the new name or preview changes which rows match. If not, only the
        // one row is reported as changed, and nothing is reported if the search hides it. With
        // rows_ holding 0 and 3, conversation 3 is row 1.
        const QList<int> shown = rows_;
        refilter();
        if (rows_ != shown) {
            // The search now lets another set of rows through.
            beginResetModel();
            endResetModel();
        } else if (const int row = int(rows_.indexOf(int(i))); row >= 0) {
            Q_EMIT dataChanged(index(row), index(row));
        }
        return;
    }
}

void MacConversationListModel::setQuery(const QString& query) {
    if (query_ == query)
        return;
    beginResetModel();
    query_ = query;
    refilter();
    endResetModel();
}

// Indices are added in ascending order, which keeps the rows in server order.
void MacConversationListModel::refilter() {
    rows_.clear();
    rows_.reserve(conversations_.size());
    if (query_.isEmpty()) {
        for (int i = 0; i < conversations_.size(); ++i)
            rows_.append(i);
        return;
    }
    // The same test as foldedContains, with the query folded once per keystroke.
    const QString needle = foldedForSearch(query_);
    // A query can fold to nothing; contains() is true for an empty string, so without this return
    // every conversation would match.
    if (needle.isEmpty())
        return;
    for (int i = 0; i < conversations_.size(); ++i) {
        if (foldedNames_.at(i).contains(needle) || foldedPreviews_.at(i).contains(needle))
            rows_.append(i);
    }
}

void MacConversationListModel::setSelectedID(std::optional<qint64> id) {
    if (selectedID_ == id)
        return;
    selectedID_ = id;
    Q_EMIT selectionChanged(selectedID_);
}

std::optional<DMConversation> MacConversationListModel::selectedConversation() const {
    if (!selectedID_)
        return std::nullopt;
    for (const DMConversation& conversation : conversations_) {
        if (conversation.id == *selectedID_)
            return conversation;
    }
    return std::nullopt;
}

int MacConversationListModel::selectedRow() const {
    if (!selectedID_)
        return -1;
    for (int row = 0; row < rows_.size(); ++row) {
        if (conversations_.at(rows_.at(row)).id == *selectedID_)
            return row;
    }
    return -1;
}

// The member is noted before the request and compared after it, so a reply for one member cannot
// fill another's list. The QPointer covers the model being destroyed during the wait.
QCoro::Task<void> MacConversationListModel::loadConversations(CancellationToken token) {
    const std::optional<qint64> member = MacSession::shared().userID();
    QPointer<MacConversationListModel> self(this);
    try {
        auto fetching = fetchDMConversations(token);
        QList<DMConversation> conversations = co_await std::move(fetching);
        // self is tested first, since nothing of this object may be touched once it is gone.
        if (!self || token.isCancelled() || MacSession::shared().userID() != member)
            co_return;
        setConversations(std::move(conversations));
        // The page shows the last failure until a load succeeds.
        action_->setMessage(std::nullopt);
    } catch (const CancelledError&) {
        // Cancelling is not a failure, so it leaves the message as it was.
        co_return;
    } catch (...) {
        if (!self || token.isCancelled())
            co_return;
        const std::exception_ptr failure = std::current_exception();
        // An error from the previous member's request is dropped rather than shown to the new one.
        if (MacSession::shared().userID() == member)
            action_->setMessage(describeError(failure));
    }
}

} // namespace skyvane
