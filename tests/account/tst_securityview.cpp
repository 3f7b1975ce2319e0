/*
 * Checks the login device calls, the security page and its privacy section against a FakeServer
 * with scripted replies. Replies are decoded first, then judged by their success flag and member
 * id, and only then reach the list, the session or the alert. One server serves the whole class
 * and its set replies outlive clearRequests(), so a test sets the replies it depends on before the
 * action that asks for them. Each test starts signed in locally as member 5 with no recorded
 * requests.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/AccountEndpoints.h"
#include "account/MacProfilePrivacy.h"
#include "account/MacSecurityView.h"
#include "account/SecurityRecords.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "ui/MacActionState.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace skyvane;
using namespace skyvane::test;

namespace {
const QString kDevicesPath = QStringLiteral("api/mobile/login_devices.php");
const QString kPrivacyPath = QStringLiteral("api/mobile/profile_privacy.php");
const QString kLogoutPath = QStringLiteral("api/mobile/logout.php");

// dev-b is the current device and has no last_active_at key at all. The decoder has to accept
// that, and the page then shows an empty line for it.
QByteArray twoLoginDevices(qint64 userID) {
    return R"({"success":true,"user_id":)" + QByteArray::number(userID) +
           R"(,"devices":[{"id":"dev-a","name":"书房的台式机","last_active_at":"2026-12-14 21:37:05","is_current":false},)"
           R"({"id":"dev-b","name":"Laptop","is_current":true}]})";
}

// Holds one device where twoLoginDevices holds two, so a change of the list size from 2 to 1 shows
// that this reply was taken.
QByteArray oneLoginDevice(qint64 userID) {
    return R"({"success":true,"user_id":)" + QByteArray::number(userID) +
           R"(,"devices":[{"id":"dev-b","name":"Laptop","last_active_at":"2026-12-16 10:00:00","is_current":true}]})";
}

} // namespace

// The server is a child of the test object and is created once. The session is shared by the whole
// process, so init() resets it to member 5 even after a test that switched members or signed out.
class TestSecurityView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // A shown page whose first load has answered with two devices of member 5.
    std::unique_ptr<MacSecurityView> shownPage() {
        // Both replies must be in place before the page is shown, because showing it starts the
        // first loads.
        server->setReply("GET", kDevicesPath, ScriptedReply::json(twoLoginDevices(5)));
        server->setReply(
            "GET", kPrivacyPath,
            ScriptedReply::json(
                R"({"success":true,"privacy":{"discoverable":true,"allow_private_messages":true}})"));
        auto page = std::make_unique<MacSecurityView>();
        page->show();
        // QVERIFY and QTRY_VERIFY return without a value on failure, which does not fit a function
        // returning a page, so a failed load aborts the run. Only the devices are awaited; the
        // privacy section may still be loading when the page is handed out.
        if (!QTest::qWaitFor([&] { return page->devices().size() == 2; }, kHangMs))
            qFatal("devices did not load");
        // Request counts in the tests start after the first device load: a later count of 1 means
        // one new request.
        server->clearRequests();
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        MacSession::shared().expire();
        server->clearRequests();
        signInLocally(member(5));
    }

    void deviceRepliesDecodeStrictly_data() {
        // The rows pin down that values are not converted: 1 is not a boolean, 7 is not a text id
        // and "5" is not a member id. One bad device makes the whole reply undecodable. An empty
        // device list is valid and differs from a missing one, and last_active_at may be null.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("devices"); // -1: undecodable
        QTest::newRow("two") << twoLoginDevices(5) << 2;
        QTest::newRow("no devices") << QByteArray(R"({"success":true,"user_id":5,"devices":[]})") << 0;
        QTest::newRow("null last activity")
            << QByteArray(
                   R"({"success":true,"user_id":5,"devices":[{"id":"a","name":"n","last_active_at":null,"is_current":false}]})")
            << 1;
        QTest::newRow("is_current missing")
            << QByteArray(R"({"success":true,"user_id":5,"devices":[{"id":"a","name":"n"}]})") << -1;
        QTest::newRow("is_current as number")
            << QByteArray(R"({"success":true,"user_id":5,"devices":[{"id":"a","name":"n","is_current":1}]})")
            << -1;
        QTest::newRow("id as number")
            << QByteArray(R"({"success":true,"user_id":5,"devices":[{"id":7,"name":"n","is_current":true}]})")
            << -1;
        QTest::newRow("user_id as text")
            << QByteArray(R"({"success":true,"user_id":"5","devices":[]})") << -1;
        QTest::newRow("devices missing") << QByteArray(R"({"success":true,"user_id":5})") << -1;
        QTest::newRow("success missing") << QByteArray(R"({"user_id":5,"devices":[]})") << -1;
    }

    void deviceRepliesDecodeStrictly() {
        QFETCH(QByteArray, body);
        QFETCH(int, devices);
        server->enqueueReply("GET", kDevicesPath, ScriptedReply::json(body));
        const Outcome<MacDevicesResponse> outcome = await(fetchLoginDevices());
        // Undecodable bodies have to end as an APIError with the general text, which names no
        // field. The return keeps the checks below from reading a value that is not there.
        if (devices < 0) {
            QVERIFY(outcome.errorAs<APIError>());
            QCOMPARE(outcome.errorAs<APIError>()->description(),
                     QStringLiteral("服务器返回异常页面，请稍后重试"));
            return;
        }
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->devices.size(), devices);
    }

    void revokeRepliesDecodeStrictly_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        // Only revoked_current varies between these rows. It decides whether the page ends the
        // session, so a missing or wrongly typed flag must fail the reply and not fall back to a
        // default.
        QTest::newRow("whole") << QByteArray(R"({"success":true,"user_id":5,"revoked_current":false})")
                               << true;
        QTest::newRow("revoked_current missing") << QByteArray(R"({"success":true,"user_id":5})") << false;
        QTest::newRow("revoked_current as text")
            << QByteArray(R"({"success":true,"user_id":5,"revoked_current":"false"})") << false;
    }

    void revokeRepliesDecodeStrictly() {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        server->enqueueReply("POST", kDevicesPath, ScriptedReply::json(body));
        const Outcome<MacRevokeResponse> outcome = await(revokeLoginDevice(QStringLiteral("dev-a"), 5));
        QCOMPARE(outcome.value.has_value(), decodes);
    }

    void pageShowsTheRowsAsSent() {
        auto page = shownPage();
        const QList<QWidget*> rows = page->findChildren<QWidget*>(QStringLiteral("deviceRow"));
        QCOMPARE(rows.size(), 2);
        // The time is shown exactly as the server wrote it, with no reformatting or shift of time
        // zone.
        QCOMPARE(rows[0]->findChild<QLabel*>(QStringLiteral("deviceLastActive"))->text(),
                 QStringLiteral("2026-12-14 21:37:05"));
        // On other devices the label does not exist at all; it is not merely hidden, since
        // findChild finds hidden children too.
        QVERIFY(!rows[0]->findChild<QLabel*>(QStringLiteral("deviceCurrent")));
        // No last activity: an empty second line.
        QCOMPARE(rows[1]->findChild<QLabel*>(QStringLiteral("deviceLastActive"))->text(), QString());
        QCOMPARE(rows[1]->findChild<QLabel*>(QStringLiteral("deviceCurrent"))->text(),
                 QStringLiteral("当前设备"));
        // The current device has a sign-out button as well;
        // signingOutThisDeviceEndsTheSessionWithoutLogout covers what it leads to.
        QVERIFY(rows[1]->findChild<QPushButton*>(QStringLiteral("deviceRevoke")));
    }

    void signingOutAnotherDeviceReloadsTheList() {
        auto page = shownPage();
        // Asking only notes the device in revoking(). The request goes out with revoke(), which is
        // why the first recorded device request below is the POST.
        page->askToRevoke(page->devices().first());
        QCOMPARE(page->revoking()->id, QStringLiteral("dev-a"));
        server->enqueueReply("POST", kDevicesPath,
                             ScriptedReply::json(R"({"success":true,"user_id":5,"revoked_current":false})"));
        // The standing reply still holds two devices from shownPage(). It is replaced before
        // revoke() so that the reload gets the shorter list.
        server->setReply("GET", kDevicesPath, ScriptedReply::json(oneLoginDevice(5)));
        awaitVoid(page->revoke());
        QVERIFY(!page->revoking());
        // The privacy section's first load may still be recorded now: only the devices count.
        const QList<RecordedRequest> sent = server->requestsTo(kDevicesPath);
        QCOMPARE(sent.size(), 2);
        const RecordedRequest& post = sent[0];
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The member id travels with the device id, so the server can refuse a request meant for
        // another member, as the sample server does for id 9.
        QCOMPARE(post.body, QByteArray("action=revoke&device_id=dev-a&expected_user_id=5"));
        // The second request is the reload that follows a successful sign-out of another device.
        QCOMPARE(sent[1].method, QByteArray("GET"));
        QCOMPARE(page->devices().size(), 1);
        QCOMPARE(page->devices().first().id, QStringLiteral("dev-b"));
        QVERIFY(!page->action()->message());
        QVERIFY(MacSession::shared().signedIn());
    }

    void signingOutThisDeviceEndsTheSessionWithoutLogout() {
        auto page = shownPage();
        // The last device is dev-b, the one marked as current.
        page->askToRevoke(page->devices().last());
        server->enqueueReply("POST", kDevicesPath,
                             ScriptedReply::json(R"({"success":true,"user_id":5,"revoked_current":true})"));
        awaitVoid(page->revoke());
        QVERIFY(!MacSession::shared().signedIn());
        // The checks below look for something that must not happen. The wait gives an unwanted
        // logout or reload request 50 ms to arrive before the counts are taken.
        QTest::qWait(50);
        QCOMPARE(server->requestsTo(kLogoutPath).size(), 0);
        // Just the POST: with the session gone there is no reload, and the list is emptied
        // locally.
        QCOMPARE(server->requestsTo(kDevicesPath).size(), 1);
        QVERIFY(page->devices().isEmpty());
    }

    void refusedOrForeignSignOutRepliesReportExpiry_data() {
        QTest::addColumn<QByteArray>("body");
        // Both bodies decode, so they are turned down for their content. The second says
        // revoked_current for member 9, which must not end the session of member 5.
        QTest::newRow("refused") << QByteArray(R"({"success":false,"user_id":5,"revoked_current":false})");
        QTest::newRow("another member")
            << QByteArray(R"({"success":true,"user_id":9,"revoked_current":true})");
    }

    void refusedOrForeignSignOutRepliesReportExpiry() {
        QFETCH(QByteArray, body);
        auto page = shownPage();
        page->askToRevoke(page->devices().first());
        server->enqueueReply("POST", kDevicesPath, ScriptedReply::json(body));
        awaitVoid(page->revoke());
        // A refusal and a reply for another member give the same message, although the session
        // itself is left alone.
        QCOMPARE(page->action()->message(), std::optional(QStringLiteral("登录已过期，请重新登录")));
        // The session stays, the list stays, nothing is reloaded.
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(5));
        QCOMPARE(page->devices().size(), 2);
        QCOMPARE(server->requestsTo(kDevicesPath).size(), 1);
    }

    void listRepliesRefusedOrForeignAreIgnored_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << QByteArray(R"({"success":false,"user_id":5,"devices":[]})");
        // The device in this reply makes a mistake visible: if it were accepted for member 5, the
        // list would shrink from 2 to 1. The refused row would shrink it to 0.
        QTest::newRow("another member") << oneLoginDevice(9);
    }

    void listRepliesRefusedOrForeignAreIgnored() {
        QFETCH(QByteArray, body);
        auto page = shownPage();
        server->setReply("GET", kDevicesPath, ScriptedReply::json(body));
        page->refresh();
        // refresh() is not awaited. First the request has to reach the server, then the wait gives
        // the reply time to be handled; without it the unchanged list would prove nothing.
        QTRY_COMPARE(server->requestsTo(kDevicesPath).size(), 1);
        QTest::qWait(100);
        QCOMPARE(page->devices().size(), 2);
        QVERIFY(!page->action()->message());
    }

    void undecodableListGoesToTheAlert() {
        auto page = shownPage();
        server->setReply(
            "GET", kDevicesPath,
            ScriptedReply::json(R"({"success":true,"user_id":5,"devices":[{"id":"a","name":"n"}]})"));
        page->refresh();
        // Unlike a refused or foreign list, which is dropped silently, a reply that cannot be
        // decoded is reported. Both leave the old rows in place.
        QTRY_VERIFY(page->action()->message().has_value());
        QCOMPARE(*page->action()->message(), QStringLiteral("服务器返回异常页面，请稍后重试"));
        QCOMPARE(page->devices().size(), 2);
        // The failed load must also end the busy state.
        QVERIFY(!page->action()->busy());
    }

    // With the server gone, the devices and the privacy switches fail together as the page shows
    // again: one alert says so, not one per section, and the rows stay. Closing it clears both, and
    // "刷新" brings the list back once the server is.
    void serverDownShowsOneAlert() {
        auto page = shownPage();
        page->resize(700, 760);
        // The privacy section's first load has to finish before the server goes, otherwise that
        // load could be the one that fails and not the one started by showing the page again.
        QTRY_VERIFY(page->privacySection()->privacy().has_value());
        // The handler answers for every path, so the device list and the privacy section lose the
        // server together.
        server->setHandler([](const RecordedRequest&) { return ScriptedReply::dropped(); });
        page->hide();
        page->show();
        // Each section keeps its own message, and both must be set before the boxes are counted.
        // Counting after the first one could miss a second alert that opens later.
        QTRY_VERIFY(page->action()->message() && page->privacySection()->action()->message());
        QCOMPARE(*page->privacySection()->action()->message(), *page->action()->message());
        holdForShot("security down");
        QCOMPARE(visibleMessageBoxes().size(), 1);
        QCOMPARE(page->devices().size(), 2);
        QCOMPARE(page->findChildren<QWidget*>(QStringLiteral("deviceRow")).size(), 2);

        // Clicked through the real button, because closing the box has to clear the messages of
        // both sections, not just hide the box.
        visibleMessageBoxes().constFirst()->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))->click();
        QTRY_VERIFY(!page->action()->message() && !page->privacySection()->action()->message());
        QTRY_VERIFY(visibleMessageBoxes().isEmpty());

        // An empty handler takes the override away, so the reply set next is served again.
        server->setHandler({});
        server->setReply("GET", kDevicesPath, ScriptedReply::json(oneLoginDevice(5)));
        page->refresh();
        QTRY_COMPARE(page->devices().size(), 1);
        QVERIFY(visibleMessageBoxes().isEmpty());
    }

    void memberSwitchEmptiesTheListAtOnce() {
        auto page = shownPage();
        ScriptedReply slow = ScriptedReply::json(oneLoginDevice(8));
        // The delay opens a gap of 300 ms between the switch and the new list, in which the old
        // member's devices could still be seen.
        slow.delayMs = 300;
        server->setReply("GET", kDevicesPath, slow);
        signInLocally(member(8));
        // Member 5's devices are gone before member 8's arrive.
        QVERIFY(page->devices().isEmpty());
        QTRY_COMPARE(page->devices().size(), 1);
        MacSession::shared().expire();
        // Signing out empties the list in the same immediate way.
        QVERIFY(page->devices().isEmpty());
    }

    void privacyLoadsAndSavesForItsOwner() {
        server->setReply(
            "GET", kPrivacyPath,
            ScriptedReply::json(
                R"({"success":true,"privacy":{"discoverable":false,"allow_private_messages":true}})"));
        MacProfilePrivacy section;
        // Nothing is loaded by construction alone; the load starts when the section is shown.
        QVERIFY(!section.privacy());
        section.show();
        QTRY_VERIFY(section.privacy().has_value());
        QCOMPARE(section.owner(), std::optional<qint64>(5));
        QVERIFY(!section.findChild<QPushButton*>(QStringLiteral("privacyReload"))->isVisible());
        auto* discoverable = section.findChild<QCheckBox*>(QStringLiteral("privacyDiscoverable"));
        QVERIFY(!discoverable->isChecked());
        discoverable->click();
        // The click changes the local copy from false to true, before anything is sent.
        QVERIFY(section.privacy()->discoverable);
        // Only "保存" sends; the server's stored values win over what was sent.
        server->clearRequests();
        // The reply differs from the request on purpose: true and true are sent, true and false
        // come back, and the section must end up with the latter.
        server->enqueueReply(
            "POST", kPrivacyPath,
            ScriptedReply::json(
                R"({"success":true,"privacy":{"discoverable":true,"allow_private_messages":false}})"));
        awaitVoid(section.save());
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests()[0].body,
                 QByteArray(R"({"discoverable":true,"allow_private_messages":true})"));
        QCOMPARE(section.privacy(), std::optional(SharedProfilePrivacy{true, false}));
        QVERIFY(!section.findChild<QCheckBox*>(QStringLiteral("privacyAllowPrivateMessages"))->isChecked());

        // A refused save keeps the local edits and shows the server's words.
        discoverable->click();
        server->enqueueReply("POST", kPrivacyPath,
                             ScriptedReply::json(R"({"success":false,"message":"稍后再试"})"));
        awaitVoid(section.save());
        QCOMPARE(section.action()->message(), std::optional(QStringLiteral("稍后再试")));
        // The click before this save turned discoverable from true to false. It stays false after
        // the refusal, so the member can try again without repeating the edit.
        QVERIFY(!section.privacy()->discoverable);
    }

    void privacyFollowsTheMember() {
        server->setReply(
            "GET", kPrivacyPath,
            ScriptedReply::json(
                R"({"success":true,"privacy":{"discoverable":true,"allow_private_messages":true}})"));
        MacProfilePrivacy section;
        section.show();
        QTRY_VERIFY(section.privacy().has_value());

        // A save whose reply lands after a member switch changes nothing.
        ScriptedReply slow = ScriptedReply::json(
            R"({"success":true,"privacy":{"discoverable":false,"allow_private_messages":false}})");
        slow.delayMs = 300;
        server->enqueueReply("POST", kPrivacyPath, slow);
        // The task is kept and not awaited, so the member can change while the save is still
        // running.
        auto saving = section.save();
        // Two requests are the first GET and the POST. Waiting for both makes sure the save has
        // reached the server before the switch.
        QTRY_COMPARE(server->requestsTo(kPrivacyPath).size(), 2);
        server->clearRequests();
        signInLocally(member(8));
        QVERIFY(!section.privacy()); // emptied at once
        // Waits until the late reply has been handled; only then do the checks below show that it
        // left no message and no values.
        awaitVoid(std::move(saving));
        QVERIFY(!section.action()->message());
        // The switch happened while the save ran, so the new member's load was refused: reload.
        QVERIFY(!section.privacy());
        awaitVoid(section.reload());
        QCOMPARE(section.owner(), std::optional<qint64>(8));
        // The values tell the replies apart: true and true come from the standing GET reply, while
        // the dropped save would have given false and false.
        QCOMPARE(section.privacy(), std::optional(SharedProfilePrivacy{true, true}));

        // Signed out: switches gone, "重新加载" offered and loading nothing.
        MacSession::shared().expire();
        QVERIFY(!section.privacy());
        server->clearRequests();
        awaitVoid(section.reload());
        // The reload has already finished here, so a count of 0 means it gave up without asking
        // the server.
        QCOMPARE(server->requestsTo(kPrivacyPath).size(), 0);
        QVERIFY(section.findChild<QPushButton*>(QStringLiteral("privacyReload"))->isVisible());
    }

    void saveWithoutLoadedSwitchesIsRefused() {
        // init() has signed in member 5, so the session is ended again. The section is never shown
        // and has no switches loaded, and save() must then stop with a message before sending a
        // body.
        MacSession::shared().expire();
        MacProfilePrivacy section;
        awaitVoid(section.save());
        QCOMPARE(section.action()->message(), std::optional(QStringLiteral("登录已过期，请重新登录")));
        QCOMPARE(server->requestsTo(kPrivacyPath).size(), 0);
    }
};

SKYVANE_TEST_MAIN(TestSecurityView)
#include "tst_securityview.moc"
