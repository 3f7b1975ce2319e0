/*
 * Drives the announcement page against a fake HTTP server and checks both the requests it sends
 * and the state it ends up in. init points the API at that server, scripts a successful POST and
 * signs a staff user in; cleanup ends the session. A test scripts the GET reply first, because
 * showing the page starts the load, and edits fields after the load has finished. The server
 * object and its request log are shared between tests, so the log is cleared before requests are
 * counted.
 */
#include "support/TestMain.h"

#include "review/ReviewConsoleSupport.h"

#include "admin/MacAdminAnnouncement.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrlQuery>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The form fields in the order they were written on the wire.
QList<QPair<QString, QString>> announcementFieldsOf(const RecordedRequest& request) {
    // A list keeps wire order and repeated keys, which a map would lose. Percent decoding leaves a
    // '+' as it is, so a space sent as '+' would show up as a difference.
    QList<QPair<QString, QString>> out;
    for (const QByteArray& pair : request.body.split('&')) {
        // The split is at the first '=', so a value may hold further ones.
        const qsizetype eq = pair.indexOf('=');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq))),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)))});
    }
    return out;
}

} // namespace

class TestAdminAnnouncement : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    // Runs once, before the first sign-in, so credentials go to memory from the start. The test
    // object is the server's parent and deletes it.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // Runs before each test and each data row. The POST reply is set again here because
    // aRefusedSaveKeepsTheEdits replaces it with a refusal.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        server->setReply("POST", QStringLiteral("api/announcement.php"),
                         ScriptedReply::json(R"({"success":true})"));
        signInStaff(1, QStringLiteral("operations"));
    }

    void cleanup() { MacSession::shared().expire(); }

    void loadFillsTheFields_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<bool>("enabled");
        // Fields missing from the reply must come out as empty text and false, as the two shorter
        // replies check.
        QTest::newRow("whole")
            << QByteArray(
                   R"({"success":true,"data":{"banner_content":"横幅","popup_content":"弹窗","show_banner":true}})")
            << "横幅"
            << "弹窗" << true;
        QTest::newRow("no show_banner")
            << QByteArray(R"({"success":true,"data":{"banner_content":"横幅"}})") << "横幅"
            << "" << false;
        QTest::newRow("no data") << QByteArray(R"({"success":true})") << ""
                                 << "" << false;
    }
    void loadFillsTheFields() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, banner);
        QFETCH(QString, popup);
        QFETCH(bool, enabled);
        server->setReply("GET", QStringLiteral("api/announcement.php"), ScriptedReply::json(reply));
        MacAdminAnnouncement page;
        // Values set before the load prove that it overwrites them: with "no data" the banner must
        // go from "before" to empty and the switch from on to off.
        page.bannerField()->setPlainText(QStringLiteral("before"));
        page.bannerSwitch()->setChecked(true);
        page.show();
        // Wait for the request first: an idle page is not busy either, so the next check alone
        // could pass before the load began.
        QTRY_VERIFY(server->waitForRequests(1));
        QTRY_VERIFY(!page.action()->busy());
        QCOMPARE(server->requests().first().rawQuery, QByteArray("action=get"));
        QCOMPARE(page.banner(), banner);
        QCOMPARE(page.popup(), popup);
        QCOMPARE(page.enabled(), enabled);
        QVERIFY(!page.action()->message());
    }

    void saveSendsTheTextsAsEdited() {
        server->setReply("GET", QStringLiteral("api/announcement.php"),
                         ScriptedReply::json(R"({"success":true})"));
        MacAdminAnnouncement page;
        page.show();
        // Qt delivers a window's shortcuts while that window is active, so Ctrl+S below needs this
        // wait.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTRY_VERIFY(!page.action()->busy());
        QVERIFY(page.saveButton()->isEnabled());
        // Outer spaces, '&', '+' and line breaks are what trimming or careless form encoding would
        // damage; an unescaped '&' would even split the field in two.
        const QString banner = QStringLiteral("  周末维护 & 升级+公告 \n第二行\n");
        page.bannerField()->setPlainText(banner);
        page.bannerSwitch()->setChecked(true);
        server->clearRequests();
        // Ctrl+S saves like the button.
        QTest::keyClick(page.popupField(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(QStringLiteral("已保存")));
        const QList<RecordedRequest> sent = server->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("POST"));
        QCOMPARE(sent.first().rawQuery, QByteArray("action=save"));
        // Compares order as well as content: the empty popup text is still sent, and the switch
        // goes out as "1".
        QCOMPARE(announcementFieldsOf(sent.first()),
                 (QList<QPair<QString, QString>>{{"banner_content", banner},
                                                 {"mode", "replace"},
                                                 {"popup_content", ""},
                                                 {"show_banner", "1"},
                                                 {"use_popup_for_banner", "0"}}));
        // Nothing is loaded again after a save.
        QCOMPARE(server->requestsTo(QStringLiteral("api/announcement.php")).size(), 1);
    }

    void aFailedLoadLeavesSavingPossible_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // Without a message in the reply, the page shows its own default text.
        QTest::newRow("refused") << QByteArray(R"({"success":false})") << "加载失败";
        QTest::newRow("refused with text")
            << QByteArray(R"({"success":false,"message":"公告服务维护中"})") << "公告服务维护中";
    }
    void aFailedLoadLeavesSavingPossible() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        server->setReply("GET", QStringLiteral("api/announcement.php"), ScriptedReply::json(reply));
        MacAdminAnnouncement page;
        page.show();
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(message));
        QVERIFY(page.saveButton()->isEnabled());
        // Removes the load error, so the next message seen comes from the save.
        page.action()->setMessage(std::nullopt);
        server->clearRequests();
        page.saveButton()->click();
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(QStringLiteral("已保存")));
        const QList<QPair<QString, QString>> fields = announcementFieldsOf(server->requests().first());
        // Positions 0 and 3 follow the wire order checked in saveSendsTheTextsAsEdited. Nothing
        // was loaded or typed, so the text is empty and the switch off.
        QCOMPARE(fields.at(0), (QPair<QString, QString>{"banner_content", ""}));
        QCOMPARE(fields.at(3), (QPair<QString, QString>{"show_banner", "0"}));
    }

    void savingWaitsForTheRunningAction() {
        // The delay keeps the load running long enough to see the busy state and try both saves
        // within it.
        ScriptedReply slow = ScriptedReply::json(R"({"success":true,"data":{"banner_content":"b"}})");
        slow.delayMs = 300;
        server->setReply("GET", QStringLiteral("api/announcement.php"), slow);
        MacAdminAnnouncement page;
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTRY_VERIFY(page.action()->busy());
        QVERIFY(!page.saveButton()->isEnabled());
        // A direct call and the shortcut both go around the disabled button, so the page itself
        // has to turn them down.
        page.requestSave();
        QTest::keyClick(page.bannerField(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!page.action()->busy());
        QCOMPARE(page.banner(), QStringLiteral("b"));
        // The single request is the load's GET; neither save attempt added a POST.
        QCOMPARE(server->requests().size(), 1);
    }

    void aRefusedSaveKeepsTheEdits() {
        server->setReply("GET", QStringLiteral("api/announcement.php"),
                         ScriptedReply::json(R"({"success":true})"));
        server->setReply("POST", QStringLiteral("api/announcement.php"),
                         ScriptedReply::json(R"({"success":false})"));
        MacAdminAnnouncement page;
        page.show();
        // The load writes the fields, so typing before it ends could be overwritten.
        QTRY_VERIFY(!page.action()->busy());
        page.popupField()->setPlainText(QStringLiteral("新弹窗"));
        page.requestSave();
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(QStringLiteral("操作失败")));
        QCOMPARE(page.popup(), QStringLiteral("新弹窗"));
    }
};

SKYVANE_TEST_MAIN(TestAdminAnnouncement)
#include "tst_adminannouncement.moc"
