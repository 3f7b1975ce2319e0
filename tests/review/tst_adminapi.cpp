/*
 * Checks the staff API calls at the HTTP level: the exact request each one sends, how its reply or
 * failure comes back, and whether it announces a gallery change. Tests name an operation as text,
 * runAdminOperation() makes the matching call with fixed arguments, and settleAdminCall() reduces
 * the outcome to one comparable line. The fake server gives the same scripted body to each request
 * and records what it received. The photo decision also goes through PhotoReviewFlow, which sends
 * a second request and so is treated apart in places. Operation names link the data tables to the
 * dispatcher and must match exactly.
 */
#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/AppEvents.h"
#include "net/Errors.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "review/AdminAPI.h"
#include "review/PhotoReviewFlow.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The outcome of a call as one line: its "success", or the description of its error.
template <class T> QString settleAdminCall(QCoro::Task<T>&& task) {
    // Awaiting gives an outcome that holds either a value or an error. The specific errors are
    // looked for first, so cancellation and API errors keep their own text and anything else
    // becomes plain "error".
    auto outcome = await(std::move(task));
    if (auto e = outcome.template errorAs<CancelledError>())
        return QStringLiteral("cancelled");
    if (auto e = outcome.template errorAs<APIError>())
        return QStringLiteral("APIError:") + e->description();
    if (outcome.error)
        return QStringLiteral("error");
    // Reading the value is valid only here, after the checks above have returned for any error.
    // The reply type must have a `success` member.
    return outcome.value->success ? QStringLiteral("success=true") : QStringLiteral("success=false");
}

// The photo decision as the flow sends it: two reasons ticked out of order and a custom one.
QString submitThroughFlow() {
    // The expected body for this decision is in wireForm_data(): the reasons go out as 偏上, 逆光,
    // 角度+1. The ticked ones are therefore not sent in the order given here, and the custom one
    // comes last without its leading space and line break.
    PhotoReviewFlow flow;
    flow.prepare();
    flow.setReasons({QStringLiteral("逆光"), QStringLiteral("偏上")});
    flow.setCustom(QStringLiteral(" 角度+1\n"));
    flow.choose(QStringLiteral("reject"));
    auto outcome = await(flow.submit(42));
    // An error and a refusal both give "success=false" here, unlike in settleAdminCall(), so a
    // failing flow doesn't say which of the two happened.
    return outcome.value && *outcome.value ? QStringLiteral("success=true") : QStringLiteral("success=false");
}

// The calls that refusalIsAReply() goes through. Each entry must have a branch in
// runAdminOperation(), or the run aborts there. A suffix after "+" marks the same call with other
// arguments. "flowDecision" is not listed, so the refusal test doesn't cover the flow.
const QStringList kAdminOperations = {"photos",
                                      "photos+queue",
                                      "photos+emptyQueue",
                                      "acquireReviewLock",
                                      "releaseReviewLock",
                                      "deletePhoto",
                                      "appeals",
                                      "handleAppeal",
                                      "handleAppeal+reason",
                                      "activities",
                                      "handleActivity",
                                      "handlePhoto",
                                      "reviewTeam",
                                      "updateReviewerAvailability",
                                      "statsHub",
                                      "reviewDetail",
                                      "siteDetail",
                                      "featuredCandidates",
                                      "featuredCandidates+search",
                                      "publishedFeatured",
                                      "publishFeatured",
                                      "publishFeatured+empty",
                                      "removeFeatured",
                                      "users",
                                      "users+spaces",
                                      "unbanUser",
                                      "unsuspendUpload",
                                      "changeRole",
                                      "allActivities",
                                      "announcement",
                                      "saveAnnouncement",
                                      "saveAnnouncement+banner"};

