/*
 * Tests the review team list and the sheet that edits one member. Filtering, table height, titles
 * and role options are checked as plain functions on made-up members, while saving and loading go
 * through the real widgets to a scripted server. That server and the administrator's sign-in last
 * for the whole run; the record of requests is cleared before each test, so counts start at zero,
 * and a test that sends something scripts its own reply first.
 */
#include "support/TestMain.h"

#include "admin/ReviewTeamViews.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/ReviewConsoleSupport.h"
#include "support/FakeServer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The defaults give an active reviewer, so a test names just the values it cares about.
ReviewTeamMember teamMember(qint64 id, const QString& name, const QString& role = QStringLiteral("reviewer"),
                            const QString& availability = QStringLiteral("active")) {
    ReviewTeamMember member;
    member.id = id;
    member.username = name;
    member.role = role;
    member.availability = availability;
    // The same 7 is expected in the body of the availability save; the role save sends no version.
    member.version = 7;
    member.reviewed_count = 12;
    member.daily_average = 1.714;
    return member;
}

// The names are chosen for the filter: one with a diacritic, two that share "ali" in different
// case, and "view" inside "Reviewer". The ids rise in list order, so a list of ids also shows the
// order of the result.
QList<ReviewTeamMember> teamFixture() {
    return {teamMember(1, QStringLiteral("Zoë Reviewer")), teamMember(2, QStringLiteral("alice")),
            teamMember(3, QStringLiteral("bob"), QStringLiteral("senior_reviewer")),
            teamMember(4, QStringLiteral("ALICIA"), QStringLiteral("admin"))};
}

} // namespace

class TestReviewTeam : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Counts by path alone. The availability save posts to this same path, so a test that saves
    // would see it counted as well.
    int teamLoads() const {
        return int(server->requestsTo(QStringLiteral("api/admin_review_team.php")).size());
    }

