#pragma once

#include "community/DMRecords.h"
#include "community/VoiceCapture.h"
#include "net/CancellationToken.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skyvane {

class MacActionState;
class MacVoiceRecorder;

inline constexpr qint64 kChatPollIntervalMs = 8'000;

// One conversation's messages and what the chat does with them: the newest page and older pages
// merged by id, the poll, recall, the compose actions and voice playback. The rows are the
// messages held, oldest first, sorted by id. Main thread only.
class MacChatModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MessageIDRole = Qt::UserRole + 1 };

    // `capture` and `player` default to the Qt Multimedia ones; tests hand in fakes.
    explicit MacChatModel(DMConversation initial, std::unique_ptr<VoiceCapture> capture = {},
                          VoicePlayer* player = nullptr, QObject* parent = nullptr);
    ~MacChatModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const DMMessage& messageAt(int row) const { return *messages_.at(size_t(row)); }
    const DMConversation& initial() const { return initial_; }
    const std::optional<DMConversation>& conversation() const { return conversation_; }
    // The server's newest copy, else the one the chat was opened with.
    const DMConversation& current() const { return conversation_ ? *conversation_ : initial_; }
    // Stores a copy the settings sheet got back from the server.
    void setConversation(DMConversation conversation);
    bool hasMore() const { return hasMore_; }
    bool loading() const { return loading_; }
    const QString& text() const { return text_; }
    void setText(const QString& text);
    // Whether "发送" may send: the conversation allows text and the text is not only white space.
    bool canSendText() const;
    static bool canRecall(const DMMessage& message) { return message.isMine && !message.isRecalled; }

    MacActionState* action() const { return action_; }
    // Why the last load of messages failed; none once one succeeds. The chat shows it inline,
    // apart from the alerts of the member's own actions, so a poll against a server that is down
    // does not raise a dialog every 8 s.
    const std::optional<QString>& loadFailure() const { return loadFailure_; }
    MacVoiceRecorder* voice() const { return voice_; }
    VoicePlayer* player() const { return player_; }

    // Loads the newest page, or the page before the oldest message held, and merges it. Does
    // nothing while another load runs or while nobody is signed in.
    QCoro::Task<void> loadMessages(bool older);
    // Loads at once, then every 8 s while `applicationActive` says so; restarts when the signed-in
    // member changes. Stops with stopPolling() or when the model goes.
    void startPolling(std::function<bool()> applicationActive);
    void stopPolling();
    // The poll as a load of its own: loads at once, then every 8 s while `applicationActive`
    // says so, until the token is cancelled (a view's keyed load runs it).
    QCoro::Task<void> poll(CancellationToken token, std::function<bool()> applicationActive);
    // The chat goes away: the poll stops, playback stops, a recording is discarded.
    void leave();

    // The member's actions, through action().
    QCoro::Task<void> recall(qint64 messageID);
    QCoro::Task<void> sendText();
    QCoro::Task<void> sendPhotos(QList<qint64> photoIDs);
    QCoro::Task<void> toggleVoice();
    QCoro::Task<void> playVoice(QUrl url);

    // Merges a page into the rows: a later copy of an id replaces the earlier one. Public for the
    // benchmark.
    void merge(const QList<DMMessage>& page);

Q_SIGNALS:
    void conversationChanged();
    void loadFailureChanged();
    void hasMoreChanged(bool hasMore);
    void loadingChanged(bool loading);
    void textChanged(const QString& text);

private:
    void setLoadFailure(std::optional<QString> failure);
    void setHasMore(bool hasMore);
    void setLoading(bool loading);
    void restartPolling();
    void dropLoadInFlight();
    QCoro::Task<void> reloadNewest();
    using SendStep = std::function<QCoro::Task<DMConversation>()>;
    static QCoro::Task<void> sendAndReload(QPointer<MacChatModel> self, SendStep send, bool clearsText);

    DMConversation initial_;
    std::optional<DMConversation> conversation_;
    std::optional<QString> loadFailure_;
    // One allocation per message rather than one array of them: a poll then adds a few pointers
    // to the array, and its copies reuse freed heap instead of touching fresh pages.
    std::vector<std::unique_ptr<DMMessage>> messages_;
    bool hasMore_ = false;
    bool loading_ = false;
    QString text_;
    MacActionState* action_;
    MacVoiceRecorder* voice_;
    QPointer<VoicePlayer> player_;
    std::function<bool()> applicationActive_;
    std::optional<qint64> polledMember_;
    bool polling_ = false;
    quint64 loadGeneration_ = 0;
    CancellationSource loads_;
    CancellationSource poll_;
    CancellationSource playback_;
};

} // namespace skyvane