// The arguments are fixed, and wireForm_data() spells out the bytes they produce, so changing a
// value here means changing the expected row there. `cancel` is handed to each API call, but the
// "flowDecision" branch doesn't use it.
QString runAdminOperation(const QString& op, CancellationToken cancel = {}) {
    using namespace AdminAPI;
    // The three photo variants separate a missing queue from an empty one. std::nullopt leaves the
    // parameter out, while an empty string inside the optional is still sent as "queue=".
    if (op == u"photos")
        return settleAdminCall(photos(QStringLiteral("approved"), std::nullopt, cancel));
    if (op == u"photos+queue")
        return settleAdminCall(photos(QStringLiteral("pending"), QStringLiteral("first"), cancel));
    if (op == u"photos+emptyQueue")
        return settleAdminCall(photos(QStringLiteral("pending"), QString(), cancel));
    if (op == u"acquireReviewLock")
        return settleAdminCall(acquireReviewLock(42, cancel));
    if (op == u"releaseReviewLock")
        return settleAdminCall(releaseReviewLock(42, cancel));
    // The reason contains a space, "+", "&" and "=", which would change the meaning of a form body
    // if they were sent unescaped.
    if (op == u"deletePhoto")
        return settleAdminCall(deletePhoto(42, QStringLiteral("侵权 a+b&c=d"), cancel));
    if (op == u"appeals")
        return settleAdminCall(appeals(QStringLiteral("pending"), cancel));
    // No reason and a given reason are separate variants because the first must leave the "reason"
    // key out of the JSON altogether.
    if (op == u"handleAppeal")
        return settleAdminCall(handleAppeal(3, QStringLiteral("approve"), std::nullopt, cancel));
    if (op == u"handleAppeal+reason")
        return settleAdminCall(handleAppeal(3, QStringLiteral("reject"), QStringLiteral("证据不足"), cancel));
    if (op == u"activities")
        return settleAdminCall(activities(QStringLiteral("pending"), cancel));
    if (op == u"handleActivity")
        return settleAdminCall(handleActivity(5, QStringLiteral("reject"), cancel));
    // The reasons are an empty list, not an unset value, so the body carries "reasons":[].
    if (op == u"handlePhoto") {
        HandlePhotoBody body;
        body.id = 42;
        body.action = QStringLiteral("approve");
        body.reasons = QList<QString>{};
        return settleAdminCall(handlePhoto(body, cancel));
    }
    if (op == u"reviewTeam")
        return settleAdminCall(reviewTeam(cancel));
    // Only the id and the version are filled in, as these are the member's fields that appear in
    // the request. They go out as "user_id":7 and "version":12.
    if (op == u"updateReviewerAvailability") {
        ReviewTeamMember member;
        member.id = 7;
        member.version = 12;
        return settleAdminCall(updateReviewerAvailability(member, QStringLiteral("leave"),
                                                          QStringLiteral("fake-password-1"), cancel));
    }
    if (op == u"statsHub")
        return settleAdminCall(statsHub(cancel));
    if (op == u"reviewDetail")
        return settleAdminCall(reviewDetail(cancel));
    if (op == u"siteDetail")
        return settleAdminCall(siteDetail(QStringLiteral("1m"), cancel));
    if (op == u"featuredCandidates")
        return settleAdminCall(featuredCandidates(QString(), 0, 30, cancel));
    // The arguments after the search text are the offset and then the limit, so this asks for 30
    // rows starting at 60. The query names them in the opposite order, limit first.
    if (op == u"featuredCandidates+search")
        return settleAdminCall(featuredCandidates(QStringLiteral("A320 +neo"), 60, 30, cancel));
    if (op == u"publishedFeatured")
        return settleAdminCall(publishedFeatured(cancel));
    // The ids are neither sorted nor positive throughout, which shows that they are sent as given:
    // 3, 1, -2.
    if (op == u"publishFeatured")
        return settleAdminCall(publishFeatured({3, 1, -2}, QStringLiteral("replace"), cancel));
    if (op == u"publishFeatured+empty")
        return settleAdminCall(publishFeatured({}, QStringLiteral("append"), cancel));
    if (op == u"removeFeatured")
        return settleAdminCall(removeFeatured(11, cancel));
    if (op == u"users")
        return settleAdminCall(users(QString(), cancel));
    // Two spaces are not an empty keyword: they are sent as "%20%20", whereas the empty string in
    // "users" leaves the parameter out. The call does no trimming.
    if (op == u"users+spaces")
        return settleAdminCall(users(QStringLiteral("  "), cancel));
    if (op == u"unbanUser")
        return settleAdminCall(unbanUser(9, cancel));
    if (op == u"unsuspendUpload")
        return settleAdminCall(unsuspendUpload(9, cancel));
    if (op == u"changeRole")
        return settleAdminCall(
            changeRole(9, QStringLiteral("reviewer"), QStringLiteral("fake-password-2"), cancel));
    if (op == u"allActivities")
        return settleAdminCall(allActivities(cancel));
    if (op == u"announcement")
        return settleAdminCall(announcement(cancel));
    // The two announcement variants swap which text is empty and flip the flag, so a mix-up of
    // banner and popup text would show in the body.
    if (op == u"saveAnnouncement")
        return settleAdminCall(saveAnnouncement(QStringLiteral("维护 1+1"), QString(), false, cancel));
    if (op == u"saveAnnouncement+banner")
        return settleAdminCall(saveAnnouncement(QString(), QStringLiteral("弹窗"), true, cancel));
    if (op == u"flowDecision")
        return submitThroughFlow();
    // A misspelt name ends the whole test program at once, so it can't pass as an ordinary result.
    qFatal("unknown operation");
}

} // namespace

