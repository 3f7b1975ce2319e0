#pragma once

// The customer-service chat, all on the one endpoint "api/mobile/cs.php": members open feedback
// threads and write to the staff; staff answer every member's threads, some of which carry a
// report (a reason and the reported photo).

#include "net/CancellationToken.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

struct CSUserBrief {
    qint64 id = 0;
    QString username;
    std::optional<QString> avatar;
    std::optional<QString> avatarURL;
    bool operator==(const CSUserBrief&) const = default;
};

struct CSPhotoAttachment {
    qint64 id = 0;
    std::optional<QString> title;
    std::optional<QString> thumbnailURL;
    std::optional<QString> mediumURL;
    bool operator==(const CSPhotoAttachment&) const = default;

    // The medium copy, else the thumbnail, made absolute; none when neither is given.
    std::optional<QUrl> imageURL() const;
};

// Lenient: only "id" is required; the unread mark falls back to "awaiting_staff".
struct CSThread {
    qint64 id = 0;
    QString title;
    QString kind = QStringLiteral("feedback");
    qint64 userID = 0;
    std::optional<QString> lastMessageAt;
    QString lastMessagePreview;
    bool awaitingStaff = false;
    bool hasUnreadDot = false;
    std::optional<QString> createdAt;
    std::optional<CSUserBrief> user;
    QString reportReason;
    std::optional<CSPhotoAttachment> reportedPhoto;

    // A thread is its id: a reloaded thread with a new title is still the same row.
    bool operator==(const CSThread& other) const { return id == other.id; }
};

// Strict: everything but "photo" and "sender" is required.
struct CSMessage {
    qint64 id = 0;
    qint64 threadID = 0;
    qint64 senderID = 0;
    bool isMine = false;
    bool isStaff = false;
    QString msgType;
    QString body;
    std::optional<CSPhotoAttachment> photo;
    std::optional<CSUserBrief> sender;
    QString createdAt;
    bool operator==(const CSMessage&) const = default;
};

struct CSGalleryPhoto {
    qint64 id = 0;
    std::optional<QString> title;
    std::optional<QString> username;
    std::optional<QString> thumbnailURL;
    std::optional<QString> mediumURL;
    bool operator==(const CSGalleryPhoto&) const = default;
};

struct CSAgent {
    qint64 id = 0;
    QString username;
    std::optional<QString> avatarURL;
    bool operator==(const CSAgent&) const = default;
};

size_t qHash(const CSThread& thread, size_t seed = 0) noexcept;
size_t qHash(const CSUserBrief& user, size_t seed = 0) noexcept;
size_t qHash(const CSPhotoAttachment& photo, size_t seed = 0) noexcept;
size_t qHash(const CSMessage& message, size_t seed = 0) noexcept;
size_t qHash(const CSGalleryPhoto& photo, size_t seed = 0) noexcept;
size_t qHash(const CSAgent& agent, size_t seed = 0) noexcept;

void from_json(const nlohmann::json& json, CSUserBrief& out);
void from_json(const nlohmann::json& json, CSPhotoAttachment& out);
void from_json(const nlohmann::json& json, CSThread& out);
void from_json(const nlohmann::json& json, CSMessage& out);
void from_json(const nlohmann::json& json, CSGalleryPhoto& out);
void from_json(const nlohmann::json& json, CSAgent& out);
nlohmann::ordered_json toJSON(const CSUserBrief& value);
nlohmann::ordered_json toJSON(const CSPhotoAttachment& value);
nlohmann::ordered_json toJSON(const CSThread& value);
nlohmann::ordered_json toJSON(const CSMessage& value);
nlohmann::ordered_json toJSON(const CSGalleryPhoto& value);
nlohmann::ordered_json toJSON(const CSAgent& value);

// The requests; a type without instances. Each throws APIError::server with the reply's
// "message" (an empty one included) when "success" is false, else with its default text;
// the request routine's own errors pass through.
class CSAPI {
public:
    CSAPI() = delete;

    struct Status {
        bool canStaff = false;
        bool isAdmin = false;
        qint64 pendingCount = 0;
    };
    struct StaffThreads {
        QList<CSThread> threads;
        qint64 pendingCount = 0;
    };
    struct MessagesPage {
        std::optional<CSThread> thread;
        QList<CSMessage> messages;
        bool hasMore = false;
    };
    struct Sent {
        std::optional<CSMessage> message;
        std::optional<CSMessage> handoffMessage;
        std::optional<CSThread> thread;
    };

    static QCoro::Task<Status> status(CancellationToken cancel = {});
    static QCoro::Task<StaffThreads> staffThreads(CancellationToken cancel = {});
    static QCoro::Task<QList<CSThread>> myThreads(CancellationToken cancel = {});
    // The reply must carry the new thread.
    static QCoro::Task<CSThread> createThread(QString body, CancellationToken cancel = {});
    // "before_id" goes out whenever given, 0 included.
    static QCoro::Task<MessagesPage> messages(qint64 threadID, std::optional<qint64> beforeID,
                                              CancellationToken cancel = {});
    static QCoro::Task<Sent> sendText(qint64 threadID, QString body, bool asStaff,
                                      CancellationToken cancel = {});

    // Every reply, typed strictly; the lists nobody reads are still checked.
    struct Envelope {
        bool success = false;
        std::optional<QString> message;
        std::optional<bool> canStaff;
        std::optional<bool> isAdmin;
        std::optional<qint64> pendingCount;
        std::optional<QList<CSThread>> threads;
        std::optional<CSThread> thread;
        std::optional<QList<CSMessage>> messages;
        std::optional<bool> hasMore;
        std::optional<QList<CSGalleryPhoto>> photos;
        std::optional<QList<CSAgent>> agents;
        std::optional<QList<CSAgent>> reviewers;
        std::optional<CSMessage> handoffMessage;
        std::optional<CSMessage> sentMessage;
    };

private:
    struct ActionBody {
        QString action;
        std::optional<QString> body;
        std::optional<qint64> threadID;
        std::optional<bool> asStaff;
    };
    static nlohmann::ordered_json encode(const ActionBody& body);
    static QCoro::Task<Envelope> get(QString action, std::optional<qint64> threadID,
                                     std::optional<qint64> beforeID, CancellationToken cancel);
    static QCoro::Task<Envelope> post(ActionBody body, QString fallback, CancellationToken cancel);
};

void from_json(const nlohmann::json& json, CSAPI::Envelope& out);

} // namespace skyvane
