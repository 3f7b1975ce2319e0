/*
 * Builds the sample server's in-memory state and answers lookups on it. The constructor fills
 * members, frames, twelve photos, comments and the announcement, draws the images for these, then
 * appends the gallery photos, whose images are drawn when first asked for. Records refer to each
 * other by id, and lookups scan the lists and return pointers into them, null when nothing
 * matches. Such a pointer holds only until its list grows or shrinks. Sign-in goes from
 * memberByLogin() to issueToken(), and later requests come back through memberForToken().
 */
#include "SampleData.h"

#include "SampleImageRenderer.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace skyvane::sample {

// seed() gives every member one switch per key listed here. A key added here needs the array size
// raised in the header as well.
const char* const kPushPreferenceKeys[14] = {
    "custom_enabled",
    "review_approved",
    "review_rejected",
    "appeal_approved",
    "appeal_rejected",
    "featured",
    "like",
    "comment",
    "comment_reply",
    "photo_deleted",
    "feedback_reply",
    "permission_change",
    "dm_private",
    "dm_friend",
};

// Also the key under which renderImages() stores the picture, so it carries no version.
QString SampleMember::avatarPath() const {
    return QStringLiteral("uploads/avatars/%1.jpg").arg(id);
}

// Version 0 gives the bare path; version 2 of member 5 gives "uploads/avatars/5.jpg?v=2". Images
// are stored under the bare path, so the "?v=" part has to be gone before image() is asked.
QString SampleMember::avatarURL() const {
    return avatarVersion > 0 ? avatarPath() + QStringLiteral("?v=%1").arg(avatarVersion) : avatarPath();
}

QString SampleMember::backgroundPath() const {
    return QStringLiteral("uploads/backgrounds/%1.jpg").arg(id);
}

QString SampleMember::backgroundMediumPath() const {
    return QStringLiteral("uploads/backgrounds/medium/%1.jpg").arg(id);
}

// Keys come out in the order they are set here. Optional parts are left out rather than sent as
// null: the background addresses at version 0, the lock message for roles other than admin, and
// the terms revision when none was accepted.
nlohmann::ordered_json SampleMember::toJson() const {
    nlohmann::ordered_json out;
    out["id"] = id;
    out["username"] = username.toStdString();
    out["email"] = email.toStdString();
    out["avatar"] = avatarPath().toStdString();
    out["avatar_url"] = avatarURL().toStdString();
    out["role"] = role.toStdString();
    out["actual_role"] = role.toStdString();
    out["bio"] = bio.toStdString();
    out["city"] = city.toStdString();
    if (backgroundVersion > 0) {
        // Both background sizes share one version, so their addresses change together.
        const QString version = QStringLiteral("?v=%1").arg(backgroundVersion);
        out["background_url"] = (backgroundPath() + version).toStdString();
        out["background_medium_url"] = (backgroundMediumPath() + version).toStdString();
    }
    out["uses_apple_sign_in"] = usesAppleSignIn;
    out["account_delete_locked"] = role == u"admin";
    if (role == u"admin")
        out["account_delete_locked_message"] = "管理员账号不能在客户端注销，请联系站点负责人。";
    if (termsRevision)
        out["app_terms_revision"] = termsRevision->toStdString();
    return out;
}

// The four photo paths are keys in the image tables and must keep matching the pattern in image(),
// or gallery photos would have no picture.
QString SamplePhoto::filePath() const {
    return QStringLiteral("uploads/photos/%1.jpg").arg(id);
}
QString SamplePhoto::largePath() const {
    return QStringLiteral("uploads/photos/large/%1.jpg").arg(id);
}
QString SamplePhoto::mediumPath() const {
    return QStringLiteral("uploads/photos/medium/%1.jpg").arg(id);
}
// The folder is "thumbs", the word image() compares with to pick the smallest size.
QString SamplePhoto::thumbnailPath() const {
    return QStringLiteral("uploads/photos/thumbs/%1.jpg").arg(id);
}

QString SampleFrame::iconPath() const {
    return QStringLiteral("uploads/frames/%1.png").arg(id);
}

// The order matters: renderImages() draws what seed() has put in the lists, and seedGallery()
// comes last so that its 300 photos are not drawn at start and their ids follow the seeded ones.
SampleData::SampleData() {
    seed();
    renderImages();
    seedGallery();
}

