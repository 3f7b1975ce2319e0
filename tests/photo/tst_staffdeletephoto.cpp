/*
 * Drives the delete sheet through its field, buttons and keys against a fake server, and checks
 * both what the sheet shows and what api/delete_photo.php receives. One server and one host window
 * are made in initTestCase and shared by the test functions, while each function builds its own
 * sheet. The request log is emptied before each function and each data row, so the request counts
 * start from zero. The host's callback is a counter or flag in the test, which tells a completed
 * deletion from a failed or cancelled one.
 */
#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "photo/MacStaffDeletePhoto.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrlQuery>

#include "PhotoTestSupport.h"

using namespace skyvane;
using namespace skyvane::test;

class TestStaffDeletePhoto : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Has no QObject parent to free it, unlike the server, so cleanupTestCase deletes it by hand.
    QWidget* host = nullptr;

    // Reads the body as a URL-encoded form and undoes the percent escapes, so Chinese text
    // compares directly. A missing field gives an empty string, and a plus sign stays a plus.
    static QString formField(const QByteArray& body, const QString& name) {
        return QUrlQuery(QString::fromUtf8(body)).queryItemValue(name, QUrl::FullyDecoded);
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        host = new QWidget();
        host->resize(700, 500);
        host->show();
    }
    void cleanupTestCase() { delete host; }

    void init() { server->clearRequests(); }

    void confirmNeedsAReason_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank") << QStringLiteral("  \n\t \n") << false;
        QTest::newRow("text") << QStringLiteral(" 重复 ") << true;
    }
    void confirmNeedsAReason() {
        QFETCH(QString, reason);
        QFETCH(bool, enabled);
        MacStaffDeletePhoto sheet(
            5, [] {}, host);
        QCOMPARE(sheet.width(), MacStaffDeletePhoto::kSheetWidth);
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        sheet.reasonField()->setPlainText(reason);
        QCOMPARE(sheet.confirmButton()->isEnabled(), enabled);
        // Called directly, past the disabled button, so the blank rows also require confirm()
        // itself to refuse.
        sheet.confirm();
        // A loaded machine can take longer than any fixed wait: wait for the request that must
        // come, so it cannot arrive during the next test instead.
        if (enabled)
            QTRY_COMPARE(server->requestsTo(QStringLiteral("api/delete_photo.php")).size(), 1);
        // Gives a request that must not come, or a second one, time to show up before the count.
        QTest::qWait(50);
        QCOMPARE(server->requestsTo(QStringLiteral("api/delete_photo.php")).size(), enabled ? 1 : 0);
    }

    // The trimmed reason goes out; the host hears before the sheet closes.
    void successTellsTheHostFirst() {
        server->setReply("POST", QStringLiteral("api/delete_photo.php"),
                         ScriptedReply::json(R"({"success":true})"));
        bool sheetOpenWhenCompleted = false;
        int completedCount = 0;
        // The callback captures this pointer by reference and reads it when it runs. The sheet is
        // also read after it closes, so it must outlive its closing and is deleted at the end.
        MacStaffDeletePhoto* sheet = nullptr;
        sheet = new MacStaffDeletePhoto(
            42,
            [&] {
                ++completedCount;
                sheetOpenWhenCompleted = sheet->isVisible();
            },
            host);
        sheet->open();
        QApplication::setActiveWindow(sheet);
        // A widget gets keyboard focus only in an active window, so this wait precedes setFocus().
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        sheet->reasonField()->setFocus();
        sheet->reasonField()->setPlainText(QStringLiteral("\n  违规内容 \n "));
        QTest::keyClick(sheet->reasonField(), Qt::Key_Return, Qt::ControlModifier);
        // Nothing waits between the key press and these checks: the sheet must turn busy and lock
        // its controls within the key handling itself.
        QVERIFY(sheet->action()->busy());
        QVERIFY(!sheet->confirmButton()->isEnabled());
        QVERIFY(!sheet->reasonField()->isEnabled());
        sheet->confirm(); // ignored while it runs
        QTRY_COMPARE(completedCount, 1);
        QVERIFY(sheetOpenWhenCompleted);
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
        const auto requests = server->requestsTo(QStringLiteral("api/delete_photo.php"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(formField(requests.first().body, QStringLiteral("photo_id")), QStringLiteral("42"));
        QCOMPARE(formField(requests.first().body, QStringLiteral("reason")), QStringLiteral("违规内容"));
        delete sheet;
    }

    void failureStaysInTheSheet_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("server message") << ScriptedReply::json(R"({"success":false,"message":"<b>无权</b>"})")
                                        << QStringLiteral("<b>无权</b>");
        QTest::newRow("no message") << ScriptedReply::json(R"({"success":false})")
                                    << QStringLiteral("操作失败");
        // The request routine's own text for the status.
        QTest::newRow("status 500") << ScriptedReply::json(R"({"message":"服务器错误"})", 500) << QString();
    }
    void failureStaysInTheSheet() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        server->setReply("POST", QStringLiteral("api/delete_photo.php"), reply);
        int completedCount = 0;
        MacStaffDeletePhoto sheet(
            7, [&] { ++completedCount; }, host);
        // Opened first because a child of a hidden window is never visible, which would make the
        // label check below pass for nothing.
        sheet.open();
        sheet.reasonField()->setPlainText(QStringLiteral("重复上传"));
        QVERIFY(!sheet.messageLabel()->isVisible());
        sheet.confirmButton()->click();
        QTRY_VERIFY(!sheet.action()->busy());
        QVERIFY(sheet.isVisible());
        QCOMPARE(completedCount, 0);
        QVERIFY(sheet.messageLabel()->isVisible());
        // An empty expected message means that any text will do, as long as there is some.
        if (message.isEmpty())
            QVERIFY(!sheet.messageLabel()->text().isEmpty());
        else
            QCOMPARE(sheet.messageLabel()->text(), message);
        // With the server's markup in the first row, this makes sure the label shows it literally
        // instead of rendering it.
        QCOMPARE(sheet.messageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(sheet.reasonField()->toPlainText(), QStringLiteral("重复上传"));

        // The next attempt clears the line while it runs.
        server->setReply("POST", QStringLiteral("api/delete_photo.php"), [] {
            ScriptedReply slow = ScriptedReply::json(R"({"success":false})");
            // The delay keeps the second attempt running long enough to see the label hidden.
            slow.delayMs = 300;
            return slow;
        }());
        sheet.confirm();
        QVERIFY(!sheet.messageLabel()->isVisible());
        QTRY_VERIFY(!sheet.action()->busy());
        QCOMPARE(sheet.messageLabel()->text(), QStringLiteral("操作失败"));
    }

    void cancelSendsNothing() {
        bool completed = false;
        MacStaffDeletePhoto sheet(
            9, [&] { completed = true; }, host);
        sheet.open();
        sheet.reasonField()->setPlainText(QStringLiteral("理由"));
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        // The same sheet is opened again, so that the button is tried as well as Escape.
        sheet.open();
        sheet.cancelButton()->click();
        QVERIFY(!sheet.isVisible());
        QTest::qWait(50);
        QVERIFY(!completed);
        QCOMPARE(server->requestsTo(QStringLiteral("api/delete_photo.php")).size(), 0);
    }
};

SKYVANE_TEST_MAIN(TestStaffDeletePhoto)
#include "tst_staffdeletephoto.moc"
