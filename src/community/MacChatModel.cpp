/*
 * Holds one conversation as a list model, its messages kept in ascending id order without
 * duplicates. Each page, whether from the poll, a request for older messages or the reload after a
 * send, goes through loadMessages() into merge(), which turns it into the smallest model change it
 * can. Sends, recalls and voice recording run through action_, while loads report through
 * loadFailure_. Three cancellation sources keep loads, the poll loop and voice playback apart, so
 * one can be stopped without the others. Coroutines outlive their callers, so they check a
 * QPointer or token after waiting before they use the model.
 */
#include "community/MacChatModel.h"

#include "community/DMEndpoints.h"
#include "community/MacVoiceRecorder.h"
#include "community/VoiceDownload.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <QVarLengthArray>

#include <algorithm>

namespace skyvane {

namespace {

// The ordering for the binary search in merge(), valid because messages_ is sorted by id.
bool chatIDBefore(const std::unique_ptr<DMMessage>& message, qint64 id) {
    return message->id < id;
}

} // namespace

MacChatModel::MacChatModel(DMConversation initial, std::unique_ptr<VoiceCapture> capture, VoicePlayer* player,
                           QObject* parent)
    : QAbstractListModel(parent), initial_(std::move(initial)), action_(new MacActionState(this)),
      voice_(new MacVoiceRecorder(std::move(capture), this)),
      player_(player ? player : makeQtVoicePlayer(this)) {
    // A player without a parent is adopted and dies with the model; one that has a parent stays
    // with its owner.
    if (player_->parent() == nullptr)
        player_->setParent(this);
    connect(player_, &VoicePlayer::failed, this,
            [this] { action_->setMessage(localizedText(QStringLiteral("无法播放语音"))); });
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] {
        // A signal that leaves the member the same does not restart the loop. Signing out does:
        // the id becomes empty, which differs from polledMember_, and the new loop then asks for
        // nothing until someone is signed in.
        if (polling_ && MacSession::shared().userID() != polledMember_)
            restartPolling();
    });
}

MacChatModel::~MacChatModel() {
    // Coroutines still waiting hold these tokens and find them cancelled when they resume, which
    // tells them not to touch the model.
    loads_.cancel();
    poll_.cancel();
    playback_.cancel();
}

int MacChatModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(messages_.size());
}

QVariant MacChatModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= messages_.size())
        return {};
    const DMMessage& message = *messages_.at(size_t(index.row()));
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
    // Like the other setters here, this signals only a real change, so a poll that brings the same
    // result again causes no updates.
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
    // Trimming only decides whether there is something to send; a draft of spaces alone does not
    // count.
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

