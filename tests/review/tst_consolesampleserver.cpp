/*
 * Opens the staff console on a SampleServer running in the test process and works through its
 * pages: photo queue, appeals and activities. A test signs in with a sample account, opens a hub
 * through shownHub, acts on the page's widgets, and then checks the widgets, the recorded requests
 * or the server's own data. Sign-in comes before the hub, because the role decides which sections
 * and pages it offers. init creates a new server and cleanup deletes it, so a decision made in one
 * case is not seen by the next. Many waits are needed because lists, locks and pictures arrive by
 * separate requests.
 */
#include "support/TestMain.h"

#include "RouteContext.h"
#include "SampleServer.h"

#include "ConsoleSampleSupport.h"
#include "ReviewConsoleSupport.h"
#include "net/APIClient.h"
#include "net/AppEvents.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/AdminAPI.h"
#include "review/AdminModule.h"
#include "review/MacAdminActivities.h"
#include "review/MacAdminActivityInformationView.h"
#include "review/MacAdminAppeals.h"
#include "review/MacAdminDecisionPanel.h"
#include "review/MacAdminHub.h"
#include "review/MacAdminPasswordSheet.h"
#include "review/MacAdminPhotos.h"
#include "review/MacAdminReview.h"
#include "review/MacReviewSuspendSheet.h"
#include "support/Await.h"
#include "ui/MacActionState.h"
#include "ui/MacCollapsibleSection.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacErrorView.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacViewFactory.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

namespace {

// Keeps the order of the list, so a comparison with expected ids checks the sorting as well as the
// contents.
QList<qint64> moderationIDs(const QList<AdminAppealItem>& appeals) {
    QList<qint64> out;
    for (const AdminAppealItem& appeal : appeals)
        out.append(appeal.id);
    return out;
}

// The same for activities. Duplicates are kept, which lets allActivitiesAreReadOnly notice an id
// shown twice.
QList<qint64> moderationIDs(const QList<AdminActivityItem>& activities) {
    QList<qint64> out;
    for (const AdminActivityItem& activity : activities)
        out.append(activity.id);
    return out;
}

} // namespace

