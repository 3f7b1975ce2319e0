/*
 * Checks the shared APIClient's feature operations end to end against a fake server. Operations
 * are chosen by name from a table, run to completion and reduced to one line of text, so calls
 * with different reply types fit the same rows. The tests compare the exact request bytes, the
 * error text for failed payload operations in several languages, the gallery change signal and
 * cancellation. Before each row the server gets its default handler back and its recorded requests
 * are cleared, and afterwards the language preference is removed, so rows do not affect one
 * another.
 */
#include "support/TestMain.h"

#include "model/APIResponse.h"
#include "model/ActionMessageResponse.h"
#include "model/Announcement.h"
#include "model/Comment.h"
#include "model/CommunityStats.h"
#include "model/Leaderboard.h"
#include "model/MyPhotos.h"
#include "model/ProfileRecords.h"
#include "model/PushPreferences.h"
#include "model/UploadFormData.h"
#include "net/APIClient.h"
#include "net/AppEvents.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The explicit length keeps the zero byte after IMG, where building from a plain C string would
// stop at three bytes. The 12 covers the eleven written bytes and the literal's own terminating
// zero. Upload rows use this constant both as input and in the expected body.
const QByteArray kImage("IMG\x00\xFF-BYTES", 12);
// The opposite of the true/false pair that the save operation sends, so the result shows whose
// values were returned.
const QByteArray kPrivacyReply =
    R"({"success":true,"privacy":{"discoverable":false,"allow_private_messages":true}})";
// Everything is true except dm_friend, while the save operation sends every flag as false. The
// like flag therefore tells the server's answer from the values sent, and dm_friend shows that the
// decoder does not simply yield true.
const QByteArray kPreferencesJSON =
    R"({"custom_enabled":true,"review_approved":true,"review_rejected":true,"appeal_approved":true,)"
    R"("appeal_rejected":true,"featured":true,"like":true,"comment":true,"comment_reply":true,)"
    R"("photo_deleted":true,"feedback_reply":true,"permission_change":true,"dm_private":true,"dm_friend":false})";

// Multipart parts with "{B}" for the boundary, which is fresh for every body.
QByteArray textPart(const char* name, const QString& value) {
    // Ends with a line break but no closing delimiter, so text parts can be chained in front of a
    // file part.
    return "--{B}\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n" +
           value.toUtf8() + "\r\n";
}
// Ends with the closing delimiter, so it has to be the last part of a body and appear once. The
// data is joined as a QByteArray, which keeps its zero bytes.
QByteArray filePart(const char* field, const char* fileName, const char* mime, const QByteArray& data) {
    return "--{B}\r\nContent-Disposition: form-data; name=\"" + QByteArray(field) + "\"; filename=\"" +
           QByteArray(fileName) + "\"\r\nContent-Type: " + QByteArray(mime) + "\r\n\r\n" + data +
           "\r\n--{B}--\r\n";
}

