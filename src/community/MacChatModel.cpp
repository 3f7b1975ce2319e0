#include "community/MacChatModel.h"

#include "community/DMEndpoints.h"
#include "community/MacVoiceRecorder.h"
#include "community/VoiceDownload.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <algorithm>
#include <map>

namespace skyvane {

namespace {

bool chatIDBefore(const DMMessage& message, qint64 id) {
    return message.id < id;
}

} // namespace

MacChatModel::MacChatModel(DMConversation initial, std::unique_ptr<VoiceCapture> capture, VoicePlayer* player,
                           QObject* parent)
    : QAbstractListModel(parent), initial_(std::move(initial)), action_(new MacActionState(this)),
      voice_(new MacVoiceRecorder(std::move(capture), this)),
      player_(player ? player : makeQtVoicePlayer(this)) {
    if (player_->parent() == nullptr)
        player_->setParent(this);
    connect(player_, &VoicePlayer::failed, this,
            [this] { action_->setMessage(localizedText(QStringLiteral("无法播放语音"))); });
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] {
        if (polling_ && MacSession::shared().userID() != polledMember_)
            restartPolling();
    });
}

MacChatModel::~MacChatModel() {
    loads_.cancel();
    poll_.cancel();
    playback_.cancel();
}

int MacChatModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(messages_.size());
}

QVariant MacChatModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= messages_.size())
        return {};
    const DMMessage& message = messages_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return message.body;
    case MessageIDRole:
        return message.id;
    default:
        return {};
    }
}

void MacChatModel::setLoadFailure(std::optional<QString> failure) {
    if (loadFailure_ == failure)
        return;
    loadFailure_ = std::move(failure);
    Q_EMIT loadFailureChanged();
}

void MacChatModel::setConversation(DMConversation conversation) {
    if (conversation_ == conversation)
        return;
    conversation_ = std::move(conversation);
    Q_EMIT conversationChanged();
}

void MacChatModel::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    Q_EMIT textChanged(text_);
}

bool MacChatModel::canSendText() const {
    return current().canSendText && !text_.trimmed().isEmpty();
}

void MacChatModel::setHasMore(bool hasMore) {
    if (hasMore_ == hasMore)
        return;
    hasMore_ = hasMore;
    Q_EMIT hasMoreChanged(hasMore_);
}

void MacChatModel::setLoading(bool loading) {
    if (loading_ == loading)
        return;
    loading_ = loading;
    Q_EMIT loadingChanged(loading_);
}

void MacChatModel::merge(const QList<DMMessage>& page) {
    if (page.isEmpty())
        return;
    // Copies of messages held are replaced in place; new ones are gathered in id order, a later
    // copy in the page winning over an earlier one.
    std::map<qint64, const DMMessage*> fresh;
    int firstChanged = -1;
    int lastChanged = -1;
    for (const DMMessage& message : page) {
        const auto it = std::lower_bound(messages_.begin(), messages_.end(), message.id, chatIDBefore);
        if (it != messages_.end() && it->id == message.id) {
            if (*it == message)
                continue;
            *it = message;
            const int row = int(it - messages_.begin());
            firstChanged = firstChanged < 0 ? row : std::min(firstChanged, row);
            lastChanged = std::max(lastChanged, row);
        } else {
            fresh[message.id] = &message;
        }
    }
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
    if (fresh.empty())
        return;
    const qint64 lowest = fresh.begin()->first;
    const qint64 highest = fresh.rbegin()->first;
    const int count = int(fresh.size());
    if (messages_.isEmpty() || lowest > messages_.constLast().id) {
        const int first = int(messages_.size());
        beginInsertRows({}, first, first + count - 1);
        for (const auto& entry : fresh)
            messages_.append(*entry.second);
        endInsertRows();
    } else if (highest < messages_.constFirst().id) {
        beginInsertRows({}, 0, count - 1);
        QList<DMMessage> front;
        front.reserve(count + messages_.size());
        for (const auto& entry : fresh)
            front.append(*entry.second);
        front.append(std::move(messages_));
        messages_ = std::move(front);
        endInsertRows();
    } else {
        // New ids between ones held: rare (a gap closing), so the rows are laid out anew.
        beginResetModel();
        QList<DMMessage> merged;
        merged.reserve(messages_.size() + count);
        auto next = fresh.begin();
        for (DMMessage& held : messages_) {
            for (; next != fresh.end() && next->first < held.id; ++next)
                merged.append(*next->second);
            merged.append(std::move(held));
        }
        for (; next != fresh.end(); ++next)
            merged.append(*next->second);
        messages_ = std::move(merged);
        endResetModel();
    }
}

