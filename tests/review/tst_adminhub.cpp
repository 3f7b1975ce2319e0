/*
 * Checks which admin modules a staff role may open and how the hub turns that into sidebar
 * sections, a current page and a remembered choice. Access comes from the role plus a customer
 * service flag, which the hub fetches from the status endpoint once it is shown and again when
 * another member signs in. The tests therefore sign in first, then build the hub, and call show()
 * only where the flag matters. Replies come from one shared fake server that init() resets before
 * each run.
 */
#include "support/TestMain.h"

#include "ReviewConsoleSupport.h"

#include "model/CSAPI.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/AdminModule.h"
#include "review/MacAdminHub.h"
#include "review/MacAdminPhotos.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTextDocument>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Writes each section as its title, a colon and the raw module names, for example
// "管理:users,customerService". One comparison then covers the titles, the modules and the order of
// both.
QStringList hubSectionLines(const MacAdminHub& hub) {
    QStringList out;
    for (const auto& [title, modules] : hub.sidebarSections()) {
        QStringList names;
        for (AdminModule module : modules)
            names.append(rawValue(module));
        out.append(title + u':' + names.join(u','));
    }
    return out;
}

} // namespace

class TestAdminHub : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Replaces the standing status reply. It applies to requests that arrive afterwards; one the
    // server has already received keeps the answer and delay it was given.
    void answerStatus(const QByteArray& body, int delayMs = 0) {
        ScriptedReply reply = ScriptedReply::json(body);
        reply.delayMs = delayMs;
        server->setReply("GET", QStringLiteral("api/mobile/cs.php"), reply);
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // Signs nobody in, unlike the appeals tests, because the role is what varies here and each hub
    // test picks its own. The photo list gets a reply because the hub opens on a photo page for
    // several roles.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        answerStatus(R"({"success":true,"can_staff":false})");
        server->setReply("GET", QStringLiteral("api/get_photos.php"),
                         ScriptedReply::json(R"({"success":true})"));
    }

    void cleanup() { MacSession::shared().expire(); }

    // The granted names are listed in the order of allCases(), so a row pins that order as well as
    // the access. The admin row names all 14 modules and has to grow with the enum.
    void moduleAccess_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("customerService");
        QTest::addColumn<QString>("granted");
        QTest::newRow("admin")
            << "admin" << false
            << "pending,approved,rejected,users,featured,appeals,activities,activitiesAll,regnum,"
               "announcement,customerService,uploadQuota,hotspots,officialGroup";
        QTest::newRow("reviewer") << "reviewer" << false
                                  << "pending,approved,rejected,users,featured,activities,activitiesAll";
        // The flag adds customerService and nothing else. Operations and senior reviewers have
        // that module through their role, without the flag.
        QTest::newRow("reviewer, customer service")
            << "reviewer" << true
            << "pending,approved,rejected,users,featured,activities,activitiesAll,customerService";
        QTest::newRow("senior")
            << "senior_reviewer" << false
            << "pending,approved,rejected,users,featured,appeals,activities,activitiesAll,"
               "customerService,uploadQuota";
        QTest::newRow("operations") << "operations" << false
                                    << "users,featured,announcement,customerService,hotspots";
        QTest::newRow("user") << "user" << false << "";
        QTest::newRow("user, customer service") << "user" << true << "customerService";
        QTest::newRow("empty role") << "" << false << "";
        // Roles are matched with their exact case, so a capital letter grants nothing.
        QTest::newRow("Admin") << "Admin" << false << "";
    }
    void moduleAccess() {
        QFETCH(QString, role);
        QFETCH(bool, customerService);
        QFETCH(QString, granted);
        QStringList names;
        for (AdminModule module : AdminModules::allCases()) {
            if (isAccessible(module, role, customerService))
                names.append(rawValue(module));
        }
        QCOMPARE(names.join(u','), granted);
    }

    void rawValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::newRow("pending") << "pending" << true;
        QTest::newRow("activitiesAll") << "activitiesAll" << true;
        QTest::newRow("capital") << "Pending" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("permission key") << "review" << false;
    }
    void rawValues() {
        QFETCH(QString, text);
        QFETCH(bool, known);
        const std::optional<AdminModule> module = AdminModules::fromRawValue(text);
        QCOMPARE(module.has_value(), known);
        // A known text must survive the round trip unchanged, because the raw value is what gets
        // stored as the chosen module.
        if (module)
            QCOMPARE(rawValue(*module), text);
        QCOMPARE(AdminModules::allCases().size(), 14);
    }

    // Covers how the hub picks its first module: the stored one if it parses, is open to the role
    // and can be reached from the sidebar, otherwise the first available module.
    void currentModule_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("pageName");
        QTest::newRow("default") << "reviewer" << QVariant() << "pending"
                                 << "adminPhotos";
        QTest::newRow("stored approved") << "reviewer" << QVariant(QStringLiteral("approved")) << "approved"
                                         << "adminPhotos";
        // "Pending" does not parse as a module, so the default is used.
        QTest::newRow("capital letter") << "reviewer" << QVariant(QStringLiteral("Pending")) << "pending"
                                        << "adminPhotos";
        // An admin has access to regnum, but no sidebar section lists it, so a stored regnum falls
        // back to pending.
        QTest::newRow("regnum") << "admin" << QVariant(QStringLiteral("regnum")) << "pending"
                                << "adminPhotos";
        // hotspots is a real module that a reviewer has no access to, so it is passed over.
        QTest::newRow("lost module") << "reviewer" << QVariant(QStringLiteral("hotspots")) << "pending"
                                     << "adminPhotos";
        // Not the first sidebar row (featured) but the first available module in declaration order.
        QTest::newRow("operations") << "operations" << QVariant() << "users"
                                    << "MacAdminUsers";
        QTest::newRow("operations, hotspots")
            << "operations" << QVariant(QStringLiteral("hotspots")) << "hotspots"
            << "MacAdminHotspots";
        QTest::newRow("admin, customer service")
            << "admin" << QVariant(QStringLiteral("customerService")) << "customerService"
            << "MacSupportView";
    }
    void currentModule() {
        QFETCH(QString, role);
        QFETCH(QVariant, stored);
        QFETCH(QString, current);
        QFETCH(QString, pageName);
        // The hub works out its modules while it is being built, so the role has to be in the
        // session before that.
        signInStaff(4, role);
        // Stands in for the stored settings through a dynamic property. It is declared before the
        // hub so that it is destroyed after it.
        QObject storage;
        // An invalid variant means nothing was ever stored, so the property is left unset.
        if (stored.isValid())
            storage.setProperty(MacAdminHub::kStoredModuleKey, stored);
        MacAdminHub hub(&storage);
        QCOMPARE(hub.currentModule(), current);
        QVERIFY(hub.page());
        QCOMPARE(hub.page()->objectName(), pageName);
        QCOMPARE(hub.sidebar()->currentItem()->text(), title(*AdminModules::fromRawValue(current)));
        // The stored choice is left as it was.
        QCOMPARE(storage.property(MacAdminHub::kStoredModuleKey), stored);
    }

    // Sections use an order of their own, with appeals second and hotspots right after featured,
    // unlike allCases(). A section without modules is left out whole, as operations shows by
    // having no 审核 line.
    void sectionsFollowTheRole_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("admin") << "admin"
                               << QStringList{"审核:pending,appeals,approved,rejected",
                                              "内容:featured,hotspots,announcement,activities,activitiesAll",
                                              "管理:users,uploadQuota,customerService,officialGroup"};
        QTest::newRow("reviewer") << "reviewer"
                                  << QStringList{"审核:pending,approved,rejected",
                                                 "内容:featured,activities,activitiesAll", "管理:users"};
        QTest::newRow("operations") << "operations"
                                    << QStringList{"内容:featured,hotspots,announcement",
                                                   "管理:users,customerService"};
        QTest::newRow("user") << "user" << QStringList{};
    }
    void sectionsFollowTheRole() {
        QFETCH(QString, role);
        QFETCH(QStringList, sections);
        signInStaff(5, role);
        MacAdminHub hub;
        QCOMPARE(hubSectionLines(hub), sections);
        // A role without modules still gets a page widget, but one without an object name, and the
        // current module is empty.
        if (sections.isEmpty()) {
            QCOMPARE(hub.currentModule(), QString());
            QCOMPARE(hub.page()->objectName(), QString());
        }
        QCOMPARE(hub.footerName()->text(), QStringLiteral("staff5"));
    }

    // The staff member's name in the footer and its tooltip shows as typed, never as markup.
    void footerShowsTheNameAsTyped() {
        const QString name = QStringLiteral("<img src=\"/some/fifo\">");
        signInStaff(5, QStringLiteral("admin"), name);
        MacAdminHub hub;
        QCOMPARE(hub.footerName()->textFormat(), Qt::PlainText);
        // A tooltip has no plain text setting as a label does, and Qt renders it as rich text when
        // it looks like markup. Passing it through a document gives back the original name only if
        // the hub escaped it.
        QTextDocument shown;
        shown.setHtml(hub.footerName()->toolTip());
        QCOMPARE(shown.toPlainText(), name);
    }

    void pickingAModuleStoresItAndRebuildsThePage() {
        signInStaff(6, QStringLiteral("reviewer"));
        QObject storage;
        MacAdminHub hub(&storage);
        // A QPointer turns null when its widget is destroyed, which is how the test later sees
        // that the old page is gone.
        QPointer<QWidget> first = hub.page();
        hub.selectModule(QStringLiteral("pending")); // the module already shown keeps its page
        QCOMPARE(hub.page(), first.data());
        hub.selectModule(std::nullopt);
        // Picking the module already shown stored it although the page was not rebuilt, and the
        // empty choice after it neither cleared nor changed the stored value.
        QCOMPARE(storage.property(MacAdminHub::kStoredModuleKey).toString(), QStringLiteral("pending"));
        hub.selectModule(QStringLiteral("rejected"));
        QCOMPARE(storage.property(MacAdminHub::kStoredModuleKey).toString(), QStringLiteral("rejected"));
        // Pending and rejected are both photo pages, so the status tells them apart and not the
        // class.
        QCOMPARE(qobject_cast<MacAdminPhotos*>(hub.page())->status(), QStringLiteral("rejected"));
        // Polled, because the old page need not be destroyed by the time selectModule() returns.
        QTRY_VERIFY(!first); // the old page went
        hub.selectModule(QStringLiteral("pending"));
        QVERIFY(hub.page() != first.data());
    }

    void customerServiceFlagListsTheModule() {
        answerStatus(R"({"success":true,"can_staff":true,"is_admin":false,"pending_count":2})");
        signInStaff(7, QStringLiteral("reviewer"));
        MacAdminHub hub;
        hub.show();
        // The flag arrives with the status reply, some time after show().
        QTRY_VERIFY(hub.canCS());
        QCOMPARE(hubSectionLines(hub).last(), QStringLiteral("管理:users,customerService"));

        // A failed status request takes the row away again.
        answerStatus(R"({"success":false})");
        signInStaff(8, QStringLiteral("reviewer"));
        // Already false right after the sign-in, before a reply could be handled, so the new
        // member never inherits the previous one's flag. The wait that follows gives the failed
        // reply time to arrive and shows that it does not set the flag either.
        QVERIFY(!hub.canCS());
        QTest::qWait(200);
        QVERIFY(!hub.canCS());
        QCOMPARE(hubSectionLines(hub).last(), QStringLiteral("管理:users"));
    }

    void lateReplyForAnotherMemberIsDropped() {
        answerStatus(R"({"success":true,"can_staff":true})", 400);
        signInStaff(10, QStringLiteral("reviewer"));
        MacAdminHub hub;
        hub.show();
        // The first request must have reached the server with its 400 ms answer before the reply
        // is replaced. Otherwise both members could be told no and there would be no late yes to
        // drop.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/mobile/cs.php")));
        // Another member signs in while the first one's answer is on its way; theirs says no.
        answerStatus(R"({"success":true,"can_staff":false})", 0);
        signInStaff(11, QStringLiteral("reviewer"));
        // Longer than the 400 ms delay, so the first member's yes has come in by the time the flag
        // is checked.
        QTest::qWait(700);
        QVERIFY(!hub.canCS());
        // One request for each member.
        QCOMPARE(server->requestsTo(QStringLiteral("api/mobile/cs.php")).size(), 2);
    }

    // The outcome is written as staff flag, admin flag and pending count, or as "error:" followed
    // by the text.
    void statusCall_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        // Missing fields read as false and 0 and do not fail the call.
        QTest::newRow("bare success") << QByteArray(R"({"success":true})") << "false,false,0";
        QTest::newRow("all") << QByteArray(
                                    R"({"success":true,"can_staff":true,"is_admin":true,"pending_count":4})")
                             << "true,true,4";
        QTest::newRow("refused") << QByteArray(R"({"success":false})") << "error:加载失败";
        // An empty message is kept as it is. Only a missing one, as in the row above, is replaced
        // by the default text.
        QTest::newRow("refused, empty message")
            << QByteArray(R"({"success":false,"message":""})") << "error:";
        // A flag of the wrong type fails the whole reply; "1" is not read as true.
        QTest::newRow("flag as text")
            << QByteArray(R"({"success":true,"can_staff":"1"})") << "error:服务器返回异常页面，请稍后重试";
    }
    void statusCall() {
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        answerStatus(body);
        auto outcomeOf = await(CSAPI::status());
        // Stays empty if the call ends in some other kind of error. No row expects an empty
        // outcome, so that case fails the comparison.
        QString got;
        if (auto e = outcomeOf.errorAs<APIError>())
            got = QStringLiteral("error:") + e->description();
        else if (outcomeOf.value)
            got = QStringLiteral("%1,%2,%3")
                      .arg(outcomeOf.value->canStaff ? "true" : "false",
                           outcomeOf.value->isAdmin ? "true" : "false")
                      .arg(outcomeOf.value->pendingCount);
        QCOMPARE(got, outcome);
        QCOMPARE(server->requestsTo(QStringLiteral("api/mobile/cs.php")).last().rawQuery,
                 QByteArray("action=status"));
    }
};

SKYVANE_TEST_MAIN(TestAdminHub)
#include "tst_adminhub.moc"