// The sign-in data below is listed in tools/sample-server/README.md; it exists only on this local
// development server.
void SampleData::seed() {
    QMap<QString, bool> push;
    for (const char* key : kPushPreferenceKeys)
        push.insert(QString::fromLatin1(key), true);
    // Every switch starts on except these two. The keys must be spelled as in the array, since
    // operator[] would add a misspelt one as a new switch.
    push[QStringLiteral("custom_enabled")] = false;
    push[QStringLiteral("dm_friend")] = false;

    // Fills what all members share: an e-mail built from the user name, the current terms revision
    // and the same push switches. Exceptions are set by index further down.
    const auto member = [&](qint64 id, const char* username, const char* password, const char* role,
                            const char* bio, const char* city, QColor colour) {
        SampleMember m;
        m.id = id;
        m.username = QString::fromUtf8(username);
        m.password = QString::fromUtf8(password);
        m.email = m.username + QStringLiteral("@sample.skyvane.example");
        m.role = QString::fromUtf8(role);
        m.bio = QString::fromUtf8(bio);
        m.city = QString::fromUtf8(city);
        m.termsRevision = QString::fromLatin1(kCurrentTermsRevision);
        m.avatarColor = colour;
        m.pushPreferences = push;
        return m;
    };
    // Ids run from 1 in list order, so members_[n] is the member with id n + 1; the indexed lines
    // below rely on that, and members_[4] is sample_user.
    members_ = {
        member(1, "sample_admin", "Sv-admin-2026", "admin", "站点管理员。", "北京", QColor(0xc0, 0x39, 0x2b)),
        member(2, "sample_reviewer", "Sv-reviewer-2026", "reviewer", "一审审核员，偏爱宽体机。", "上海",
               QColor(0x27, 0x80, 0xb9)),
        member(3, "sample_senior", "Sv-senior-2026", "senior_reviewer", "高级审核员，负责申诉复核。", "广州",
               QColor(0x8e, 0x44, 0xad)),
        member(4, "sample_ops", "Sv-ops-2026", "operations", "运营同学，发布公告和热点。", "成都",
               QColor(0xd3, 0x54, 0x00)),
        member(5, "sample_user", "Sv-user-2026", "user", "周末在跑道尽头拍飞机。", "深圳",
               QColor(0x16, 0xa0, 0x85)),
        member(6, "sample_newcomer", "Sv-newcomer-2026", "user", "", "", QColor(0x7f, 0x8c, 0x8d)),
    };
    // Accepted an older revision only, so the terms gate shows after sign-in.
    members_[5].termsRevision = QStringLiteral("20250601");
    members_[0].reviewsDone = 58;
    members_[1].reviewsDone = 214;
    members_[2].reviewsDone = 167;
    members_[4].recommendations = true;
    members_[5].discoverable = false;
    // Profiles: join dates, one member with a background, one who takes no private messages.
    const char* const joinDates[] = {"2021-03-15 10:02:11", "2022-07-01 08:30:00", "2022-11-20 19:45:12",
                                     "2023-04-09 14:00:00", "2024-03-05 10:20:00", "2026-10-18 16:40:02"};
    // joinDates needs an entry for every member, because the loop runs to the length of members_.
    for (qsizetype i = 0; i < members_.size(); ++i)
        members_[i].joinedAt = QString::fromLatin1(joinDates[i]);
    // Has to be set before renderImages() runs, which draws a background only for members with a
    // version above 0.
    members_[1].backgroundVersion = 1;
    members_[3].allowPrivateMessages = false;

    frames_ = {
        {1, QStringLiteral("reviewedPhotos"), QStringLiteral("审核之星"),
         QStringLiteral("审核榜前三名可佩戴")},
        {2, QStringLiteral("approvedPhotos"), QStringLiteral("摄影新星"),
         QStringLiteral("过审榜前三名可佩戴")},
        {3, QStringLiteral("featuredPhotos"), QStringLiteral("精选达人"),
         QStringLiteral("精选榜前三名可佩戴")},
    };
    // The numbers are ids from frames_. An active frame is one the member has unlocked; the admin
    // has unlocked all three and wears none.
    members_[0].unlockedFrames = {1, 2, 3};
    members_[1].unlockedFrames = {1};
    members_[1].activeFrame = 1;
    members_[2].unlockedFrames = {1};
    members_[4].unlockedFrames = {2};
    members_[4].activeFrame = 2;

    // One row of the table below. The type shown in the gallery filters is not part of it; it is
    // set from seededTypes afterwards.
    struct PhotoSeed {
        qint64 owner;
        const char* title;
        const char* registration;
        const char* airline;
        const char* airport;
        const char* type;
        const char* status;
        const char* createdAt;
    };
    // Row n becomes photo n, and the first column is the owner's member id. Comments, reject
    // reasons and featured marks below point at rows by position, so new rows belong at the end.
    static const std::array<PhotoSeed, 12> seeds{{
        {5, "晨光中的进近", "B-30AA", "东方晨航", "ZGSZ 深圳宝安", "A320neo", "approved",
         "2026-10-02 07:41:12"},
        {5, "跑道头的逆光", "B-1234", "南海航空", "ZGSZ 深圳宝安", "B737-800", "approved",
         "2026-10-05 18:03:55"},
        {5, "雨后起飞", "B-32CE", "南海航空", "ZGGG 广州白云", "A350-900", "approved", "2026-10-09 15:20:31"},
        {5, "夜航归来", "B-20EM", "东方晨航", "ZGSZ 深圳宝安", "B787-9", "pending", "2026-10-21 21:12:08"},
        {5, "侧风着陆", "B-6543", "西部快线", "ZUUU 成都双流", "A321", "rejected", "2026-10-12 11:47:40"},
        {5, "云层之上", "B-919A", "东方晨航", "ZSPD 上海浦东", "C919", "rejected", "2026-10-14 09:05:17"},
        {2, "宽体双发", "B-2088", "云海国际", "ZSPD 上海浦东", "B777-300ER", "approved",
         "2026-09-28 13:30:00"},
        {2, "黄昏滑行", "B-5818", "西部快线", "ZSPD 上海浦东", "B737 MAX 8", "approved",
         "2026-10-01 17:52:44"},
        {3, "货机之夜", "B-2079", "云海货运", "ZGGG 广州白云", "B747-8F", "approved", "2026-10-03 22:10:05"},
        {1, "首都机场的清晨", "B-30EF", "云海国际", "ZBAA 北京首都", "A330-300", "approved",
         "2026-09-20 06:58:29"},
        {4, "高原航线", "B-652G", "西部快线", "ZUUU 成都双流", "ARJ21-700", "approved",
         "2026-10-07 10:15:36"},
        {6, "第一次拍飞机", "B-7788", "南海航空", "ZGSZ 深圳宝安", "A320", "approved", "2026-10-18 16:44:02"},
    }};
    qint64 id = 0;
    for (const PhotoSeed& s : seeds) {
        SamplePhoto p;
        p.id = ++id;
        p.ownerID = s.owner;
        p.title = QString::fromUtf8(s.title);
        p.registration = QString::fromUtf8(s.registration);
        p.airline = QString::fromUtf8(s.airline);
        p.airport = QString::fromUtf8(s.airport);
        p.aircraftType = QString::fromUtf8(s.type);
        p.status = QString::fromUtf8(s.status);
        p.createdAt = QString::fromUtf8(s.createdAt);
        // Fixed arithmetic gives varied counts that are the same on every start. Likes lie between
        // 3 and 92: photo 1 gets 37 + 3 = 40 likes and 40 * 14 + 5 = 565 views.
        p.likes = int((id * 37) % 90) + 3;
        p.views = p.likes * 14 + int(id) * 5;
        // A pending photo keeps reviewer id 0, meaning nobody has decided on it. For the others,
        // even ids go to member 2 and odd ids to member 3.
        if (p.status != u"pending")
            p.reviewerID = id % 2 == 0 ? 2 : 3;
        photos_.append(p);
    }
    // Indexes are photo ids less one: photo 4 is the pending one, photos 5 and 6 are the rejected
    // ones. Photo 6 has an open appeal while its status stays "rejected".
    photos_[3].queueAhead = 4;
    photos_[4].rejectReason = QStringLiteral("画面倾斜，请校正水平后重新上传。");
    photos_[5].rejectReason = QStringLiteral("主体过小，机身占画面比例不足。");
    photos_[5].appealStatus = QStringLiteral("pending");
    photos_[5].appealReason = QStringLiteral("原图为长焦拍摄，机身清晰，请复核。");
    photos_[0].featured = true;
    photos_[6].featured = true;
    photos_[9].featured = true;
    // Goes with the table above row by row and covers all seven photo types.
    static const char* const seededTypes[] = {"normal", "airport", "normal",   "special",
                                              "style",  "normal",  "special",  "commemorative",
                                              "normal", "airport", "military", "wreck"};
    for (qsizetype i = 0; i < photos_.size(); ++i)
        photos_[i].photoType = QString::fromLatin1(seededTypes[i % 12]);

    // The braces follow the field order of SampleComment. Ids count up from 1, so the parent
    // numbers below refer to earlier calls: comment 2 answers comment 1, and comment 3 answers
    // comment 2.
    const auto comment = [&](qint64 photo, qint64 user, std::optional<qint64> parent, const char* text,
                             const char* at) {
        comments_.append(
            {++lastCommentID_, photo, user, parent, QString::fromUtf8(text), QString::fromUtf8(at), 0});
    };
    comment(1, 2, std::nullopt, "光线很漂亮，构图也干净。", "2026-10-02 09:12:00");
    comment(1, 5, 1, "谢谢！那天早上等了一个小时。", "2026-10-02 09:30:41");
    comment(1, 3, 2, "值得，这个角度很少见。", "2026-10-02 10:02:13");
    comment(7, 5, std::nullopt, "777 的发动机真大。", "2026-09-29 08:21:55");
    comments_[0].likes = 4;

    // The popup text is HTML and the banner text is plain. The braces follow the field order of
    // SampleAnnouncement.
    announcement_ = {
        1,
        QStringLiteral("<p>欢迎使用 Skyvane 示例服务器！<br/>这里的账号、照片和公告都是演示数据，"
                       "服务器停止后所有修改都会消失。</p>"),
        QStringLiteral("示例服务器：演示数据，重启后复原"), true, QStringLiteral("2026-10-20 09:00:00")};
}