// Keeps messages_ sorted by id with each id held once. With 10, 11 and 12 held, a page of 11 and
// 13 replaces row 1 if that message differs and appends 13 as row 3.
void MacChatModel::merge(const QList<DMMessage>& page) {
    if (page.isEmpty())
        return;
    // Copies of messages held are replaced in place; new ones are gathered with their place in the
    // page, so that sorting by id and keeping the last of equal ids lets a later copy win. A poll
    // runs this every few seconds over thousands of rows, hence no allocation for a usual page's
    // bookkeeping and no search for ids newer than every row held.
    struct Fresh {
        qint64 id;
        qsizetype position;
        bool operator<(const Fresh& other) const {
            return id != other.id ? id < other.id : position < other.position;
        }
    };
    QVarLengthArray<Fresh, 64> fresh;
    const bool anyHeld = !messages_.empty();
    // The 0 for an empty list is a filler; each use is guarded by anyHeld.
    const qint64 newestHeld = anyHeld ? messages_.back()->id : 0;
    int firstChanged = -1;
    int lastChanged = -1;
    for (qsizetype position = 0; position < page.size(); ++position) {
        const DMMessage& message = page.at(position);
        if (anyHeld && message.id <= newestHeld) {
            const auto it = std::lower_bound(messages_.begin(), messages_.end(), message.id, chatIDBefore);
            if (it != messages_.end() && (*it)->id == message.id) {
                // An equal copy is skipped, so a poll that finds nothing new emits no signal at
                // all.
                if (**it == message)
                    continue;
                **it = message;
                const int row = int(it - messages_.begin());
                firstChanged = firstChanged < 0 ? row : std::min(firstChanged, row);
                lastChanged = std::max(lastChanged, row);
                continue;
            }
        }
        // Reached by ids newer than all held ones, by ids missing among the held ones, and by the
        // whole page when nothing is held.
        fresh.append({message.id, position});
    }
    // One signal spans the first to the last replaced row, and unchanged rows between them are
    // included. It goes out before any insertion, while these row numbers still hold.
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
    if (fresh.isEmpty())
        return;
    std::sort(fresh.begin(), fresh.end());
    // The last copy of each id.
    const auto kept = std::unique(fresh.rbegin(), fresh.rend(),
                                  [](const Fresh& a, const Fresh& b) { return a.id == b.id; });
    // Going backwards, std::unique keeps the first of equal ids it meets, which is the latest
    // copy, and packs the survivors at the back. From 5 at position 0, 5 at position 3 and 7 at
    // position 1, the first entry is erased and 5 at position 3 and 7 stay.
    fresh.erase(fresh.begin(), kept.base());
    const auto copy = [&page](const Fresh& entry) {
        return std::make_unique<DMMessage>(page.at(entry.position));
    };
    const int count = int(fresh.size());
    // With the fresh ids sorted, looking at the first or the last one is enough to tell whether
    // they all belong after or before the held rows.
    if (!anyHeld || fresh.front().id > newestHeld) {
        const int first = int(messages_.size());
        // The last row is inclusive: with 3 rows held and 2 new ones the range is 3 to 4.
        beginInsertRows({}, first, first + count - 1);
        for (const Fresh& entry : fresh)
            messages_.push_back(copy(entry));
        endInsertRows();
    } else if (fresh.back().id < messages_.front()->id) {
        beginInsertRows({}, 0, count - 1);
        std::vector<std::unique_ptr<DMMessage>> front;
        front.reserve(size_t(count));
        for (const Fresh& entry : fresh)
            front.push_back(copy(entry));
        messages_.insert(messages_.begin(), std::make_move_iterator(front.begin()),
                         std::make_move_iterator(front.end()));
        endInsertRows();
    } else {
        // New ids between ones held: rare (a gap closing), so the rows are laid out anew.
        beginResetModel();
        std::vector<std::unique_ptr<DMMessage>> merged;
        merged.reserve(messages_.size() + size_t(count));
        // Merges two sorted runs: held 10 and 20 with fresh 15 and 25 give 10, 15, 20, 25. No id
        // can be in both, because copies of held messages were replaced above.
        auto next = fresh.cbegin();
        for (std::unique_ptr<DMMessage>& held : messages_) {
            for (; next != fresh.cend() && next->id < held->id; ++next)
                merged.push_back(copy(*next));
            // Moves the pointer and not the message, so held messages keep their addresses.
            merged.push_back(std::move(held));
        }
        for (; next != fresh.cend(); ++next)
            merged.push_back(copy(*next));
        messages_ = std::move(merged);
        endResetModel();
    }
}

QCoro::Task<void> MacChatModel::loadMessages(bool older) {
    // One load at a time: a call during another load returns without waiting for it.
    if (loading_)
        co_return;
    const std::optional<qint64> member = MacSession::shared().userID();
    // A chat sheet can outlive a sign-out: nothing is asked for nobody.
    if (!member)
        co_return;
    setLoading(true);
    // Remembered so that a dropped load can tell, on resuming, that loading_ now belongs to a
    // newer one. If this load starts in generation 0 and dropLoadInFlight() raises it to 1, it
    // leaves without clearing the flag its successor has set.
    const quint64 generation = loadGeneration_;
    const CancellationToken token = loads_.token();
    QPointer<MacChatModel> self(this);
    std::optional<qint64> beforeID;
    // The oldest held id marks where the older page ends. With nothing held there is no such id,
    // and the newest page is requested instead.
    if (older && !messages_.empty())
        beforeID = messages_.front()->id;
    // The error is stored instead of handled in the catch, so the checks below apply to failures
    // too and a superseded load cannot report one.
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
    // The flag is cleared before the member is compared: this load is still the current one, so
    // leaving with the flag set would block every later load.
    setLoading(false);
    if (MacSession::shared().userID() != member)
        co_return;
    if (failure) {
        setLoadFailure(describeError(failure));
        co_return;
    }
    setLoadFailure(std::nullopt);
    setConversation(page->conversation);
    // hasMore tells whether messages exist before the page it came with. For a newest page fetched
    // while older rows are held, that says nothing about the oldest row, so it is ignored. The
    // test needs messages_ as it was before merge().
    if (older || messages_.empty())
        setHasMore(page->hasMore);
    merge(page->messages);
}

