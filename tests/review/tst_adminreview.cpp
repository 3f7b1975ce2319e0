/*
 * Drives MacAdminReview against a fake HTTP server and checks when it asks for the review lock,
 * renews it and gives it back, and what the workspace shows meanwhile. One request handler serves
 * all tests: it reads acquireReplies, acquireDelayMs and detailFor as requests arrive, so a test
 * scripts the server by setting them before it shows a workspace. init puts these fields, the
 * request record, the clock and the session back to a known state first. The tests then compare
 * the recorded requests with the widget's state, mostly through QTRY_ macros, which keep the event
 * loop running while replies come in.
 */
#include "support/TestMain.h"

#include "ReviewConsoleSupport.h"

#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/MacAdminPhotos.h"
#include "review/MacAdminReview.h"
#include "review/MacReviewSuspendSheet.h"
#include "review/PhotoReviewFlow.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"
#include "ui/MacErrorView.h"

#include <QPushButton>
#include <QTableView>
#include <QUrlQuery>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Builds the queue item a workspace opens on. ownUpload left out stays nullopt, which is not the
// same as false: the item then says nothing about who uploaded it.
AdminPhotoItem workspacePhoto(qint64 id, const QString& status = QStringLiteral("pending"),
                              std::optional<bool> ownUpload = std::nullopt) {
    AdminPhotoItem photo;
    photo.id = id;
    photo.title = QStringLiteral("<b>待审</b> 标题 %1").arg(id);
    photo.status = status;
    photo.isOwnUpload = ownUpload;
    photo.reviewQueue = QStringLiteral("first");
    return photo;
}

} // namespace

