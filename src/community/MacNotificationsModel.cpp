/*
 * Fetches the signed-in member's notifications, exposes them to a view as list rows, and posts the
 * marks that turn them read. load replaces the rows through setItems, after checking that the
 * reply still belongs to the current member. Both marks go through markThenReload, which runs
 * inside the shared action and finishes with a load. Failures of loading end up as the message of
 * that same action.
 */
#include "community/MacNotificationsModel.h"

#include "model/ActionMessageResponse.h"
#include "net/APIRequest.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <QPointer>

namespace skyvane {

namespace {

const QString kNotificationsPath = QStringLiteral("api/messages.php");

} // namespace

MacNotificationsModel::MacNotificationsModel(QObject* parent)
    : QAbstractListModel(parent), action_(new MacActionState(this)) {}

int MacNotificationsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant MacNotificationsModel::data(const QModelIndex& index, int role) const {
    // The upper bound covers an index kept from before a reset that shortened the list.
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    const MessageItem& item = items_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return item.typeTitle();
    case ContentRole:
        return item.content.value_or(QString());
    case TimeRole:
        return item.createdAt.value_or(QString());
    case UnreadRole:
        return isUnread(item);
    case IDRole:
        return item.id;
    default:
        return {};
    }
}

void MacNotificationsModel::setItems(QList<MessageItem> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

void MacNotificationsModel::clear() {
    // An empty list skips the reset, which would make attached views drop their selection and lay
    // out again for nothing.
    if (!items_.isEmpty())
        setItems({});
}

QCoro::Task<void> MacNotificationsModel::load(CancellationToken cancel) {
    // The member is noted before the request and compared after it. If member 5 asked and member 8
    // is signed in when the reply comes, the rows of 5 are not shown to 8.
    const std::optional<qint64> member = MacSession::shared().userID();
    if (!member) {
        clear();
        co_return;
    }
    // The model can be destroyed while the request is awaited, so members are touched afterwards
    // only once self is known to be set.
    QPointer<MacNotificationsModel> self(this);
    try {
        auto listing =
            getRecord<MessagesListResponse>(&APIClient::shared(), kNotificationsPath,
                                            {{QStringLiteral("action"), QStringLiteral("list")}}, cancel);
        MessagesListResponse reply = co_await std::move(listing);
        // A refusal by the server is thrown inside the try, so it takes the same path, with the
        // same stale checks, as a network failure.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
        if (!self || cancel.isCancelled() || MacSession::shared().userID() != member)
            co_return;
        // A successful reply without data counts as an empty list.
        self->setItems(reply.data.value_or(QList<MessageItem>{}));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A reply for another member is as stale as a cancelled one.
        if (self && !cancel.isCancelled() && MacSession::shared().userID() == member)
            self->action_->setMessage(describeError(failure));
    }
}

QCoro::Task<void> MacNotificationsModel::markRead(qint64 messageID) {
    auto marking = markThenReload(messageID);
    co_await std::move(marking);
}

QCoro::Task<void> MacNotificationsModel::markAllRead() {
    auto marking = markThenReload(std::nullopt);
    co_await std::move(marking);
}

// An id posts "read" for that message; no id posts "read_all" with an empty form.
QCoro::Task<void> MacNotificationsModel::markThenReload(std::optional<qint64> messageID) {
    QPointer<MacNotificationsModel> self(this);
    auto running = action_->run([self, messageID]() -> QCoro::Task<void> {
        FormFields fields;
        if (messageID)
            fields.insert(QStringLiteral("message_id"), QString::number(*messageID));
        const QString action = messageID ? QStringLiteral("read") : QStringLiteral("read_all");
        auto posting = postFormRecord<ActionMessageResponse>(
            &APIClient::shared(), kNotificationsPath, {{QStringLiteral("action"), action}}, fields, {});
        const ActionMessageResponse reply = co_await std::move(posting);
        // Throwing here leaves the closure before the reload, so the rows keep their read state
        // after a refused mark.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
        if (!self)
            co_return;
        // load catches its own failures, so a mark that worked followed by a failed reload is not
        // thrown out as a failed mark.
        auto reloading = self->load();
        co_await std::move(reloading);
    });
    co_await std::move(running);
}

} // namespace skyvane