// Unlike a table of replies per path, one handler answers whatever is requested. A call sent to
// the wrong path therefore still succeeds, and only the recorded request in wireForm() reveals it.
class TestAdminAPI : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    void answerEverything(const QByteArray& reply) {
        // The reply is captured by value because the handler runs later, after the reference
        // passed in may have gone. Calling this again within a test puts a new body in place of
        // the one from init().
        server->setHandler([reply](const RecordedRequest&) {
            return std::optional<ScriptedReply>(ScriptedReply::json(reply));
        });
    }

private Q_SLOTS:
    // Done once, before any request: credentials stay in memory and the server is owned by the
    // test object.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // Runs before each data row. The cleared record matters because wireForm() counts requests,
    // and plain success is the default reply that a test may replace.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        answerEverything(R"({"success":true})");
    }

    // undecodableReplies() sets the interface language in the shared preferences. Without this
    // removal the last language used would carry over into later tests.
    void cleanup() { Preferences::shared().remove(QLatin1String(kLanguageKey)); }

    // What each call puts on the wire, byte for byte. For the flow, the decision that follows the
    // lock renewal.
    void wireForm_data() {
        // In these rows the fields of a form body are in alphabetical order, whatever the order of
        // the call's arguments, while JSON bodies and queries follow orders of their own. The
        // comparison is on bytes, so a reordered field fails even if a server would read it the
        // same way.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray form = "application/x-www-form-urlencoded";
        const QByteArray json = "application/json";
        // A GET is expected to have no body and no Content-Type, so the helper fills both columns
        // with empty values.
        const auto get = [](const char* name, const char* op, const char* path, const char* query) {
            QTest::newRow(name) << QString::fromLatin1(op) << QByteArray("GET") << QString::fromLatin1(path)
                                << QByteArray(query) << QByteArray() << QByteArray();
        };
        // A POST takes its query separately from its body because saveAnnouncement uses both: the
        // action is in the URL and the fields are in the form.
        const auto post = [](const char* name, const char* op, const char* path, const char* query,
                             const QByteArray& type, const QByteArray& body) {
            QTest::newRow(name) << QString::fromLatin1(op) << QByteArray("POST") << QString::fromLatin1(path)
                                << QByteArray(query) << type << body;
        };
        get("photos without queue", "photos", "api/get_photos.php", "status=approved");
        get("photos with queue", "photos+queue", "api/get_photos.php", "status=pending&queue=first");
        get("photos with empty queue", "photos+emptyQueue", "api/get_photos.php", "status=pending&queue=");
        post("acquireReviewLock", "acquireReviewLock", "api/admin.php", "", form,
             "action=acquire_review_lock&photo_id=42");
        post("releaseReviewLock", "releaseReviewLock", "api/admin.php", "", form,
             "action=release_review_lock&photo_id=42");
        // In a form body a space is written as %20 and a literal plus as %2B. "侵权 a+b&c=d"
        // therefore ends in "%20a%2Bb%26c%3Dd", and the separators inside the text can't split the
        // field.
        post("deletePhoto", "deletePhoto", "api/delete_photo.php", "", form,
             "photo_id=42&reason=%E4%BE%B5%E6%9D%83%20a%2Bb%26c%3Dd");
        get("appeals", "appeals", "api/get_appeals.php", "status=pending");
        // The key is missing here, not null or empty, because the call got no reason. The next row
        // differs by having one.
        post("handleAppeal without reason", "handleAppeal", "api/handle_appeal.php", "", json,
             R"({"id":3,"action":"approve"})");
        post("handleAppeal with reason", "handleAppeal+reason", "api/handle_appeal.php", "", json,
             R"({"id":3,"action":"reject","reason":"证据不足"})");
        get("activities", "activities", "api/get_activities.php", "status=pending");
        post("handleActivity", "handleActivity", "api/handle_activity.php", "", json,
             R"({"id":5,"action":"reject"})");
        // "use_ai" is written as false although runAdminOperation() never sets it, so the default
        // value of the body is part of the wire form.
        post("handlePhoto", "handlePhoto", "api/handle_photo.php", "", json,
             R"({"id":42,"action":"approve","reasons":[],"use_ai":false})");
        // Expects the cleaned and ordered reasons from submitThroughFlow(). The plus sign stays as
        // it is, since JSON needs no percent encoding.
        post("flow decision", "flowDecision", "api/handle_photo.php", "", json,
             R"({"id":42,"action":"reject","reasons":["偏上","逆光","角度+1"],"use_ai":false})");
        get("reviewTeam", "reviewTeam", "api/admin_review_team.php", "");
        post("updateReviewerAvailability", "updateReviewerAvailability", "api/admin_review_team.php", "",
             json, R"({"user_id":7,"availability":"leave","version":12,"admin_password":"fake-password-1"})");
        get("statsHub", "statsHub", "api/admin_stats_dashboard.php", "action=hub");
        get("reviewDetail", "reviewDetail", "api/admin_stats_dashboard.php", "action=review_detail");
        get("siteDetail", "siteDetail", "api/admin_stats_dashboard.php", "action=site_detail&range=1m");
        get("featuredCandidates without search", "featuredCandidates", "api/gallery.php",
            "for_featured=1&limit=30&offset=0");
        get("featuredCandidates with search", "featuredCandidates+search", "api/gallery.php",
            "for_featured=1&limit=30&offset=60&search=A320%20%2Bneo");
        get("publishedFeatured", "publishedFeatured", "api/featured.php", "action=published");
        // The ids travel as a JSON array inside one form field: the brackets are encoded as %5B
        // and %5D, while commas and the minus sign stay plain. An empty list is still sent, as
        // "%5B%5D".
        post("publishFeatured", "publishFeatured", "api/publish_featured.php", "", form,
             "mode=replace&photo_ids=%5B3,1,-2%5D");
        post("publishFeatured empty", "publishFeatured+empty", "api/publish_featured.php", "", form,
             "mode=append&photo_ids=%5B%5D");
        post("removeFeatured", "removeFeatured", "api/delete_featured.php", "", form, "featured_id=11");
        get("users without keyword", "users", "api/get_users.php", "");
        get("users with spaces", "users+spaces", "api/get_users.php", "keyword=%20%20");
        post("unbanUser", "unbanUser", "api/admin.php", "", form, "action=unban_user&user_id=9");
        post("unsuspendUpload", "unsuspendUpload", "api/admin.php", "", form,
             "action=unsuspend_upload&user_id=9");
        post("changeRole", "changeRole", "api/change_user_role.php", "", json,
             R"({"user_id":9,"role":"reviewer","admin_password":"fake-password-2"})");
        get("allActivities", "allActivities", "api/admin_activity_manage.php", "action=list_all");
        get("announcement", "announcement", "api/announcement.php", "action=get");
        // Empty texts are sent as empty fields, not left out, and the flag becomes 0 or 1. Passing
        // true in the next row changes show_banner alone, and use_popup_for_banner stays 0.
        post("saveAnnouncement", "saveAnnouncement", "api/announcement.php", "action=save", form,
             "banner_content=%E7%BB%B4%E6%8A%A4%201%2B1&mode=replace&popup_content=&show_banner=0"
             "&use_popup_for_banner=0");
        post("saveAnnouncement showing the banner", "saveAnnouncement+banner", "api/announcement.php",
             "action=save", form,
             "banner_content=&mode=replace&popup_content=%E5%BC%B9%E7%AA%97&show_banner=1&use_popup_for_"
             "banner=0");
    }
    void wireForm() {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);

        // The call has to succeed before its request is examined, so a decoding failure shows up
        // here and not as a puzzling mismatch further down.
        QCOMPARE(runAdminOperation(op), QStringLiteral("success=true"));
        const bool throughFlow = op == u"flowDecision";
        // The flow renews its lock before it sends the decision, which makes two requests. A
        // direct call must make exactly one, so a hidden retry or an extra request fails the test.
        QCOMPARE(server->requests().size(), throughFlow ? 2 : 1);
        const RecordedRequest& request = server->requests().last();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        // The query is compared undecoded. A decoded comparison couldn't tell "%20" from "+" or
        // notice a change in the order of parameters.
        QCOMPARE(request.rawQuery, query);
        QCOMPARE(request.header("Content-Type"), contentType);
        QCOMPARE(request.body, body);
        if (path == u"api/gallery.php")
            QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    }

    // A refusal is a reply like any other, from every call.
    void refusalIsAReply() {
        // The body has no lists or detail fields, so each reply type must read without them when
        // the server refuses. The result is then a value with success=false, not an error.
        answerEverything(R"({"success":false,"message":"无权限"})");
        for (const QString& op : kAdminOperations)
            QCOMPARE(op + u' ' + runAdminOperation(op), op + QStringLiteral(" success=false"));
    }

    // A reply that does not read as its strict record fails the call with the request routine's
    // error, in the interface language.
    void undecodableReplies_data() {
        // The rows break different things: a wrong type in a list, a missing required field, and a
        // missing "success". The languages vary so that the error text is seen to follow the
        // interface language.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("appeal id as text")
            << "appeals"
            << "zh-Hans" << QByteArray(R"({"success":true,"appeals":[{"id":"3"}]})")
            << "APIError:服务器返回异常页面，请稍后重试";
        QTest::newRow("activity title as number, Traditional")
            << "activities"
            << "zh-Hant" << QByteArray(R"({"success":true,"activities":[{"id":1,"title":5}]})")
            << "APIError:伺服器傳回異常頁面，請稍後重試";
        // The member has the other fields but no "version", and that one gap fails the whole
        // reply. The row is not skipped or given a default.
        QTest::newRow("team member without version, English")
            << "reviewTeam"
            << "en"
            << QByteArray(R"({"success":true,"members":[{"id":1,"username":"a","role":"reviewer",)"
                          R"("availability":"active","reviewed_count":1,"daily_average":1}]})")
            << "APIError:The server returned an unexpected page. Please try again later.";
        // Without "success" the reply counts as unreadable, not as a refusal, so the text is the
        // one for an unexpected page.
        QTest::newRow("hub without success")
            << "statsHub"
            << "zh-Hans" << QByteArray(R"({"site":{}})") << "APIError:服务器返回异常页面，请稍后重试";
        // A refusal that does not read still carries the server's message.
        QTest::newRow("refused user list with a bad row")
            << "users"
            << "zh-Hans" << QByteArray(R"({"success":false,"message":"无权限","users":[{"id":"x"}]})")
            << "APIError:无权限";
        // Here the refusal is recognised but has no message, so the general "Request failed" takes
        // its place instead of the text for an unexpected page.
        QTest::newRow("refusal without message, English")
            << "allActivities"
            << "en" << QByteArray(R"({"success":false,"data":[{"title":1}]})") << "APIError:Request failed";
    }
    void undecodableReplies() {
        QFETCH(QString, op);
        QFETCH(QString, language);
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        // The language has to be set before the call, since the expected text is the one produced
        // while the reply is being handled.
        Preferences::shared().setValue(QLatin1String(kLanguageKey), language);
        answerEverything(reply);
        QCOMPARE(runAdminOperation(op), expected);
    }

    // Only accepted deletions, decisions and featured-list changes announce a gallery change.
    void galleryChange_data() {
        // `announcements` is the exact number of signals, so a change announced twice fails just
        // like one that is not announced.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("announcements");
        const QByteArray ok = R"({"success":true})";
        QTest::newRow("deletePhoto") << "deletePhoto" << ok << 1;
        // The refused deletion has the same request as the row before it and differs only in the
        // reply, which ties the announcement to the server's acceptance and not to sending the
        // call.
        QTest::newRow("deletePhoto refused") << "deletePhoto" << QByteArray(R"({"success":false})") << 0;
        QTest::newRow("handlePhoto") << "handlePhoto" << ok << 1;
        QTest::newRow("flow decision") << "flowDecision" << ok << 1;
        QTest::newRow("handleAppeal") << "handleAppeal" << ok << 1;
        QTest::newRow("publishFeatured") << "publishFeatured" << ok << 1;
        QTest::newRow("removeFeatured") << "removeFeatured" << ok << 1;
        // These calls succeed too, yet must stay silent. Handling an activity or changing a role
        // doesn't alter the gallery, so an announcement would cause needless reloads in whatever
        // listens for it.
        for (const char* op : {"photos", "acquireReviewLock", "releaseReviewLock", "handleActivity",
                               "appeals", "updateReviewerAvailability", "featuredCandidates", "unbanUser",
                               "unsuspendUpload", "changeRole", "saveAnnouncement"})
            QTest::newRow(op) << QString::fromLatin1(op) << ok << 0;
    }
    void galleryChange() {
        QFETCH(QString, op);
        QFETCH(QByteArray, reply);
        QFETCH(int, announcements);
        answerEverything(reply);
        // The spy must be connected before the call runs, or a signal sent during it would be
        // missed.
        QSignalSpy changed(&AppEvents::shared(), &AppEvents::galleryContentChanged);
        // The outcome is ignored on purpose, because the refused row is meant to return
        // success=false and only the signal count matters here.
        runAdminOperation(op);
        QTest::qWait(20); // the announcement is posted to the event loop
        QCOMPARE(changed.size(), announcements);
    }

    void cancellationReachesTheRequest() {
        // The source is cancelled before the call starts, so the token is already cancelled when
        // the operation receives it. The result must be "cancelled" even though the server would
        // answer with success.
        CancellationSource source;
        source.cancel();
        // One GET and one JSON POST are tried, so the token is seen to be passed on by both kinds
        // of request.
        QCOMPARE(runAdminOperation(QStringLiteral("photos"), source.token()), QStringLiteral("cancelled"));
        QCOMPARE(runAdminOperation(QStringLiteral("changeRole"), source.token()),
                 QStringLiteral("cancelled"));
    }
};

SKYVANE_TEST_MAIN(TestAdminAPI)
#include "tst_adminapi.moc"
