/*
 * Decodes JSON literals into the user record and its reply envelopes, and pins which keys may be
 * missing, which values spoil the whole decode and which fields borrow from another key.
 * json::decode gives a result that tests false on failure, so failure cases negate it and the
 * others read through it. Qt Test runs the _data function first and then its namesake once per
 * row; no state passes between slots.
 */
#include "support/TestMain.h"

#include "model/APIResponse.h"
#include "model/ActionMessageResponse.h"
#include "model/User.h"

using namespace skyvane;

class TestUser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaults() {
        const auto user = json::decode<User>(R"({"id":7,"username":"kai"})");
        QVERIFY(user);
        QCOMPARE(user->email, QString());
        QCOMPARE(user->avatar, QString());
        QCOMPARE(user->bio, QString());
        QCOMPARE(user->city, QString());
        // A missing role becomes "user", while the other missing texts above come out empty.
        // QString compares null and empty as equal, so those checks accept either.
        QCOMPARE(user->role, QStringLiteral("user"));
        QVERIFY(!user->avatarURL && !user->backgroundURL && !user->backgroundMediumURL);
        QVERIFY(!user->usesAppleSignIn && !user->accountDeleteLocked);
        QVERIFY(!user->accountDeleteLockedMessage && !user->appTermsRevision);
    }

    void roleRule_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("role");
        QTest::newRow("actual wins") << QByteArray(
                                            R"({"id":1,"username":"a","actual_role":"admin","role":"user"})")
                                     << "admin";
        QTest::newRow("actual null") << QByteArray(
                                            R"({"id":1,"username":"a","actual_role":null,"role":"reviewer"})")
                                     << "reviewer";
        // An empty actual_role still counts as given and hides "admin"; a null one, as in the row
        // above, gives way to role.
        QTest::newRow("actual empty")
            << QByteArray(R"({"id":1,"username":"a","actual_role":"","role":"admin"})") << "";
        QTest::newRow("role only") << QByteArray(R"({"id":1,"username":"a","role":"operations"})")
                                   << "operations";
    }
    void roleRule() {
        QFETCH(QByteArray, json);
        QFETCH(QString, role);
        QCOMPARE(json::decode<User>(json)->role, role);
    }

    // A member of the wrong shape fails whole, and so does the reply that carries it.
    void strictFailures_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("id text") << QByteArray(R"({"id":"7","username":"a"})");
        QTest::newRow("id real") << QByteArray(R"({"id":7.5,"username":"a"})");
        QTest::newRow("no username") << QByteArray(R"({"id":7})");
        QTest::newRow("flag as 1") << QByteArray(R"({"id":7,"username":"a","uses_apple_sign_in":1})");
        // An empty address is malformed, not missing: leaving the key out, as in defaults(),
        // decodes with an unset URL.
        QTest::newRow("empty url") << QByteArray(R"({"id":7,"username":"a","avatar_url":""})");
        QTest::newRow("url number") << QByteArray(R"({"id":7,"username":"a","background_url":3})");
        QTest::newRow("role number") << QByteArray(R"({"id":7,"username":"a","role":3})");
        QTest::newRow("bio number") << QByteArray(R"({"id":7,"username":"a","bio":3})");
    }
    void strictFailures() {
        QFETCH(QByteArray, json);
        QVERIFY(!json::decode<User>(json));
        // The row's text is spliced in as the value of "user", so the same bad record is tried
        // inside three different envelopes.
        QVERIFY(!json::decode<MeResponse>(R"({"success":true,"user":)" + json + "}"));
        QVERIFY(!json::decode<LoginResponse>(R"({"success":true,"token":"t","user":)" + json + "}"));
        QVERIFY(!json::decode<APIResponse<User>>(R"({"success":true,"user":)" + json + "}"));
    }

    void backgroundRule() {
        // Without a medium background of its own, the record reuses background_url, so both fields
        // hold bg/a.jpg.
        const auto same = json::decode<User>(R"({"id":1,"username":"a","background_url":"bg/a.jpg"})");
        QCOMPARE(same->backgroundMediumURL, same->backgroundURL);
        const auto own = json::decode<User>(
            R"({"id":1,"username":"a","background_url":"bg/a.jpg","background_medium_url":"bg/m.jpg"})");
        QCOMPARE(own->backgroundMediumURL->toString(), QStringLiteral("bg/m.jpg"));
    }

    void equalityCoversTermsRevision() {
        const auto a = json::decode<User>(R"({"id":1,"username":"a","app_terms_revision":"20261023"})");
        const auto b = json::decode<User>(R"({"id":1,"username":"a"})");
        // The two records differ in the terms revision alone, so an equality that skipped that
        // field would call them equal.
        QVERIFY(!(*a == *b));
        QVERIFY(*b == *json::decode<User>(R"({"id":1,"username":"a"})"));
    }

    void envelopes() {
        QVERIFY(!json::decode<APIResponse<User>>(R"({"data":null})"));
        const auto withNullData =
            json::decode<APIResponse<User>>(R"({"success":true,"data":null,"total":3})");
        // A null data is accepted once success is present, and total is still read beside it. The
        // line before shows that null data without success fails.
        QVERIFY(withNullData && !withNullData->data);
        QCOMPARE(withNullData->total, std::optional<qint64>(3));
        QVERIFY(!json::decode<ActionMessageResponse>(R"({"success":"true"})"));
        const auto login =
            json::decode<LoginResponse>(R"({"success":true,"token":"t","requires_profile":false})");
        QVERIFY(login && !login->user && login->requiresProfile == false);
    }
};

SKYVANE_TEST_MAIN(TestUser)
#include "tst_user.moc"