// The fractions are there to show rounding on the wire: 100.4 becomes 100, 200.6 becomes 201,
// 900.5 becomes 901 and 59.5 becomes 60. The two reasons are listed in the reverse of the order
// expected in hot_reason, so the wire order must not depend on how they are written here.
UploadFormData reuploadForm() {
    UploadFormData form;
    form.isHot = true;
    form.selectedHotReasons = {UploadHotReason::LiveryChanged, UploadHotReason::NotInGallery};
    form.allowSocialSharing = true;
    form.watermarkPosition = WatermarkPosition::Custom;
    form.watermarkCustomX = 100.4;
    form.watermarkCustomY = 200.6;
    form.watermarkSize = 900.5;
    form.watermarkOpacity = 59.5;
    form.watermarkColorHex = QStringLiteral("#FFFFFF");
    return form;
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The outcome of a task as one line: the described value, or the error.
template <class T, class Describe> QString settle(QCoro::Task<T>&& task, Describe describe) {
    // Runs the task to its end first. The specific error types are tested before the general case,
    // and the value is dereferenced only after every error has been ruled out.
    auto outcome = await(std::move(task));
    if (auto e = outcome.template errorAs<APIError>())
        return QStringLiteral("APIError:") + e->message();
    if (outcome.template errorAs<CancelledError>())
        return QStringLiteral("cancelled");
    if (outcome.error)
        return QStringLiteral("error");
    return describe(*outcome.value);
}

// Works for any reply type with a success member. A refused action would give "success=false" here
// and not an error line.
template <class Reply> QString successOf(const Reply& reply) {
    return QStringLiteral("success=") + flag(reply.success);
}

// Prints discoverable first and allowPrivateMessages second, so the server's default reply reads
// "privacy false/true".
QString describePrivacy(const SharedProfilePrivacy& p) {
    return QStringLiteral("privacy ") + flag(p.discoverable) + u'/' + flag(p.allowPrivateMessages);
}

// These two flags suffice because they differ in the server's payload; a line with both equal
// would mean the values came from elsewhere.
QString describePreferences(const PushPreferences& p) {
    return QStringLiteral("preferences like=") + flag(p.like) + QStringLiteral(" dmFriend=") +
           flag(p.dmFriend);
}

// Runs one operation by name against the shared client.
QString runOperation(const QString& op, CancellationToken cancel = {}) {
    APIClient& c = APIClient::shared();
    if (op == u"uploadProfileBackground")
        return settle(c.uploadProfileBackground(kImage, cancel), successOf<APIResponse<User>>);
    if (op == u"fetchProfilePrivacy")
        return settle(c.fetchProfilePrivacy(cancel), describePrivacy);
    // Sends true/false, the reverse of what the handler answers.
    if (op == u"saveProfilePrivacy")
        return settle(c.saveProfilePrivacy(SharedProfilePrivacy{true, false}, cancel), describePrivacy);
    // Without an avatar the profile goes out as a URL-encoded form, and the variant below with an
    // avatar switches to multipart. The space and plus in the name exercise the encoding.
    if (op == u"updateProfile")
        return settle(c.updateProfile(QStringLiteral("new name+1"), std::nullopt, cancel),
                      successOf<UpdateProfileResponse>);
    if (op == u"updateProfile+avatar")
        return settle(
            c.updateProfile(QStringLiteral("飞友"),
                            AvatarUpload{kImage, QStringLiteral("avatar.jpg"), QStringLiteral("image/jpeg")},
                            cancel),
            successOf<UpdateProfileResponse>);
    if (op == u"fetchAvatarFrames")
        return settle(c.fetchAvatarFrames(cancel), successOf<AvatarFramesListResponse>);
    if (op == u"setAvatarFrame")
        return settle(c.setAvatarFrame(5, cancel), successOf<ActionMessageResponse>);
    if (op == u"removeAvatarFrame")
        return settle(c.removeAvatarFrame(cancel), successOf<ActionMessageResponse>);
    if (op == u"fetchAnnouncement")
        return settle(c.fetchAnnouncement(cancel), successOf<SiteAnnouncementResponse>);
    if (op == u"fetchComments")
        return settle(c.fetchComments(42, cancel), successOf<CommentsListResponse>);
    // nullopt leaves parent_id out of the form; the "+parent" variant passes 7 and has it sent.
    if (op == u"addComment")
        return settle(c.addComment(42, QStringLiteral("好图"), std::nullopt, cancel),
                      successOf<ActionMessageResponse>);
    if (op == u"addComment+parent")
        return settle(c.addComment(42, QStringLiteral("好图"), 7, cancel), successOf<ActionMessageResponse>);
    if (op == u"fetchCommunityStats")
        return settle(c.fetchCommunityStats(QStringLiteral("community"), cancel),
                      successOf<CommunityStatsResponse>);
    if (op == u"fetchLeaderboard")
        return settle(c.fetchLeaderboard(cancel), successOf<LeaderboardResponse>);
    if (op == u"fetchMyPhotos")
        return settle(c.fetchMyPhotos(QStringLiteral("pending"), cancel), successOf<MyPhotosResponse>);
    if (op == u"deletePendingPhoto")
        return settle(c.deletePendingPhoto(9, cancel), successOf<ActionMessageResponse>);
    if (op == u"deleteOwnPhoto")
        return settle(c.deleteOwnPhoto(9, cancel), successOf<ActionMessageResponse>);
    if (op == u"submitAppeal")
        return settle(c.submitAppeal(9, QStringLiteral("理由 +1"), cancel), successOf<ActionMessageResponse>);
    // The two numbers after the form are the preview width and height, in that order, and come out
    // as watermark_preview_width=4000 and watermark_preview_height=3000.
    if (op == u"reuploadPhoto")
        return settle(c.reuploadPhoto(9, kImage, QStringLiteral("photo_processed.jpg"), reuploadForm(), 4000,
                                      3000, QStringLiteral("image/jpeg"), cancel),
                      successOf<ActionMessageResponse>);
    if (op == u"fetchPushPreferences")
        return settle(c.fetchPushPreferences(cancel), describePreferences);
    // Default-constructed preferences have every flag off, as the expected body of the matching
    // wire row spells out.
    if (op == u"savePushPreferences")
        return settle(c.savePushPreferences(PushPreferences{}, cancel), describePreferences);
    // qFatal ends the process, so a name in a table that matches no branch stops the run instead
    // of producing a result to compare. It does not return, hence no return statement follows.
    qFatal("unknown operation");
}

} // namespace

