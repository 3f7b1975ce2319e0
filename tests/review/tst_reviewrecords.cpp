/*
 * Checks how the review and admin records are read from JSON, written back to JSON and turned into
 * addresses and display text. The photo queue is read leniently: elements that are not objects are
 * skipped and numbers may arrive as text. The other replies are strict in most members, which is
 * shown by changing one member of a fixture and decoding the whole document again. Encoders are
 * compared as exact text, so member order and left-out members count as well. The tests share no
 * state but the language preference, which cleanup() removes.
 */
#include "support/TestMain.h"

#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/Preferences.h"
#include "review/AdminRecords.h"
#include "review/ReviewRecords.h"

#include <QFile>

#include <nlohmann/json.hpp>

using namespace skyvane;

namespace {

// A missing file ends the whole run through qFatal, and text that is not JSON makes parse() throw,
// so callers get a complete document or none. The directory macro has to expand to a string
// literal, because "/" is joined to it at compile time.
nlohmann::json reviewFixture(const QString& name) {
    QFile file(QStringLiteral(SKYVANE_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    const QByteArray bytes = file.readAll();
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

// Whether the whole document reads as the named reply record.
bool decodesAsReply(const QString& type, const nlohmann::json& document) {
    // The document is turned back into bytes because json::decode() starts from bytes; a changed
    // fixture thus takes the full path of parsing and reading.
    const std::string text = document.dump();
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    if (type == u"appeals")
        return json::decode<AppealsResponse>(bytes).has_value();
    if (type == u"activities")
        return json::decode<ActivitiesResponse>(bytes).has_value();
    if (type == u"team")
        return json::decode<ReviewTeamResponse>(bytes).has_value();
    if (type == u"users")
        return json::decode<AdminUsersResponse>(bytes).has_value();
    if (type == u"featured")
        return json::decode<FeaturedAdminResponse>(bytes).has_value();
    if (type == u"announcement")
        return json::decode<AnnouncementResponse>(bytes).has_value();
    if (type == u"hub")
        return json::decode<AdminStatsHubResponse>(bytes).has_value();
    if (type == u"reviewDetail")
        return json::decode<AdminReviewDetailResponse>(bytes).has_value();
    if (type == u"siteDetail")
        return json::decode<AdminSiteDetailResponse>(bytes).has_value();
    // Reached only through a misspelt type in a row. qFatal does not return, so no value is needed
    // after it.
    qFatal("unknown reply type");
}

// ordered_json keeps the order in which members were added, so the expected texts for request
// bodies also fix the order in which they are sent.
QString dumpOrdered(const nlohmann::ordered_json& body) {
    return QString::fromStdString(body.dump());
}
// Plain nlohmann::json sorts its keys, so expected texts for records list members alphabetically
// whatever order to_json() adds them in. The value starts as null, and to_json() has to make it an
// object even when it has nothing to write.
template <class Record> QString dumpRecord(const Record& record) {
    nlohmann::json out;
    to_json(out, record);
    return QString::fromStdString(out.dump());
}

// Calls from_json() directly and not json::decode(), so malformed text in a row throws instead of
// giving an empty result.
AdminPhotosResponse readPhotos(const QByteArray& text) {
    AdminPhotosResponse out;
    from_json(nlohmann::json::parse(text.begin(), text.end()), out);
    return out;
}

AdminActivityItem readActivity(const QByteArray& text) {
    AdminActivityItem out;
    from_json(nlohmann::json::parse(text.begin(), text.end()), out);
    return out;
}

} // namespace

// The records are plain values, so each test builds its own and needs no server or set-up step.
class TestReviewRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // statusTitle() and placeRows() set the language. Removing it here also covers a row that
    // fails, since a failed check leaves the test function early.
    void cleanup() { Preferences::shared().remove(QLatin1String(kLanguageKey)); }

    // ---- the lenient queue -------------------------------------------------------------------

    void queueReplyFixture() {
        AdminPhotosResponse reply;
        from_json(reviewFixture(QStringLiteral("admin_photos.json")), reply);
        QVERIFY(reply.success);
        QCOMPARE(reply.message, std::optional<QString>(QStringLiteral("5")));
        // "photos" wins over "data"; the element that is not an object is skipped, the rest kept in order.
        QVERIFY(reply.photos);
        // Checked before the elements are used: at(0) to at(2) below rely on there being three.
        QCOMPARE(reply.photos->size(), 3);
        const AdminPhotoItem& full = reply.photos->at(0);
        QCOMPARE(full.id, 42);
        QCOMPARE(full.title, QStringLiteral("747"));
        QCOMPARE(full.rejectionReasons, std::optional<QString>(QStringLiteral("过曝；脏点")));
        QCOMPARE(full.isOwnUpload, std::optional<bool>(true));
        QCOMPARE(full.reviewLockedByOther, std::optional<bool>(false));
        QCOMPARE(full.waitHours, std::optional<double>(12.5));
        QCOMPARE(full.isLongWait, std::optional<FlexibleBool>(FlexibleBool{true}));
        QCOMPARE(full.uploaderDecidedCount, std::optional<qint64>(15));
        QCOMPARE(full.isHighQualityCandidate, std::optional<FlexibleBool>(FlexibleBool{true}));
        QCOMPARE(full.isPinned, std::optional<FlexibleBool>(FlexibleBool{false}));
        QCOMPARE(full.isUncertain, std::optional<FlexibleBool>(FlexibleBool{false}));
        QCOMPARE(full.reviewQueue, std::optional<QString>(QStringLiteral("first")));
        // An empty thumbnail is passed over for the medium image.
        QCOMPARE(full.imageURL(), std::optional<QUrl>(apiURL(QStringLiteral("uploads/a_m.jpg"))));
        const AdminPhotoItem& sparse = reply.photos->at(1);
        // An element without a usable id is still kept, with id 0 and an empty title, so one poor
        // record does not cost the reader the rest of the queue.
        QCOMPARE(sparse.id, 0);
        QCOMPARE(sparse.title, QString());
        QCOMPARE(sparse.isOwnUpload, std::nullopt); // unlike a FlexibleBool, an unknown text is none
        QCOMPARE(sparse.isPinned, std::nullopt);
        QCOMPARE(sparse.imageURL(), std::nullopt);
        // The same id as the first element: duplicates are not merged while reading.
        QCOMPARE(reply.photos->at(2).id, 42);
    }

    void queueReplyShapes_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("success");
        // The marker keeps two results apart: {-1} means that the optional list is not set, while
        // an empty list means that it is set and has no elements.
        QTest::addColumn<QList<qint64>>("ids"); // {-1}: no list at all
        QTest::newRow("only data") << QByteArray(R"({"success":1,"data":[{"id":1},{"id":2}]})") << true
                                   << QList<qint64>{1, 2};
        // "photos" wins only when it is an array. Here it is a string, so "data" is read, and the
        // text "yes" counts as success.
        QTest::newRow("photos not a list")
            << QByteArray(R"({"success":"yes","photos":"x","data":[{"id":3}]})") << true << QList<qint64>{3};
        // An object is not a list either, and with no "data" to fall back on the list stays unset.
        QTest::newRow("neither") << QByteArray(R"({"success":"no","photos":{}})") << false
                                 << QList<qint64>{-1};
        QTest::newRow("empty object") << QByteArray("{}") << false << QList<qint64>{-1};
        // "ok" is not among the accepted words, so success is false; the empty array still gives a
        // list that is set.
        QTest::newRow("success as other text")
            << QByteArray(R"({"success":"ok","photos":[]})") << false << QList<qint64>{};
        // The 5 is skipped because it is not an object, and the id "7" is read as the number 7.
        // The list is read although success is false.
        QTest::newRow("success as zero")
            << QByteArray(R"({"success":0,"photos":[5,{"id":"7"}]})") << false << QList<qint64>{7};
    }
    void queueReplyShapes() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, success);
        QFETCH(QList<qint64>, ids);
        const AdminPhotosResponse read = readPhotos(reply);
        QCOMPARE(read.success, success);
        // The marker row ends here, since there is no list to walk through.
        if (ids == QList<qint64>{-1}) {
            QVERIFY(!read.photos);
            return;
        }
        QVERIFY(read.photos);
        QList<qint64> got;
        for (const AdminPhotoItem& p : *read.photos)
            got.append(p.id);
        QCOMPARE(got, ids);
    }

    void photoItemEqualityCoversEveryField() {
        const QByteArray base = R"({"photos":[{"id":1,"title":"t","wait_hours":0.0,"is_pinned":true}]})";
        const AdminPhotoItem a = readPhotos(base).photos->at(0);
        AdminPhotoItem b = readPhotos(base).photos->at(0);
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // 0.0 and -0.0 compare equal but differ in their sign bit. A hash over the raw bits would
        // tell them apart and break the rule that equal keys hash alike, which QSet and QHash
        // depend on.
        b.waitHours = -0.0; // equal values hash alike
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.reviewQueue = QStringLiteral("first");
        QVERIFY(!(a == b));
        // Unequal values may share a hash in general. The check holds for these fixed values and
        // shows that the field takes part in qHash() as well as in the comparison.
        QVERIFY(qHash(a) != qHash(b));
        AdminPhotoItem c = a;
        // From true to none: an unset flag has to differ from a set one, in the hash too.
        c.isPinned = std::nullopt;
        QVERIFY(!(a == c));
        QVERIFY(qHash(a) != qHash(c));
    }

    // ---- the strict families -----------------------------------------------------------------

    void strictFamilies_data() {
        // Each row changes at most one member of a fixture that otherwise decodes, so a refusal
        // can be put down to that member.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("pointer");  // empty: the fixture as it is
        QTest::addColumn<QByteArray>("value"); // "remove" drops the member
        QTest::addColumn<bool>("decodes");
        // The value is JSON text, so a string needs its own quotes: R"("4")" puts in the string
        // "4", while a bare 4 would put in a number. The arguments are read as Latin-1, so keep
        // them to plain ASCII.
        const auto row = [](const char* name, const char* fixture, const char* type, const char* pointer,
                            const char* value, bool decodes) {
            QTest::newRow(name) << QString::fromLatin1(fixture) << QString::fromLatin1(type)
                                << QString::fromLatin1(pointer) << QByteArray(value) << decodes;
        };
        row("appeals as they are", "admin_appeals.json", "appeals", "", "", true);
        row("appeals: success missing", "admin_appeals.json", "appeals", "/success", "remove", false);
        // Strict flags accept only true and false, whereas the queue reply above also takes 1 or
        // "yes" for success.
        row("appeals: success as 1", "admin_appeals.json", "appeals", "/success", "1", false);
        row("appeals: id as text", "admin_appeals.json", "appeals", "/appeals/1/id", R"("4")", false);
        row("appeals: photo id as text", "admin_appeals.json", "appeals", "/appeals/0/photo_id", R"("42")",
            false);
        row("appeals: reason as number", "admin_appeals.json", "appeals", "/appeals/0/reason", "5", false);
        row("activities as they are", "admin_activities.json", "activities", "", "", true);
        row("activities: title as number", "admin_activities.json", "activities", "/activities/0/title", "5",
            false);
        row("activities: status as flag", "admin_activities.json", "activities", "/activities/1/status",
            "true", false);
        // The exception in this family: a count that cannot be read does not fail the reply,
        // though a title of the wrong type does.
        row("activities: count as word", "admin_activities.json", "activities",
            "/activities/0/participant_count", R"("many")", true);
        row("team as it is", "admin_review_team.json", "team", "", "", true);
        row("team: member without version", "admin_review_team.json", "team", "/members/0/version", "remove",
            false);
        row("team: reviewed count as text", "admin_review_team.json", "team", "/members/0/reviewed_count",
            R"("140")", false);
        // Optional members may be absent, down to the whole member list, while "version" is
        // required in each member that is there.
        row("team: without avatar", "admin_review_team.json", "team", "/members/0/avatar", "remove", true);
        row("team: without members", "admin_review_team.json", "team", "/members", "remove", true);
        row("users as they are", "admin_users.json", "users", "", "", true);
        // is_banned is a number in this record, so true is refused and 1 is accepted, the reverse
        // of the strict flags.
        row("users: banned as flag", "admin_users.json", "users", "/users/0/is_banned", "true", false);
        row("users: banned as 1", "admin_users.json", "users", "/users/0/is_banned", "1", true);
        row("users: id as text", "admin_users.json", "users", "/users/0/id", R"("9")", false);
        row("featured as it is", "admin_featured.json", "featured", "", "", true);
        row("featured: id missing", "admin_featured.json", "featured", "/data/0/id", "remove", false);
        row("announcement as it is", "admin_announcement.json", "announcement", "", "", true);
        // An optional flag is still strict about its type: 1 fails the reply, while null in the
        // next row reads as not set.
        row("announcement: show banner as 1", "admin_announcement.json", "announcement", "/data/show_banner",
            "1", false);
        row("announcement: show banner null", "admin_announcement.json", "announcement", "/data/show_banner",
            "null", true);
        row("hub as it is", "admin_stats_hub.json", "hub", "", "", true);
        row("hub: figure as text", "admin_stats_hub.json", "hub", "/site/today_uploads", R"("10")", false);
        row("review detail as it is", "admin_review_detail.json", "reviewDetail", "", "", true);
        // A fault deep inside counts for the whole reply: one point without its label, or one
        // ranking with a wrong flag, and nothing is decoded.
        row("review detail: point without label", "admin_review_detail.json", "reviewDetail",
            "/review_count_series/0/label", "remove", false);
        row("review detail: is_self as 1", "admin_review_detail.json", "reviewDetail",
            "/leaderboard/rankings/0/is_self", "1", false);
        row("review detail: leaderboard without unlocked", "admin_review_detail.json", "reviewDetail",
            "/leaderboard/unlocked", "remove", false);
        row("review detail: self member without role", "admin_review_detail.json", "reviewDetail",
            "/summary/self_member/role", "remove", false);
        // Leaving out the whole series is allowed, although a point inside it may not lack its
        // label.
        row("review detail: no series", "admin_review_detail.json", "reviewDetail", "/review_count_series",
            "remove", true);
        row("site detail as it is", "admin_site_detail.json", "siteDetail", "", "", true);
        row("site detail: range as number", "admin_site_detail.json", "siteDetail", "/range", "30", false);
    }
    void strictFamilies() {
        QFETCH(QString, fixture);
        QFETCH(QString, type);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(bool, decodes);
        nlohmann::json document = reviewFixture(fixture);
        // An empty pointer would address the whole document, so rows that use the fixture
        // unchanged skip this step.
        if (!pointer.isEmpty()) {
            const nlohmann::json::json_pointer at(pointer.toStdString());
            // For "/members/0/version" the parent is "/members/0" and the key is "version". back()
            // is a string key, so this removes members of objects, not elements of arrays.
            if (value == "remove")
                document[at.parent_pointer()].erase(at.back());
            else
                document[at] = nlohmann::json::parse(value.begin(), value.end());
        }
        QCOMPARE(decodesAsReply(type, document), decodes);
    }

    void strictValuesAsRead() {
        ActivitiesResponse activities;
        from_json(reviewFixture(QStringLiteral("admin_activities.json")), activities);
        // A reference into the list held by "activities", which therefore has to stay alive and
        // unchanged while it is used.
        const AdminActivityItem& first = activities.activities->at(0);
        QCOMPARE(first.id, 42);
        QCOMPARE(first.participantCount, std::optional<qint64>(12));
        QCOMPARE(first.latitude, std::optional<double>(31.2));
        QCOMPARE(first.isOnline, std::optional<bool>(true));
        QCOMPARE(first.isPhotographyGroup, std::optional<bool>(false)); // only "1" and "true" count
        QCOMPARE(activities.activities->at(1).id, 0);                   // 42.9 is not an integer here
        QCOMPARE(activities.activities->at(1).isOnline, std::optional<bool>(false));

        AdminReviewDetailResponse detail;
        from_json(reviewFixture(QStringLiteral("admin_review_detail.json")), detail);
        QCOMPARE(detail.reviewCountSeries->size(), 3);
        // A point without a usable value keeps its place in the series with the value none, so all
        // three points remain and the labels do not shift.
        QCOMPARE(detail.reviewCountSeries->at(1).value, std::nullopt);
        QCOMPARE(detail.reviewCountSeries->at(2).value, std::nullopt);
        QVERIFY(!detail.reviewPassRateSeries);
        QCOMPARE(detail.leaderboard->rankings->at(0).userID, 7);
        QVERIFY(!detail.leaderboard->lockMessage);
        QCOMPARE(detail.summary->selfMember->version, 1);

        AdminUsersResponse users;
        from_json(reviewFixture(QStringLiteral("admin_users.json")), users);
        // Zero is a value that was sent, while the suspension flag on the next line was not read
        // at all; the two stay distinct.
        QCOMPARE(users.users->at(0).isBanned, std::optional<qint64>(0));
        QCOMPARE(users.users->at(0).isUploadSuspended, std::nullopt);
    }

    // A figure of zero and a missing figure are different points, in comparison and in hash, while
    // the sign of zero makes no difference.
    void statsPointEquality() {
        const AdminStatsPoint zero{QStringLiteral("10-23"), 0.0};
        const AdminStatsPoint negativeZero{QStringLiteral("10-23"), -0.0};
        const AdminStatsPoint none{QStringLiteral("10-23"), std::nullopt};
        QCOMPARE(zero, negativeZero);
        QCOMPARE(qHash(zero), qHash(negativeZero));
        QVERIFY(!(zero == none));
        QVERIFY(qHash(zero) != qHash(none));
        QVERIFY(!(zero == AdminStatsPoint{QStringLiteral("10-24"), 0.0}));
    }

    // ---- encoders ----------------------------------------------------------------------------

    void encoders_data() {
        // The encoding is done while the table is built, so the test itself has just two texts to
        // compare and prints both when they differ.
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("expected");
        AdminUserItem minimal;
        // Only the id and the name are set; each optional left unset is missing from the text, not
        // written as null.
        minimal.id = 9;
        minimal.username = QStringLiteral("飞友");
        QTest::newRow("user: id and name only") << dumpRecord(minimal) << R"({"id":9,"username":"飞友"})";
        AdminUserItem banned = minimal;
        banned.isBanned = 1;
        banned.uploadSuspendReason = QStringLiteral("刷屏");
        QTest::newRow("user: optionals present")
            << dumpRecord(banned)
            << R"({"id":9,"is_banned":1,"upload_suspend_reason":"刷屏","username":"飞友"})";
        QTest::newRow("announcement: empty") << dumpRecord(AnnouncementData{}) << "{}";
        // The first field is unset and disappears, while the flag is written although it is false:
        // what counts is whether a value is set, not what it is.
        QTest::newRow("announcement: flag")
            << dumpRecord(AnnouncementData{std::nullopt, QStringLiteral("p"), false})
            << R"({"popup_content":"p","show_banner":false})";
        AdminAppealItem appeal;
        appeal.id = 3;
        appeal.photoID = 42;
        QTest::newRow("appeal") << dumpRecord(appeal) << R"({"id":3,"photo_id":42})";
        // Text goes in and typed values come out: "5" becomes 5, "1" becomes true and "31.5"
        // becomes 31.5. Writing a record therefore gives the normal form and not a copy of the
        // reply.
        const AdminActivityItem activity =
            readActivity(R"({"id":"5","is_online":"1","latitude":"31.5","participant_count":2,"title":"t"})");
        QTest::newRow("activity")
            << dumpRecord(activity)
            << R"({"id":5,"is_online":true,"latitude":31.5,"participant_count":2,"title":"t"})";
        // use_ai is written even when false, unlike the two ai_confirmed members, which appear
        // only once they are set.
        HandlePhotoBody photo;
        photo.id = 42;
        photo.action = QStringLiteral("reject");
        photo.reasons = QList<QString>{QStringLiteral("过曝")};
        QTest::newRow("photo decision") << dumpOrdered(photo.toJSON())
                                        << R"({"id":42,"action":"reject","reasons":["过曝"],"use_ai":false})";
        photo.useAI = true;
        photo.aiConfirmedAction = QStringLiteral("reject");
        // A list that is set but empty is sent as [], which is not the same as leaving the member
        // out.
        photo.aiConfirmedReasons = QList<QString>{};
        QTest::newRow("photo decision with AI")
            << dumpOrdered(photo.toJSON())
            << R"({"id":42,"action":"reject","reasons":["过曝"],"use_ai":true,"ai_confirmed_action":"reject","ai_confirmed_reasons":[]})";
        QTest::newRow("appeal decision without reason")
            << dumpOrdered(AppealHandleBody{3, QStringLiteral("approve"), std::nullopt}.toJSON())
            << R"({"id":3,"action":"approve"})";
        // An empty reason is still a reason that was set, so it is sent as ""; in the row above
        // none leaves the member out.
        QTest::newRow("appeal decision with reason")
            << dumpOrdered(AppealHandleBody{3, QStringLiteral("reject"), QStringLiteral("")}.toJSON())
            << R"({"id":3,"action":"reject","reason":""})";
        QTest::newRow("activity decision")
            << dumpOrdered(ActivityHandleBody{5, QStringLiteral("approve")}.toJSON())
            << R"({"id":5,"action":"approve"})";
        QTest::newRow("role change")
            << dumpOrdered(
                   ChangeRoleBody{9, QStringLiteral("reviewer"), QStringLiteral("fake-pass")}.toJSON())
            << R"({"user_id":9,"role":"reviewer","admin_password":"fake-pass"})";
        // The fields are filled by position, so the 7 is the user and the 12 the version. Swapping
        // two fields of the same type would still compile, and this text would show it.
        QTest::newRow("availability change")
            << dumpOrdered(
                   AdminAPI::Body{7, QStringLiteral("leave"), 12, QStringLiteral("fake-pass")}.toJSON())
            << R"({"user_id":7,"availability":"leave","version":12,"admin_password":"fake-pass"})";
    }
    void encoders() {
        QFETCH(QString, encoded);
        QFETCH(QString, expected);
        QCOMPARE(encoded, expected);
    }

    // ---- display operations ------------------------------------------------------------------

    void coverURL_data() {
        // The order is medium, thumbnail, path, and the first that is not blank after trimming is
        // used.
        QTest::addColumn<QByteArray>("activity");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("medium first")
            << QByteArray(R"({"cover_medium_url":"m.jpg","cover_path":"p.jpg"})") << "m.jpg";
        // " \n" trims to nothing and is passed over, " t.jpg\n" becomes "t.jpg", and the path is
        // not looked at.
        QTest::newRow("blank medium skipped, thumbnail trimmed")
            << QByteArray(
                   R"({"cover_medium_url":" \n","cover_thumbnail_url":" t.jpg\n","cover_path":"p.jpg"})")
            << "t.jpg";
        QTest::newRow("path last") << QByteArray(R"({"cover_thumbnail_url":"","cover_path":"p.jpg"})")
                                   << "p.jpg";
        QTest::newRow("all blank") << QByteArray(R"({"cover_path":"  "})") << "";
    }
    void coverURL() {
        QFETCH(QByteArray, activity);
        QFETCH(QString, expected);
        const auto url = readActivity(activity).coverURL();
        // The expected text goes through apiURL() as well, so the rows hold relative addresses and
        // do not depend on the base address.
        QCOMPARE(url, expected.isEmpty() ? std::nullopt : std::optional<QUrl>(apiURL(expected)));
    }

    // The same order as for covers, but here only an empty or missing address is passed over.
    void photoImageURL_data() {
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("medium") << QByteArray(R"({"medium_url":"m","thumbnail_url":"t","file_path":"f"})")
                                << "m";
        QTest::newRow("thumbnail") << QByteArray(R"({"medium_url":"","thumbnail_url":"t","file_path":"f"})")
                                   << "t";
        QTest::newRow("file") << QByteArray(R"({"file_path":"f"})") << "f";
        // No trimming here: a blank address is still an address.
        QTest::newRow("blank kept") << QByteArray(R"({"medium_url":" ","file_path":"f"})") << " ";
        QTest::newRow("none") << QByteArray(R"({"medium_url":""})") << "";
    }
    void photoImageURL() {
        QFETCH(QByteArray, photo);
        QFETCH(QString, expected);
        AdminPhotoItem item;
        from_json(nlohmann::json::parse(photo.begin(), photo.end()), item);
        QCOMPARE(item.imageURL(), expected.isEmpty() ? std::nullopt : std::optional<QUrl>(apiURL(expected)));
    }

    void statusTitle_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("activity");
        QTest::addColumn<QString>("expected");
        // A missing status has a title of its own, unlike an unknown one, which is shown as it was
        // sent.
        QTest::newRow("absent") << "zh-Hans" << QByteArray("{}") << "未知";
        QTest::newRow("pending") << "zh-Hans" << QByteArray(R"({"status":"pending"})") << "待审核";
        QTest::newRow("approved") << "zh-Hans" << QByteArray(R"({"status":"approved"})") << "已通过";
        QTest::newRow("rejected") << "zh-Hans" << QByteArray(R"({"status":"rejected"})") << "已拒绝";
        QTest::newRow("banned, English") << "en" << QByteArray(R"({"status":"banned"})") << "Banned";
        QTest::newRow("pending, Traditional")
            << "zh-Hant" << QByteArray(R"({"status":"pending"})") << "待審核";
        // The capital P matches no known status, so the text falls through unchanged; it only
        // looks like a translated title.
        QTest::newRow("exact comparison") << "en" << QByteArray(R"({"status":"Pending"})") << "Pending";
        QTest::newRow("unknown as it came") << "en" << QByteArray(R"({"status":"archived"})") << "archived";
    }
    void statusTitle() {
        QFETCH(QString, language);
        QFETCH(QByteArray, activity);
        QFETCH(QString, expected);
        // Set before statusTitle() is called, since the title depends on the current language.
        Preferences::shared().setValue(QLatin1String(kLanguageKey), language);
        QCOMPARE(readActivity(activity).statusTitle(), expected);
    }

    void placeRows_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("activity");
        QTest::addColumn<QStringList>("expected"); // label=value
        // An online activity gives a single row, and the airport details are dropped even though
        // they were sent.
        QTest::newRow("online wins") << "zh-Hans"
                                     << QByteArray(
                                            R"({"is_online":true,"airport_name":"浦东","iata_code":"PVG"})")
                                     << QStringList{"地点=线上"};
        // The text "1" counts as true here too, so the flag does not have to be a JSON boolean.
        QTest::newRow("online, English")
            << "en" << QByteArray(R"({"is_online":"1"})") << QStringList{"Location=Online"};
        // The rows come as name, IATA, ICAO, although the reply has the ICAO code first, and the
        // spaces and line break around the values are gone.
        QTest::newRow("airport, codes trimmed")
            << "zh-Hans"
            << QByteArray(
                   R"({"is_online":false,"airport_name":" 浦东\n","icao_code":"ZSPD","iata_code":" PVG "})")
            << QStringList{"机场名称=浦东", "IATA=PVG", "ICAO=ZSPD"};
        // The blank name gives no row at all, and the label IATA is the same in English as in
        // Chinese.
        QTest::newRow("codes not localised")
            << "en" << QByteArray(R"({"iata_code":"PVG","airport_name":" "})") << QStringList{"IATA=PVG"};
        QTest::newRow("nothing") << "zh-Hans" << QByteArray("{}") << QStringList{};
    }
    void placeRows() {
        QFETCH(QString, language);
        QFETCH(QByteArray, activity);
        QFETCH(QStringList, expected);
        Preferences::shared().setValue(QLatin1String(kLanguageKey), language);
        QStringList got;
        // Each pair is joined into one "label=value" text, so a single comparison covers labels,
        // values, their order and the number of rows.
        for (const auto& [label, value] : readActivity(activity).placeRows())
            got.append(label + u'=' + value);
        QCOMPARE(got, expected);
    }
};

SKYVANE_TEST_MAIN(TestReviewRecords)
#include "tst_reviewrecords.moc"
