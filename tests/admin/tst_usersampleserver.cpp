/*
 * Runs the account and quota pages inside the console hub against a sample server, signed in with
 * different staff roles. A case signs in, opens the hub on a module, waits for the page to load
 * and then works its fields, sheets and tables as a user would. Changes are judged by what the
 * page shows after the server has answered. The server and the session are renewed around each
 * case, while the page factory and the credential store are set once.
 */
#include "support/TestMain.h"

#include "review/ConsoleSampleSupport.h"

#include "SampleServer.h"

#include "admin/MacAdminQuota.h"
#include "admin/MacAdminUserEditor.h"
#include "admin/MacAdminUsers.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/MacAdminHub.h"
#include "review/MacAdminPasswordSheet.h"
#include "support/Await.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacViewFactory.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

// The account pages against the sample server, as staff meet them. With SKYVANE_SHOWCASE_MS set,
// each case leaves its window on screen that long at the end (for screenshots under Xvfb).
class TestUserSampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;
    // A member and not a local of usersHub, so whatever showSampleConsole puts in it outlives that
    // call and is still there while the case uses the hub.
    std::unique_ptr<QObject> storage;

    std::unique_ptr<MacAdminHub> usersHub(const QString& module = QStringLiteral("users")) {
        return showSampleConsole(storage, module);
    }

    // Returns null when the hub shows some other page. The result of the wait is dropped on
    // purpose: after a timeout the page comes back as it is, and the caller's own checks fail.
    // Both conditions are needed, because a page that has not begun to load is idle too.
    static MacAdminUsers* listedPage(MacAdminHub& hub) {
        auto* page = qobject_cast<MacAdminUsers*>(hub.page());
        if (page)
            (void)QTest::qWaitFor([page] { return !page->users().isEmpty() && !page->loading(); }, kHangMs);
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        MacViewFactory factory;
        // Only the two pages under test are real. Any other view name gets a placeholder, so the
        // hub can be built without the remaining staff pages.
        factory.staffPage = [](const QString& viewName, const QString& titleKey,
                               const QString& symbol) -> QWidget* {
            if (viewName == u"MacAdminUsers")
                return new MacAdminUsers();
            if (viewName == u"MacAdminQuota")
                return new MacAdminQuota();
            return new MacContentUnavailableView(titleKey, symbol);
        };
        MacViewFactory::install(std::move(factory));
    }

    // A new server object for each case keeps a ban, a suspension or a card grant made through one
    // server from being the starting point of the next case.
    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        MacSession::shared().expire();
    }

    // The hub is a local of the case and is already gone here, so no page is left to use the
    // server when it is deleted.
    void cleanup() {
        MacSession::shared().expire();
        delete server;
        server = nullptr;
    }

    void administratorSeesEveryAccountSortedByName() {
        signInSampleAccount("sample_admin", "Sv-admin-2026");
        auto hub = usersHub();
        MacAdminUsers* page = listedPage(*hub);
        QVERIFY(page);
        QVERIFY(page->users().size() >= 200);
        // users() is the list as loaded; the order on screen comes from the sorted model, so the
        // first name is read there.
        const QAbstractItemModel* sorted = page->sortedModel();
        QCOMPARE(sorted->index(0, AdminUsersModel::NameColumn).data().toString(), QStringLiteral("Apron1"));
        showcasePause();
    }

    void searchNarrowsTheList() {
        signInSampleAccount("sample_admin", "Sv-admin-2026");
        auto hub = usersHub();
        MacAdminUsers* page = listedPage(*hub);
        QVERIFY(page);
        QTest::keyClicks(page->searchField(), QStringLiteral("heavy"));
        // The typed letters may start more than one search. The case waits until the list has
        // shrunk from the full set and nothing is loading, so the loop below does not check a
        // half-finished result.
        QTRY_VERIFY(page->users().size() < 50 && !page->loading());
        for (const AdminUserItem& user : page->users())
            QVERIFY(user.username.contains(QStringLiteral("heavy"), Qt::CaseInsensitive));
        showcasePause();
    }

    void inspectorShowsBanAndSuspension() {
        signInSampleAccount("sample_admin", "Sv-admin-2026");
        auto hub = usersHub();
        MacAdminUsers* page = listedPage(*hub);
        QVERIFY(page);
        page->activate(1042);
        // Collects the text of all labels in the pane, so the check does not depend on which label
        // holds which reason. Both reasons must appear together for this one account.
        const QList<QLabel*> labels = page->inspectorPane()->findChildren<QLabel*>();
        QStringList texts;
        for (const QLabel* label : labels)
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("冒用他人作品")));
        QVERIFY(texts.contains(QStringLiteral("水印不符")));
        showcasePause();
    }

    void wrongPasswordIsRefusedAndSuspensionIsListed() {
        signInSampleAccount("sample_admin", "Sv-admin-2026");
        auto hub = usersHub();
        MacAdminUsers* page = listedPage(*hub);
        QVERIFY(page);
        page->activate(1001);
        page->manage(1001);
        MacAdminUserEditor* editor = page->editor();
        QVERIFY(editor);
        editor->setOperation(QStringLiteral("ban"));
        // The ampersand and the Chinese text test the way to the server and back: a reason that
        // was not encoded properly would be cut or altered by the time the list is read again.
        editor->reasonField()->setPlainText(QStringLiteral("发布广告 & 刷屏"));
        editor->continueButton()->click();
        MacAdminPasswordSheet* sheet = editor->passwordSheet();
        QVERIFY(sheet);
        sheet->passwordField()->setText(QStringLiteral("wrong"));
        sheet->confirm();
        QTRY_COMPARE(sheet->messageLabel()->text(), QStringLiteral("管理员密码错误"));
        // Pauses while the refusal is still on the sheet, since the pause at the end of the case
        // comes after it has closed.
        if (qEnvironmentVariableIsSet("SKYVANE_SHOWCASE_REFUSAL"))
            showcasePause();
        sheet->reject();
        QTRY_VERIFY(!sheet->isVisible());
        // The reason is not typed again after the switch from ban to suspend. The suspension is
        // later expected to carry it, so the editor has to keep the text when the operation
        // changes.
        editor->setOperation(QStringLiteral("suspend"));
        editor->continueButton()->click();
        // Fetched again because the first sheet was dismissed; the old pointer need not be the
        // sheet now open.
        sheet = editor->passwordSheet();
        QVERIFY(sheet);
        sheet->passwordField()->setText(QStringLiteral("Sv-admin-2026"));
        sheet->confirm();
        // The steps follow each other: the accepted password closes the editor, then the list
        // reloads, and only then can the account show its new state.
        QTRY_VERIFY(!page->editor());
        QTRY_VERIFY(!page->loading());
        // QTRY_VERIFY evaluates the whole expression on each attempt, so the lambda searches the
        // current list every time. An account missing from the list counts as not yet done.
        QTRY_VERIFY([page] {
            for (const AdminUserItem& user : page->users())
                if (user.id == 1001)
                    return accountStatusKey(user) == u"暂停上传" &&
                           user.uploadSuspendReason == u"发布广告 & 刷屏";
            return false;
        }());
        showcasePause();
    }

    void seniorReviewerCannotChangeRoles() {
        signInSampleAccount("sample_senior", "Sv-senior-2026");
        auto hub = usersHub();
        MacAdminUsers* page = listedPage(*hub);
        QVERIFY(page);
        page->manage(1001);
        QVERIFY(page->editor());
        // findData returns -1 when no entry has that data. The count of four on the next line
        // makes sure the other operations are still offered, since an empty picker would pass this
        // check as well.
        QCOMPARE(page->editor()->operationPicker()->findData(QStringLiteral("role")), -1);
        QCOMPARE(page->editor()->operationPicker()->count(), 4);
        if (qEnvironmentVariableIsSet("SKYVANE_SHOWCASE_PICKER"))
            page->editor()->operationPicker()->showPopup();
        showcasePause();
    }

    void operationsStaffGetNoManageAction() {
        signInSampleAccount("sample_ops", "Sv-ops-2026");
        auto hub = usersHub();
        MacAdminUsers* page = listedPage(*hub);
        QVERIFY(page);
        QVERIFY(page->menuActionKeys(1001).isEmpty());
        // The account is opened first, so the missing button is looked for in an inspector that
        // has something to show.
        page->activate(1001);
        QVERIFY(!page->inspectorPane()->findChild<QPushButton*>(QStringLiteral("usersInspectorManage")));
        showcasePause();
    }

    void administratorSendsCardsToThreeAccounts() {
        signInSampleAccount("sample_admin", "Sv-admin-2026");
        auto hub = usersHub(QStringLiteral("uploadQuota"));
        auto* page = qobject_cast<MacAdminQuota*>(hub->page());
        QVERIFY(page);
        // Statistics and accounts are waited for separately, as either may be ready first.
        QTRY_VERIFY(page->stats());
        QTRY_VERIFY(page->users().size() >= 200);
        // Read only after the statistics have arrived; a placeholder text would make the later
        // comparison succeed without any grant.
        const QString before = page->averageRemainingLabel()->text();
        page->setCount(2);
        // Select without a clearing flag adds to the selection, so the three separate rows build
        // up. With ClearAndSelect only the last would remain.
        for (int row : {0, 2, 5})
            page->table()->selectionModel()->select(page->table()->model()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(page->selection().size(), 3);
        // Preparing the grant only opens the password sheet; the confirmation below lets it go
        // ahead.
        page->prepare(QStringLiteral("grant_selected"));
        QVERIFY(page->passwordSheet());
        page->passwordSheet()->passwordField()->setText(QStringLiteral("Sv-admin-2026"));
        page->passwordSheet()->confirm();
        QTRY_VERIFY(!page->passwordSheet());
        // The average can change only when the page has fetched its statistics again, so this
        // covers both the grant and the refresh. The last check makes sure no message was left
        // behind.
        QTRY_VERIFY(page->averageRemainingLabel()->text() != before);
        QVERIFY(!page->action()->message());
        showcasePause();
    }

    void seniorReviewerSeesOnlyQuotaStatistics() {
        signInSampleAccount("sample_senior", "Sv-senior-2026");
        auto hub = usersHub(QStringLiteral("uploadQuota"));
        auto* page = qobject_cast<MacAdminQuota*>(hub->page());
        QVERIFY(page);
        // Waits for the statistics first, so the hidden section is judged on a loaded page and not
        // on one that has yet to fill.
        QTRY_VERIFY(page->stats());
        QVERIFY(!page->adminSection()->isVisible());
        showcasePause();
    }
};

SKYVANE_TEST_MAIN(TestUserSampleServer)
#include "tst_usersampleserver.moc"
