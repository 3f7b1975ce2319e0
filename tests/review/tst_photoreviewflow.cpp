/*
 * Drives PhotoReviewFlow first as a plain state machine and then through its two POSTs to a fake
 * server: a lock renewal on admin.php, followed by the decision on handle_photo.php. The tests
 * share one FakeServer, which init() puts back to accepting both requests, so a test scripts just
 * the reply that should differ. A test that expects a choice to be accepted calls prepare() first,
 * because choose() refuses before it. submit() yields an optional text, set when the decision was
 * accepted, while refusals and errors are left in failure(). What went out is read back from the
 * requests the server recorded.
 */
#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "review/PhotoReviewFlow.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kLockPath = QStringLiteral("api/admin.php");
const QString kDecisionPath = QStringLiteral("api/handle_photo.php");

ScriptedReply flowReply(const char* body, int status = 200) {
    return ScriptedReply::json(QByteArray(body), status);
}

} // namespace

// Qt Test runs the private slots and pairs a test with the slot of the same name plus "_data".
// Renaming one without the other leaves QFETCH without its columns.
class TestPhotoReviewFlow : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        // Installed once, ahead of the server and of any request, and kept for the whole run.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        // The test object is the parent and deletes the server, so there is no matching cleanup
        // step.
        server = new FakeServer(this);
    }

    // Runs before each test function and again before each row of a table test, so no row inherits
    // the replies or requests of the one before.
    void init() {
        server->useAsApiBase();
        // Later checks compare the whole request list and its first entry; a leftover request
        // would shift both.
        server->clearRequests();
        server->setHandler({});
        server->setReply("POST", kLockPath, flowReply(R"({"success":true})"));
        server->setReply("POST", kDecisionPath, flowReply(R"({"success":true})"));
    }

    // The language is removed here and not at the end of failureTable(), because a failing
    // QCOMPARE returns from the test at once and would leave the setting to the next row.
    void cleanup() { Preferences::shared().remove(QLatin1String(kLanguageKey)); }

    // ---- the state machine -------------------------------------------------------------------

    void startsEmptyAndPrepareResets() {
        PhotoReviewFlow flow;
        QVERIFY(!flow.ready() && !flow.busy() && !flow.choice() && !flow.failure());
        QVERIFY(flow.reasons().isEmpty() && flow.custom().isEmpty());
        // Every field that prepare() has to reset is filled first, so one that it skipped would
        // show up below.
        flow.setFailure(QStringLiteral("old"));
        flow.setReasons({QStringLiteral("过曝")});
        flow.setCustom(QStringLiteral("x"));
        // setChoice() is used because choose() would refuse: the flow is not prepared yet.
        flow.setChoice(QStringLiteral("reject"));
        // The spies start after the setters, so they count only the signals that prepare() itself
        // causes.
        QSignalSpy readyChanged(&flow, &PhotoReviewFlow::readyChanged);
        QSignalSpy reasonsChanged(&flow, &PhotoReviewFlow::reasonsChanged);
        flow.prepare();
        QVERIFY(flow.ready());
        QVERIFY(!flow.choice() && !flow.failure());
        QVERIFY(flow.reasons().isEmpty() && flow.custom().isEmpty());
        QCOMPARE(readyChanged.size(), 1);
        QCOMPARE(reasonsChanged.size(), 1);
    }

    // A choice is accepted only if the flow is prepared, is not busy, and the action is exactly
    // "approve" or "reject", case included.
    void choose_data() {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("approve") << true << false << "approve" << true;
        QTest::newRow("reject") << true << false << "reject" << true;
        QTest::newRow("capitals") << true << false << "APPROVE" << false;
        QTest::newRow("other text") << true << false << "delete" << false;
        QTest::newRow("before prepare") << false << false << "approve" << false;
        QTest::newRow("while busy") << true << true << "reject" << false;
    }
    void choose() {
        QFETCH(bool, prepared);
        QFETCH(bool, busy);
        QFETCH(QString, action);
        QFETCH(bool, accepted);
        PhotoReviewFlow flow;
        if (prepared)
            flow.prepare();
        flow.setChoice(QStringLiteral("approve")); // a choice already made stays unless accepted
        flow.setFailure(QStringLiteral("earlier"));
        flow.setReasons({QStringLiteral("过曝")});
        // Busy is set last, once the earlier choice, failure and reason are in place for choose()
        // to keep or clear.
        flow.setBusy(busy);
        QCOMPARE(flow.choose(action), accepted);
        // In the "reject" row the choice moves from approve to reject and the earlier failure is
        // cleared. In the "capitals" row choose() returns false and both stay. The one reason
        // survives either way.
        QCOMPARE(flow.choice(), std::optional<QString>(accepted ? action : QStringLiteral("approve")));
        QCOMPARE(flow.failure().has_value(), !accepted);
        QCOMPARE(flow.reasons().size(), 1);
    }

    // Approval needs no reason, rejection needs at least one that is not blank, and a busy flow
    // can never be submitted. The "selected" column is checked apart from that: reasons are listed
    // even when there is no choice.
    void canSubmit_data() {
        QTest::addColumn<QString>("choice"); // empty: none
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("no choice") << "" << QStringList{"过曝"} << "" << false << false
                                   << QStringList{"过曝"};
        QTest::newRow("approve without reasons")
            << "approve" << QStringList{} << "" << false << true << QStringList{};
        QTest::newRow("reject without reasons")
            << "reject" << QStringList{} << "" << false << false << QStringList{};
        QTest::newRow("reject, custom only blank")
            << "reject" << QStringList{} << " \n\t " << false << false << QStringList{};
        QTest::newRow("reject, custom with trailing space")
            << "reject" << QStringList{} << "构图 " << false << true << QStringList{"构图"};
        // The first characters are U+504F, U+8FC7 and U+9006, which gives the order of the first
        // three. The custom text goes last and is kept although it equals a picked reason.
        QTest::newRow("reject, reasons in code-point order and custom last")
            << "reject" << QStringList{"逆光", "偏上", "过曝"} << "偏上" << false << true
            << QStringList{"偏上", "过曝", "逆光", "偏上"};
        QTest::newRow("busy") << "approve" << QStringList{} << "" << true << false << QStringList{};
    }
    void canSubmit() {
        QFETCH(QString, choice);
        QFETCH(QStringList, reasons);
        QFETCH(QString, custom);
        QFETCH(bool, busy);
        QFETCH(bool, expected);
        QFETCH(QStringList, selected);
        PhotoReviewFlow flow;
        flow.prepare();
        if (!choice.isEmpty())
            flow.choose(choice);
        // A QSet has no fixed order, so the order expected below can come only from
        // selectedReasons().
        flow.setReasons(QSet<QString>(reasons.begin(), reasons.end()));
        flow.setCustom(custom);
        // This has to follow choose(), which refuses while the flow is busy.
        flow.setBusy(busy);
        QCOMPARE(flow.canSubmit(), expected);
        QCOMPARE(flow.selectedReasons(), selected);
    }

    // A rejection without reasons ends before the lock is requested: the result is none, and the
    // earlier failure is not touched.
    void notSubmittableSendsNothing() {
        PhotoReviewFlow flow;
        flow.prepare();
        flow.choose(QStringLiteral("reject"));
        flow.setFailure(QStringLiteral("earlier"));
        auto outcome = await(flow.submit(42));
        QCOMPARE(*outcome.value, std::nullopt);
        QCOMPARE(flow.failure(), std::optional<QString>(QStringLiteral("earlier")));
        // Gives a request sent by mistake time to reach the server before the list is checked.
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
    }

    // ---- submission over HTTPS ---------------------------------------------------------------

    void failureTable_data() {
        // Each row scripts both replies. When the lock step fails, the decision reply is never
        // asked for, so "paths" holds the lock path alone.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("lockReply");
        QTest::addColumn<int>("lockStatus");
        QTest::addColumn<QByteArray>("decisionReply");
        QTest::addColumn<int>("decisionStatus");
        QTest::addColumn<QString>("result");  // empty: none
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::addColumn<QStringList>("paths");
        const QByteArray ok = R"({"success":true})";
        const QStringList both{kLockPath, kDecisionPath};
        const QStringList lockOnly{kLockPath};
        // The message in the body is shown even though the HTTP status is an error.
        QTest::newRow("lock request fails")
            << "zh-Hans" << QByteArray(R"({"success":false,"message":"维护中"})") << 503 << ok << 200 << ""
            << "维护中" << lockOnly;
        QTest::newRow("lock refused without message")
            << "zh-Hans" << QByteArray(R"({"success":false})") << 200 << ok << 200 << ""
            << "审核锁已过期" << lockOnly;
        QTest::newRow("lock refused without message, English")
            << "en" << QByteArray(R"({"success":false})") << 200 << ok << 200 << ""
            << "The review lock has expired" << lockOnly;
        // A message made only of spaces counts as missing, so the localised default is used.
        QTest::newRow("lock refused with blank message")
            << "zh-Hans" << QByteArray(R"({"success":false,"message":" "})") << 200 << ok << 200 << ""
            << "审核锁已过期" << lockOnly;
        QTest::newRow("lock refused with message")
            << "zh-Hans" << QByteArray(R"({"success":false,"message":"已被其他审核员锁定"})") << 200 << ok
            << 200 << ""
            << "已被其他审核员锁定" << lockOnly;
        // Status 200 with a body that is not JSON gives the text for an abnormal page, not the one
        // for an expired lock.
        QTest::newRow("lock reply unreadable, Traditional")
            << "zh-Hant" << QByteArray("<html>") << 200 << ok << 200 << ""
            << "伺服器傳回異常頁面，請稍後重試" << lockOnly;
        QTest::newRow("decision request fails")
            << "zh-Hans" << ok << 200 << QByteArray(R"({"success":false,"message":"照片不存在"})") << 404
            << ""
            << "照片不存在" << both;
        QTest::newRow("decision refused without message")
            << "zh-Hans" << ok << 200 << QByteArray(R"({"success":false})") << 200 << ""
            << "提交失败" << both;
        QTest::newRow("decision refused with message")
            << "zh-Hans" << ok << 200 << QByteArray(R"({"success":false,"message":"已被审核"})") << 200 << ""
            << "已被审核" << both;
        QTest::newRow("decision accepted without message")
            << "zh-Hans" << ok << 200 << ok << 200 << "审核已完成"
            << "" << both;
        QTest::newRow("decision accepted without message, English")
            << "en" << ok << 200 << ok << 200 << "Review completed"
            << "" << both;
        // The server's own message takes the place of the default completion text.
        QTest::newRow("decision accepted with message")
            << "zh-Hans" << ok << 200 << QByteArray(R"({"success":true,"message":"已拒绝"})") << 200
            << "已拒绝"
            << "" << both;
    }
    void failureTable() {
        QFETCH(QString, language);
        QFETCH(QByteArray, lockReply);
        QFETCH(int, lockStatus);
        QFETCH(QByteArray, decisionReply);
        QFETCH(int, decisionStatus);
        QFETCH(QString, result);
        QFETCH(QString, failure);
        QFETCH(QStringList, paths);
        // Set before submit(), since the default texts depend on the language.
        Preferences::shared().setValue(QLatin1String(kLanguageKey), language);
        server->setReply("POST", kLockPath, ScriptedReply::json(lockReply, lockStatus));
        server->setReply("POST", kDecisionPath, ScriptedReply::json(decisionReply, decisionStatus));

        PhotoReviewFlow flow;
        flow.prepare();
        flow.choose(QStringLiteral("approve"));
        auto outcome = await(flow.submit(42));
        QVERIFY(outcome.value);
        // There are two layers: outcome.value holds what submit() returned, which is itself an
        // optional, so none inside it is an ordinary result.
        QCOMPARE(*outcome.value, result.isEmpty() ? std::nullopt : std::optional<QString>(result));
        QCOMPARE(flow.failure(), failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
        QVERIFY(!flow.busy());
        // The decision stays as it was, whatever the outcome.
        QVERIFY(flow.ready());
        QCOMPARE(flow.choice(), std::optional<QString>(QStringLiteral("approve")));
        // Leaves time for a decision wrongly sent after a refused lock to be recorded.
        QTest::qWait(20);
        QStringList sent;
        for (const RecordedRequest& r : server->requests())
            sent.append(r.path);
        QCOMPARE(sent, paths);
        // The lock request is form-encoded, unlike the JSON decision. Calling first() is fine here
        // because "paths" is never empty and has just been matched.
        QCOMPARE(server->requests().first().body, QByteArray("action=acquire_review_lock&photo_id=42"));
    }

    // The reasons sent are those after the renewal; a second submission while busy sends nothing.
    void reasonsTakenAfterTheRenewal() {
        // The 300 ms delay holds the renewal open while the test edits the reasons. The lambda is
        // called on the spot, just to set that one field.
        server->setReply("POST", kLockPath, [] {
            ScriptedReply slow = flowReply(R"({"success":true})");
            slow.delayMs = 300;
            return slow;
        }());
        PhotoReviewFlow flow;
        flow.prepare();
        flow.setReasons({QStringLiteral("过曝")});
        flow.choose(QStringLiteral("reject"));
        QSignalSpy busyChanged(&flow, &PhotoReviewFlow::busyChanged);
        auto first = flow.submit(42);
        // submit() marks the flow busy before it returns, which is what turns the second call
        // away.
        QVERIFY(flow.busy());
        // Once the lock request has arrived, the edits below are certain to happen during the
        // renewal.
        QVERIFY(server->waitForRequests(1));
        auto second = await(flow.submit(42));
        QCOMPARE(*second.value, std::nullopt);
        QVERIFY(!flow.choose(QStringLiteral("approve")));
        // Reasons and custom text may still change while busy; the choice may not.
        flow.setReasons({QStringLiteral("脏点"), QStringLiteral("过曝")});
        flow.setCustom(QStringLiteral("水印"));
        auto outcome = await(std::move(first));
        QCOMPARE(*outcome.value, std::optional<QString>(QStringLiteral("审核已完成")));
        // Once on and once off; the refused second submission adds no signal.
        QCOMPARE(busyChanged.size(), 2);
        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(server->requests().at(1).path, kDecisionPath);
        // The picked reasons are sorted, U+810F before U+8FC7. The custom text starts with U+6C34,
        // lower than both, yet comes last because it is appended and not sorted in.
        QCOMPARE(
            server->requests().at(1).body,
            QByteArray(R"({"id":42,"action":"reject","reasons":["脏点","过曝","水印"],"use_ai":false})"));
    }

    // A workspace that goes away while the lock is renewed leaves nothing behind and sends no decision.
    void flowDestroyedDuringRenewal() {
        server->setReply("POST", kLockPath, [] {
            ScriptedReply slow = flowReply(R"({"success":true})");
            slow.delayMs = 200;
            return slow;
        }());
        // On the heap, so that it can be deleted while the submission is still waiting for the
        // lock reply.
        auto* flow = new PhotoReviewFlow;
        flow->prepare();
        flow->choose(QStringLiteral("approve"));
        auto submitting = flow->submit(7);
        QVERIFY(server->waitForRequests(1));
        delete flow;
        // The pending submission outlives the flow and must still finish, with none, without
        // touching the deleted object.
        auto outcome = await(std::move(submitting));
        QCOMPARE(*outcome.value, std::nullopt);
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 1);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below, or its
// meta-object would be undefined at link time.
SKYVANE_TEST_MAIN(TestPhotoReviewFlow)
#include "tst_photoreviewflow.moc"
