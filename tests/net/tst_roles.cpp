/*
 * Checks what each role may do: which modules it opens, which title it shows and which review
 * stages it gets. The module and role tables feed their test functions row by row, and a last test
 * covers the string list lookup on its own. Roles are compared exactly, so a differently
 * capitalised name counts as an unknown role.
 */
#include "support/TestMain.h"

#include "net/Roles.h"

using namespace skyvane;

class TestRoles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The module table row by row: which of reviewer, senior_reviewer, operations may open it.
    void moduleTable_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("allowed"); // r = reviewer, s = senior_reviewer, o = operations
        // An empty second string means that none of the three roles may open the module, as for an
        // unknown or empty module name.
        const QList<std::pair<const char*, const char*>> rows = {
            {"backend", "rso"},        {"users.read", "rso"},  {"featured", "rso"},
            {"reports", "rso"},        {"review", "rs"},       {"activities", "rs"},
            {"stats", "rs"},           {"legacy_admin", "s"},  {"users.write", "s"},
            {"appeals", "s"},          {"quota", "s"},         {"own_review", "s"},
            {"featured.manage", "so"}, {"support", "so"},      {"announcement", "o"},
            {"hotspots", "o"},         {"unknown.module", ""}, {"", ""},
        };
        for (const auto& [module, allowed] : rows)
            QTest::newRow(*module ? module : "(empty)") << module << allowed;
    }
    void moduleTable() {
        QFETCH(QString, module);
        QFETCH(QString, allowed);
        // A letter's presence is the expected answer: "so" for support means no for reviewer, yes
        // for the other two.
        QCOMPARE(canAccessModule(module, QStringLiteral("reviewer")), allowed.contains(u'r'));
        QCOMPARE(canAccessModule(module, QStringLiteral("senior_reviewer")), allowed.contains(u's'));
        QCOMPARE(canAccessModule(module, QStringLiteral("operations")), allowed.contains(u'o'));
        // Checked on every row, so admin must get in even where the module is unknown or empty.
        QVERIFY(canAccessModule(module, QStringLiteral("admin")));
        // These must be refused even for "backend", which all three staff roles open.
        for (const char* other : {"user", "", "Admin", "Reviewer", "staff"})
            QVERIFY(!canAccessModule(module, QString::fromLatin1(other)));
    }

    void titlesAndStages_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("reviews");
        QTest::newRow("admin") << "admin"
                               << "管理员" << true;
        QTest::newRow("reviewer") << "reviewer"
                                  << "审核员" << true;
        QTest::newRow("senior") << "senior_reviewer"
                                << "高级审核员" << true;
        QTest::newRow("operations") << "operations"
                                    << "运营" << false;
        QTest::newRow("user") << "user"
                              << "普通用户" << false;
        // An unrecognised role falls back to the ordinary user's title and gets no review stages.
        QTest::newRow("capital Admin") << "Admin"
                                       << "普通用户" << false;
        QTest::newRow("empty") << ""
                               << "普通用户" << false;
    }
    void titlesAndStages() {
        QFETCH(QString, role);
        QFETCH(QString, title);
        QFETCH(bool, reviews);
        QCOMPARE(roleDisplayName(role), title);
        // Every reviewing role, senior and admin included, gets the same single stage.
        QCOMPARE(reviewStagesForRole(role), reviews ? QStringList{QStringLiteral("first")} : QStringList{});
    }

    void stringListContainsIsExact() {
        QVERIFY(!stringListContains(QStringLiteral("a"), {}));
        QVERIFY(!stringListContains(QStringLiteral("A"), {QStringLiteral("a")}));
        // The match sits second, so the lookup has to go past the first item.
        QVERIFY(stringListContains(QStringLiteral("a"), {QStringLiteral("b"), QStringLiteral("a")}));
    }
};

SKYVANE_TEST_MAIN(TestRoles)
#include "tst_roles.moc"