private Q_SLOTS:
    // The server is a child of the test object and stays for all tests; init() clears its record
    // and does not make a new one.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        signInStaff(1, QStringLiteral("admin"));
    }
    void init() { server->clearRequests(); }

    void filtering_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        // A query of nothing but spaces and line breaks counts as empty and lets all four members
        // through.
        QTest::newRow("blank shows all") << QStringLiteral("   \n") << QList<qint64>{1, 2, 3, 4};
        // The spaces around the query are dropped and case is ignored, so " ali " finds alice (2)
        // and ALICIA (4), in the order of the list.
        QTest::newRow("case ignored, server order") << QStringLiteral(" ali ") << QList<qint64>{2, 4};
        QTest::newRow("diacritics ignored") << QStringLiteral("zoe") << QList<qint64>{1};
        QTest::newRow("anywhere in the name") << QStringLiteral("view") << QList<qint64>{1};
        // Members 1 and 2 do have the reviewer role, and bob in the next row has id 3, so an empty
        // result shows that these fields are left out of the search.
        QTest::newRow("role titles are not searched") << QStringLiteral("审核员") << QList<qint64>{};
        QTest::newRow("ids are not searched") << QStringLiteral("3") << QList<qint64>{};
    }
    void filtering() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        QList<qint64> found;
        for (const ReviewTeamMember& member : AdminReviewTeamView::filteredMembers(teamFixture(), query))
            found.append(member.id);
        QCOMPARE(found, ids);
    }

    // The values fit 36 for each row plus a fixed 36, with the row count held between 1 and 10: 36
    // + 1 * 36 = 72 and 36 + 10 * 36 = 396. No rows take the height of one, and eleven that of
    // ten.
    void tableHeight() {
        QCOMPARE(AdminReviewTeamView::tableHeight(0), 72);
        QCOMPARE(AdminReviewTeamView::tableHeight(1), 72);
        QCOMPARE(AdminReviewTeamView::tableHeight(10), 396);
        QCOMPARE(AdminReviewTeamView::tableHeight(11), 396);
    }

    void availabilityTitles() {
        QCOMPARE(availabilityTitle(QStringLiteral("active")), QStringLiteral("在岗"));
        QCOMPARE(availabilityTitle(QStringLiteral("leave")), QStringLiteral("休假"));
        QCOMPARE(availabilityTitle(QStringLiteral("inactive")), QStringLiteral("暂时退出"));
        // The match is exact, so "Leave" is not "leave"; unknown and empty values fall back to the
        // title of "active".
        QCOMPARE(availabilityTitle(QStringLiteral("Leave")), QStringLiteral("在岗"));
        QCOMPARE(availabilityTitle(QString()), QStringLiteral("在岗"));
    }

    void saveNeedsAChangeAndAPassword() {
        ReviewTeamEditor editor(teamMember(2, QStringLiteral("alice")));
        QVERIFY(!editor.saveButton()->isEnabled());
        editor.passwordField()->setText(QStringLiteral("pw"));
        QVERIFY(!editor.saveButton()->isEnabled()); // the current value again
        // The member starts as active, so this is the first real change. With the password already
        // typed, both conditions hold.
        editor.setStatus(QStringLiteral("leave"));
        QVERIFY(editor.hasChanges());
        QVERIFY(editor.saveButton()->isEnabled());
        editor.passwordField()->clear();
        QVERIFY(!editor.saveButton()->isEnabled());
        // Switching the operation judges the other picker's value.
        editor.passwordField()->setText(QStringLiteral(" "));
        // The status is still "leave", but the role picker holds the member's own "reviewer", so
        // nothing counts as changed until the role is set.
        editor.setOperation(QStringLiteral("role"));
        QVERIFY(!editor.hasChanges());
        editor.setRole(QStringLiteral("senior_reviewer"));
        // The password is a single space here, so it is not trimmed before the test for empty.
        QVERIFY(editor.saveButton()->isEnabled());
        QCOMPARE(editor.confirmationText(), QStringLiteral("alice：高级审核员"));

        const ReviewTeamMember admin = teamMember(4, QStringLiteral("root"), QStringLiteral("admin"));
        // "admin" is offered just for a member who already has it, so that the picker can show the
        // current role; for such a member the picker is disabled.
        QCOMPARE(ReviewTeamEditor::roleOptions(admin).last(), QStringLiteral("admin"));
        QVERIFY(!ReviewTeamEditor::roleOptions(teamMember(2, QStringLiteral("a")))
                     .contains(QStringLiteral("admin")));
        ReviewTeamEditor adminEditor(admin);
        QVERIFY(!adminEditor.rolePicker()->isEnabled());
    }

    void savesSendTheirBodies_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // The password holds characters that form encoding would alter (plus, space, percent,
        // ampersand); in the JSON body they have to arrive unchanged.
        QTest::newRow("availability")
            << "status"
            << "api/admin_review_team.php"
            << QByteArray(R"({"user_id":2,"availability":"leave","version":7,"admin_password":"p+w %&"})");
        QTest::newRow("role") << "role"
                              << "api/change_user_role.php"
                              << QByteArray(R"({"user_id":2,"role":"operations","admin_password":"p+w %&"})");
    }
    void savesSendTheirBodies() {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        server->setReply("POST", path, ScriptedReply::json(R"({"success": true})"));
        ReviewTeamEditor editor(teamMember(2, QStringLiteral("alice")));
        editor.setOperation(operation);
        // Both pickers are changed in both rows, so the body also shows that only the value of the
        // chosen operation is sent.
        editor.setStatus(QStringLiteral("leave"));
        editor.setRole(QStringLiteral("operations"));
        editor.passwordField()->setText(QStringLiteral("p+w %&"));
        editor.show();
        // requestSave() asks first; the request leaves after the click on the button named
        // teamConfirm.
        editor.requestSave();
        auto* confirm = editor.findChild<QPushButton*>(QStringLiteral("teamConfirm"));
        QVERIFY(confirm);
        confirm->click();
        QTRY_COMPARE(editor.result(), int(QDialog::Accepted));
        const QList<RecordedRequest> sent = server->requestsTo(path);
        QCOMPARE(sent.size(), 1);
        // Parsed before comparing, so the order of keys and the spacing do not matter.
        QCOMPARE(nlohmann::json::parse(sent.first().body.toStdString()),
                 nlohmann::json::parse(body.toStdString()));
        QVERIFY(editor.passwordField()->text().isEmpty());
    }

    void failedSaveKeepsTheSheet() {
        server->setReply("POST", QStringLiteral("api/admin_review_team.php"),
                         ScriptedReply::json(R"({"success": false, "message": "管理员密码错误"})"));
        ReviewTeamEditor editor(teamMember(2, QStringLiteral("alice")));
        editor.setStatus(QStringLiteral("inactive"));
        editor.passwordField()->setText(QStringLiteral("wrong"));
        // isVisible() is false for a child of a hidden window, so the sheet has to be shown for
        // the checks on its label.
        editor.show();
        // Calls save() directly, which skips the question that requestSave() puts first.
        auto saving = editor.save();
        QTRY_VERIFY(editor.errorMessage());
        QCOMPARE(*editor.errorMessage(), QStringLiteral("管理员密码错误"));
        QVERIFY(editor.isVisible());
        QVERIFY(editor.errorLabel()->isVisible());
        QVERIFY(editor.passwordField()->text().isEmpty());
        // The failure empties the password field, so saving is off until it is typed again,
        // although the change to "inactive" is still there.
        QVERIFY(!editor.saveButton()->isEnabled());
    }

    void listLoadsOnceAtATimeAndAfterTheEditor() {
        ScriptedReply slow = ScriptedReply::json(
            R"({"success": true, "members": [{"id": 2, "username": "alice", "role": "reviewer",
                "availability": "leave", "version": 3, "reviewed_count": 5, "daily_average": 0.714}]})");
        // The delay keeps the first load running long enough to see the loading state and to call
        // reload() in the middle of it.
        slow.delayMs = 200;
        server->setReply("GET", QStringLiteral("api/admin_review_team.php"), slow);
        AdminReviewTeamView view;
        view.show();
        QTRY_VERIFY(view.loading());
        QVERIFY(!view.refreshButton()->isEnabled());
        view.reload(); // absorbed by the running load
        QTRY_VERIFY(view.loaded());
        // Still one request: the second reload() joined the running load and did not queue
        // another.
        QCOMPARE(teamLoads(), 1);
        QCOMPARE(view.table()->rowCount(), 1);
        QCOMPARE(view.table()->item(0, 2)->text(), QStringLiteral("休假"));
        // The average is shown with two decimals, 0.714 as "0.71".
        QCOMPARE(view.table()->item(0, 4)->text(), QStringLiteral("0.71"));
        QCOMPARE(view.table()->height(), 72);
        view.setQuery(QStringLiteral("nobody"));
        // A query without matches shows the label and leaves the table on screen; isVisible() on
        // both makes sure that neither replaces the other.
        QVERIFY(view.emptyLabel()->isVisible());
        QVERIFY(view.table()->isVisible());

        // Closing the editor by "取消" still reads the list again.
        ReviewTeamEditor* editor = view.edit(view.members().first());
        // The editor is not touched after this click; what is checked is the list's second
        // request.
        editor->cancelButton()->click();
        QTRY_COMPARE(teamLoads(), 2);
    }

    void failedLoadKeepsRows() {
        server->setReply("GET", QStringLiteral("api/admin_review_team.php"),
                         ScriptedReply::json(R"({"success": true, "members": [{"id": 2, "username": "alice",
                            "role": "reviewer", "availability": "active", "version": 3, "reviewed_count": 5,
                            "daily_average": 1}]})"));
        AdminReviewTeamView view;
        view.show();
        QTRY_VERIFY(view.loaded());
        // Takes the place of the first reply for the same method and path, so the reload fails
        // where the first load succeeded.
        server->setReply("GET", QStringLiteral("api/admin_review_team.php"),
                         ScriptedReply::json(R"({"success": false})"));
        view.reload();
        QTRY_VERIFY(view.errorMessage());
        // The reply carries no message, so the view falls back to its own text.
        QCOMPARE(*view.errorMessage(), QStringLiteral("加载失败"));
        // The row from the first load is still there, with the retry button shown beside it.
        QCOMPARE(view.members().size(), 1);
        QVERIFY(view.retryButton()->isVisible());
    }
};

SKYVANE_TEST_MAIN(TestReviewTeam)

#include "tst_reviewteam.moc"