// Needs the lists from seed(). The lambda reads those of the first instance, and later instances
// get the same pictures, so seed data must not differ between instances.
void SampleData::renderImages() {
    // Every instance starts from the same seed, so its pictures are drawn once per process.
    static const QHash<QString, SampleImage> rendered = [this] {
        QHash<QString, SampleImage> out;
        const QByteArray jpeg = "image/jpeg";
        const QByteArray png = "image/png";
        // Only the twelve seeded photos are in the list at this point. The four sizes are repeated
        // in image() for the gallery and should be changed in both places.
        for (const SamplePhoto& p : photos_) {
            out.insert(p.filePath(), {SampleImageRenderer::photoJpeg(p.id, QSize(1600, 1067)), jpeg});
            out.insert(p.largePath(), {SampleImageRenderer::photoJpeg(p.id, QSize(1280, 853)), jpeg});
            out.insert(p.mediumPath(), {SampleImageRenderer::photoJpeg(p.id, QSize(800, 533)), jpeg});
            out.insert(p.thumbnailPath(), {SampleImageRenderer::photoJpeg(p.id, QSize(320, 213)), jpeg});
        }
        for (const SampleMember& m : members_) {
            // Takes the first two letters after the last underscore: "sample_admin" gives "AD". A
            // name without an underscore uses its own first two letters.
            const QString initials = m.username.section(u'_', -1).left(2).toUpper();
            out.insert(m.avatarPath(), {SampleImageRenderer::avatarJpeg(initials, m.avatarColor), jpeg});
            // The picture number is the member id plus 100, so member 2's background is drawn from
            // 102 and not from the 2 that photo 2 uses.
            if (m.backgroundVersion > 0) {
                out.insert(m.backgroundPath(),
                           {SampleImageRenderer::photoJpeg(m.id + 100, QSize(1600, 600)), jpeg});
                out.insert(m.backgroundMediumPath(),
                           {SampleImageRenderer::photoJpeg(m.id + 100, QSize(960, 360)), jpeg});
            }
        }
        out.insert(QStringLiteral("images/default-avatar.png"),
                   {SampleImageRenderer::defaultAvatarPng(), png});
        // Frame 1 takes the first colour, and the remainder makes a fourth frame start over. Frame
        // ids must be 1 or higher for the index to be valid.
        const QColor frameColours[] = {QColor(0xf1, 0xc4, 0x0f), QColor(0x2e, 0xcc, 0x71),
                                       QColor(0xe6, 0x7e, 0x22)};
        for (const SampleFrame& f : frames_)
            out.insert(f.iconPath(), {SampleImageRenderer::frameIconPng(frameColours[(f.id - 1) % 3]), png});
        return out;
    }();
    // The copy shares its data until it is changed, so setImage() and removePhoto() affect this
    // instance and leave the static table as drawn.
    images_ = rendered;
}

