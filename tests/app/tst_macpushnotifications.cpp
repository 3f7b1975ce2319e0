/*
 * Exercises the push-notification model against a scripted HTTP server and a fake platform
 * service: when a device token is registered or unregistered, what sign-out and expiry clear, and
 * where a clicked notification leads. A typical test signs a member in, re-synchronises the model
 * so that it asks the service for permission status and a token, then reads the recorded requests
 * and the model's state. The model and the session are shared singletons, so state can pass from
 * one test function to the next. The setup and teardown around each test therefore reset the
 * environment setting, the scripted replies and the service. Token and reply arrive through the
 * event loop, so checks on them poll or wait instead of reading the state at once.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "app/DesktopPushService.h"
#include "app/MacPushNavigation.h"
#include "app/MacPushNotifications.h"
#include "app/SceneWindow.h"
#include "app/SkyvaneMacApp.h"
#include "app/WindowRegistry.h"
#include "net/Localization.h"
#include "support/FakeServer.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The same spelling is used to script a reply and to compare with a recorded request's path, so
// these paths have no leading slash.
const QString kRegister = QStringLiteral("api/mobile/push_register.php");
const QString kUnregister = QStringLiteral("api/mobile/push_unregister.php");
const QString kLogout = QStringLiteral("api/mobile/logout.php");
// Both bytes test the hexadecimal conversion: 0x0a must keep its leading zero, giving "0aff" and
// not "aff", and 0xff must not be sign-extended. The explicit length lets the array hold bytes
// that are not text.
const QByteArray kToken("\x0a\xff", 2);

// The push service as the tests drive it: permission as set, a device token handed back a moment
// after registering, clicks on demand, and a count of what the model asked.
class FakePushService : public PushService {
    Q_OBJECT
public:
    using PushService::PushService;

    QCoro::Task<Authorization> authorizationStatus() override { co_return authorization; }
    // A refusal leaves the authorization as it was; a grant changes it before the task completes,
    // so a status query made afterwards already sees Authorized.
    QCoro::Task<bool> requestAuthorization() override {
        ++permissionRequests;
        if (grant)
            authorization = Authorization::Authorized;
        co_return grant;
    }
    // The answer comes from the event loop after this call has returned. `failure` and `token` are
    // read when the timer fires, not when registration is asked for. With the service as the
    // timer's context, deleting the service also drops an answer still due.
    void registerForRemoteNotifications() override {
        ++registrations;
        QTimer::singleShot(0, this, [this] {
            if (failure.isEmpty())
                Q_EMIT registered(token);
            else
                Q_EMIT registrationFailed(failure);
        });
    }
    void unregisterForRemoteNotifications() override { ++unregistrations; }
    // The count is stored before the failure is thrown, so `badge` shows the attempt even when
    // `badgeFails` is set. In a coroutine the exception is kept in the task and reaches whoever
    // awaits it.
    QCoro::Task<void> setBadgeCount(int count) override {
        badge = count;
        if (badgeFails)
            throw PushServiceError(QStringLiteral("no badge"));
        // Needed even though nothing follows: without a co_return the function would not be a
        // coroutine and would return no task.
        co_return;
    }
    void removeAllDeliveredNotifications() override { ++removals; }
    void openNotificationSettings() override { ++settingsOpened; }

    // Emitted directly, so slots connected in the usual way have run when this returns. Tests read
    // the destination on the next line without waiting.
    void click(const QJsonObject& userInfo) { Q_EMIT notificationClicked(userInfo); }

    // Starts as Authorized so that a plain sign-in gets as far as registration; tests about
    // permission set another value before signing in.
    Authorization authorization = Authorization::Authorized;
    bool grant = true;
    QByteArray token = kToken;
    // While this is not empty, each registration request is answered with this text as a failure
    // instead of with the token.
    QString failure;
    bool badgeFails = false;
    int permissionRequests = 0;
    int registrations = 0;
    int unregistrations = 0;
    int removals = 0;
    int settingsOpened = 0;
    // Starts at -1 so that a badge nobody touched can be told from one cleared to 0: logout is
    // expected to leave 0, expiry to leave -1.
    int badge = -1;
};

MacPushNotifications& push() {
    return MacPushNotifications::shared();
}

// Returns when sessionChanged() completes, which can be before the token or the server's reply has
// arrived. QFAIL leaves just this helper: the failure is recorded, but the calling test function
// carries on.
void resync() {
    if (awaitVoid(push().sessionChanged()))
        QFAIL("the re-synchronisation threw");
}

// Undefined leaves a key out, so payload(Undefined, 42) gives {"sv_related_id":42}. An empty
// string is still a value and is inserted.
QJsonObject payload(const QJsonValue& category, const QJsonValue& related) {
    QJsonObject object;
    if (!category.isUndefined())
        object.insert(QStringLiteral("sv_category"), category);
    if (!related.isUndefined())
        object.insert(QStringLiteral("sv_related_id"), related);
    return object;
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around every test function and every
// data row. Each row therefore starts signed out with a new fake service, while the server and the
// shared model live on.
class TestMacPushNotifications : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Made in init() and deleted in cleanup(). The model is detached from it before the deletion,
    // so it is not left holding a dangling pointer.
    FakePushService* service = nullptr;

    // Signs in and re-synchronises, as the application does on a change of member.
    void signInAndSync(qint64 id) {
        // The id shows up in the session's credentials: member 7 sends "Bearer token-7", which is
        // how tests tell whose request the server received.
        signIn(member(id, QStringLiteral("user")));
        resync();
    }

private Q_SLOTS:
    // Handing the model to the session as its push registration is what the logout and expiry
    // tests build on, as they call the session and then look at the model.
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
        MacSession::shared().setPushRegistration(&push());
    }

    // Undoes what earlier tests leave behind: environment() may unset the setting, and the failure
    // tests leave refusing, slow or dropped replies on the server.
    void init() {
        qputenv(MacPushNotifications::kEnvironmentSetting, "development");
        service = new FakePushService(this);
        push().setService(service);
        server->setReply("POST", kRegister, ScriptedReply::json(R"({"success":true})"));
        server->setReply("POST", kUnregister, ScriptedReply::json(R"({"success":true})"));
        server->setReply("POST", kLogout, ScriptedReply::json(R"({"success":true})"));
        // Requests from an earlier test's teardown or sign-out must not count towards the exact
        // totals checked in the next one.
        server->clearRequests();
    }

    void cleanup() {
        closeAllWindows();
        signOut();
        push().clearDestination();
        // A slow scripted reply may still be on its way here. Waiting for it keeps a registration
        // begun in one test from finishing during the next.
        QTRY_VERIFY(!push().registering());
        push().setService(nullptr);
        delete service;
        service = nullptr;
    }

    void registrationBody() {
        signInAndSync(7);
        QTRY_COMPARE(server->requestsTo(kRegister).size(), 1);
        QTRY_VERIFY(!push().registering());
        // The token is the bytes as lower-case hexadecimal digits, with no separator.
        QCOMPARE(push().deviceToken(), QStringLiteral("0aff"));
        const RecordedRequest sent = server->requestsTo(kRegister).constFirst();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer token-7"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        // ordered_json keeps the keys in the order written here, and the body is compared byte for
        // byte. A plain json object would sort them and put device_id first. The setting
        // "development" goes out as "sandbox".
        const nlohmann::ordered_json expected{{"device_token", "0aff"},
                                              {"environment", "sandbox"},
                                              {"device_id", installationIdentifier().toStdString()},
                                              {"device_name", deviceName().toStdString()}};
        QCOMPARE(sent.body, QByteArray::fromStdString(expected.dump()));
        QCOMPARE(push().registeredOwner(), std::optional<qint64>(7));
        QCOMPARE(push().registeredToken(), QStringLiteral("0aff"));
    }

    // Follows the pair of member and token through the request count: 7 with 0aff makes one
    // request, the same pair again makes none, 7 with 0102 makes the second, and 8 with 0102 the
    // third.
    void oncePerMemberAndToken() {
        signInAndSync(7);
        QTRY_VERIFY(push().registeredOwner() == 7);
        // Another re-synchronisation for the same member and token sends nothing.
        resync();
        // The count is already 1, so polling for it would pass at once. The fixed wait gives an
        // unwanted second request time to show up.
        QTest::qWait(50);
        QTRY_VERIFY(!push().registering());
        QCOMPARE(server->requestsTo(kRegister).size(), 1);

        // A new token is registered for the same member.
        service->token = QByteArray("\x01\x02", 2);
        // Re-synchronising asks the platform again, which is how the new bytes reach the model.
        // The known 0aff is already registered for member 7, so 0102 accounts for the one extra
        // request.
        resync();
        QTRY_COMPARE(server->requestsTo(kRegister).size(), 2);
        QTRY_COMPARE(push().registeredToken(), QStringLiteral("0102"));

        // Another member registers the same token for themselves.
        signOut();
        signInAndSync(8);
        QTRY_COMPARE(server->requestsTo(kRegister).size(), 3);
        QTRY_COMPARE(push().registeredOwner(), std::optional<qint64>(8));
        QCOMPARE(server->requestsTo(kRegister).constLast().header("Authorization"),
                 QByteArray("Bearer token-8"));
    }

    void signOutUnregisters() {
        signInAndSync(7);
        QTRY_VERIFY(push().registeredOwner() == 7);
        // No push navigation is attached here, so the click stays pending as a destination and
        // gives logout something to clear.
        service->click(payload(QStringLiteral("photo_like"), 42));
        server->clearRequests();

        // The unregister request carries the member's bearer token, so it has to go out while the
        // session still holds it.
        if (awaitVoid(MacSession::shared().logout()))
            QFAIL("logout threw");
        // The device is unregistered before the sign-out request goes out.
        const QList<RecordedRequest>& sent = server->requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].path, kUnregister);
        QCOMPARE(sent[0].body, QByteArray(R"({"device_token":"0aff"})"));
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer token-7"));
        QCOMPARE(sent[1].path, kLogout);
        QVERIFY(push().suspended());
        QVERIFY(!push().registeredOwner());
        QVERIFY(!push().registeredToken());
        QVERIFY(!push().destination());
        // The device token outlives the sign-out, unlike the registered owner and token. It
        // belongs to the device, and the next sign-in can register it without waiting for the
        // platform.
        QCOMPARE(push().deviceToken(), QStringLiteral("0aff"));
        QVERIFY(service->unregistrations >= 1);
        QCOMPARE(service->badge, 0);
        QVERIFY(service->removals >= 1);

        // The same member with the same token registers again after signing back in.
        server->clearRequests();
        // Works because logout cleared the registered pair. Had it been kept, member 7 with 0aff
        // would count as already registered and no request would be sent.
        signInAndSync(7);
        QTRY_COMPARE(server->requestsTo(kRegister).size(), 1);
        QTRY_VERIFY(push().registeredOwner() == 7);
    }

    // Breaks the server call and the badge call together. Neither may keep logout from removing
    // the delivered notifications, sending its own request and ending the session.
    void unregisterFailuresAreIgnored() {
        signInAndSync(7);
        QTRY_VERIFY(push().registeredOwner() == 7);
        server->setReply("POST", kUnregister, ScriptedReply::dropped());
        service->badgeFails = true;
        if (awaitVoid(MacSession::shared().logout()))
            QFAIL("logout threw");
        QVERIFY(!MacSession::shared().signedIn());
        QVERIFY(!push().registeredOwner());
        QVERIFY(service->removals >= 1);
        QCOMPARE(server->requestsTo(kLogout).size(), 1);
    }

    // An unregister request that overtook a registration still in flight could be undone by it,
    // leaving the device registered for a member who has signed out. The 300 ms delay holds the
    // registration open while logout begins.
    void unregisterWaitsForARunningRegistration() {
        ScriptedReply slow = ScriptedReply::json(R"({"success":true})");
        slow.delayMs = 300;
        server->setReply("POST", kRegister, slow);
        // Starts empty so that an unregister request that never arrives fails the final comparison
        // too, instead of passing for false.
        std::optional<bool> registeringAtUnregister;
        connect(server, &FakeServer::requestReceived, this, [&](const QString& path) {
            if (path == kUnregister)
                registeringAtUnregister = push().registering();
        });
        signInAndSync(7);
        // Logout must start while the registration is running; otherwise there would be nothing to
        // wait for and the test would prove nothing.
        QTRY_VERIFY(push().registering());
        if (awaitVoid(MacSession::shared().logout()))
            QFAIL("logout threw");
        // The lambda holds a reference to a local variable and the server outlives this function,
        // so the connection must end here.
        disconnect(server, &FakeServer::requestReceived, this, nullptr);
        QCOMPARE(registeringAtUnregister, std::optional<bool>(false));
        QVERIFY(!push().registeredOwner());
    }

    // Unlike logout, expiry sends nothing to the server and leaves the badge alone. It clears the
    // model's state and unregisters with the platform before expire() returns, so the checks that
    // follow need no waiting.
    void expiryResetsLocally() {
        signInAndSync(7);
        QTRY_VERIFY(push().registeredOwner() == 7);
        service->click(payload(QStringLiteral("photo_like"), 42));
        // With two clicks behind it, the check for no destination also covers the earlier one
        // coming back once the later is dropped.
        service->click(payload(QStringLiteral("photo_like"), 43));
        server->clearRequests();
        // The fake may already have been asked to unregister during the test, so the expiry is
        // measured as a difference of exactly one.
        const int unregistrations = service->unregistrations;

        MacSession::shared().expire();
        QVERIFY(push().suspended());
        QVERIFY(!push().registeredOwner());
        QVERIFY(!push().registeredToken());
        QVERIFY(!push().destination());
        QCOMPARE(service->unregistrations, unregistrations + 1);
        QCOMPARE(service->badge, -1);
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
        // While suspended, a token arriving registers nothing.
        service->registered(QByteArray("\x03", 1));
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
    }

    // The setting must match exactly: "Production" with a capital letter sends nothing, just like
    // a missing or unfamiliar value.
    void environment_data() {
        QTest::addColumn<QByteArray>("setting"); // empty: unset
        QTest::addColumn<QString>("sent");       // empty: no request
        QTest::newRow("development") << QByteArray("development") << QStringLiteral("sandbox");
        QTest::newRow("production") << QByteArray("production") << QStringLiteral("production");
        QTest::newRow("missing") << QByteArray() << QString();
        QTest::newRow("capitalised") << QByteArray("Production") << QString();
        QTest::newRow("other") << QByteArray("staging") << QString();
    }

    void environment() {
        QFETCH(QByteArray, setting);
        QFETCH(QString, sent);
        if (setting.isEmpty())
            qunsetenv(MacPushNotifications::kEnvironmentSetting);
        else
            qputenv(MacPushNotifications::kEnvironmentSetting, setting);
        signInAndSync(7);
        QTRY_COMPARE(push().deviceToken(), QStringLiteral("0aff"));
        // registering() stays true until the reply, so once it is false any request that was
        // started has been recorded and the count can be compared directly.
        QTRY_VERIFY(!push().registering());
        const QList<RecordedRequest> requests = server->requestsTo(kRegister);
        QCOMPARE(requests.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            const auto body = nlohmann::json::parse(requests[0].body.toStdString());
            QCOMPARE(QString::fromStdString(body["environment"].get<std::string>()), sent);
        }
        // An unusable setting is passed over silently: the token is still known, but the member is
        // shown no error.
        QVERIFY(!push().message());
    }

    // A reply with status 200 still fails when `success` is false. The server's own message is
    // preferred, also with status 500, and the first row's text is the fallback when the reply has
    // none.
    void registrationFailure_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused without a message")
            << 200 << QByteArray(R"({"success":false})") << QStringLiteral("保存失败");
        QTest::newRow("refused with one") << 200 << QByteArray(R"({"success":false,"message":"设备已停用"})")
                                          << QStringLiteral("设备已停用");
        QTest::newRow("server failure")
            << 500 << QByteArray(R"({"success":false,"message":"推送服务维护中"})")
            << QStringLiteral("推送服务维护中");
    }

    void registrationFailure() {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        server->setReply("POST", kRegister, ScriptedReply::json(reply, status));
        signInAndSync(7);
        // This setting of the message is the sign that the refusal was handled; the owner must
        // then still be empty, because a pair is stored after success and not when the request is
        // sent.
        QTRY_COMPARE(push().message(), std::optional<QString>(message));
        QTRY_VERIFY(!push().registering());
        QVERIFY(!push().registeredOwner());
        // Not stored, so the next re-synchronisation tries again.
        server->setReply("POST", kRegister, ScriptedReply::json(R"({"success":true})"));
        resync();
        QTRY_COMPARE(server->requestsTo(kRegister).size(), 2);
        QTRY_VERIFY(push().registeredOwner() == 7);
    }

    void platformFailure_data() {
        QTest::addColumn<bool>("tokenKnown");
        QTest::newRow("no token known") << false;
        QTest::newRow("token known from earlier") << true;
    }

    // The shared model keeps the device token across sign-outs and test functions, and a
    // re-synchronisation registers a known token at once, before the platform answers. So the case
    // of no known token needs a model of its own.
    void platformFailure() {
        QFETCH(bool, tokenKnown);
        const QString failure = QStringLiteral("no valid entitlement");
        if (!tokenKnown) {
            // Built directly on the fake service, this model has no token from earlier tests. It
            // is destroyed when the block ends, before cleanup() deletes the service it uses.
            MacPushNotifications fresh(service);
            service->failure = failure;
            signIn(member(7, QStringLiteral("user")));
            if (awaitVoid(fresh.sessionChanged()))
                QFAIL("the re-synchronisation threw");
            QTRY_COMPARE(fresh.message(), std::optional<QString>(failure));
            QVERIFY(!fresh.deviceToken());
            // A registration would still be running until its reply, so this sees any request.
            QVERIFY(!fresh.registering());
            QVERIFY(server->requestsTo(kRegister).isEmpty());
            return;
        }
        signInAndSync(7);
        QTRY_VERIFY(push().registeredOwner() == 7);
        // After this sign-out the same member and token count as unregistered again, so the next
        // sign-in is expected to send exactly one request.
        signOut();
        server->clearRequests();
        // The platform fails now, but the token it gave earlier is registered again.
        service->failure = failure;
        signInAndSync(7);
        // The two outcomes stand side by side: the platform's failure sets the message, while the
        // registration of the known token succeeds and is stored for member 7.
        QTRY_COMPARE(push().message(), std::optional<QString>(failure));
        QTRY_VERIFY(!push().registering());
        const QList<RecordedRequest> sent = server->requestsTo(kRegister);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer token-7"));
        const auto body = nlohmann::json::parse(sent[0].body.toStdString());
        QCOMPARE(QString::fromStdString(body["device_token"].get<std::string>()), QStringLiteral("0aff"));
        QCOMPARE(push().registeredOwner(), std::optional<qint64>(7));
    }

    // Member 7's refusal arrives after member 8 has taken over the session. The reply has to be
    // matched against the current member, or 8 would be shown an error about somebody else's
    // registration.
    void memberChangesDuringRegistration() {
        ScriptedReply slow = ScriptedReply::json(R"({"success":false,"message":"设备已停用"})");
        slow.delayMs = 300;
        server->setReply("POST", kRegister, slow);
        QSignalSpy messages(&push(), &MacPushNotifications::messageChanged);
        signInAndSync(7);
        QTRY_VERIFY(push().registering());
        signOut();
        // Member 8 is signed in without a re-synchronisation, so the reply under test is the one
        // to the request made for member 7.
        signIn(member(8, QStringLiteral("user")));
        QTRY_VERIFY(!push().registering());
        QCOMPARE(messages.count(), 0);
        QVERIFY(!push().registeredOwner());
    }

    void withoutPermissionNothingRegisters_data() {
        QTest::addColumn<int>("authorization");
        QTest::newRow("not determined") << int(PushService::Authorization::NotDetermined);
        QTest::newRow("denied") << int(PushService::Authorization::Denied);
    }

    void withoutPermissionNothingRegisters() {
        QFETCH(int, authorization);
        service->authorization = PushService::Authorization(authorization);
        signInAndSync(7);
        // Two gates are checked after the wait: the platform is not asked for a token, and a token
        // the shared model may know from earlier tests is not sent either.
        QTest::qWait(50);
        QCOMPARE(service->registrations, 0);
        QVERIFY(server->requests().isEmpty());
    }

    void desktopServiceNeverRegisters() {
        DesktopPushService desktop;
        push().setService(&desktop);
        signInAndSync(7);
        QCOMPARE(push().authorization(), PushService::Authorization::NotDetermined);
        if (awaitVoid(push().requestPermission()))
            QFAIL("the permission request threw");
        // Asking fails and says why, under the button; the status is never "denied".
        QCOMPARE(push().message(), localizedText(QStringLiteral("此电脑没有可用的推送通知服务")));
        // The flag has to fall on the failure path as well, or the model would go on reporting a
        // request that is over.
        QVERIFY(!push().requesting());
        QCOMPARE(push().authorization(), PushService::Authorization::NotDetermined);
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
        // Puts the fake back before `desktop` goes out of scope, so the model does not keep a
        // pointer to a destroyed local; cleanup() then detaches the fake as usual.
        push().setService(service);
    }

    void requestPermission() {
        service->authorization = PushService::Authorization::NotDetermined;
        // Signed out, nothing is asked.
        if (awaitVoid(push().requestPermission()))
            QFAIL("the permission request threw");
        QCOMPARE(service->permissionRequests, 0);
        signInAndSync(7);
        QCOMPARE(service->registrations, 0);
        // Granting permission is enough to start the registration: no re-synchronisation follows,
        // yet one request reaches the server.
        if (awaitVoid(push().requestPermission()))
            QFAIL("the permission request threw");
        QCOMPARE(service->permissionRequests, 1);
        QCOMPARE(push().authorization(), PushService::Authorization::Authorized);
        QVERIFY(!push().requesting());
        QTRY_COMPARE(server->requestsTo(kRegister).size(), 1);
    }

    // A photo opens for one of the five photo categories with a positive id that fits qint64.
    // Numbers lose their fraction, so 42.9 gives 42. Text may carry a sign but no blanks: "+42"
    // gives 42 and " 42" gives none. 9223372036854775807 is the largest id taken; one more is out
    // of range.
    void payloadDestination_data() {
        QTest::addColumn<QJsonObject>("userInfo");
        QTest::addColumn<qint64>("photo"); // 0: the notifications window
        const QString like = QStringLiteral("photo_like");
        QTest::newRow("number") << payload(like, 42) << qint64(42);
        QTest::newRow("text") << payload(like, QStringLiteral("42")) << qint64(42);
        QTest::newRow("signed text") << payload(like, QStringLiteral("+42")) << qint64(42);
        QTest::newRow("fraction cut") << payload(like, 42.9) << qint64(42);
        QTest::newRow("large") << payload(like, QStringLiteral("9223372036854775807"))
                               << qint64(9223372036854775807);
        QTest::newRow("review") << payload(QStringLiteral("photo_review"), 5) << qint64(5);
        QTest::newRow("appeal") << payload(QStringLiteral("photo_appeal"), 5) << qint64(5);
        QTest::newRow("featured") << payload(QStringLiteral("photo_featured"), 5) << qint64(5);
        QTest::newRow("comment") << payload(QStringLiteral("photo_comment"), 5) << qint64(5);
        QTest::newRow("zero") << payload(like, 0) << qint64(0);
        QTest::newRow("negative") << payload(like, -1) << qint64(0);
        QTest::newRow("not a number") << payload(like, QStringLiteral("abc")) << qint64(0);
        QTest::newRow("blank around") << payload(like, QStringLiteral(" 42")) << qint64(0);
        QTest::newRow("out of range") << payload(like, QStringLiteral("9223372036854775808")) << qint64(0);
        QTest::newRow("no related id") << payload(like, QJsonValue::Undefined) << qint64(0);
        QTest::newRow("boolean") << payload(like, true) << qint64(0);
        QTest::newRow("other category") << payload(QStringLiteral("feedback_reply"), 42) << qint64(0);
        QTest::newRow("no category") << payload(QJsonValue::Undefined, 42) << qint64(0);
        QTest::newRow("category not text") << payload(7, 42) << qint64(0);
    }

    // Checks the parsing alone and then the same payload through a click. A payload without a
    // usable photo still produces a destination, with an empty photoID, which stands for the
    // notifications window.
    void payloadDestination() {
        QFETCH(QJsonObject, userInfo);
        QFETCH(qint64, photo);
        // Zero can mark "no photo" in the table because zero itself is not accepted as a photo id.
        const std::optional<qint64> expected = photo ? std::optional<qint64>(photo) : std::nullopt;
        QCOMPARE(MacPushNotifications::photoIDForPayload(userInfo), expected);
        service->click(userInfo);
        QVERIFY(push().destination());
        QCOMPARE(push().destination()->photoID, expected);
    }

    void routing() {
        // A bare QObject is enough as the main window: the navigation becomes its child and is
        // destroyed with it at the end of the function. Attaching a second time returns the
        // existing child, so one window does not route a click twice.
        QObject mainWindow;
        MacPushNavigation::attach(&mainWindow);
        QCOMPARE(MacPushNavigation::attach(&mainWindow), mainWindow.findChild<MacPushNavigation*>());
        signIn(member(7, QStringLiteral("user")));
        int opened = 0;
        connect(&WindowRegistry::shared(), &WindowRegistry::windowOpened, this, [&] { ++opened; });

        // Signed in and with navigation attached, the click is routed before click() returns: the
        // destination is taken and its window opened.
        service->click(payload(QStringLiteral("photo_like"), 42));
        QVERIFY(!push().destination());
        QVERIFY(WindowRegistry::shared().find(QStringLiteral("photo"), 42));
        QCOMPARE(opened, 1);

        // A second click on the same photo asks for its window again.
        closeAllWindows();
        // The windows were closed first, so find() succeeds only if this click opened a new one.
        // The first destination was cleared after use, so an equal one still counts as new.
        service->click(payload(QStringLiteral("photo_like"), 42));
        QVERIFY(WindowRegistry::shared().find(QStringLiteral("photo"), 42));
        QCOMPARE(opened, 2);

        service->click(payload(QStringLiteral("feedback_reply"), 42));
        QVERIFY(WindowRegistry::shared().find(QStringLiteral("notifications")));
        QCOMPARE(opened, 3);
        // The lambda counts into a local variable and the registry is shared, so later tests must
        // not reach it.
        disconnect(&WindowRegistry::shared(), &WindowRegistry::windowOpened, this, nullptr);
    }

    // One click is kept through two blocked states, signed out and signed in with outdated terms.
    // It is routed when the member is replaced by one whose terms are current, with no second
    // click.
    void waitsForSignInAndTerms() {
        QObject mainWindow;
        MacPushNavigation::attach(&mainWindow);
        service->click(payload(QStringLiteral("photo_comment"), 9));
        QVERIFY(push().destination());
        QVERIFY(WindowRegistry::shared().windows().isEmpty());

        // Signed in, but the current terms are not yet accepted.
        signIn(member(7, QStringLiteral("user"), QStringLiteral("20200101")));
        QVERIFY(push().destination());
        QVERIFY(WindowRegistry::shared().windows().isEmpty());

        signIn(member(7, QStringLiteral("user")));
        QVERIFY(!push().destination());
        QVERIFY(WindowRegistry::shared().find(QStringLiteral("photo"), 9));
    }

    void noMainWindowNoRouting() {
        signIn(member(7, QStringLiteral("user")));
        // An empty category and no id lead to the notifications window, the plainest destination
        // that can be left waiting.
        service->click(payload(QString(), QJsonValue::Undefined));
        QVERIFY(push().destination());
        // A main window that appears later waits for the next change.
        QObject mainWindow;
        MacPushNavigation::attach(&mainWindow);
        QVERIFY(push().destination());
        // Signing in another member is the change that makes the attached navigation look at the
        // waiting destination; attaching alone did not.
        signIn(member(8, QStringLiteral("user")));
        QVERIFY(!push().destination());
        QVERIFY(WindowRegistry::shared().find(QStringLiteral("notifications")));
    }

    // The application gives every main window its push navigation as the window opens.
    void mainWindowRoutes() {
        // The application object has to exist before the window opens, as it is what attaches the
        // navigation. The search covers direct children only, so the navigation must belong to
        // this window itself.
        SkyvaneMacApp app;
        SceneWindow* main = WindowRegistry::shared().open(QStringLiteral("main"));
        QVERIFY(main->findChild<MacPushNavigation*>(QString(), Qt::FindDirectChildrenOnly));
        signIn(member(7, QStringLiteral("user")));
        service->click(payload(QStringLiteral("photo_featured"), 12));
        QVERIFY(!push().destination());
        QVERIFY(WindowRegistry::shared().find(QStringLiteral("photo"), 12));
    }

    void applicationFollowsTheMember() {
        // The application re-synchronises at launch and whenever the member changes.
        SkyvaneMacApp app;
        // Lets the re-synchronisation at launch run. Nobody is signed in yet, so it must not send
        // a registration.
        QTest::qWait(20);
        QVERIFY(server->requestsTo(kRegister).isEmpty());
        // Signs in without the resync() helper: the requests counted here have to come from the
        // application reacting to the member.
        signIn(member(7, QStringLiteral("user")));
        QTRY_COMPARE(server->requestsTo(kRegister).size(), 1);
        QTRY_VERIFY(push().registeredOwner() == 7);
        signIn(member(9, QStringLiteral("user")));
        QTRY_COMPARE(server->requestsTo(kRegister).size(), 2);
        QTRY_VERIFY(push().registeredOwner() == 9);
    }
};

SKYVANE_TEST_MAIN(TestMacPushNotifications)
#include "tst_macpushnotifications.moc"
