/*
 * Tests the settings section that shows the push permission and lets the user ask for it. A fake
 * service feeds MacPushNotifications, which the section reads and acts through, so a test sets a
 * permission or failure on the fake and checks the widgets and the fake's counters. Service and
 * notifications object are rebuilt for each test and data row, which starts the counters at zero.
 * The last test swaps in the real desktop service instead.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "app/DesktopPushService.h"
#include "app/MacPushNotifications.h"
#include "app/MacPushPermissionSetting.h"
#include "net/Localization.h"

#include <QLabel>
#include <QPushButton>

#include <qcoro/qcorosignal.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A push service whose permission the test sets, whose question can be held open, and which
// counts how often the desktop's settings were asked for.
class PermissionFakePushService : public PushService {
    Q_OBJECT
public:
    using PushService::PushService;

    // A QCoro task starts running when it is called, so the counter rises at the call, even before
    // the result is awaited.
    QCoro::Task<Authorization> authorizationStatus() override {
        ++statusReads;
        co_return authorization;
    }
    QCoro::Task<bool> requestAuthorization() override {
        ++questions;
        if (holdQuestion) {
            // Suspends until the test emits answer(), which keeps the question open long enough to
            // examine the section meanwhile.
            auto answered = qCoro(this, &PermissionFakePushService::answer);
            co_await std::move(answered);
        }
        // The failure is thrown after any hold and before the permission changes, so a failed
        // question leaves authorization as it was.
        if (!failure.isEmpty())
            throw PushServiceError(failure);
        // A question that does not fail is always answered with a refusal.
        authorization = Authorization::Denied;
        co_return false;
    }
    void registerForRemoteNotifications() override {}
    void unregisterForRemoteNotifications() override {}
    QCoro::Task<void> setBadgeCount(int) override { co_return; }
    void removeAllDeliveredNotifications() override {}
    void openNotificationSettings() override { ++settingsOpened; }

    Authorization authorization = Authorization::NotDetermined;
    bool holdQuestion = false;
    QString failure;
    int statusReads = 0;
    int questions = 0;
    int settingsOpened = 0;

Q_SIGNALS:
    void answer();
};

} // namespace

class TestPushPermissionSetting : public QObject {
    Q_OBJECT

    PermissionFakePushService* service = nullptr;
    MacPushNotifications* push = nullptr;

private Q_SLOTS:
    void initTestCase() { prepareSession(); }

    void init() {
        service = new PermissionFakePushService(this);
        // Keeps using the service it is given, so the service has to be created first and deleted
        // last.
        push = new MacPushNotifications(service, this);
        signIn(member(7, QStringLiteral("user")));
    }

    void cleanup() {
        signOut();
        // Both objects also have the test as parent; deleting them here takes them off its list of
        // children, so they are not deleted twice.
        delete push;
        delete service;
    }

    // Provisional permission is offered the same button as an undecided one. The denied row has no
    // button text, because the permission button is hidden then.
    void statesOfTheSection_data() {
        QTest::addColumn<PushService::Authorization>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("denied");
        // QTest converts the plain literal to a QString from UTF-8, which matches the column's
        // type.
        QTest::newRow("not determined") << PushService::Authorization::NotDetermined << "允许通知" << false;
        QTest::newRow("provisional") << PushService::Authorization::Provisional << "允许通知" << false;
        QTest::newRow("authorised") << PushService::Authorization::Authorized << "重新连接推送" << false;
        QTest::newRow("denied") << PushService::Authorization::Denied << QString() << true;
    }

    void statesOfTheSection() {
        QFETCH(PushService::Authorization, status);
        QFETCH(QString, button);
        QFETCH(bool, denied);
        // Set before the section is shown, since showing it triggers the read.
        service->authorization = status;
        MacPushPermissionSetting section(*push);
        section.show();
        // The status is read again each time the section is shown.
        QTRY_COMPARE(service->statusReads, 1);
        QTRY_COMPARE(push->authorization(), status);
        QCOMPARE(section.title(), localizedText(QStringLiteral("系统通知")));
        // isVisible() is true only when the parents are shown as well, so these checks depend on
        // the show() above.
        QCOMPARE(section.permissionButton()->isVisible(), !denied);
        QCOMPARE(section.settingsButton()->isVisible(), denied);
        QCOMPARE(section.deniedText()->isVisible(), denied);
        QVERIFY(!section.messageText()->isVisible());
        if (denied) {
            QCOMPARE(section.deniedText()->text(),
                     localizedText(QStringLiteral("请在系统设置中允许 Skyvane 发送通知。")));
            section.settingsButton()->click();
            QCOMPARE(service->settingsOpened, 1);
        } else {
            QCOMPARE(section.permissionButton()->text(), localizedLabel(button));
        }
        section.hide();
        section.show();
        QTRY_COMPARE(service->statusReads, 2);
    }

    void askingDisablesTheButtonAndShowsTheMessage() {
        // With both set, the click raises questions to 1 and suspends, so requesting() is true and
        // the button is disabled. Emitting answer() then resumes the coroutine, which throws; the
        // section shows the text and enables the button again.
        service->holdQuestion = true;
        service->failure = QStringLiteral("通知服务不可用");
        MacPushPermissionSetting section(*push);
        section.show();
        section.permissionButton()->click();
        QTRY_VERIFY(push->requesting());
        QVERIFY(!section.permissionButton()->isEnabled());
        Q_EMIT service->answer();
        QTRY_VERIFY(!push->requesting());
        QVERIFY(section.permissionButton()->isEnabled());
        QVERIFY(section.messageText()->isVisible());
        QCOMPARE(section.messageText()->text(), QStringLiteral("通知服务不可用"));
        // The user can select the error text with the mouse, for instance to copy it.
        QVERIFY(section.messageText()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(service->questions, 1);
    }

    void linuxSaysThereIsNoPushService() {
        // Declared before the section, so it is destroyed after it.
        DesktopPushService desktop;
        push->setService(&desktop);
        MacPushPermissionSetting section(*push);
        section.show();
        // This service has no counter to wait on, so a short pause lets the status read finish
        // before the widgets are checked.
        QTest::qWait(20);
        QCOMPARE(section.permissionButton()->text(), localizedLabel(QStringLiteral("允许通知")));
        QVERIFY(!section.settingsButton()->isVisible());
        section.permissionButton()->click();
        QTRY_VERIFY(section.messageText()->isVisible());
        QCOMPARE(section.messageText()->text(),
                 localizedText(QStringLiteral("此电脑没有可用的推送通知服务")));
        // Still not "denied": the desktop's settings are never offered.
        QVERIFY(!section.settingsButton()->isVisible());
        QVERIFY(section.permissionButton()->isVisible());
        // Puts the fixture's service back, so that push no longer refers to the local one when
        // that goes out of scope.
        push->setService(service);
    }
};

SKYVANE_TEST_MAIN(TestPushPermissionSetting)
#include "tst_pushpermissionsetting.moc"