void MacChatModel::startPolling(std::function<bool()> applicationActive) {
    applicationActive_ = std::move(applicationActive);
    polling_ = true;
    restartPolling();
}

void MacChatModel::stopPolling() {
    // Cleared so that a change of member does not start the loop again. A load in flight runs
    // under loads_ and is not cancelled here.
    polling_ = false;
    poll_.cancel();
}

void MacChatModel::restartPolling() {
    // Recorded before the loop starts, since the userChanged handler compares against it.
    polledMember_ = MacSession::shared().userID();
    // The task is not awaited; the loop goes on by itself until its token is cancelled or the
    // model is gone.
    auto loop = poll(poll_.renew(), applicationActive_);
}

void MacChatModel::dropLoadInFlight() {
    if (!loading_)
        return;
    // All three steps are needed: the new generation disowns the old load, the renewed source
    // gives later loads their own token, and clearing the flag lets the next loadMessages()
    // through.
    ++loadGeneration_;
    loads_.renew();
    setLoading(false);
}

QCoro::Task<void> MacChatModel::poll(CancellationToken token, std::function<bool()> applicationActive) {
    // A new poll runs under a new key (another member): a load for the previous one is dropped at
    // once, so this one loads immediately.
    dropLoadInFlight();
    QPointer<MacChatModel> self(this);
    // Loads once before the first wait, without asking whether the application is active.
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
        // While the application is inactive the loop keeps waiting but skips the load, so after a
        // return the next load comes within one interval. An empty function counts as active.
        if (!applicationActive || applicationActive()) {
            auto loading = self->loadMessages(false);
            co_await std::move(loading);
        }
    }
}

void MacChatModel::leave() {
    stopPolling();
    // Cancelled before the player stops, so a recording still downloading does not start playing
    // afterwards. Messages and the draft are kept.
    playback_.cancel();
    if (player_)
        player_->stop();
    voice_->reset();
}

QCoro::Task<void> MacChatModel::reloadNewest() {
    // Does not throw when the request fails, because loadMessages() stores that in loadFailure_; a
    // caller's own error is therefore not replaced by one from the reload.
    auto loading = loadMessages(false);
    co_await std::move(loading);
}

QCoro::Task<void> MacChatModel::recall(qint64 messageID) {
    QPointer<MacChatModel> self(this);
    auto running = action_->run([self, messageID]() -> QCoro::Task<void> {
        auto recalling = recallDMMessage(messageID);
        // If the recall fails, the exception leaves here and the reload is skipped, unlike after a
        // send.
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
    // C++ does not allow co_await inside a catch handler, so the error is kept here, the reload is
    // awaited outside, and the error is thrown again at the end for action_ to receive.
    std::exception_ptr failure;
    try {
        auto sending = send();
        const DMConversation conversation = co_await std::move(sending);
        if (self) {
            self->setConversation(conversation);
            // Reached only when the send succeeded, so a refused text stays in the draft for
            // another try.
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
    // The id and the text are copied into the step, so the send does not depend on the model still
    // existing.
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
        // Passing false for clearsText leaves a half-written draft alone when photos are sent.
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
        // The first call starts recording and ends there; the next one finds the recorder running,
        // stops it and sends the clip. If stopping throws, nothing is sent.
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
    // Whatever is playing stops first, even if the new recording then cannot be played.
    player_->stop();
    if (!player_->hasOutput()) {
        action_->setMessage(localizedText(QStringLiteral("没有可用的音频输出设备")));
        co_return;
    }
    const CancellationToken token = playback_.renew();
    try {
        auto downloading = downloadVoiceRecording(url, token);
        QByteArray recording = co_await std::move(downloading);
        // leave() and the destructor cancel this token, so the check has to come before player_ is
        // used again.
        if (token.isCancelled())
            co_return;
        player_->play(std::move(recording));
    } catch (const CancelledError&) {
    } catch (...) {
        // A failure that arrives after cancellation is dropped silently, as the model may no
        // longer exist to show it.
        if (!token.isCancelled())
            action_->setMessage(localizedText(QStringLiteral("无法播放语音")));
    }
}

} // namespace skyvane
