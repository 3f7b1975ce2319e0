#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane::sample {

// The approved photos seeded for the gallery besides the twelve of the README.
inline constexpr int kGalleryPhotoCount = 300;

// The terms revision the server asks members to accept.
inline constexpr const char* kCurrentTermsRevision = "20261023";

// The fourteen push switches under their wire keys, in the order the client declares them.
extern const char* const kPushPreferenceKeys[14];

struct SampleMember {
    qint64 id = 0;
    QString username;
    QString password;
    QString email;
    QString role; // "admin", "reviewer", "senior_reviewer", "operations" or "user"
    QString bio;
    QString city;
    std::optional<QString> termsRevision;
    QColor avatarColor;
    bool discoverable = true;
    bool allowPrivateMessages = true;
    bool recommendations = false;
    bool usesAppleSignIn = false;
    QMap<QString, bool> pushPreferences; // by wire key
    QSet<qint64> unlockedFrames;
    std::optional<qint64> activeFrame;
    int reviewsDone = 0;                             // for the review leaderboard
    QString availability = QStringLiteral("active"); // the review team's availability
    qint64 teamVersion = 1;                          // bumped by every team change
    QString joinedAt;                                // "yyyy-MM-dd HH:mm:ss"
    int avatarVersion = 0;                           // bumped by every avatar upload
    int backgroundVersion = 0;                       // 0: no profile background

    QString avatarPath() const;
    // The avatar's address with its version, so a new upload is a new address for image caches.
    QString avatarURL() const;
    QString backgroundPath() const;
    QString backgroundMediumPath() const;
    // The member as the web API describes the signed-in one.
    nlohmann::ordered_json toJson() const;
};

struct SamplePhoto {
    qint64 id = 0;
    qint64 ownerID = 0;
    QString title;
    QString registration;
    QString airline;
    QString airport;
    QString aircraftType;
    QString status;                               // "approved", "pending" or "rejected"
    QString photoType = QStringLiteral("normal"); // raw value of one of the seven photo types
    QString createdAt;
    QString rejectReason;
    QString appealStatus; // empty while there is no appeal
    QString appealReason;
    qint64 reviewerID = 0;
    bool featured = false;
    int likes = 0;
    int views = 0;
    int queueAhead = 0; // pending photos only
    // Pending photos: what the review detail adds (AI suggestion, hot flag, doubts), as JSON text.
    QString reviewExtrasJSON;

    QString filePath() const;
    QString largePath() const;
    QString mediumPath() const;
    QString thumbnailPath() const;
};

struct SampleComment {
    qint64 id = 0;
    qint64 photoID = 0;
    qint64 userID = 0;
    std::optional<qint64> parentID;
    QString content;
    QString createdAt;
    int likes = 0;
};

struct SampleAnnouncement {
    qint64 id = 0;
    QString popupContent;
    QString bannerContent;
    bool showBanner = true;
    QString updatedAt;
};

struct SampleFrame {
    qint64 id = 0;
    QString leaderboardType;
    QString name;
    QString description;

    QString iconPath() const;
};

// An image the server hands out by path.
struct SampleImage {
    QByteArray bytes;
    QByteArray contentType;
};

// One sign-in: the installation that asked, and the token it holds (gone once the token is).
struct SampleDevice {
    QString id;
    QString name;
    QString lastActiveAt;
    QString token;
    qint64 memberID = 0;
};

// The seeded state of the sample server: members, photos, comments, the announcement, avatar
// frames, the images they point to, and the sign-in tokens handed out since start. Everything
// lives in memory and is gone when the server stops.
class SampleData {
public:
    // Seeds the state and renders its images (needs a QGuiApplication for the text).
    SampleData();

    QList<SampleMember>& members() { return members_; }
    const QList<SampleMember>& members() const { return members_; }
    SampleMember* member(qint64 id);
    const SampleMember* member(qint64 id) const;
    // By user name (any letter case) or e-mail address.
    SampleMember* memberByLogin(const QString& login);
    const SampleMember* memberByUsername(const QString& username) const;

    QList<SamplePhoto>& photos() { return photos_; }
    const QList<SamplePhoto>& photos() const { return photos_; }
    SamplePhoto* photo(qint64 id);
    // Removes the photo with its comments and images.
    void removePhoto(qint64 id);

    QList<SampleComment>& comments() { return comments_; }
    const QList<SampleComment>& comments() const { return comments_; }
    qint64 nextCommentID() { return ++lastCommentID_; }

    const SampleAnnouncement& announcement() const { return announcement_; }
    SampleAnnouncement& announcement() { return announcement_; }
    const QList<SampleFrame>& frames() const { return frames_; }
    const SampleFrame* frame(qint64 id) const;

    // A new random token for the member; tokens stay valid until revoked or the server stops.
    QString issueToken(qint64 memberID);
    QList<SampleDevice>& devices() { return devices_; } // in order of sign-in
    void revokeToken(const QString& token);
    SampleMember* memberForToken(const QString& token);

    // A seeded image by path; the pictures of the gallery's many photos are drawn on first use.
    const SampleImage* image(const QString& path) const;
    // Serves these bytes for the path from now on (an uploaded photo's files).
    void setImage(const QString& path, SampleImage image) { images_.insert(path, std::move(image)); }

    // The aircraft of the day comes without photos (the client's "no aircraft today" state).
    bool dailyAircraftWithoutPhotos() const { return dailyAircraftWithoutPhotos_; }
    void setDailyAircraftWithoutPhotos(bool on) { dailyAircraftWithoutPhotos_ = on; }

    // Uploads and re-uploads answer only after this many milliseconds, so the upload's progress
    // can be watched.
    int uploadReplyDelayMs() const { return uploadReplyDelayMs_; }
    void setUploadReplyDelayMs(int ms) { uploadReplyDelayMs_ = ms; }
    // The next upload is stored but its reply is lost (the connection closes unanswered): the
    // client's unconfirmed-upload guard. Spent by that one upload.
    bool loseNextUploadReply() const { return loseNextUploadReply_; }
    void setLoseNextUploadReply(bool on) { loseNextUploadReply_ = on; }

private:
    void seed();
    void seedGallery();
    void renderImages();

    QList<SampleMember> members_;
    QList<SamplePhoto> photos_;
    QList<SampleComment> comments_;
    qint64 lastCommentID_ = 0;
    SampleAnnouncement announcement_;
    QList<SampleFrame> frames_;
    bool dailyAircraftWithoutPhotos_ = false;
    int uploadReplyDelayMs_ = 0;
    bool loseNextUploadReply_ = false;
    QHash<QString, qint64> tokens_;
    QList<SampleDevice> devices_;
    QHash<QString, SampleImage> images_;
    mutable QHash<QString, SampleImage> drawnOnDemand_;
};

} // namespace skyvane::sample
