/*
 * Checks how an outdated terms consent is asked for, stored, refused and dropped when the member
 * changes, first on the gate's model and then on its widgets. One fake server and an in-memory
 * credential store serve the whole run, while init() signs the same outdated member in again
 * before each case, because the session is shared through MacSession::shared(). Consent replies
 * are queued with enqueueReply, so a case queues as many as the requests it expects. Delayed
 * replies keep an attempt open while the state in the middle of it is checked.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacTermsGate.h"
#include "account/MacTermsGateModel.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

using namespace skyvane;
using namespace skyvane::test;

namespace {
const QString kConsent = QStringLiteral("api/mobile/terms_consent.php");
// The user in this reply carries 20261023, the revision that the request names, and
// needsTermsConsent() turns false once it is taken over.
const QByteArray kAccepted =
    R"({"success":true,"user":{"id":7,"username":"kai","app_terms_revision":"20261023"}})";
} // namespace

class TestTermsGate : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        // Keeping credentials in memory means the sign-ins of these cases leave the machine's own
        // credential store alone.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        // A standing reply rather than a queued one, so it doesn't matter which case signs out.
        server->setReply("POST", QStringLiteral("api/mobile/logout.php"),
                         ScriptedReply::json(R"({"success":true})"));
    }

    void init() {
        // A member who accepted an older revision only.
        User kai = member(7);
        // 20250601 is not the required 20261023, so needsTermsConsent() starts out true.
        kai.appTermsRevision = QStringLiteral("20250601");
        signInLocally(kai, QStringLiteral("tok-7"));
        // Cleared after the sign-in, since cases count requests from zero.
        server->clearRequests();
    }

    void acceptingLetsTheMemberThrough() {
        QVERIFY(MacSession::shared().needsTermsConsent());
        MacTermsGateModel model;
        QVERIFY(!model.canAccept());
        awaitVoid(model.accept()); // unticked: nothing happens
        QVERIFY(server->requests().isEmpty());
        model.setAgreed(true);
        QVERIFY(model.canAccept());
        server->enqueueReply("POST", kConsent, ScriptedReply::json(kAccepted));
        awaitVoid(model.accept());
        QCOMPARE(server->requests().size(), 1);
        // The body ties the consent to member 7 and to one revision; the comparison is byte for
        // byte, so the order of the fields counts too.
        QCOMPARE(server->requests().first().body,
                 QByteArray("agreed=1&expected_user_id=7&terms_revision=20261023"));
        QVERIFY(!MacSession::shared().needsTermsConsent());
        QVERIFY(!model.busy());
        QVERIFY(!model.error());
    }

    void refusedConsentShowsTheReason_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("server message")
            << QByteArray(R"({"success":false,"message":"条款已更新"})") << QStringLiteral("条款已更新");
        // Without a message from the server the model supplies its own text.
        QTest::newRow("no message") << QByteArray(R"({"success":false})")
                                    << QStringLiteral("条款确认未能保存，请稍后重试");
    }
    void refusedConsentShowsTheReason() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        MacTermsGateModel model;
        model.setAgreed(true);
        server->enqueueReply("POST", kConsent, ScriptedReply::json(reply));
        awaitVoid(model.accept());
        QCOMPARE(model.error(), std::optional(message));
        QVERIFY(model.agreed());
        QVERIFY(model.canAccept());
        QVERIFY(MacSession::shared().needsTermsConsent());

        // The message stays while the next attempt runs, and goes only when that one succeeds.
        ScriptedReply slow = ScriptedReply::json(kAccepted);
        // The delay keeps the second attempt unanswered while the checks below run.
        slow.delayMs = 200;
        server->enqueueReply("POST", kConsent, slow);
        // Held rather than awaited, so control returns with the attempt still running.
        auto again = model.accept();
        QVERIFY(model.busy());
        QVERIFY(!model.canAccept());
        QVERIFY(!model.canSignOut());
        QCOMPARE(model.error(), std::optional(message));
        awaitVoid(std::move(again));
        QVERIFY(!model.busy());
        QVERIFY(!MacSession::shared().needsTermsConsent());
    }

    // The tick and the message belong to the member they were given for.
    void anotherMemberStartsOver() {
        MacTermsGateModel model;
        model.setAgreed(true);
        ScriptedReply slow = ScriptedReply::json(R"({"success":false,"message":"稍后再试"})");
        slow.delayMs = 300;
        server->enqueueReply("POST", kConsent, slow);
        auto accepting = model.accept();
        // Member 7's request must have reached the server before the member changes, or no late
        // reply would be left to test.
        QVERIFY(server->waitForRequests(1));
        signInLocally(member(8), QStringLiteral("tok-8"));
        QVERIFY(!model.agreed());
        // The old attempt still runs here, but it no longer counts as busy for member 8.
        QVERIFY(!model.busy());
        QVERIFY(!model.canAccept());
        // Letting the old attempt finish gives its late refusal the chance to write into the
        // model.
        awaitVoid(std::move(accepting));
        // Member 7's failure is not shown to member 8.
        QVERIFY(!model.error());
        QVERIFY(!model.agreed());
        QVERIFY(!model.busy());
    }

    void signingOutEndsTheSession() {
        awaitVoid(MacTermsGateModel::signOut());
        QVERIFY(!MacSession::shared().signedIn());
        QCOMPARE(server->requestsTo(QStringLiteral("api/mobile/logout.php")).size(), 1);
    }

    void gateControls() {
        MacTermsGate gate;
        // isVisible() is false for children of a window that was never shown, so the visibility
        // checks need this.
        gate.show();
        auto* agreed = gate.findChild<QCheckBox*>(QStringLiteral("termsAgreed"));
        auto* accept = gate.findChild<QPushButton*>(QStringLiteral("termsAccept"));
        auto* signOut = gate.findChild<QPushButton*>(QStringLiteral("termsSignOut"));
        auto* progress = gate.findChild<QProgressBar*>(QStringLiteral("termsProgress"));
        auto* error = gate.findChild<QLabel*>(QStringLiteral("termsError"));
        auto* documents = gate.findChild<QListWidget*>(QStringLiteral("legalDocumentList"));
        QVERIFY(agreed && accept && signOut && progress && error && documents);
        QCOMPARE(documents->count(), 3);
        // One title: the gate's, not the document list's as well.
        int titles = 0;
        // Hidden labels don't count: a second title that exists but isn't shown still gives 1.
        for (const QLabel* label : gate.findChildren<QLabel*>())
            titles += label->isVisible() && label->text() == QStringLiteral("条款") ? 1 : 0;
        QCOMPARE(titles, 1);
        QCOMPARE(agreed->text(), QStringLiteral("我已阅读并同意用户协议、隐私政策和上传规范"));
        QCOMPARE(accept->text(), QStringLiteral("同意并继续"));
        QCOMPARE(signOut->text(), QStringLiteral("退出登录"));
        QVERIFY(!accept->isEnabled());
        QVERIFY(signOut->isEnabled());
        QVERIFY(!progress->isVisible());
        QVERIFY(!error->isVisible());
        agreed->setChecked(true);
        QVERIFY(accept->isEnabled());
        agreed->setChecked(false);
        QVERIFY(!accept->isEnabled());
        agreed->setChecked(true);

        ScriptedReply slow = ScriptedReply::json(R"({"success":false,"message":"服务器繁忙"})");
        slow.delayMs = 200;
        server->enqueueReply("POST", kConsent, slow);
        accept->click();
        // Checked straight after click(), before the event loop runs, so the controls must lock
        // within the click itself.
        QVERIFY(gate.busy());
        QVERIFY(!accept->isEnabled());
        QVERIFY(!signOut->isEnabled());
        QVERIFY(progress->isVisible());
        QTRY_VERIFY(!gate.busy());
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("服务器繁忙"));
        // Server text is shown literally and never read as markup.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QVERIFY(accept->isEnabled());
        QVERIFY(agreed->isChecked());
    }
};

SKYVANE_TEST_MAIN(TestTermsGate)
#include "tst_termsgate.moc"
