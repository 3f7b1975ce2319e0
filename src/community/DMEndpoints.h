#pragma once

// The direct-message operations on "api/mobile/dm.php". Each sends one request through
// APIClient::shared() and returns what the reply carries when it says success and carries it;
// otherwise it throws APIError::server with the reply's own text, or with the operation's failure
// text in the interface language. Errors of the request routine pass through unchanged.

#include "community/DMRecords.h"
#include "net/APIClient.h"
#include "net/CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

inline constexpr int kDMMessagePageSize = 40;
inline constexpr int kDMGalleryPageSize = 50;

struct DMSentMessage {
    DMMessage message;
    DMConversation conversation;
};

struct DMSentPhotos {
    QList<DMMessage> messages;
    DMConversation conversation;
};

struct DMGalleryPage {
    QList<DMGalleryPhoto> photos; // in the server's order
    qint64 total = 0;             // "total", else the number of photos in this page
};

QCoro::Task<QList<DMConversation>> fetchDMConversations(CancellationToken cancel = {});
// `mode` is "friend" or "private".
QCoro::Task<DMConversation> openDMConversation(qint64 peerID, QString mode, CancellationToken cancel = {});
// "before_id" is sent only for a before id above 0.
QCoro::Task<DMMessagePage> fetchDMMessages(qint64 conversationID, std::optional<qint64> beforeID, int limit,
                                           CancellationToken cancel = {});
// The text goes out exactly as typed.
QCoro::Task<DMSentMessage> sendDMText(qint64 conversationID, QString text, CancellationToken cancel = {});
QCoro::Task<DMSentPhotos> sendDMPhotos(qint64 conversationID, QList<qint64> photoIDs,
                                       CancellationToken cancel = {});
// A multipart upload of the AAC recording ("voice.m4a", audio/mp4); `progress` hears the sent
// fraction, and 1.0 once the reply is in.
QCoro::Task<DMSentMessage> sendDMVoice(qint64 conversationID, QByteArray audio, double durationSeconds,
                                       ProgressFunction progress = {}, CancellationToken cancel = {});
QCoro::Task<DMMessage> recallDMMessage(qint64 messageID, CancellationToken cancel = {});
// "search" is sent trimmed, and only when something is left.
QCoro::Task<DMGalleryPage> fetchDMGalleryPhotos(QString search, int offset, int limit,
                                                CancellationToken cancel = {});
QCoro::Task<DMConversation> updateDMChatSettings(qint64 conversationID, bool pushMuted,
                                                 CancellationToken cancel = {});
QCoro::Task<void> deleteDMFriend(qint64 conversationID, CancellationToken cancel = {});
QCoro::Task<DMConversation> blockDMUser(qint64 conversationID, CancellationToken cancel = {});
// The reason goes out exactly as typed.
QCoro::Task<void> reportDMUser(qint64 peerID, QString reason, CancellationToken cancel = {});

// The "duration" field of a voice upload: two decimals and a full stop, whatever the locale.
QString formatVoiceDuration(double seconds);

} // namespace skyvane