// The console against the sample server, as a staff member meets it. With SKYVANE_SHOWCASE_MS set,
// each case leaves its window on screen that long at the end (for screenshots under Xvfb).
class TestConsoleSampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;
    // Passed by reference to showSampleConsole. As a member it outlives the hub a test holds
    // locally, and neither init nor cleanup resets it.
    std::unique_ptr<QObject> storage;

    // Without a module name the console picks its own first page; for sample_reviewer and
    // sample_admin the tests find the photo queue there.
    std::unique_ptr<MacAdminHub> shownHub(const QString& module = QString()) {
        return showSampleConsole(storage, module);
    }

    // Null while the hub shows another kind of page or none, so callers test the result before
    // they use it.
    static MacAdminPhotos* queuePage(MacAdminHub& hub) { return qobject_cast<MacAdminPhotos*>(hub.page()); }

    // Returns the index in listedPhotos(), which the tests use as the table row, or -1 if no photo
    // has the title. Of several photos with one title the first wins.
    static int rowTitled(MacAdminPhotos& page, const QString& title) {
        const QList<AdminPhotoItem> listed = page.listedPhotos();
        for (qsizetype i = 0; i < listed.size(); ++i) {
            if (listed.at(i).title == title)
                return int(i);
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        // The pages of other features as the application shows them until they are built.
        MacViewFactory factory;
        // Builds a placeholder that carries the view's name as its object name. It is created
        // without a parent, so the caller of the factory has to take it over.
        factory.staffPage = [](const QString& viewName, const QString& titleKey, const QString& symbol) {
            auto* page = new MacContentUnavailableView(titleKey, symbol);
            page->setObjectName(viewName);
            // Fixes the lambda's return type as QWidget*; otherwise it would be deduced as the
            // placeholder's own class.
            return static_cast<QWidget*>(page);
        };
        // The factory is moved away here, so its members have to be set before this line.
        MacViewFactory::install(std::move(factory));
    }

    void init() {
        // The test object is the parent, but cleanup deletes the server itself; relying on the
        // parent would keep the servers of all cases alive until the end of the run.
        server = new SampleServer(this);
        // Has to come before a test signs in, so that the login already goes to this case's
        // server.
        server->http().useAsApiBase();
        MacSession::shared().expire();
    }

    // A test's hub is a local variable and is gone by now, even after a failed check returned
    // early, so no console widget outlives the server it talks to. Routes added by a test go with
    // the server as well.
    void cleanup() {
        MacSession::shared().expire();
        delete server;
        server = nullptr;
    }

    // The sections are compared as an ordered list, so their sequence in the sidebar counts. Of
    // the three accounts only sample_ops goes without 审核.
    void consoleOfEachRole_data() {
        QTest::addColumn<QByteArray>("username");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("admin") << QByteArray("sample_admin") << QByteArray("Sv-admin-2026")
                               << QStringList{"审核", "内容", "管理"};
        QTest::newRow("operations") << QByteArray("sample_ops") << QByteArray("Sv-ops-2026")
                                    << QStringList{"内容", "管理"};
        QTest::newRow("reviewer") << QByteArray("sample_reviewer") << QByteArray("Sv-reviewer-2026")
                                  << QStringList{"审核", "内容", "管理"};
    }
    void consoleOfEachRole() {
        QFETCH(QByteArray, username);
        QFETCH(QByteArray, password);
        QFETCH(QStringList, sections);
        signInSampleAccount(username.constData(), password.constData());
        auto hub = shownHub();
        // The flag may turn true only after the hub is on screen, so the sidebar is read once it
        // holds; read sooner, the customer-service row could still be absent.
        QTRY_VERIFY(hub->canCS());
        QStringList titles;
        for (const auto& [title, modules] : hub->sidebarSections())
            titles.append(title);
        QCOMPARE(titles, sections);
        // The reviewer's role lacks "support": the customer-service row is there through the flag.
        QVERIFY(hub->availableModules().contains(AdminModule::customerService));
        // The footer does not count the rows: 32 photos are listed while it reports 34.
        if (username == "sample_reviewer") {
            QTRY_VERIFY(queuePage(*hub) && !queuePage(*hub)->loading());
            QCOMPARE(queuePage(*hub)->listedPhotos().size(), 32);
            QCOMPARE(queuePage(*hub)->footerLabel()->text(), QStringLiteral("共 34 张作品"));
        }
        showcasePause();
    }

    void pendingQueueAndLockedWorkspace() {
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub();
        // The order of the conditions matters, because the page may still be null and && stops
        // there. An ended load with at least one photo makes selecting row 0 meaningful.
        QTRY_VERIFY(queuePage(*hub) && !queuePage(*hub)->loading() && !queuePage(*hub)->photos().isEmpty());
        MacAdminPhotos* page = queuePage(*hub);
        page->table()->selectRow(0);
        // Selecting a row creates the workspace, but ready() follows only when the detail and the
        // lock are both in.
        QTRY_VERIFY(page->workspace() && page->workspace()->ready());
        QVERIFY(page->workspace()->canDecide());
        QTest::qWait(500); // the photo comes in
        showcasePause();
    }

    void refusedLockKeepsThePhoto() {
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub();
        QTRY_VERIFY(queuePage(*hub) && !queuePage(*hub)->photos().isEmpty());
        MacAdminPhotos* page = queuePage(*hub);
        // Found by title, because the row depends on what else the queue lists. The sample data
        // has this photo locked by another reviewer, which makes the server refuse the acquire.
        const int row = rowTitled(*page, QStringLiteral("黄昏进近 #3"));
        QVERIFY(row >= 0);
        page->table()->selectRow(row);
        QTRY_VERIFY(page->workspace() && page->workspace()->loadFailure());
        // The failure can be set while the workspace is still preparing, so the end of preparation
        // is awaited too before the buttons are checked.
        QTRY_VERIFY(!page->workspace()->preparing());
        QCOMPARE(*page->workspace()->loadFailure(),
                 QStringLiteral("该照片正在由 sample_senior 审核，请选择其他照片"));
        QVERIFY(page->workspace()->detail());
        QVERIFY(page->workspace()->retryButton()->isVisible());
        QVERIFY(!page->workspace()->canDecide());
        QTest::qWait(500);
        showcasePause();
    }

    void approvedPhotoWithoutLock() {
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub(QStringLiteral("approved"));
        QTRY_VERIFY(queuePage(*hub) && !queuePage(*hub)->photos().isEmpty());
        MacAdminPhotos* page = queuePage(*hub);
        QCOMPARE(page->status(), QStringLiteral("approved"));
        // Drops what sign-in and the list load sent, so the admin.php count below covers only the
        // effect of selecting the row.
        server->http().clearRequests();
        page->table()->selectRow(0);
        QTRY_VERIFY(page->workspace() && page->workspace()->detail());
        QTRY_VERIFY(!page->workspace()->preparing());
        // ready() means that the lock is held, not that loading is over; it stays false here
        // although the detail is in.
        QVERIFY(!page->workspace()->ready());
        QCOMPARE(server->http().requestsTo(QStringLiteral("api/admin.php")).size(), 0);
        QTest::qWait(500);
        showcasePause();
    }

    // Tick two reasons and press "拒绝": the lock is renewed, the decision goes out with the
    // catalogue's texts, the gallery hears of it, the queue moves on and the old lock goes back.
    void rejectWithTickedReasons() {
        // The lock's keep-alive on a clock that stands still: a renewal between clearRequests() and
        // the decision would read as the decision's own.
        Clock::setShared(std::make_shared<ManualClock>());
        // Runs on every way out, including a failed check that returns halfway. Being declared
        // before hub, it is destroyed after it, so the console never sees the clock change back.
        const auto systemClock = qScopeGuard([] { Clock::setShared(nullptr); });
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub();
        QTRY_VERIFY(queuePage(*hub) && !queuePage(*hub)->loading() && !queuePage(*hub)->photos().isEmpty());
        MacAdminPhotos* page = queuePage(*hub);
        page->table()->selectRow(0);
        QTRY_VERIFY(page->workspace() && page->workspace()->ready());
        // Both photos are copied now, since the decision replaces the workspace and shifts the
        // list. next is the item at index 1 because the decided row 0 drops out.
        const AdminPhotoItem decided = page->workspace()->photo();
        const AdminPhotoItem next = page->listedPhotos().at(1);
        MacAdminDecisionPanel* panel = page->workspace()->decisionPanel();
        panel->reasonSections().at(1)->setExpanded(true);
        panel->reasonBoxes().at(4)->click();  // 过曝
        panel->reasonBoxes().at(10)->click(); // 脏点
        QVERIFY(panel->rejectButton()->isEnabled());
        // Must exist before the click: a QSignalSpy records only what is emitted after its
        // construction.
        QSignalSpy changed(&AppEvents::shared(), &AppEvents::galleryContentChanged);
        // From here on the record starts with what the click causes, which lets the trail be
        // checked from its first entry.
        server->http().clearRequests();
        panel->rejectButton()->click();
        QTRY_COMPARE(changed.size(), 1);
        // The page moves on by itself; the second wait covers the acquire for the new photo, so
        // that request is in the record taken next.
        QTRY_VERIFY(page->workspace() && page->workspace()->photo().id == next.id);
        QTRY_VERIFY(page->workspace()->ready());

        const QList<RecordedRequest> requests = server->http().requests();
        QStringList trail;
        QByteArray body;
        for (const RecordedRequest& request : requests) {
            if (request.path == u"api/handle_photo.php")
                body = request.body;
            // Reduces each request to a short entry in order of arrival: an admin.php body with
            // action acquire_review_lock and photo_id 5 becomes "acquire_review_lock:5", a
            // decision becomes "handle". Other paths are left out.
            if (request.path == u"api/handle_photo.php" || request.path == u"api/admin.php")
                trail.append(request.path == u"api/admin.php"
                                 ? formAction(request) + u':' +
                                       QUrlQuery(QString::fromUtf8(request.body))
                                           .queryItemValue(QStringLiteral("photo_id"))
                                 : QStringLiteral("handle"));
        }
        const QString id = QString::number(decided.id);
        // At least three entries: the renewal, the decision and the acquire for the next photo.
        // Only the first two have a fixed place, since the old lock's release and the new acquire
        // may arrive in either order.
        QVERIFY2(trail.size() >= 3, qPrintable(trail.join(u',')));
        QCOMPARE(trail.mid(0, 2), (QStringList{"acquire_review_lock:" + id, "handle"}));
        // Reads the server's record anew instead of trail, because the release may arrive after
        // trail was built.
        QTRY_VERIFY(adminActions(server->http()).contains("release_review_lock:" + id));
        const nlohmann::json sent = nlohmann::json::parse(body.toStdString());
        QCOMPARE(sent.at("id").get<qint64>(), decided.id);
        QCOMPARE(sent.at("action"), "reject");
        // Array equality depends on order. 过曝 was ticked first and has the lower box index, yet 脏点
        // comes first in the body, so neither clicking nor box position sets the sequence.
        QCOMPARE(sent.at("reasons"), nlohmann::json::array({"脏点", "过曝"}));
        QCOMPARE(sent.at("use_ai"), false);
        // Looks at the server's data, which shows that the decision was applied and not merely
        // sent.
        QCOMPARE(server->data().photo(decided.id)->status, QStringLiteral("rejected"));
        showcasePause();
    }

    // Without the lock the server refuses: the failure shows and the buttons stay usable.
    void refusedDecisionShowsTheFailure() {
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub();
        QTRY_VERIFY(queuePage(*hub) && !queuePage(*hub)->photos().isEmpty());
        MacAdminPhotos* page = queuePage(*hub);
        page->table()->selectRow(0);
        QTRY_VERIFY(page->workspace() && page->workspace()->ready());
        MacAdminDecisionPanel* panel = page->workspace()->decisionPanel();
        // Another approve of a photo already decided elsewhere: the server no longer queues it.
        server->data().photo(page->workspace()->photo().id)->status = QStringLiteral("approved");
        panel->approveButton()->click();
        // The text comes with the server's reply, so its label appears some time after the click.
        QTRY_VERIFY(panel->failureLabel()->isVisible());
        QCOMPARE(panel->failureLabel()->text(), QStringLiteral("照片不在待审核队列中"));
        QVERIFY(panel->approveButton()->isEnabled());
        // The refused photo is still the first listed row and still the one open: a failure
        // neither removes it nor moves the queue on.
        QCOMPARE(page->workspace()->photo().id, page->listedPhotos().at(0).id);
        showcasePause();
    }

    // The decision panel's states for screenshots under Xvfb; runs only with SKYVANE_SHOWCASE_MS.
    void decisionShowcase_data() {
        QTest::addColumn<QString>("step");
        for (const char* step : {"editor", "ai", "aids", "narrow", "approved"})
            QTest::newRow(step) << QString::fromLatin1(step);
    }
    void decisionShowcase() {
        QFETCH(QString, step);
        // An unset or non-numeric variable reads as 0, so ordinary runs skip these cases before
        // they sign in.
        if (qEnvironmentVariableIntValue("SKYVANE_SHOWCASE_MS") <= 0)
            QSKIP("only for screenshots");
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub(step == u"approved" ? QStringLiteral("approved") : QString());
        QTRY_VERIFY(queuePage(*hub) && !queuePage(*hub)->loading() && !queuePage(*hub)->photos().isEmpty());
        MacAdminPhotos* page = queuePage(*hub);
        const int row = step == u"ai" ? rowTitled(*page, QStringLiteral("塔台前的等待 #2")) : 0;
        page->table()->selectRow(row);
        // Waits for the detail and the end of preparation, not for ready(), which would time out
        // in the approved step because no lock is taken there.
        QTRY_VERIFY(page->workspace() && page->workspace()->detail());
        QTRY_VERIFY(!page->workspace()->preparing());
        MacAdminReview* workspace = page->workspace();
        MacAdminDecisionPanel* panel = workspace->decisionPanel();
        if (step == u"editor") {
            workspace->setShowMetadata(false);
            panel->reasonSections().at(1)->setExpanded(true);
            panel->reasonBoxes().at(4)->click();
            panel->reasonBoxes().at(10)->click();
            // Lets the expanded section be laid out first; ensureWidgetVisible scrolls by the
            // widget's current geometry and would otherwise aim at an old position.
            QTest::qWait(300);
            panel->scrollArea()->ensureWidgetVisible(panel->reasonBoxes().at(10), 0, 200);
        } else if (step == u"ai") {
            workspace->setShowMetadata(false);
            // aiButton() may return null, hence the check before isEnabled() on each retry.
            QTRY_VERIFY(panel->aiButton() && panel->aiButton()->isEnabled());
            QTest::qWait(300);
            panel->scrollArea()->ensureWidgetVisible(panel->aiButton(), 0, 40);
            panel->aiButton()->click();
        } else if (step == u"aids") {
            workspace->setGrid(true);
            workspace->setSpot(true);
        } else if (step == u"narrow") {
            hub->resize(hub->minimumSizeHint().width(), 860);
        }
        QTest::qWait(1500);
        showcasePause();
    }

    // Goes through two nested sheets: the reason sheet opens the password sheet, whose confirm()
    // sends the request. A wrong password must leave both open for another try, and the right one
    // must close both.
    void suspensionWithAWrongPassword() {
        signInSampleAccount("sample_admin", "Sv-admin-2026");
        auto hub = shownHub();
        QTRY_VERIFY(queuePage(*hub) && !queuePage(*hub)->photos().isEmpty());
        MacAdminPhotos* page = queuePage(*hub);
        page->table()->selectRow(1);
        QTRY_VERIFY(page->workspace() && page->workspace()->ready());
        QTRY_VERIFY(page->workspace()->suspendButton()->isEnabled());
        page->workspace()->suspendButton()->click();
        MacReviewSuspendSheet* sheet = page->workspace()->suspendSheet();
        QVERIFY(sheet);
        sheet->reasonField()->setPlainText(QStringLiteral("连续上传与规则不符的照片"));
        sheet->continueButton()->click();
        MacAdminPasswordSheet* password = sheet->passwordSheet();
        QVERIFY(password);
        password->passwordField()->setText(QStringLiteral("not-my-password"));
        password->confirm();
        // The refusal comes back from the server, so the message is awaited; by then the field has
        // already been emptied and a second try starts from new input.
        QTRY_COMPARE(password->messageLabel()->text(), QStringLiteral("管理员密码错误"));
        QCOMPARE(password->passwordField()->text(), QString());
        QVERIFY(sheet->isVisible());
        // The right password closes both sheets.
        password->passwordField()->setText(QStringLiteral("Sv-admin-2026"));
        // For screenshots the case ends here with the sheets still open and the password cleared,
        // so the confirmation below is checked only in ordinary runs.
        if (qEnvironmentVariableIntValue("SKYVANE_SHOWCASE_MS") > 0) {
            password->passwordField()->clear();
            showcasePause();
            return;
        }
        password->confirm();
        // Null again once the suspension went through. The workspace is fetched from the page on
        // each retry, not kept in a variable.
        QTRY_VERIFY(!page->workspace()->suspendSheet());
    }

    // ---- appeals and activity moderation

    void approvingTheMembersAppealRestoresThePhoto() {
        signInSampleAccount("sample_admin", "Sv-admin-2026");
        auto hub = shownHub(QStringLiteral("appeals"));
        auto* page = qobject_cast<MacAdminAppeals*>(hub->page());
        QVERIFY(page);
        // These are appeal ids, not photo ids: approving row 0, appeal 106, changes photo 6 in the
        // server's data below.
        QTRY_COMPARE(moderationIDs(page->items()), (QList<qint64>{106, 201, 202, 203}));
        page->table()->selectRow(0);
        auto* photo = page->appealView()->findChild<MacRemoteImage*>(QStringLiteral("adminAppealPhoto"));
        QVERIFY(photo);
        // The picture comes by a request of its own after the selection, so its state is awaited.
        QTRY_COMPARE(photo->state(), MacRemoteImage::State::Loaded);
        QCOMPARE(page->appealView()->findChild<QLabel*>(QStringLiteral("adminAppealReason"))->text(),
                 QStringLiteral("原图为长焦拍摄，机身清晰，请复核。"));
        showcasePause();

        page->approveButton()->click();
        // The decided appeal leaves the list without a press of the refresh button, and the others
        // keep their order.
        QTRY_COMPARE(moderationIDs(page->items()), (QList<qint64>{201, 202, 203}));
        QVERIFY(!page->action()->message());
        QCOMPARE(server->data().photo(6)->status, QStringLiteral("approved"));
        // Approval changes two fields of the photo: its own status and the state of its appeal.
        QCOMPARE(server->data().photo(6)->appealStatus, QStringLiteral("approved"));

        // The appeal without a file shows its texts and no picture.
        page->setSelection(203);
        QVERIFY(page->appealView());
        // Searches by type without a name, so a picture under a different object name would be
        // caught too.
        QVERIFY(!page->appealView()->findChild<MacRemoteImage*>());
    }

    void rejectingAnAppealNeedsAReason() {
        signInSampleAccount("sample_admin", "Sv-admin-2026");
        // Calls the API directly, past the sheet. The reason is a space and a newline, so the
        // refusal shows that blank text counts as missing; it arrives as a reply with success
        // false, not as an absent value.
        auto refused = await(AdminAPI::handleAppeal(201, QStringLiteral("reject"), QStringLiteral(" \n")));
        QVERIFY(refused.value && !refused.value->success);
        QCOMPARE(refused.value->message, std::optional<QString>(QStringLiteral("请填写拒绝原因")));

        auto hub = shownHub(QStringLiteral("appeals"));
        auto* page = qobject_cast<MacAdminAppeals*>(hub->page());
        // Still four appeals, so the refused call changed nothing on the server.
        QTRY_COMPARE(page->items().size(), 4);
        page->setSelection(201);
        page->rejectButton()->click();
        QVERIFY(page->rejectSheet()->isVisible());
        page->rejectSheet()->editor()->setPlainText(
            QStringLiteral("压暗过度，机身细节已经丢失，建议重新处理后上传。"));
        showcasePause();
        page->rejectSheet()->submitButton()->click();
        QTRY_VERIFY(!page->rejectSheet()->isVisible());
        // Compared without retrying: by the time the sheet has closed, the appeal must already be
        // out of the list.
        QCOMPARE(moderationIDs(page->items()), (QList<qint64>{106, 202, 203}));
        // Loads the list again to show that the server dropped appeal 201 too, and not just the
        // page.
        page->refreshButton()->click();
        // The list before and after the reload should be the same, so a check made at once could
        // pass on the old items. The pause gives the reply time to arrive.
        QTest::qWait(300);
        QTRY_COMPARE(moderationIDs(page->items()), (QList<qint64>{106, 202, 203}));
    }

    void pendingActivitiesAreDecidedInPlace() {
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub(QStringLiteral("activities"));
        auto* page = qobject_cast<MacAdminActivities*>(hub->page());
        QVERIFY(page);
        QTRY_COMPARE(moderationIDs(page->items()), (QList<qint64>{61, 62, 63, 64}));
        // Row 3 is activity 64; its first column shows the activity's text.
        QCOMPARE(page->table()->item(3, 0)->text(), QStringLiteral("周末虹桥机场拍机，欢迎新手。"));
        page->table()->selectRow(0);
        QVERIFY(page->informationView());
        QVERIFY(page->informationView()->cover());
        QTRY_COMPARE(page->informationView()->cover()->state(), MacRemoteImage::State::Loaded);
        showcasePause();

        page->approveButton()->click();
        // Approving takes activity 61 out of the page's list while the remaining three keep their
        // order.
        QTRY_COMPARE(moderationIDs(page->items()), (QList<qint64>{62, 63, 64}));
        page->refreshButton()->click();
        QTest::qWait(300);
        // Makes sure the reload has ended, so the ids compared next are the server's and not those
        // left from the local removal.
        QTRY_VERIFY(!page->loading());
        QCOMPARE(moderationIDs(page->items()), (QList<qint64>{62, 63, 64}));
    }

    void allActivitiesAreReadOnly() {
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub(QStringLiteral("activitiesAll"));
        auto* page = qobject_cast<MacAdminActivities*>(hub->page());
        QVERIFY(page);
        // The reply lists 61 twice and a row with id 0: each activity shows once.
        QTRY_COMPARE(moderationIDs(page->items()), (QList<qint64>{61, 62, 63, 64, 65, 66, 67}));
        // The accessor is null on this page, which is how a caller can tell the read-only list
        // from the moderation list.
        QVERIFY(!page->approveButton());
        // Searches the whole hub by name as well, since a button placed outside the page would not
        // show through the page's accessor.
        QVERIFY(!hub->findChild<QToolButton*>(QStringLiteral("adminActivitiesApprove")));
        // Seven is the number of distinct activities, 61 to 67; the repeated row and the row with
        // id 0 are not counted.
        QCOMPARE(page->footerLabel()->text(), QStringLiteral("共 7 个活动"));
        page->setSelection(62);
        showcasePause();
    }

    void aFailedFirstLoadShowsTheErrorView() {
        // Added before the hub opens, so that the very first load fails. The route belongs to this
        // case's server and ends with it.
        server->addRoute("GET", QStringLiteral("api/get_activities.php"), [](sample::RouteContext&) {
            return sample::failed(QStringLiteral("活动服务暂时不可用"));
        });
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = shownHub(QStringLiteral("activities"));
        auto* page = qobject_cast<MacAdminActivities*>(hub->page());
        QTRY_COMPARE(page->loadError(), std::optional<QString>(QStringLiteral("活动服务暂时不可用")));
        QVERIFY(page->errorView()->isVisible());
        // A failed first load is reported by the error view alone and not a second time as the
        // page's action message.
        QVERIFY(!page->action()->message());
        showcasePause();
    }
};

// As the test class is defined in this .cpp file, its generated .moc has to be included after it.
SKYVANE_TEST_MAIN(TestConsoleSampleServer)
#include "tst_consolesampleserver.moc"
