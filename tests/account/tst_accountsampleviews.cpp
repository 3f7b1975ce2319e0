/*
 * Shows the account page, public profiles and the member's own photos with data from a sample
 * server, and checks what each page makes of that data. A test signs in first, because the pages
 * work for the session's member, then shows the page and waits for its load. The same tests double
 * as screenshot stops: an environment variable names one stop, and without it the run goes through
 * with no added waiting.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "account/MacAccountView.h"
#include "account/MacMyPhotosView.h"
#include "account/MacProfileMediaEditor.h"
#include "account/MacPublicProfile.h"
#include "community/MacChatView.h"
#include "community/SVProfileHeaderMetrics.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "photo/MacOwnPhotoActions.h"
#include "support/Await.h"
#include "ui/MacErrorView.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

namespace {

// With SKYVANE_SHOT set to `name`, the test stops here for SKYVANE_SHOT_HOLD_MS so a screenshot of
// the real window can be taken under Xvfb.
void holdAccountShot(const char* name) {
    // Without SKYVANE_SHOT the comparison is with an empty text and never matches. A missing or
    // unreadable hold time counts as 0, so the test goes straight on.
    if (qEnvironmentVariable("SKYVANE_SHOT") == QLatin1String(name))
        QTest::qWait(qEnvironmentVariableIntValue("SKYVANE_SHOT_HOLD_MS"));
}

} // namespace

// The account page, public profiles and my photos end to end against the sample server.
class TestAccountSampleViews : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // QVERIFY leaves just this helper when it fails. The calling test is marked as failed but
    // keeps running, so later failures there may only follow from the sign-in.
    void signInAs(const QString& account, const QString& password) {
        MacSession::shared().expire();
        (void)awaitVoid(MacSession::shared().login(account, password));
        QVERIFY(MacSession::shared().signedIn());
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    // The session is not reset here. signInAs does that, so a test has to call it before it builds
    // a page.
    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
    }

    void cleanup() {
        delete server;
        server = nullptr;
    }

    void accountPages_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("data");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("shot");
        QTest::newRow("sample_user") << QStringLiteral("sample_user") << QStringLiteral("Sv-user-2026")
                                     << false << false << QStringLiteral("account-user");
        QTest::newRow("sample_admin") << QStringLiteral("sample_admin") << QStringLiteral("Sv-admin-2026")
                                      << true << true << QStringLiteral("account-admin");
        // The one account where the two flags differ: the admin button shows while the data button
        // does not.
        QTest::newRow("sample_ops") << QStringLiteral("sample_ops") << QStringLiteral("Sv-ops-2026") << false
                                    << true << QStringLiteral("account-ops");
    }

    void accountPages() {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(bool, data);
        QFETCH(bool, admin);
        QFETCH(QString, shot);
        signInAs(account, password);
        MacAccountView page;
        page.resize(1000, 820);
        page.show();
        QTRY_VERIFY(page.profile());
        // The third metric is the joining date, written like 2024.03.05. Checking just the century
        // keeps the test independent of the sample data's exact dates.
        QVERIFY(page.metrics()->value(2).startsWith(QStringLiteral("20")));
        QCOMPARE(page.dataButton()->isVisible(), data);
        QCOMPARE(page.adminButton()->isVisible(), admin);
        // Waited for separately, since a loaded profile does not mean that the frames have
        // arrived.
        QTRY_VERIFY(!page.editor()->frames().isEmpty());
        // popup() returns at once, so the menu is still open during the hold; exec() would block
        // here until it was closed. The point is the button's lower left corner in screen
        // coordinates.
        if (qEnvironmentVariable("SKYVANE_SHOT") == shot) {
            QToolButton* frames = page.editor()->frameButton();
            page.editor()->frameMenu()->popup(frames->mapToGlobal(QPoint(0, frames->height())));
        }
        // The temporary byte array lives until the end of this statement, so the pointer stays
        // valid during the whole hold.
        holdAccountShot(shot.toUtf8().constData());
    }

    void profileWithBackgroundAndChat() {
        signInAs(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026"));
        MacPublicProfile page(2);
        page.resize(1000, 760);
        page.show();
        QTRY_VERIFY(page.result());
        QVERIFY(page.photoGrid()->entries().size() >= 60);
        // At least 60 photos but fewer than 60 tile widgets: the grid must not build a widget for
        // every photo, or long profiles would become slow.
        QVERIFY(page.photoGrid()->tileWidgetCount() < 60);
        QVERIFY(page.privateButton()->isEnabled());
        // Extra time for a picture to settle before a screenshot; a normal run waits 0 ms.
        QTest::qWait(qEnvironmentVariableIsSet("SKYVANE_SHOT") ? 1500 : 0);
        holdAccountShot("profile");
        page.privateButton()->click();
        QTRY_VERIFY(page.chatView());
        QTest::qWait(qEnvironmentVariableIsSet("SKYVANE_SHOT") ? 1500 : 0);
        holdAccountShot("profile-chat");
        // Closes the chat while the page still exists, before both go out of scope.
        page.closeChat();
    }

    void profileWithoutPrivateMessages() {
        signInAs(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026"));
        MacPublicProfile page(4);
        page.resize(1000, 760);
        page.show();
        QTRY_VERIFY(page.result());
        // The row is visible and the friend button works, so private messages are switched off by
        // disabling their one button, not by hiding the row.
        QVERIFY(page.buttonRow()->isVisible());
        QVERIFY(!page.privateButton()->isEnabled());
        QVERIFY(page.friendButton()->isEnabled());
        holdAccountShot("profile-noprivate");
    }

    void profileError() {
        signInAs(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026"));
        // The sample server has no member 999. The error view then takes the place of a result and
        // shows the server's text.
        MacPublicProfile page(999);
        page.resize(1000, 500);
        page.show();
        QTRY_VERIFY(page.errorView());
        QCOMPARE(page.errorView()->message(), QStringLiteral("用户不存在"));
        holdAccountShot("profile-error");
    }

    void myPhotosRejectedAndPending() {
        signInAs(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026"));
        MacMyPhotosView page(QStringLiteral("all"));
        page.resize(1180, 800);
        page.show();
        // At least six photos are needed because index 5 is selected next. Index 5 is a rejected
        // photo and index 4 a pending one, so the test depends on the order of the sample data.
        QTRY_VERIFY(page.photos().size() >= 6);
        page.selectPhoto(5);
        QVERIFY(page.reasonLabel());
        // isHidden() asks whether the button itself was hidden, whereas isVisible() would also
        // depend on its parents being on screen.
        QVERIFY(!page.ownerActions()->appealButton()->isHidden());
        QTest::qWait(qEnvironmentVariableIsSet("SKYVANE_SHOT") ? 1500 : 0);
        holdAccountShot("myphotos-rejected");
        // Moves from the rejected to the pending photo on the same page, so the details have to be
        // rebuilt: the queue label and bar must now exist.
        page.selectPhoto(4);
        QVERIFY(page.queueLabel());
        QVERIFY(page.queueBar());
        QTest::qWait(qEnvironmentVariableIsSet("SKYVANE_SHOT") ? 1500 : 0);
        holdAccountShot("myphotos-pending");
    }
};

SKYVANE_TEST_MAIN(TestAccountSampleViews)
#include "tst_accountsampleviews.moc"