// The review lock over real HTTPS: taken once the detail is in, renewed every 20 seconds of the
// injected clock, given back from a task of its own however the workspace goes.
class TestAdminReview : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // The same instance that init hands to Clock::setShared, so advancing it here moves the time
    // the workspace waits on.
    std::shared_ptr<ManualClock> clock;
    // What the next acquires answer, in order; the standing answer grants.
    QList<ScriptedReply> acquireReplies;
    // Milliseconds by which an acquire reply is held back, scripted or standing. It opens a gap
    // between the request's arrival and its answer.
    int acquireDelayMs = 0;
    // The detail answers for this photo id instead of the one asked for.
    std::optional<qint64> detailFor;

    // The caller owns the workspace, so reset() destroys it at a moment the test chooses.
    // completions is kept as a bare pointer by the callback and must outlive the workspace; null
    // means the calls are not counted.
    std::unique_ptr<MacAdminReview> shownWorkspace(AdminPhotoItem photo, int* completions = nullptr) {
        auto workspace = std::make_unique<MacAdminReview>(std::move(photo), [completions] {
            if (completions)
                ++*completions;
        });
        workspace->resize(1000, 700);
        // Needed by the isVisible() checks: Qt reports a child widget as not visible while its
        // window is hidden.
        workspace->show();
        return workspace;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        // Captures this, not copies of the fields, so a value set in a test takes effect although
        // the handler was installed once for the whole class.
        server->setHandler([this](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path == u"api/get_photo_detail.php") {
                const QUrlQuery query(QString::fromLatin1(request.rawQuery));
                // Answers with the id from the query unless detailFor is set: id=49 normally
                // brings detail 49, but with detailFor = 99 the same request brings 99.
                return ScriptedReply::json(reviewDetailJSON(
                    detailFor.value_or(query.queryItemValue(QStringLiteral("id")).toLongLong())));
            }
            // Must stand before the general api/admin.php branch, which would otherwise grant the
            // acquire and leave scripted refusals unused.
            if (request.path == u"api/admin.php" && formAction(request) == u"acquire_review_lock") {
                // Each acquire consumes one scripted reply. With a grant and a refusal queued, the
                // first acquire succeeds and the first renewal fails; once the list is empty,
                // acquires are granted again.
                ScriptedReply reply = acquireReplies.isEmpty() ? ScriptedReply::json(R"({"success":true})")
                                                               : acquireReplies.takeFirst();
                reply.delayMs = acquireDelayMs;
                return reply;
            }
            if (request.path == u"api/admin.php")
                return ScriptedReply::json(R"({"success":true})");
            // No answer from this handler; api/get_photos.php, for one, gets its reply from the
            // test that needs it.
            return std::nullopt;
        });
    }

    void init() {
        server->useAsApiBase();
        server->clearRequests();
        acquireReplies.clear();
        acquireDelayMs = 0;
        detailFor.reset();
        // A new clock for each case, so waits left on the previous instance cannot count in
        // pendingWaits().
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        signInStaff(1, QStringLiteral("reviewer"));
    }

    // QtTest calls this after a failed check too, so the manual clock and the session do not leak
    // into the next case.
    void cleanup() {
        Clock::setShared(nullptr);
        MacSession::shared().expire();
    }

    // Follows one lock from start to end: one acquire, two renewals and one release make the 4
    // admin actions expected last. Opening and closing alone must send no decision.
    void locksRenewsAndReleasesWhenDestroyed() {
        auto workspace = shownWorkspace(workspacePhoto(42));
        QTRY_VERIFY(workspace->ready());
        QVERIFY(workspace->reviewFlow()->ready());
        QVERIFY(!workspace->preparing());
        QVERIFY(workspace->detail());
        QCOMPARE(adminActions(*server), QStringList{"acquire_review_lock:42"});
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_photo_detail.php")).size(), 1);
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_photo_detail.php")).first().rawQuery,
                 QByteArray("id=42"));

        // A renewal repeats the acquire action. Before pass 1 the server has seen 1 action, after
        // it 2, and after pass 2 it has seen 3.
        for (int renewal = 1; renewal <= 2; ++renewal) {
            // The keep-alive must be waiting before the clock moves; a wait that began later would
            // count its interval from the advanced time and the renewal would not come.
            QTRY_COMPARE(clock->pendingWaits(), 1);
            clock->advance(MacAdminReview::kKeepAliveMs - 1);
            // Gives a premature renewal real time to arrive. Without the pause the size check
            // could pass while such a request was still on its way.
            QTest::qWait(30);
            QCOMPARE(adminActions(*server).size(), renewal);
            clock->advance(1);
            QTRY_COMPARE(adminActions(*server).size(), renewal + 1);
            QCOMPARE(adminActions(*server).last(), QStringLiteral("acquire_review_lock:42"));
        }
        QTRY_COMPARE(clock->pendingWaits(), 1);
        workspace.reset();
        QTRY_COMPARE(adminActions(*server).size(), 4);
        QCOMPARE(adminActions(*server).last(), QStringLiteral("release_review_lock:42"));
        QCOMPARE(server->requestsTo(QStringLiteral("api/handle_photo.php")).size(), 0);
    }

    // Unlike the test above, this does not wait for the keep-alive to reach the clock, so the
    // release must not depend on a running renewal wait.
    void releasesWhenDestroyedAtOnceAfterTheGrant() {
        auto workspace = shownWorkspace(workspacePhoto(43));
        QTRY_VERIFY(workspace->ready());
        workspace.reset();
        QTRY_COMPARE(adminActions(*server),
                     (QStringList{"acquire_review_lock:43", "release_review_lock:43"}));
    }

    // An acquire that went out and was cancelled before its reply may still have been granted.
    void cancelledAcquireInFlightIsReleased() {
        acquireDelayMs = 400;
        auto workspace = shownWorkspace(workspacePhoto(44));
        // Makes sure the acquire reached the server while its reply is still 400 ms off.
        // Destroying the workspace sooner could mean no acquire was sent and nothing had to be
        // released.
        QTRY_COMPARE(adminActions(*server), QStringList{"acquire_review_lock:44"});
        workspace.reset();
        QTRY_COMPARE(adminActions(*server),
                     (QStringList{"acquire_review_lock:44", "release_review_lock:44"}));
    }

    void destroyedBeforeTheDetailTakesNoLock() {
        auto workspace = shownWorkspace(workspacePhoto(45));
        // No event loop runs between show and destruction, so no detail reply can have been
        // handled. The 300 ms that follow let a stray acquire turn up before the list is compared
        // with an empty one.
        workspace.reset();
        QTest::qWait(300);
        QCOMPARE(adminActions(*server), QStringList());
    }

    void refusedAcquireShowsItsTextAndDecidesNothing_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("message") << QByteArray(
                                        R"({"success":false,"message":"该照片正在由 sample_senior 审核"})")
                                 << QStringLiteral("该照片正在由 sample_senior 审核");
        // A refusal without a message falls back to a general text, so the failure is not shown
        // blank.
        QTest::newRow("no message") << QByteArray(R"({"success":false})") << QStringLiteral("操作失败");
    }
    void refusedAcquireShowsItsTextAndDecidesNothing() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        // One refusal only: the retry at the end finds the list empty and gets the standing grant.
        acquireReplies = {ScriptedReply::json(reply)};
        int completions = 0;
        auto workspace = shownWorkspace(workspacePhoto(46), &completions);
        QTRY_COMPARE(workspace->loadFailure(), std::optional<QString>(text));
        QTRY_VERIFY(!workspace->preparing());
        QCOMPARE(workspace->action()->message(), std::optional<QString>(text));
        QVERIFY(!workspace->ready());
        QVERIFY(workspace->detail()); // the photo stays on screen
        QVERIFY(workspace->retryButton()->isVisible());
        QVERIFY(!workspace->canDecide());

        // Sets the flow ready by hand and picks a decision, so that an unready flow is not what
        // stops submitDecision(). The workspace without a lock must still send nothing and
        // complete nothing.
        workspace->reviewFlow()->setReady(true);
        workspace->reviewFlow()->choose(QStringLiteral("approve"));
        auto submitting = workspace->submitDecision();
        awaitVoid(std::move(submitting));
        QCOMPARE(server->requestsTo(QStringLiteral("api/handle_photo.php")).size(), 0);
        QCOMPARE(completions, 0);
        QCOMPARE(adminActions(*server), QStringList{"acquire_review_lock:46"}); // nothing to give back

        // "重试" takes the lock this time.
        workspace->retryButton()->click();
        QTRY_VERIFY(workspace->ready());
        QVERIFY(!workspace->loadFailure());
        workspace.reset();
        QTRY_COMPARE(adminActions(*server).last(), QStringLiteral("release_review_lock:46"));
    }

    // A refused renewal differs from a refused first acquire: the lock was held before, so a
    // release goes out, and only then does the workspace settle with the server's text, not ready
    // but with its detail kept.
    void lostRenewalIsReleased() {
        acquireReplies = {ScriptedReply::json(R"({"success":true})"),
                          ScriptedReply::json(R"({"success":false,"message":"锁已过期"})")};
        auto workspace = shownWorkspace(workspacePhoto(47));
        QTRY_VERIFY(workspace->ready());
        QTRY_COMPARE(clock->pendingWaits(), 1);
        clock->advance(MacAdminReview::kKeepAliveMs);
        QTRY_COMPARE(adminActions(*server), (QStringList{"acquire_review_lock:47", "acquire_review_lock:47",
                                                         "release_review_lock:47"}));
        QTRY_VERIFY(!workspace->preparing());
        QCOMPARE(workspace->loadFailure(), std::optional<QString>(QStringLiteral("锁已过期")));
        QVERIFY(!workspace->ready());
        QVERIFY(workspace->detail());
    }

    void notPendingMakesNoAdminRequest_data() {
        QTest::addColumn<QString>("status");
        QTest::newRow("approved") << QStringLiteral("approved");
        QTest::newRow("rejected") << QStringLiteral("rejected");
    }
    // Counts all of api/admin.php, so neither an acquire, a renewal nor a release on destruction
    // may go out for a photo already decided.
    void notPendingMakesNoAdminRequest() {
        QFETCH(QString, status);
        auto workspace = shownWorkspace(workspacePhoto(48, status));
        QTRY_VERIFY(workspace->detail());
        QTRY_VERIFY(!workspace->preparing());
        QVERIFY(!workspace->canDecide());
        QVERIFY(!workspace->retryButton()->isVisible());
        // Moves past five renewal intervals at once; a keep-alive running without a lock would
        // show up as a request.
        clock->advance(5 * MacAdminReview::kKeepAliveMs);
        workspace.reset();
        QTest::qWait(100);
        QCOMPARE(server->requestsTo(QStringLiteral("api/admin.php")).size(), 0);
    }

    // Asked for 49 and given 99, the workspace discards the detail and stops before the lock,
    // hence no admin request.
    void detailOfAnotherPhotoFails() {
        detailFor = 99;
        auto workspace = shownWorkspace(workspacePhoto(49));
        QTRY_COMPARE(workspace->loadFailure(), std::optional<QString>(QStringLiteral("加载失败")));
        QVERIFY(!workspace->detail());
        QVERIFY(workspace->errorView()->isVisible());
        QCOMPARE(server->requestsTo(QStringLiteral("api/admin.php")).size(), 0);
    }

    void canDecide_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("ownUpload");
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<bool>("expected");
        QTest::newRow("review") << "reviewer" << false << false << true;
        QTest::newRow("own upload, review only") << "reviewer" << true << false << false;
        QTest::newRow("own upload, own_review") << "senior_reviewer" << true << false << true;
        QTest::newRow("no review permission") << "operations" << false << false << false;
        QTest::newRow("signed out") << "reviewer" << false << true << false;
    }
    void canDecide() {
        QFETCH(QString, role);
        QFETCH(bool, ownUpload);
        QFETCH(bool, signOut);
        QFETCH(bool, expected);
        signInStaff(2, role);
        auto workspace = shownWorkspace(workspacePhoto(50, QStringLiteral("pending"), ownUpload));
        QTRY_VERIFY(workspace->ready());
        // The session ends after the workspace is ready, so canDecide() has to look at the session
        // when called and not at an answer kept from loading.
        if (signOut)
            MacSession::shared().expire();
        QCOMPARE(workspace->canDecide(), expected);
        // Among the roles in this table only senior_reviewer gets the suspend button.
        QCOMPARE(workspace->suspendButton()->isVisible(), role == u"senior_reviewer" && !signOut);
    }

    // Picking another row ends the first workspace; its lock goes back although it is gone.
    void choosingAnotherRowReleasesTheFirst() {
        server->setReply("GET", QStringLiteral("api/get_photos.php"),
                         ScriptedReply::json(queueReplyJSON({queueRowJSON(61, "a"), queueRowJSON(62, "b")})));
        MacAdminPhotos page(QStringLiteral("pending"), QStringLiteral("first"));
        page.resize(1300, 800);
        page.show();
        QTRY_COMPARE(page.listedPhotos().size(), 2);
        page.table()->selectRow(0);
        QCOMPARE(page.selection(), std::optional<qint64>(61));
        QTRY_VERIFY(page.workspace() && page.workspace()->ready());
        page.table()->selectRow(1);
        // Checked without waiting: the page swaps workspaces within selectRow, while the release
        // for 61 and the acquire for 62 reach the server later.
        QCOMPARE(page.workspace()->photo().id, 62);
        QTRY_VERIFY(adminActions(*server).contains(QStringLiteral("release_review_lock:61")));
        QTRY_VERIFY(page.workspace()->ready());
        // The manual clock is not advanced here, so no renewal can add a second acquire for 62.
        QCOMPARE(adminActions(*server).count(QStringLiteral("acquire_review_lock:62")), 1);
    }

    // The button shows at once for this role but stays disabled until the detail is in.
    // workspacePhoto sets no uploader, so the sheet's user id 77 has to come from that detail.
    void suspendNeedsALoadedUploader() {
        signInStaff(3, QStringLiteral("senior_reviewer"));
        auto workspace = shownWorkspace(workspacePhoto(51));
        QVERIFY(workspace->suspendButton()->isVisible());
        QVERIFY(!workspace->suspendButton()->isEnabled());
        QTRY_VERIFY(workspace->ready());
        QVERIFY(workspace->suspendButton()->isEnabled());
        workspace->suspendButton()->click();
        QVERIFY(workspace->suspendSheet());
        QCOMPARE(workspace->suspendSheet()->userID(), 77);
        workspace->suspendSheet()->reject();
        QTRY_VERIFY(!workspace->suspendSheet());
    }
};

// The .moc file is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
SKYVANE_TEST_MAIN(TestAdminReview)
#include "tst_adminreview.moc"
