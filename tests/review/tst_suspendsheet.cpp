/*
 * Drives the suspend sheet and the password sheet it opens through their own widgets, against a
 * local fake server, and checks both what the sheets show and the exact request that goes out. One
 * server serves the whole program; before a test its request log is emptied and a staff session is
 * opened, and afterwards that session is expired. Most tests go the same way in: a reason is
 * typed, Continue is clicked, and the password sheet that comes back is driven from there.
 * Scripted replies stay on the shared server between tests, so a test that sends a request sets
 * its reply first.
 */
#include "support/TestMain.h"

#include "ReviewConsoleSupport.h"

#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/MacAdminPasswordSheet.h"
#include "review/MacReviewSuspendSheet.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

class TestSuspendSheet : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Gives null when the reason leaves Continue disabled, so callers check the result before they
    // use it. The sheet is read straight after the click, so it has to exist by the time the click
    // returns.
    MacAdminPasswordSheet* openPasswordSheet(MacReviewSuspendSheet& sheet, const QString& reason) {
        sheet.reasonField()->setPlainText(reason);
        if (!sheet.continueButton()->isEnabled())
            return nullptr;
        sheet.continueButton()->click();
        return sheet.passwordSheet();
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        // The test object is the parent and frees the server at the end.
        server = new FakeServer(this);
    }

    // Qt Test runs this before each data row too, so a request count in a test starts at zero.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        signInStaff(1, QStringLiteral("admin"));
    }

    void cleanup() { MacSession::shared().expire(); }

    void continueNeedsAReason_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        // Whitespace alone is no reason, while the next row passes with spaces around its text.
        QTest::newRow("blank") << QStringLiteral("  \n\t ") << false;
        QTest::newRow("text") << QStringLiteral(" 刷屏 ") << true;
    }
    void continueNeedsAReason() {
        QFETCH(QString, reason);
        QFETCH(bool, enabled);
        MacReviewSuspendSheet sheet(5);
        QCOMPARE(sheet.duration(), QStringLiteral("1w"));
        sheet.reasonField()->setPlainText(reason);
        QCOMPARE(sheet.continueButton()->isEnabled(), enabled);
    }

    // Follows one password from the field to the bytes of the request body.
    void confirmNeedsAPasswordAndSendsItUntrimmed() {
        server->setReply("POST", QStringLiteral("api/admin.php"), ScriptedReply::json(R"({"success":true})"));
        MacReviewSuspendSheet sheet(5);
        sheet.show();
        sheet.setDuration(QStringLiteral("1d"));
        MacAdminPasswordSheet* password = openPasswordSheet(sheet, QStringLiteral(" 刷屏 广告 \n"));
        QVERIFY(password);
        QCOMPARE(password->width(), MacAdminPasswordSheet::kSheetWidth);
        QVERIFY(!password->confirmButton()->isEnabled());
        // Return must not get round the disabled button while the field is empty.
        QTest::keyClick(password->passwordField(), Qt::Key_Return);
        QCOMPARE(server->requests().size(), 0);
        // Two spaces are enough to enable the button: unlike the reason, a password counts as it
        // was typed, because spaces can be part of it.
        password->passwordField()->setText(QStringLiteral("  "));
        QVERIFY(password->confirmButton()->isEnabled());
        // Turns null when the sheet is deleted, so the check below covers its deletion and not
        // just its hiding.
        QPointer<MacAdminPasswordSheet> guard(password);
        password->passwordField()->setText(QStringLiteral(" p+w&d "));
        QTest::keyClick(password->passwordField(), Qt::Key_Return);
        QCOMPARE(password->passwordField()->text(), QString()); // taken at once
        QTRY_VERIFY(!sheet.isVisible());
        QTRY_VERIFY(!guard);
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/admin.php"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The body is compared byte for byte. The spaces around the password arrive as %20, its +
        // as %2B and its & as %26: a bare + would be read as a space in a form, and a bare & would
        // end the field. The reason keeps its outer spaces and its line break (%0A) too.
        QCOMPARE(sent.first().body,
                 QByteArray("action=suspend_upload&admin_password=%20p%2Bw%26d%20&duration=1d&"
                            "reason=%20%E5%88%B7%E5%B1%8F%20%E5%B9%BF%E5%91%8A%20%0A&user_id=5"));
    }

    void failureStaysWithAnEmptyField_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // A status of 200 with success false is still a failure. The server's message is shown
        // when there is one, also from a 403 body, and a fixed text when there is none.
        QTest::newRow("wrong password") << QByteArray(R"({"success":false,"message":"管理员密码错误"})")
                                        << 200 << QStringLiteral("管理员密码错误");
        QTest::newRow("no message") << QByteArray(R"({"success":false})") << 200
                                    << QStringLiteral("操作失败");
        QTest::newRow("http error") << QByteArray(R"({"success":false,"message":"没有权限暂停上传"})") << 403
                                    << QStringLiteral("没有权限暂停上传");
    }
    void failureStaysWithAnEmptyField() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        ScriptedReply scripted = ScriptedReply::json(reply, status);
        // Holds the reply back long enough for the busy state to be checked before it arrives.
        scripted.delayMs = 200;
        server->setReply("POST", QStringLiteral("api/admin.php"), scripted);
        MacReviewSuspendSheet sheet(5);
        sheet.show();
        MacAdminPasswordSheet* password = openPasswordSheet(sheet, QStringLiteral("刷屏"));
        QVERIFY(password);
        QVERIFY(!sheet.continueButton()->isEnabled()); // the password sheet is on top
        password->passwordField()->setText(QStringLiteral("wrong"));
        password->confirm();
        QVERIFY(password->action()->busy());
        QVERIFY(!password->cancelButton()->isEnabled());
        password->reject(); // not while busy
        QVERIFY(password->isVisible());
        QTRY_VERIFY(!password->action()->busy());
        QCOMPARE(password->messageLabel()->text(), message);
        QVERIFY(password->messageLabel()->isVisible());
        QCOMPARE(password->passwordField()->text(), QString());
        // The field was emptied, so a second attempt needs the password typed again.
        QVERIFY(!password->confirmButton()->isEnabled());
        QVERIFY(password->isVisible());
        QVERIFY(sheet.isVisible());
        // The next attempt clears the message.
        server->setReply("POST", QStringLiteral("api/admin.php"), ScriptedReply::json(R"({"success":true})"));
        password->passwordField()->setText(QStringLiteral("right"));
        password->confirm();
        // Checked before the test waits for the reply, so the message has to go when the attempt
        // starts and not when it succeeds.
        QVERIFY(!password->messageLabel()->isVisible());
        QTRY_VERIFY(!sheet.isVisible());
    }

    void cancelSendsNothingAndForgetsThePassword() {
        MacReviewSuspendSheet sheet(5);
        sheet.show();
        MacAdminPasswordSheet* password = openPasswordSheet(sheet, QStringLiteral("刷屏"));
        QVERIFY(password);
        password->passwordField()->setText(QStringLiteral("secret"));
        QTest::keyClick(password, Qt::Key_Escape);
        // The field is read through the sheet just cancelled, so its deletion has to come later,
        // from the event loop; the next line waits for the host to let go of it.
        QCOMPARE(password->passwordField()->text(), QString());
        QTRY_VERIFY(!sheet.passwordSheet());
        QVERIFY(sheet.isVisible());
        // The reason is still in its field, so the member can continue again without retyping it.
        QVERIFY(sheet.continueButton()->isEnabled());
        sheet.cancelButton()->click();
        QVERIFY(!sheet.isVisible());
        QCOMPARE(server->requests().size(), 0);
    }

    // The host may go with both sheets open (the workspace's photo is decided elsewhere).
    void closingWithThePasswordSheetOpen() {
        // On the heap, so that the host can be destroyed in the middle of the test.
        auto sheet = std::make_unique<MacReviewSuspendSheet>(5);
        sheet->show();
        QPointer<MacAdminPasswordSheet> password = openPasswordSheet(*sheet, QStringLiteral("刷屏"));
        QVERIFY(password);
        password->passwordField()->setText(QStringLiteral("secret"));
        sheet.reset();
        // No event loop turn lies between the reset and this check: the password sheet has to go
        // during the host's own destruction.
        QVERIFY(!password);
        QCOMPARE(server->requests().size(), 0);
    }
};

SKYVANE_TEST_MAIN(TestSuspendSheet)
#include "tst_suspendsheet.moc"