QCoro::Task<void> MacChatModel::loadMessages(bool older) {
    if (loading_)
        co_return;
    const std::optional<qint64> member = MacSession::shared().userID();
    // A chat sheet can outlive a sign-out: nothing is asked for nobody.
    if (!member)
        co_return;
    setLoading(true);
    const quint64 generation = loadGeneration_;
    const CancellationToken token = loads_.token();
    QPointer<MacChatModel> self(this);
    std::optional<qint64> beforeID;
    if (older && !messages_.isEmpty())
        beforeID = messages_.constFirst().id;
    std::exception_ptr failure;
    std::optional<DMMessagePage> page;
    try {
        auto fetching = fetchDMMessages(initial_.id, beforeID, kDMMessagePageSize, token);
        page = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone, or superseded by a change of member that already cleared the flag.
    if (!self || token.isCancelled() || generation != loadGeneration_)
        co_return;
    setLoading(false);
    if (MacSession::shared().userID() != member)
        co_return;
    if (failure) {
        setLoadFailure(describeError(failure));
        co_return;
    }
    setLoadFailure(std::nullopt);
    setConversation(page->conversation);
    if (older || messages_.isEmpty())
        setHasMore(page->hasMore);
    merge(page->messages);
}

void MacChatModel::startPolling(std::function<bool()> applicationActive) {
    applicationActive_ = std::move(applicationActive);
    polling_ = true;
    restartPolling();
}

void MacChatModel::stopPolling() {
    polling_ = false;
    poll_.cancel();
}

void MacChatModel::restartPolling() {
    polledMember_ = MacSession::shared().userID();
    auto loop = poll(poll_.renew(), applicationActive_);
}

void MacChatModel::dropLoadInFlight() {
    if (!loading_)
        return;
    ++loadGeneration_;
    loads_.renew();
    setLoading(false);
}

QCoro::Task<void> MacChatModel::poll(CancellationToken token, std::function<bool()> applicationActive) {
    // A new poll runs under a new key (another member): a load for the previous one is dropped at
    // once, so this one loads immediately.
    dropLoadInFlight();
    QPointer<MacChatModel> self(this);
    auto first = loadMessages(false);
    co_await std::move(first);
    while (self && !token.isCancelled()) {
        try {
            auto sleeping = Clock::shared().wait(kChatPollIntervalMs, token);
            co_await std::move(sleeping);
        } catch (const CancelledError&) {
            co_return;
        }
        if (!self || token.isCancelled())
            co_return;
        if (!applicationActive || applicationActive()) {
            auto loading = self->loadMessages(false);
            co_await std::move(loading);
        }
    }
}

void MacChatModel::leave() {
    stopPolling();
    playback_.cancel();
    if (player_)
        player_->stop();
    voice_->reset();
}

QCoro::Task<void> MacChatModel::reloadNewest() {
    auto loading = loadMessages(false);
    co_await std::move(loading);
}

QCoro::Task<void> MacChatModel::recall(qint64 messageID) {
    QPointer<MacChatModel> self(this);
    auto running = action_->run([self, messageID]() -> QCoro::Task<void> {
        auto recalling = recallDMMessage(messageID);
        co_await std::move(recalling);
        if (self) {
            auto reloading = self->reloadNewest();
            co_await std::move(reloading);
        }
    });
    co_await std::move(running);
}

// Runs one send; the conversation it returns is stored, and the newest page reloads whether or not
// the send went through, so a message the server stored despite a refusal shows before the member
// tries again.
QCoro::Task<void> MacChatModel::sendAndReload(QPointer<MacChatModel> self, SendStep send, bool clearsText) {
    std::exception_ptr failure;
    try {
        auto sending = send();
        const DMConversation conversation = co_await std::move(sending);
        if (self) {
            self->setConversation(conversation);
            if (clearsText)
                self->setText(QString());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        auto reloading = self->reloadNewest();
        co_await std::move(reloading);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> MacChatModel::sendText() {
    if (!canSendText())
        co_return;
    QPointer<MacChatModel> self(this);
    const qint64 conversationID = initial_.id;
    const QString text = text_;
    auto running = action_->run([self, conversationID, text]() -> QCoro::Task<void> {
        auto sending = sendAndReload(
            self,
            [conversationID, text]() -> QCoro::Task<DMConversation> {
                auto posting = sendDMText(conversationID, text);
                const DMSentMessage sent = co_await std::move(posting);
                co_return sent.conversation;
            },
            true);
        co_await std::move(sending);
    });
    co_await std::move(running);
}

QCoro::Task<void> MacChatModel::sendPhotos(QList<qint64> photoIDs) {
    QPointer<MacChatModel> self(this);
    const qint64 conversationID = initial_.id;
    auto running = action_->run([self, conversationID, photoIDs]() -> QCoro::Task<void> {
        auto sending = sendAndReload(
            self,
            [conversationID, photoIDs]() -> QCoro::Task<DMConversation> {
                auto posting = sendDMPhotos(conversationID, photoIDs);
                const DMSentPhotos sent = co_await std::move(posting);
                co_return sent.conversation;
            },
            false);
        co_await std::move(sending);
    });
    co_await std::move(running);
}

QCoro::Task<void> MacChatModel::toggleVoice() {
    QPointer<MacChatModel> self(this);
    const qint64 conversationID = initial_.id;
    auto running = action_->run([self, conversationID]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        if (!self->voice_->recording()) {
            auto starting = self->voice_->start();
            co_await std::move(starting);
            co_return;
        }
        auto stopping = self->voice_->stop();
        const VoiceClip clip = co_await std::move(stopping);
        auto sending = sendAndReload(
            self,
            [conversationID, clip]() -> QCoro::Task<DMConversation> {
                auto posting = sendDMVoice(conversationID, clip.bytes, clip.durationSeconds);
                const DMSentMessage sent = co_await std::move(posting);
                co_return sent.conversation;
            },
            false);
        co_await std::move(sending);
    });
    co_await std::move(running);
}

QCoro::Task<void> MacChatModel::playVoice(QUrl url) {
    if (!player_)
        co_return;
    player_->stop();
    if (!player_->hasOutput()) {
        action_->setMessage(localizedText(QStringLiteral("没有可用的音频输出设备")));
        co_return;
    }
    const CancellationToken token = playback_.renew();
    try {
        auto downloading = downloadVoiceRecording(url, token);
        QByteArray recording = co_await std::move(downloading);
        if (token.isCancelled())
            co_return;
        player_->play(std::move(recording));
    } catch (const CancelledError&) {
    } catch (...) {
        if (!token.isCancelled())
            action_->setMessage(localizedText(QStringLiteral("无法播放语音")));
    }
}

} // namespace skyvane
