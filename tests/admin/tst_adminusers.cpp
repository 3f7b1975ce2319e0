/*
 * Checks the administrators' user list and the editor that bans, suspends, restores or re-roles an
 * account, against a scripted HTTP server and a hand-driven clock. Editor tests open it on account
 * 42, confirm through the password sheet and compare the decoded POST body with an exact map of
 * fields. Page tests script the listing reply, show the page and advance the clock by the search
 * pause, since the first listing waits for it too. Time that depends on the server passes for
 * real, so those checks wait with QTRY macros or qWait. The shared clock, session and language
 * preference are reset after every test.
 */
#include "support/TestMain.h"

#include "review/ReviewConsoleSupport.h"

#include "admin/MacAdminUserEditor.h"
#include "admin/MacAdminUsers.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "review/MacAdminPasswordSheet.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QToolButton>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The form body as name → value, each decoded once; a name sent twice fails the test.
QMap<QString, QString> decodedUsersForm(const QByteArray& body) {
    // Percent-decoding leaves a plus sign alone, so a space that was sent as "+" shows up here as
    // a plus and fails the comparison. A literal plus has to arrive as %2B or as itself.
    QMap<QString, QString> out;
    for (const QByteArray& pair : body.split('&')) {
        // Splits at the first equals sign, so later ones stay in the value: "a=b=c" gives the name
        // "a" and the value "b=c".
        const qsizetype eq = pair.indexOf('=');
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq)));
        if (out.contains(name))
            qWarning("field sent twice: %s", qPrintable(name));
        out.insert(name, QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1))));
    }
    return out;
}

// The account's own role is "reviewer" on purpose: roleChangeIsForAdministratorsOnly relies on it
// differing from the "user" the role picker starts at.
AdminUserItem usersEditorTarget() {
    AdminUserItem user;
    user.id = 42;
    user.username = QStringLiteral("spotter42");
    user.role = QStringLiteral("reviewer");
    return user;
}

// Builds a listing reply with consecutive ids: usersReply({"a", "b"}, 7) gives a the id 7 and b
// the id 8. Names go into the JSON without escaping, so they must not contain quotes or
// backslashes. An empty list gives an empty users array.
QByteArray usersReply(const QStringList& names, qint64 firstID = 1) {
    QByteArray out = R"({"success":true,"users":[)";
    for (qsizetype i = 0; i < names.size(); ++i)
        out += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(firstID + i) +
               R"(,"username":")" + names.at(i).toUtf8() + R"("})";
    return out + "]}";
}

} // namespace

// Qt Test runs the private slots in order of declaration, calling init and cleanup around each
// data row as well as each plain test. A slot ending in _data fills the table for the slot of the
// same name without the suffix.
class TestAdminUsers : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Shared with the code under test through Clock::setShared. Pauses measured on it end only
    // when a test calls advance, however long qWait spins in real time.
    std::shared_ptr<ManualClock> clock;

    // Walks the path a person takes: continue, type the password, confirm. Returns null when
    // continuing opened no sheet, so callers check the result first. It does not wait for the
    // reply; callers do that with a QTRY macro on the editor or the sheet.
    MacAdminPasswordSheet* confirmEditor(MacAdminUserEditor& editor, const QString& password) {
        editor.continueButton()->click();
        MacAdminPasswordSheet* sheet = editor.passwordSheet();
        if (!sheet)
            return nullptr;
        sheet->passwordField()->setText(password);
        sheet->confirm();
        return sheet;
    }