// The fixture keeps one server for the whole run. Tests that need other replies install their own
// handler over the default one from init().
class TestFeatureEndpoints : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    // The credential backend is shared state and is set once, before any operation runs. Pointing
    // the client at the server is left to init().
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // Runs before each row. payloadFailures() and refusalIsAReply() replace the handler, so it has
    // to be installed anew, and the checks for exactly one request need an empty record.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        // Every path answers a plain success; the payload paths answer with their payload.
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            // The two payload paths have to be matched ahead of the general answer: their
            // operations treat a success without a payload as an error.
            if (request.path == u"api/mobile/profile_privacy.php")
                return ScriptedReply::json(kPrivacyReply);
            if (request.path == u"api/mobile/push_preferences.php")
                return ScriptedReply::json(R"({"success":true,"preferences":)" + kPreferencesJSON + "}");
            return ScriptedReply::json(R"({"success":true})");
        });
    }

    // Runs even when a check made the test return early, so a language set by a payloadFailures
    // row does not leak into later rows.
    void cleanup() { Preferences::shared().remove(QLatin1String(kLanguageKey)); }

    // What each operation puts on the wire, byte for byte.
    void wireForm_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        const QByteArray form = "application/x-www-form-urlencoded";
        const QByteArray json = "application/json";
        // {B} stands for the boundary, which is known only once the request has been sent;
        // wireForm() then fills it in here and in the body.
        const QByteArray multipart = "multipart/form-data; boundary={B}";
        const QString ok = QStringLiteral("success=true");

        QTest::newRow("uploadProfileBackground")
            << "uploadProfileBackground" << QByteArray("POST") << "api/mobile/profile_background.php"
            << QByteArray() << multipart
            << filePart("background", "profile-background.jpg", "image/jpeg", kImage) << ok;
        QTest::newRow("fetchProfilePrivacy")
            << "fetchProfilePrivacy" << QByteArray("GET") << "api/mobile/profile_privacy.php" << QByteArray()
            << QByteArray() << QByteArray() << "privacy false/true";
        // The server's values come back, not the ones sent.
        QTest::newRow("saveProfilePrivacy")
            << "saveProfilePrivacy" << QByteArray("POST") << "api/mobile/profile_privacy.php" << QByteArray()
            << json << QByteArray(R"({"discoverable":true,"allow_private_messages":false})")
            << "privacy false/true";
        // A space is encoded as %20 and a plus as %2B, so a literal plus cannot be read back as a
        // space.
        QTest::newRow("updateProfile") << "updateProfile" << QByteArray("POST") << "api/update_profile.php"
                                       << QByteArray() << form << QByteArray("username=new%20name%2B1") << ok;
        QTest::newRow("updateProfile with avatar")
            << "updateProfile+avatar" << QByteArray("POST") << "api/update_profile.php" << QByteArray()
            << multipart
            << textPart("username", QStringLiteral("飞友")) +
                   filePart("avatar", "avatar.jpg", "image/jpeg", kImage)
            << ok;
        QTest::newRow("fetchAvatarFrames")
            << "fetchAvatarFrames" << QByteArray("GET") << "api/avatar_frames.php"
            << QByteArray("action=list") << QByteArray() << QByteArray() << ok;
        // This endpoint takes its action in the query and the frame id in the body. The comment
        // endpoint differs: its add action travels in the form and the query stays empty.
        QTest::newRow("setAvatarFrame") << "setAvatarFrame" << QByteArray("POST") << "api/avatar_frames.php"
                                        << QByteArray("action=set") << form << QByteArray("frame_id=5") << ok;
        // There are no fields to send, yet the request is still a POST with the form content type
        // and an empty body.
        QTest::newRow("removeAvatarFrame")
            << "removeAvatarFrame" << QByteArray("POST") << "api/avatar_frames.php"
            << QByteArray("action=remove") << form << QByteArray() << ok;
        QTest::newRow("fetchAnnouncement")
            << "fetchAnnouncement" << QByteArray("GET") << "api/announcement.php" << QByteArray("action=get")
            << QByteArray() << QByteArray() << ok;
        QTest::newRow("fetchComments")
            << "fetchComments" << QByteArray("GET") << "api/comments.php"
            << QByteArray("action=list&photo_id=42") << QByteArray() << QByteArray() << ok;
        // Fields are ordered by name, so parent_id lands between content and photo_id in the next
        // row. The text is percent-encoded byte by byte from UTF-8, three bytes for each of the
        // two characters.
        QTest::newRow("addComment without parent")
            << "addComment" << QByteArray("POST") << "api/comments.php" << QByteArray() << form
            << QByteArray("action=add&content=%E5%A5%BD%E5%9B%BE&photo_id=42") << ok;
        QTest::newRow("addComment with parent")
            << "addComment+parent" << QByteArray("POST") << "api/comments.php" << QByteArray() << form
            << QByteArray("action=add&content=%E5%A5%BD%E5%9B%BE&parent_id=7&photo_id=42") << ok;
        QTest::newRow("fetchCommunityStats")
            << "fetchCommunityStats" << QByteArray("GET") << "api/stats.php" << QByteArray("scope=community")
            << QByteArray() << QByteArray() << ok;
        QTest::newRow("fetchLeaderboard") << "fetchLeaderboard" << QByteArray("GET") << "api/leaderboard.php"
                                          << QByteArray() << QByteArray() << QByteArray() << ok;
        QTest::newRow("fetchMyPhotos") << "fetchMyPhotos" << QByteArray("GET") << "api/my_photos.php"
                                       << QByteArray("type=pending") << QByteArray() << QByteArray() << ok;
        QTest::newRow("deletePendingPhoto")
            << "deletePendingPhoto" << QByteArray("POST") << "api/delete_pending_photo.php" << QByteArray()
            << form << QByteArray("photo_id=9") << ok;
        QTest::newRow("deleteOwnPhoto")
            << "deleteOwnPhoto" << QByteArray("POST") << "api/delete_own_photo.php" << QByteArray() << form
            << QByteArray("photo_id=9") << ok;
        // The action stays in the query while the fields go into the form; the space and the plus
        // of the reason become %20 and %2B.
        QTest::newRow("submitAppeal")
            << "submitAppeal" << QByteArray("POST") << "api/appeal.php" << QByteArray("action=submit") << form
            << QByteArray("photo_id=9&reason=%E7%90%86%E7%94%B1%20%2B1") << ok;
        // Text parts are ordered by field name and the photo comes last. Flags are sent as 1, and
        // numbers are rounded to whole ones. The size 900.5 appears twice as 901, once as
        // watermark_size and once as watermark_preview_size, next to the preview width and height
        // given to the call.
        QTest::newRow("reuploadPhoto")
            << "reuploadPhoto" << QByteArray("POST") << "api/reupload.php" << QByteArray() << multipart
            << textPart("allow_social_sharing", QStringLiteral("1")) +
                   textPart("hot_reason", QStringLiteral("图库中没有的飞机；飞机涂装有改动")) +
                   textPart("is_hot", QStringLiteral("1")) + textPart("photo_id", QStringLiteral("9")) +
                   textPart("watermark_color", QStringLiteral("#FFFFFF")) +
                   textPart("watermark_custom_x", QStringLiteral("100")) +
                   textPart("watermark_custom_y", QStringLiteral("201")) +
                   textPart("watermark_opacity", QStringLiteral("60")) +
                   textPart("watermark_position", QStringLiteral("custom")) +
                   textPart("watermark_preview_height", QStringLiteral("3000")) +
                   textPart("watermark_preview_size", QStringLiteral("901")) +
                   textPart("watermark_preview_width", QStringLiteral("4000")) +
                   textPart("watermark_size", QStringLiteral("901")) +
                   filePart("photo", "photo_processed.jpg", "image/jpeg", kImage)
            << ok;
        QTest::newRow("fetchPushPreferences")
            << "fetchPushPreferences" << QByteArray("GET") << "api/mobile/push_preferences.php"
            << QByteArray() << QByteArray() << QByteArray() << "preferences like=true dmFriend=false";
        // Every flag is sent as false, but the result reports like=true: the operation returns
        // what the server answered.
        QTest::newRow("savePushPreferences")
            << "savePushPreferences" << QByteArray("POST") << "api/mobile/push_preferences.php"
            << QByteArray() << json
            << QByteArray(
                   R"({"custom_enabled":false,"review_approved":false,"review_rejected":false,)"
                   R"("appeal_approved":false,"appeal_rejected":false,"featured":false,"like":false,)"
                   R"("comment":false,"comment_reply":false,"photo_deleted":false,"feedback_reply":false,)"
                   R"("permission_change":false,"dm_private":false,"dm_friend":false})")
            << "preferences like=true dmFriend=false";
    }
    // Runs the operation, checks its one-line result, then compares the single recorded request
    // field by field. Multipart rows first have the placeholder replaced by the boundary actually
    // sent.
    void wireForm() {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);

        QCOMPARE(runOperation(op), result);
        // Guards the access to the first request and also shows that the operation needs no second
        // round trip.
        QCOMPARE(server->requests().size(), 1);
        const RecordedRequest& request = server->requests().first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        QCOMPARE(request.rawQuery, query);
        const QByteArray sentType = request.header("Content-Type");
        // Only multipart rows carry the placeholder. The pattern demands the Skyvane- prefix,
        // upper-case hex groups of 8, 4, 4, 4 and 12 digits, and nothing after them in the header.
        if (contentType.contains("{B}")) {
            const auto match =
                QRegularExpression(
                    QStringLiteral(
                        "boundary=(Skyvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"))
                    .match(QString::fromLatin1(sentType));
            QVERIFY2(match.hasMatch(), sentType.constData());
            const QByteArray boundary = match.captured(1).toLatin1();
            // Both variables are this row's own copies from QFETCH. Filling the header and every
            // delimiter with the same captured value means the body matches only if it uses the
            // boundary its header announces.
            contentType.replace("{B}", boundary);
            body.replace("{B}", boundary);
        }
        QCOMPARE(sentType, contentType);
        QCOMPARE(request.body, body);
    }

    // The payload operations throw the server's message, even an empty one, else their own text.
    void payloadFailures_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        // Success alone is not enough: without the payload there is nothing to return, so the
        // operation throws its own text.
        QTest::newRow("privacy read, no payload")
            << "fetchProfilePrivacy"
            << "zh-Hans" << QByteArray(R"({"success":true})") << "APIError:无法读取隐私设置";
        // The expected line ends right after the colon because the empty message is passed on as
        // it is, without the default in its place.
        QTest::newRow("privacy read, empty message")
            << "fetchProfilePrivacy"
            << "zh-Hans" << QByteArray(R"({"success":false,"message":""})") << "APIError:";
        // A null payload counts as a missing one, and the text follows the language preference.
        QTest::newRow("privacy read, English") << "fetchProfilePrivacy"
                                               << "en" << QByteArray(R"({"success":true,"privacy":null})")
                                               << "APIError:Could not load privacy settings";
        // The refusal decides: a complete payload in the same reply does not turn it into a
        // result.
        QTest::newRow("privacy save, refused with payload")
            << "saveProfilePrivacy"
            << "zh-Hans"
            << QByteArray(
                   R"({"success":false,"message":"太频繁","privacy":{"discoverable":true,"allow_private_messages":true}})")
            << "APIError:太频繁";
        QTest::newRow("privacy save, no message")
            << "saveProfilePrivacy"
            << "zh-Hans" << QByteArray(R"({"success":false})") << "APIError:无法保存隐私设置";
        QTest::newRow("privacy save, Traditional")
            << "saveProfilePrivacy"
            << "zh-Hant" << QByteArray(R"({"success":false})") << "APIError:無法儲存隱私設定";
        QTest::newRow("push read, no payload")
            << "fetchPushPreferences"
            << "zh-Hans" << QByteArray(R"({"success":true,"preferences":null})") << "APIError:加载失败";
        QTest::newRow("push read, English")
            << "fetchPushPreferences"
            << "en" << QByteArray(R"({"success":false})") << "APIError:Failed to load";
        QTest::newRow("push save, no message")
            << "savePushPreferences"
            << "zh-Hans" << QByteArray(R"({"success":false})") << "APIError:保存失败";
        QTest::newRow("push save, message")
            << "savePushPreferences"
            << "zh-Hans" << QByteArray(R"({"success":false,"message":"请稍后"})") << "APIError:请稍后";
        // A payload that does not read fails the reply in the request routine, with its own text.
        QTest::newRow("push read, incomplete payload")
            << "fetchPushPreferences"
            << "zh-Hans" << QByteArray(R"({"success":true,"preferences":{"like":true}})")
            << "APIError:服务器返回异常页面，请稍后重试";
    }
    // Gives the same reply to whatever is requested and compares the error line. The last row's
    // text differs from the load failure text because a payload with missing members already fails
    // in decoding, before the operation looks for it.
    void payloadFailures() {
        QFETCH(QString, op);
        QFETCH(QString, language);
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        // Must be set before the operation runs, because the fallback text depends on the language
        // in force.
        Preferences::shared().setValue(QLatin1String(kLanguageKey), language);
        // The reply is captured by value since the handler stays installed after this function
        // returns, until the next init() replaces it.
        server->setHandler([reply](const RecordedRequest&) {
            return std::optional<ScriptedReply>(ScriptedReply::json(reply));
        });
        QCOMPARE(runOperation(op), expected);
        // A failed reply is not followed by another attempt.
        QCOMPARE(server->requests().size(), 1);
    }

    // A refused action is a reply, not an error: the caller reads "success" and "message".
    void refusalIsAReply() {
        // Answers every path with the same refusal, so one handler serves both a read and a
        // submitted form.
        server->setHandler([](const RecordedRequest&) {
            return std::optional<ScriptedReply>(
                ScriptedReply::json(R"({"success":false,"message":"已关闭"})"));
        });
        auto announcement = await(APIClient::shared().fetchAnnouncement());
        // A present value means the call ended without an error, and success inside it is false.
        // The payload operations treat the same kind of reply as an error instead.
        QVERIFY(announcement.value);
        QVERIFY(!announcement.value->success);
        QCOMPARE(announcement.value->message, std::optional<QString>(QStringLiteral("已关闭")));
        auto appeal = await(APIClient::shared().submitAppeal(1, QStringLiteral("r")));
        QVERIFY(appeal.value);
        QVERIFY(!appeal.value->success);
    }

    // Deleting an own photo and re-uploading change the gallery; withdrawing a pending one does not.
    void galleryChange_data() {
        // Each count is the number of signals expected from one successful operation. The zero
        // rows matter as much as the others: withdrawing a pending photo or filing an appeal must
        // not announce a gallery change.
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("announcements");
        QTest::newRow("deleteOwnPhoto") << "deleteOwnPhoto" << 1;
        QTest::newRow("reuploadPhoto") << "reuploadPhoto" << 1;
        QTest::newRow("deletePendingPhoto") << "deletePendingPhoto" << 0;
        QTest::newRow("submitAppeal") << "submitAppeal" << 0;
    }
    void galleryChange() {
        QFETCH(QString, op);
        QFETCH(int, announcements);
        // The spy has to be connected before the operation starts, or a signal sent during the
        // call would be missed.
        QSignalSpy changed(&AppEvents::shared(), &AppEvents::galleryContentChanged);
        QCOMPARE(runOperation(op), QStringLiteral("success=true"));
        // The wait serves the zero rows too, by giving an unwanted signal time to arrive before
        // the count is taken.
        QTest::qWait(20); // the announcement is posted to the event loop
        QCOMPARE(changed.size(), announcements);
    }

    // The caller's token reaches the request: a cancelled call ends with the cancellation.
    void cancellationReachesTheRequest() {
        // The token is cancelled before the calls start, so the outcome does not depend on timing.
        // One operation returns its reply as it is and the other unwraps a payload; the second
        // shows that a cancellation is not turned into the "save failed" error on the way.
        CancellationSource source;
        source.cancel();
        QCOMPARE(runOperation(QStringLiteral("fetchLeaderboard"), source.token()),
                 QStringLiteral("cancelled"));
        QCOMPARE(runOperation(QStringLiteral("savePushPreferences"), source.token()),
                 QStringLiteral("cancelled"));
    }
};

SKYVANE_TEST_MAIN(TestFeatureEndpoints)
#include "tst_featureendpoints.moc"