SampleMember* SampleData::member(qint64 id) {
    auto it =
        std::find_if(members_.begin(), members_.end(), [&](const SampleMember& m) { return m.id == id; });
    return it == members_.end() ? nullptr : &*it;
}

// Reuses the search above; the cast is acceptable because that search changes nothing and the
// result is handed out as const.
const SampleMember* SampleData::member(qint64 id) const {
    return const_cast<SampleData*>(this)->member(id);
}

// Compares the e-mail without regard to letter case too. It only finds the member; checking the
// password is up to the caller.
SampleMember* SampleData::memberByLogin(const QString& login) {
    for (SampleMember& m : members_) {
        if (login.compare(m.username, Qt::CaseInsensitive) == 0 ||
            login.compare(m.email, Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

// Unlike memberByLogin(), this is case-sensitive and ignores e-mail addresses.
const SampleMember* SampleData::memberByUsername(const QString& username) const {
    for (const SampleMember& m : members_) {
        if (m.username == username)
            return &m;
    }
    return nullptr;
}

SamplePhoto* SampleData::photo(qint64 id) {
    auto it = std::find_if(photos_.begin(), photos_.end(), [&](const SamplePhoto& p) { return p.id == id; });
    return it == photos_.end() ? nullptr : &*it;
}

// An unknown id changes nothing. p points into photos_, so its paths are used first and the photo
// itself is removed last.
void SampleData::removePhoto(qint64 id) {
    const SamplePhoto* p = photo(id);
    if (!p)
        return;
    // A picture may be in either table: seeded and uploaded ones in images_, gallery ones in
    // drawnOnDemand_. One left behind would still be served after the photo is gone.
    for (const QString& path : {p->filePath(), p->largePath(), p->mediumPath(), p->thumbnailPath()}) {
        images_.remove(path);
        drawnOnDemand_.remove(path);
    }
    // Replies carry the photo id as well, so whole threads go without following parentID.
    comments_.removeIf([&](const SampleComment& c) { return c.photoID == id; });
    photos_.removeIf([&](const SamplePhoto& candidate) { return candidate.id == id; });
}

const SampleFrame* SampleData::frame(qint64 id) const {
    for (const SampleFrame& f : frames_) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

// Eight 32-bit words from the system's random generator make 32 bytes, written as 64 hex digits.
// Earlier tokens stay in the table, so a member can be signed in several times at once.
QString SampleData::issueToken(qint64 memberID) {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray raw(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
    const QString token = QString::fromLatin1(raw.toHex());
    tokens_.insert(token, memberID);
    return token;
}

// An unknown token is ignored. The list behind devices() is not touched here.
void SampleData::revokeToken(const QString& token) {
    tokens_.remove(token);
}

// Null for an unknown token and also for a token whose member is no longer in members_.
SampleMember* SampleData::memberForToken(const QString& token) {
    const auto it = tokens_.constFind(token);
    return it == tokens_.constEnd() ? nullptr : member(*it);
}

// Looks in images_ first, so bytes given to setImage() win over a drawn picture. The pointer leads
// into a hash and should be used before the next image is added or removed.
const SampleImage* SampleData::image(const QString& path) const {
    if (const auto it = images_.constFind(path); it != images_.constEnd())
        return &*it;
    if (const auto it = drawnOnDemand_.constFind(path); it != drawnOnDemand_.constEnd())
        return &*it;
    // Each gallery photo has pictures of its own, so an image cache sees as many distinct pictures
    // as there are photos; drawing hundreds at start would only slow the start.
    static const QRegularExpression pattern(
        QStringLiteral("^uploads/photos/(?:(large|medium|thumbs)/)?(\\d+)\\.jpg$"));
    // "uploads/photos/medium/40.jpg" captures "medium" and "40"; "uploads/photos/40.jpg" leaves
    // the first capture empty, which selects full size below.
    const QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch())
        return nullptr;
    // A number too large for qint64 becomes 0, which matches no seeded photo as their ids start at
    // 1.
    const qint64 id = match.captured(2).toLongLong();
    // Requiring an existing photo keeps made-up ids from filling the table, and a removed photo
    // from being drawn again.
    const SamplePhoto* photo = const_cast<SampleData*>(this)->photo(id);
    if (!photo)
        return nullptr;
    const QString size = match.captured(1);
    const QSize pixels = size == u"thumbs"   ? QSize(320, 213)
                         : size == u"medium" ? QSize(800, 533)
                         : size == u"large"  ? QSize(1280, 853)
                                             : QSize(1600, 1067);
    // drawnOnDemand_ is mutable so that this const method can keep the result; the next request
    // for the path returns it without drawing.
    const auto inserted =
        drawnOnDemand_.insert(path, {SampleImageRenderer::photoJpeg(id, pixels), "image/jpeg"});
    return &*inserted;
}

// The community's public gallery: a few hundred approved photos of every type, newest first, by
// the sample members other than sample_user (whose own photos stay the six of the README).
void SampleData::seedGallery() {
    static const char* const subjects[] = {"进近", "起飞", "滑行", "着陆", "拉烟",
                                           "转弯", "夜停", "机库", "编队", "逆光"};
    static const char* const places[] = {"首都", "浦东", "白云", "宝安", "双流",
                                         "咸阳", "萧山", "昆明", "江北", "天河"};
    static const char* const airlines[] = {"东方晨航", "南海航空", "云海国际", "西部快线", "云海货运"};
    static const char* const types[] = {"military", "airport",       "normal", "style",
                                        "special",  "commemorative", "wreck"};
    static const char* const aircraft[] = {"A320neo", "B737-800",  "A350-900",  "B787-9",
                                           "C919",    "ARJ21-700", "B777-300ER"};
    // Leaves out 5, the id of sample_user.
    static const qint64 owners[] = {1, 2, 3, 4, 6};
    const QDateTime newest(QDate(2026, 10, 19), QTime(18, 0), QTimeZone::utc());
    // Continues after the last photo, so the gallery gets ids 13 to 312. This relies on the last
    // entry having the highest id.
    qint64 id = photos_.isEmpty() ? 0 : photos_.last().id;
    for (int i = 0; i < kGalleryPhotoCount; ++i) {
        SamplePhoto p;
        p.id = ++id;
        p.ownerID = owners[i % 5];
        // The subject changes with each photo and the place after every ten, so pairs repeat after
        // 100 photos and the running number keeps titles distinct: i = 12 gives "浦东滑行 13".
        p.title = QStringLiteral("%1%2 %3").arg(QString::fromUtf8(places[(i / 10) % 10]),
                                                QString::fromUtf8(subjects[i % 10]), QString::number(i + 1));
        // Steps of 37 from hex 3000 give distinct four-digit registrations, from B-3000 and B-3025
        // up to B-5B37 for i = 299.
        p.registration = QStringLiteral("B-%1").arg(QString::number(0x3000 + i * 37, 16).toUpper());
        p.airline = QString::fromUtf8(airlines[i % 5]);
        p.airport = QString::fromUtf8(places[(i / 10) % 10]);
        p.aircraftType = QString::fromLatin1(aircraft[i % 7]);
        p.status = QStringLiteral("approved");
        // 3 and 7 share no factor, so any seven photos in a row cover all seven types, starting
        // military, style, wreck, normal.
        p.photoType = QString::fromLatin1(types[(i * 3) % 7]);
        // Each photo is five hours older than the one before, from 2026-10-19 18:00 back to
        // 2026-08-18 11:00. The twelve seeded photos stand ahead of these in photos_, so the list
        // as a whole is not sorted by date.
        p.createdAt = newest.addSecs(-3600LL * 5 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Likes run from 0 to 119 here, so a photo without likes is possible. Photo 13 gets 689 %
        // 120 = 89 likes and 89 * 11 + 13 = 992 views.
        p.likes = int((p.id * 53) % 120);
        p.views = p.likes * 11 + int(p.id % 97);
        p.reviewerID = p.id % 2 == 0 ? 2 : 3;
        photos_.append(p);
    }
}

} // namespace skyvane::sample