private Q_SLOTS:
    // Runs once, ahead of the first init, so the in-memory credential backend is in place before
    // anyone signs in. The server is a child of the test object and lives as long as it does; init
    // clears its recorded requests between tests.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // A new clock per test keeps time advanced by one test from counting in the next. It has to be
    // installed before the test builds its page or editor. The default member is administrator 1;
    // tests about other roles sign in again over it.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        signInStaff(1, QStringLiteral("admin"));
    }

    // Qt Test calls this after a failed test too, so nothing leaks into the next one. The language
    // key matters because inspectorShowsOnlyTheCurrentAccount sets it to English, while the footer
    // check elsewhere compares Chinese text.
    void cleanup() {
        Clock::setShared(nullptr);
        MacSession::shared().expire();
        Preferences::shared().remove(QStringLiteral("sv.mac.language"));
    }

    // Each flag is given with the text field that can say the same thing, so a row can make the
    // two disagree. An empty cell means the field is left untouched on the user, and "~" means it
    // is assigned an empty string.
    void statusFollowsEitherFlag_data() {
        QTest::addColumn<std::optional<qint64>>("isBanned");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<qint64>>("isSuspended");
        QTest::addColumn<QString>("suspendedUntil");
        QTest::addColumn<QString>("expected");
        const std::optional<qint64> none;
        QTest::newRow("plain") << none << QString() << none << QString() << QStringLiteral("正常");
        QTest::newRow("banned flag") << std::optional<qint64>(1) << QString() << none << QString()
                                     << QStringLiteral("已封禁");
        // Flag and text disagree here: the flag is 0, yet the status text alone is enough for a
        // ban.
        QTest::newRow("banned status") << std::optional<qint64>(0) << QStringLiteral("banned") << none
                                       << QString() << QStringLiteral("已封禁");
        // Only the value 1 counts as a ban, not just anything nonzero.
        QTest::newRow("flag 2 is not a ban") << std::optional<qint64>(2) << QStringLiteral("active") << none
                                             << QString() << QStringLiteral("正常");
        QTest::newRow("suspended flag")
            << none << QString() << std::optional<qint64>(1) << QString() << QStringLiteral("暂停上传");
        QTest::newRow("suspended until")
            << none << QString() << std::optional<qint64>(0) << QStringLiteral("2026-12-20 10:00:00")
            << QStringLiteral("暂停上传");
        // An end time that is present but empty does not suspend the account; treating mere
        // presence as a suspension would fail this row.
        QTest::newRow("empty until") << none << QString() << std::optional<qint64>(0) << QStringLiteral("~")
                                     << QStringLiteral("正常");
        // Both flags are set, and the ban is the one reported.
        QTest::newRow("ban outranks suspension")
            << std::optional<qint64>(1) << QString() << std::optional<qint64>(1) << QString()
            << QStringLiteral("已封禁");
    }
    void statusFollowsEitherFlag() {
        QFETCH(std::optional<qint64>, isBanned);
        QFETCH(QString, status);
        QFETCH(std::optional<qint64>, isSuspended);
        QFETCH(QString, suspendedUntil);
        QFETCH(QString, expected);
        AdminUserItem user;
        user.isBanned = isBanned;
        if (!status.isEmpty())
            user.status = status;
        user.isUploadSuspended = isSuspended;
        // The marker is needed because an empty cell already stands for a field that is not set,
        // and the two cases must reach accountStatusKey differently.
        if (suspendedUntil == u"~")
            user.uploadSuspendedUntil = QString();
        else if (!suspendedUntil.isEmpty())
            user.uploadSuspendedUntil = suspendedUntil;
        QCOMPARE(accountStatusKey(user), expected);
    }

    // The two operations name their fields differently: a ban sends ban_duration and ban_reason, a
    // suspension sends duration and reason. The table holds the names so one body checks both.
    void banAndSuspendSendTheReasonAsTyped_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("durationField");
        QTest::addColumn<QString>("reasonField");
        QTest::addColumn<QString>("action");
        QTest::newRow("ban") << QStringLiteral("ban") << QStringLiteral("ban_duration")
                             << QStringLiteral("ban_reason") << QStringLiteral("ban_user");
        QTest::newRow("suspend") << QStringLiteral("suspend") << QStringLiteral("duration")
                                 << QStringLiteral("reason") << QStringLiteral("suspend_upload");
    }
    // The reason and password are full of characters that have a meaning in a form body. Any
    // trimming, missing escape or double encoding changes the decoded map and fails the final
    // comparison.
    void banAndSuspendSendTheReasonAsTyped() {
        QFETCH(QString, operation);
        QFETCH(QString, durationField);
        QFETCH(QString, reasonField);
        QFETCH(QString, action);
        server->setReply("POST", QStringLiteral("api/admin.php"), ScriptedReply::json(R"({"success":true})"));
        MacAdminUserEditor editor(usersEditorTarget());
        editor.show();
        QCOMPARE(editor.size(), QSize(500, 430));
        editor.setOperation(operation);
        editor.setDuration(QStringLiteral("1m"));
        // Sent unescaped, the tail "&user_id=7" would become a field of its own and could point
        // the ban at account 7 instead of 42. The leading and trailing spaces show that the text
        // is not trimmed, and the line break that it survives.
        const QString reason = QStringLiteral(" a&b=c+d 100% 刷屏\n第二行&user_id=7 ");
        editor.reasonField()->setPlainText(reason);
        // Properly encoded, the literal %20 travels as %2520 and one decoding restores %20. Sent
        // raw it would decode to a space, and the ampersand would cut off a second field named d.
        const QString password = QStringLiteral("p+w&d=%20 ");
        QPointer<MacAdminUserEditor> guard(&editor);
        QVERIFY(confirmEditor(editor, password));
        // The editor hides once the server has accepted the change, so this waits for the round
        // trip. The recorded requests are read only after it.
        QTRY_VERIFY(!editor.isVisible());
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/admin.php"));
        QCOMPARE(sent.size(), 1);
        // The comparison is on the whole map, so an extra field fails as surely as a missing or
        // altered one.
        const QMap<QString, QString> expected{{QStringLiteral("action"), action},
                                              {QStringLiteral("user_id"), QStringLiteral("42")},
                                              {durationField, QStringLiteral("1m")},
                                              {reasonField, reason},
                                              {QStringLiteral("admin_password"), password}};
        QCOMPARE(decodedUsersForm(sent.first().body), expected);
    }

    void restoringSendsNoPassword_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("action");
        QTest::newRow("unban") << QStringLiteral("unban") << QStringLiteral("unban_user");
        QTest::newRow("unsuspend") << QStringLiteral("unsuspend") << QStringLiteral("unsuspend_upload");
    }
    // Lifting a ban or suspension still goes through the password sheet, as confirmEditor needs
    // one to return. The typed "secret" must not be sent, though: the body holds just the action
    // and the user id.
    void restoringSendsNoPassword() {
        QFETCH(QString, operation);
        QFETCH(QString, action);
        server->setReply("POST", QStringLiteral("api/admin.php"), ScriptedReply::json(R"({"success":true})"));
        MacAdminUserEditor editor(usersEditorTarget());
        editor.show();
        editor.setOperation(operation);
        QVERIFY(!editor.reasonField()->isVisible());
        QVERIFY(editor.continueButton()->isEnabled()); // no reason asked for
        QVERIFY(confirmEditor(editor, QStringLiteral("secret")));
        QTRY_VERIFY(!editor.isVisible());
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/admin.php"));
        QCOMPARE(sent.size(), 1);
        const QMap<QString, QString> expected{{QStringLiteral("action"), action},
                                              {QStringLiteral("user_id"), QStringLiteral("42")}};
        QCOMPARE(decodedUsersForm(sent.first().body), expected);
    }

    // The operation list follows the member signed in now, not the one who opened the editor.
    // findData gives -1 for an entry that is not there, which is how absence is checked.
    void roleChangeIsForAdministratorsOnly() {
        MacAdminUserEditor admin(usersEditorTarget());
        QVERIFY(admin.operationPicker()->findData(QStringLiteral("role")) >= 0);
        QCOMPARE(admin.role(), QStringLiteral("user")); // whatever the account's role
        QCOMPARE(admin.rolePicker()->count(), 4);
        QVERIFY(admin.rolePicker()->findData(QStringLiteral("admin")) < 0);

        // Signing in again while the first editor still exists is the point: both it and the new
        // one are checked against the new role.
        signInStaff(2, QStringLiteral("senior_reviewer"));
        MacAdminUserEditor senior(usersEditorTarget());
        QCOMPARE(senior.operationPicker()->findData(QStringLiteral("role")), -1);
        // An editor left open while an administrator signs out loses the operation too.
        QCOMPARE(admin.operationPicker()->findData(QStringLiteral("role")), -1);
    }

    // Each row opens the editor as an administrator and submits after the session has changed to a
    // weaker role or, with an empty submitAs, to nobody.
    void refusalsSendNothing_data() {
        QTest::addColumn<QString>("openedAs");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("submitAs");
        QTest::newRow("reviewer") << QStringLiteral("admin") << QStringLiteral("unban")
                                  << QStringLiteral("reviewer");
        QTest::newRow("operations") << QStringLiteral("admin") << QStringLiteral("suspend")
                                    << QStringLiteral("operations");
        QTest::newRow("signed out") << QStringLiteral("admin") << QStringLiteral("ban") << QString();
    }
    void refusalsSendNothing() {
        QFETCH(QString, openedAs);
        QFETCH(QString, operation);
        QFETCH(QString, submitAs);
        signInStaff(1, openedAs);
        MacAdminUserEditor editor(usersEditorTarget());
        editor.setOperation(operation);
        // A reason is filled in so that a missing one cannot be what stops the ban or suspension.
        editor.reasonField()->setPlainText(QStringLiteral("spam"));
        if (submitAs.isEmpty())
            MacSession::shared().expire();
        else
            signInStaff(3, submitAs);
        bool refused = false;
        // Calls submit directly, without the password sheet, so the check under test is the one in
        // submit itself. awaitVoid hands back the failure as an exception pointer, which is null
        // when nothing was thrown.
        const std::exception_ptr failure = awaitVoid(editor.submit(QStringLiteral("pw")));
        QVERIFY(failure);
        // Rethrowing is the way to look inside an exception pointer. The catch-all leaves refused
        // false, so an error of another type fails at the QVERIFY below instead of escaping from
        // the slot.
        try {
            std::rethrow_exception(failure);
        } catch (const APIError& error) {
            refused = error.kind() == APIError::Kind::Unauthorized;
        } catch (...) {
        }
        QVERIFY(refused);
        QCOMPARE(server->requestsTo(QStringLiteral("api/admin.php")).size(), 0);
    }

    // The server answers with success false and a message. That message must appear on the sheet,
    // both windows stay open, and the password field is emptied so the next attempt starts from a
    // fresh entry.
    void refusalOfTheServerKeepsTheEditorOpen() {
        server->setReply("POST", QStringLiteral("api/admin.php"),
                         ScriptedReply::json(R"({"success":false,"message":"管理员密码错误"})"));
        MacAdminUserEditor editor(usersEditorTarget());
        editor.show();
        editor.setOperation(QStringLiteral("ban"));
        editor.reasonField()->setPlainText(QStringLiteral("spam"));
        MacAdminPasswordSheet* sheet = confirmEditor(editor, QStringLiteral("wrong"));
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->messageLabel()->text(), QStringLiteral("管理员密码错误"));
        QVERIFY(sheet->isVisible());
        QVERIFY(editor.isVisible());
        QCOMPARE(sheet->passwordField()->text(), QString());
    }

    // Suspension offers no "permanent", so switching to it from a permanent ban must drop back to
    // the default of one week. Without the fallback the editor would hold a duration its picker
    // does not list.
    void durationFallsBackWhenNotOffered() {
        MacAdminUserEditor editor(usersEditorTarget());
        QCOMPARE(editor.operation(), QStringLiteral("suspend"));
        QCOMPARE(editor.duration(), QStringLiteral("1w"));
        QCOMPARE(editor.durationPicker()->findData(QStringLiteral("permanent")), -1);
        editor.setOperation(QStringLiteral("ban"));
        editor.setDuration(QStringLiteral("permanent"));
        QCOMPARE(editor.duration(), QStringLiteral("permanent"));
        editor.setOperation(QStringLiteral("suspend"));
        QCOMPARE(editor.duration(), QStringLiteral("1w"));
        // A duration both offer survives the switch.
        editor.setDuration(QStringLiteral("1d"));
        editor.setOperation(QStringLiteral("ban"));
        QCOMPARE(editor.duration(), QStringLiteral("1d"));
    }

    // Shows that each key press restarts the pause. With a pause of P ms, three keys followed by P
    // - 1 ms each add up to 3P - 3 ms without a search; one more millisecond completes the last
    // pause and sends "spo".
    void typingSendsOneRequestAfterThePause() {
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(usersReply(
                             {QStringLiteral("b10"), QStringLiteral("B2"), QStringLiteral("a1")})));
        MacAdminUsers page;
        page.show();
        clock->advance(MacAdminUsers::kSearchPauseMs);
        QTRY_COMPARE(page.users().size(), 3);
        QTRY_VERIFY(!page.loading());
        // Sorted by name: case-insensitive, numbers by value.
        QStringList shown;
        // Reads through the sorted model because page.users() keeps its own order. Plain byte
        // order would give B2, a1, b10, and comparing digits as text would put b10 before B2.
        for (int row = 0; row < page.sortedModel()->rowCount(); ++row)
            shown << page.sortedModel()->index(row, AdminUsersModel::NameColumn).data().toString();
        QCOMPARE(shown, (QStringList{QStringLiteral("a1"), QStringLiteral("B2"), QStringLiteral("b10")}));
        QCOMPARE(page.footerLabel()->text(), QStringLiteral("3 位用户"));
        server->clearRequests();
        // right(1) takes the newest letter of each prefix, so the field receives s, p and o one at
        // a time.
        for (const char* text : {"s", "sp", "spo"}) {
            QTest::keyClicks(page.searchField(), QString::fromLatin1(text).right(1));
            clock->advance(MacAdminUsers::kSearchPauseMs - 1);
            // Lets the event loop run, so a search started too early would have a chance to reach
            // the server and be counted.
            QTest::qWait(5);
        }
        // Only searches count: under load a late record of the first listing can still arrive.
        const auto searches = [this] {
            QList<QByteArray> queries;
            for (const RecordedRequest& request : server->requests())
                if (request.rawQuery.startsWith("keyword="))
                    queries << request.rawQuery;
            return queries;
        };
        QCOMPARE(searches(), QList<QByteArray>());
        clock->advance(1);
        QTRY_COMPARE(searches().size(), 1);
        // The first search has arrived by now; the extra wait would let a duplicate show up before
        // the exact list is compared.
        QTest::qWait(50);
        QCOMPARE(searches(), QList<QByteArray>{"keyword=spo"});
    }

    // The ids are 10 for b, 11 for a, 12 for B and 13 for c. Since b and B compare equal, 10 stays
    // before 12 in both directions: ascending gives 11, 10, 12, 13 and descending 13, 10, 12, 11.
    // Simply reversing the rows would swap the pair.
    void reversingTheNameOrderKeepsTiesInServerOrderAndTheSelection() {
        QList<AdminUserItem> users;
        const QStringList names{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B"),
                                QStringLiteral("c")};
        for (qsizetype i = 0; i < names.size(); ++i) {
            AdminUserItem user;
            user.id = 10 + i;
            user.username = names.at(i);
            users.append(user);
        }
        MacAdminUsers page;
        page.applyUsers(users);
        page.setSelectedID(12); // "B"
        const auto shownIDs = [&page] {
            QList<qint64> ids;
            for (int row = 0; row < page.sortedModel()->rowCount(); ++row)
                ids << page.sortedModel()->index(row, 0).data(AdminUsersModel::kUserIDRole).toLongLong();
            return ids;
        };
        QCOMPARE(shownIDs(), (QList<qint64>{11, 10, 12, 13}));
        QHeaderView* header = page.table()->horizontalHeader();
        // setSortIndicator does not emit sectionClicked, so the signal is sent by hand to act out
        // a click on the header.
        header->setSortIndicator(AdminUsersModel::NameColumn, Qt::DescendingOrder);
        Q_EMIT header->sectionClicked(AdminUsersModel::NameColumn);
        QCOMPARE(shownIDs(), (QList<qint64>{13, 10, 12, 11}));
        QCOMPARE(page.table()->currentIndex().data(AdminUsersModel::kUserIDRole).toLongLong(), 12);
        QCOMPARE(page.selectedID(), std::optional<qint64>(12));
        // Another column's header leaves the order alone.
        Q_EMIT header->sectionClicked(AdminUsersModel::RoleColumn);
        QCOMPARE(shownIDs(), (QList<qint64>{13, 10, 12, 11}));
    }

    // A reply may be applied only if the query and the member are still those it was requested
    // for. The slow reply takes 300 ms and each wait is 500 ms, so a stale reply has arrived by
    // the time the rows are checked.
    void repliesForAnOldQueryOrAnotherMemberAreDropped() {
        ScriptedReply slow = ScriptedReply::json(usersReply({QStringLiteral("old")}));
        slow.delayMs = 300;
        server->setReply("GET", QStringLiteral("api/get_users.php"), slow);
        MacAdminUsers page;
        page.show();
        clock->advance(MacAdminUsers::kSearchPauseMs);
        // The first request must be on its way before the query changes; otherwise there would be
        // no old reply to drop.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/get_users.php")));
        QVERIFY(page.loading());
        // The refresh load runs beside the keyed one; a new query makes both stale.
        page.refreshButton()->click();
        // The new query's own request waits for the manual clock, which stands still until the
        // advance further down. During the wait the stale replies are therefore the only ones due,
        // and neither may fill the rows, end loading or raise an alert.
        page.setQuery(QStringLiteral("new"));
        QVERIFY(page.loading());
        QTest::qWait(500);
        QCOMPARE(page.users().size(), 0);
        QVERIFY(page.loading()); // the current query's load owns the flag
        QVERIFY(!page.action()->message());

        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(usersReply({QStringLiteral("a"), QStringLiteral("b")}, 7)));
        clock->advance(MacAdminUsers::kSearchPauseMs);
        QTRY_COMPARE(page.users().size(), 2);
        QTRY_VERIFY(!page.loading());

        // Another member signs in while a refresh is on its way.
        server->setReply("GET", QStringLiteral("api/get_users.php"), slow);
        page.refreshButton()->click();
        // The pending reply holds a single user named "old", so two rows that still begin with "a"
        // show that it was dropped.
        signInStaff(9, QStringLiteral("admin"));
        QTest::qWait(500);
        QCOMPARE(page.users().size(), 2);
        QCOMPARE(page.users().first().username, QStringLiteral("a"));
    }

    // The first listing has ids 7 and 8, and 8 is selected. A refresh that still lists 8 keeps the
    // selection; one that lists only id 20 clears it, and the inspector's name label goes with it.
    void selectionSurvivesOnlyWhileTheAccountIsListed() {
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(usersReply({QStringLiteral("a"), QStringLiteral("b")}, 7)));
        MacAdminUsers page;
        page.show();
        clock->advance(MacAdminUsers::kSearchPauseMs);
        QTRY_COMPARE(page.users().size(), 2);
        page.activate(8);
        QCOMPARE(page.selectedID(), std::optional<qint64>(8));
        QVERIFY(page.inspectorShown());
        QVERIFY(page.inspectorPane()->findChild<QLabel*>(QStringLiteral("usersInspectorName")));
        page.refreshButton()->click();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.selectedID(), std::optional<qint64>(8));
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(usersReply({QStringLiteral("c")}, 20)));
        page.refreshButton()->click();
        QTRY_COMPARE(page.users().size(), 1);
        QCOMPARE(page.selectedID(), std::nullopt);
        QVERIFY(!page.inspectorPane()->findChild<QLabel*>(QStringLiteral("usersInspectorName")));
    }

    // Every selection and a live language switch build the inspector again: one set of rows stays,
    // in the language now chosen, for the account now selected.
    void inspectorShowsOnlyTheCurrentAccount() {
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(usersReply(
                             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 1003)));
        MacAdminUsers page;
        page.resize(900, 600);
        page.show();
        clock->advance(MacAdminUsers::kSearchPauseMs);
        QTRY_COMPARE(page.users().size(), 3);
        QList<qint64> chosen;
        // Goes through the table's own model, so the rows follow the shown order. The ids are
        // collected rather than assumed, and the set size below proves that three different
        // accounts were selected.
        for (int row = 0; row < 3; ++row) {
            page.table()->setCurrentIndex(page.table()->model()->index(row, 0));
            QVERIFY(page.selectedID());
            chosen.append(*page.selectedID());
        }
        QCOMPARE(QSet<qint64>(chosen.begin(), chosen.end()).size(), 3);
        QVERIFY(page.inspectorShown());

        const QStringList keys{QStringLiteral("权限"), QStringLiteral("注册时间")};
        // The preference has to change before the event is sent, because sendEvent delivers at
        // once and the rebuild reads the language while handling it.
        Preferences::shared().setValue(QStringLiteral("sv.mac.language"), QStringLiteral("en"));
        QEvent change(QEvent::LanguageChange); // what the application sends every widget
        QCoreApplication::sendEvent(&page, &change);
        QStringList shown;
        // findChildren also returns hidden labels and those merely queued for deletion. No event
        // loop runs after the switch, so rows of an earlier build must already be out of the pane
        // to keep the counts at one.
        for (const QLabel* label : page.inspectorPane()->findChildren<QLabel*>())
            shown.append(label->text());
        for (const QString& key : keys) {
            // Makes sure the key has a translation; if both texts were the same, the two counts
            // below could not both hold.
            QVERIFY(localizedText(key) != key);
            QCOMPARE(shown.count(localizedText(key)), 1);
            QCOMPARE(shown.count(key), 0);
        }
        QCOMPARE(shown.count(QStringLiteral("ID")), 1);
        // Of the ids 1003 to 1005, the one selected last appears once and the two selected earlier
        // not at all.
        for (qint64 id : chosen)
            QCOMPARE(shown.count(QString::number(id)), id == chosen.last() ? 1 : 0);
    }

    void manageNeedsWriteAccess_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("offered");
        QTest::newRow("admin") << QStringLiteral("admin") << true;
        QTest::newRow("senior reviewer") << QStringLiteral("senior_reviewer") << true;
        QTest::newRow("operations") << QStringLiteral("operations") << false;
    }
    // The context menu and the inspector's button must agree on who may manage. Id 99 is not in
    // the listing, so its menu is empty even for a role with write access.
    void manageNeedsWriteAccess() {
        QFETCH(QString, role);
        QFETCH(bool, offered);
        signInStaff(1, role);
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(usersReply({QStringLiteral("a")}, 7)));
        MacAdminUsers page;
        page.show();
        clock->advance(MacAdminUsers::kSearchPauseMs);
        QTRY_COMPARE(page.users().size(), 1);
        QCOMPARE(!page.menuActionKeys(7).isEmpty(), offered);
        QVERIFY(page.menuActionKeys(99).isEmpty());
        page.setSelectedID(7);
        QCOMPARE(bool(page.inspectorPane()->findChild<QPushButton*>(QStringLiteral("usersInspectorManage"))),
                 offered);
    }

    // Closing without submitting anything still asks for the listing again. The clock is not
    // advanced after the close, so a reload that waited for the search pause would not be sent and
    // the wait would time out.
    void closingTheEditorReloads() {
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(usersReply({QStringLiteral("a")}, 7)));
        MacAdminUsers page;
        page.show();
        clock->advance(MacAdminUsers::kSearchPauseMs);
        QTRY_COMPARE(page.users().size(), 1);
        server->clearRequests();
        page.manage(7);
        QVERIFY(page.editor());
        page.editor()->closeButton()->click();
        // At once, no pause. The avatar column's paint may be recorded first under load.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/get_users.php")));
    }
};

SKYVANE_TEST_MAIN(TestAdminUsers)
#include "tst_adminusers.moc"
