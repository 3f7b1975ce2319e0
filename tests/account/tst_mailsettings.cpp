/*
 * Tests the mail preference section from decoding through display to saving, with a fake server
 * and member 5 signed in before each test. The section loads its record when shown, and edits
 * change its held value until save() posts them as a form. A reply counts only if it reports
 * success and belongs to the member signed in at that moment; otherwise the edits stay or nothing
 * is shown. The last test changes member while a load and then a save are under way. Request lists
 * are cleared so that each test counts only its own traffic.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacMailPreference.h"
#include "account/MacMailSettings.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QCheckBox>
#include <QPushButton>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kMailPath = QStringLiteral("api/mail_preferences.php");

// Member `id`'s record: "like" is off, "digest" is offered but has no entry, "机场周报" is a title
// that no table knows.
QByteArray mailRecord(qint64 id, bool success = true, bool enabled = true) {
    // With `success` false the rest of the record stays complete, so the tests can tell a refused
    // record from one that does not decode.
    return R"({"success":)" + QByteArray(success ? "true" : "false") + R"(,"user_id":)" +
           QByteArray::number(id) + R"(,"enabled":)" + QByteArray(enabled ? "true" : "false") +
           R"(,"categories":{"comment":true,"like":false},"options":[{"key":"comment","title":"评论"},)"
           R"({"key":"like","title":"点赞"},{"key":"digest","title":"机场周报"}]})";
}

// The fields of a recorded form body, by name.
QMap<QString, QString> mailFormFields(const RecordedRequest& request) {
    // The map sorts by name, so keys() comes out alphabetically whatever order the form was sent
    // in.
    QMap<QString, QString> fields;
    const QUrlQuery query(QString::fromUtf8(request.body));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        fields.insert(name, value);
    return fields;
}

// The boxes are expected in the order of "options", so in these tests index 0 is comment, 1 is
// like and 2 is digest.
QList<QCheckBox*> mailCategorySwitches(const MacMailSettings& section) {
    return section.findChildren<QCheckBox*>(QStringLiteral("mailCategory"));
}

} // namespace

class TestMailSettings : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Showing the section starts the load, and the wait ends once a value is there. A failure
    // aborts the whole run, because QVERIFY returns nothing and cannot be used in a function that
    // returns a pointer. The load's own request is then cleared, so a test that saves sees just
    // its POST.
    std::unique_ptr<MacMailSettings> shownSection() {
        auto section = std::make_unique<MacMailSettings>();
        section->show();
        if (!QTest::qWaitFor([&] { return section->value().has_value(); }, kHangMs))
            qFatal("the mail preferences did not load");
        server->clearRequests();
        return section;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // The record is in place before the sign-in, so a load started by the change of member already
    // finds it. Its id matches the member; any other would be turned away.
    void init() {
        MacSession::shared().expire();
        server->setReply("GET", kMailPath, ScriptedReply::json(mailRecord(5)));
        server->clearRequests();
        signInLocally(member(5));
    }

    void recordsReadStrictly_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("complete") << mailRecord(5) << true;
        QTest::newRow("no options") << QByteArray(
                                           R"({"success":true,"user_id":5,"enabled":true,"categories":{}})")
                                    << false;
        QTest::newRow("no user_id") << QByteArray(
                                           R"({"success":true,"enabled":true,"categories":{},"options":[]})")
                                    << false;
        QTest::newRow("user_id as text")
            << QByteArray(R"({"success":true,"user_id":"5","enabled":true,"categories":{},"options":[]})")
            << false;
        // Types are not converted: 1 is not taken for true, just as the text "5" above is not
        // taken for a number.
        QTest::newRow("enabled as 1")
            << QByteArray(R"({"success":true,"user_id":5,"enabled":1,"categories":{},"options":[]})")
            << false;
        QTest::newRow("category not a flag")
            << QByteArray(
                   R"({"success":true,"user_id":5,"enabled":true,"categories":{"a":"yes"},"options":[]})")
            << false;
        // One incomplete option fails the whole record; it is not dropped from the list.
        QTest::newRow("option without title")
            << QByteArray(
                   R"({"success":true,"user_id":5,"enabled":true,"categories":{},"options":[{"key":"a"}]})")
            << false;
    }

    void recordsReadStrictly() {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QCOMPARE(json::decode<MacMailPreference>(body).has_value(), decodes);
    }

    void switchesFollowTheRecord() {
        // Set before the section is built, so its titles are translated into English.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        auto section = shownSection();
        const QList<QCheckBox*> boxes = mailCategorySwitches(*section);
        QCOMPARE(boxes.size(), 3);
        // A known title is translated, the server's own is shown as it came.
        QCOMPARE(boxes[0]->text(), localizedText(QStringLiteral("评论")));
        // Without this the check above would also pass if the table lacked the word, since both
        // sides would then be the same Chinese text.
        QVERIFY(boxes[0]->text() != QStringLiteral("评论"));
        QCOMPARE(boxes[2]->text(), QStringLiteral("机场周报"));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
        // A category without an entry shows on.
        QVERIFY(boxes[0]->isChecked());
        // The record says false for "like" and has no entry at all for "digest", and a missing
        // entry counts as on.
        QVERIFY(!boxes[1]->isChecked());
        QVERIFY(boxes[2]->isChecked());
        // The master switch off greys them out and keeps their positions.
        section->findChild<QCheckBox*>(QStringLiteral("mailEnabled"))->setChecked(false);
        for (QCheckBox* box : boxes)
            QVERIFY(!box->isEnabled());
        QVERIFY(boxes[0]->isChecked() && !boxes[1]->isChecked());
    }

    // "digest" shows as on only because its entry is missing. Saving must not turn that into a
    // stored choice, so the key is sent only after the member has moved its switch.
    void saveSendsTheForm_data() {
        QTest::addColumn<bool>("touchDigest");
        QTest::addColumn<QString>("categories");
        QTest::newRow("untouched key not sent") << false << QStringLiteral(R"({"comment":true,"like":true})");
        QTest::newRow("touched key added")
            << true << QStringLiteral(R"({"comment":true,"digest":false,"like":true})");
    }

    void saveSendsTheForm() {
        QFETCH(bool, touchDigest);
        QFETCH(QString, categories);
        auto section = shownSection();
        // Turns "like" from false to true, which both rows expect in the form. The second row also
        // turns "digest" off and so gains a "digest":false entry.
        mailCategorySwitches(*section)[1]->setChecked(true);
        if (touchDigest)
            mailCategorySwitches(*section)[2]->setChecked(false);
        section->findChild<QCheckBox*>(QStringLiteral("mailEnabled"))->setChecked(false);
        // The server keeps "like" off whatever was asked: its record replaces the edits.
        server->setReply("POST", kMailPath, ScriptedReply::json(mailRecord(5, true, false)));
        // awaitVoid() runs the event loop until the save ends and returns something truthy if it
        // threw. A refused save must not throw either; it reports through the action's message.
        if (awaitVoid(section->save()))
            QFAIL("save threw");
        const QList<RecordedRequest> sent = server->requestsTo(kMailPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        const QMap<QString, QString> fields = mailFormFields(sent[0]);
        QCOMPARE(fields.keys(), (QList<QString>{"categories", "enabled", "expected_user_id"}));
        // Flags of the form itself are written as 0 or 1, while those inside "categories" are JSON
        // booleans.
        QCOMPARE(fields.value("enabled"), QStringLiteral("0"));
        // The id tells the server which member the edits were made for.
        QCOMPARE(fields.value("expected_user_id"), QStringLiteral("5"));
        QCOMPARE(fields.value("categories"), categories);
        QVERIFY(!section->action()->message());
        // The switches are looked up again, so the check holds whether or not the reply rebuilt
        // them. "like" was sent as true and is back to the false of the server's record.
        QVERIFY(!mailCategorySwitches(*section)[1]->isChecked());
        // In the second row "digest" was sent as false. The reply has no such entry, so it is gone
        // from the held value too.
        QVERIFY(!section->value()->categories.contains(QStringLiteral("digest")));
    }

    // Two kinds of refusal are told apart. A full record that reports failure or names another
    // member reads as an expired sign-in. A reply without a record shows the server's own message
    // if it has one, and otherwise the text for an unreadable answer.
    void refusalsKeepTheEdits_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("success false") << ScriptedReply::json(mailRecord(5, false))
                                       << localizedText(QStringLiteral("登录已过期，请重新登录"));
        QTest::newRow("another member's record")
            << ScriptedReply::json(mailRecord(6)) << localizedText(QStringLiteral("登录已过期，请重新登录"));
        QTest::newRow("refusal without record")
            << ScriptedReply::json(R"({"success":false,"message":"邮件服务维护中"})")
            << QStringLiteral("邮件服务维护中");
        // Success alone is not enough: without the record there is nothing to replace the edits
        // with, so it counts as unreadable.
        QTest::newRow("undecodable") << ScriptedReply::json(R"({"success":true})")
                                     << localizedText(QStringLiteral("服务器返回异常页面，请稍后重试"));
        QTest::newRow("html page") << ScriptedReply::bytes("<html>oops</html>", "text/html")
                                   << localizedText(QStringLiteral("服务器返回异常页面，请稍后重试"));
    }

    void refusalsKeepTheEdits() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        auto section = shownSection();
        mailCategorySwitches(*section)[1]->setChecked(true);
        server->setReply("POST", kMailPath, reply);
        if (awaitVoid(section->save()))
            QFAIL("save threw");
        QCOMPARE(section->action()->message(), message);
        QVERIFY(mailCategorySwitches(*section)[1]->isChecked());
        // The held value keeps the edit as well as the switch, so "like" is still true here
        // although the last loaded record had it false.
        QCOMPARE(section->value()->categories.value(QStringLiteral("like")), true);
    }

    // A record for the wrong member, or one marked as failed, is dropped without an alert. Replies
    // that are not a record do raise one: a refusal without a message falls back to a general
    // text, and a 503 with a message shows that message.
    void loadsOnlyTheSignedInMembersRecord_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("alert");
        QTest::newRow("another member") << ScriptedReply::json(mailRecord(6)) << QString();
        QTest::newRow("success false") << ScriptedReply::json(mailRecord(5, false)) << QString();
        QTest::newRow("no options") << ScriptedReply::json(
                                           R"({"success":true,"user_id":5,"enabled":true,"categories":{}})")
                                    << localizedText(QStringLiteral("服务器返回异常页面，请稍后重试"));
        QTest::newRow("refused") << ScriptedReply::json(R"({"success":false})")
                                 << localizedText(QStringLiteral("请求失败"));
        QTest::newRow("server error") << ScriptedReply::json(R"({"success":false,"message":"维护中"})", 503)
                                      << QStringLiteral("维护中");
    }

    void loadsOnlyTheSignedInMembersRecord() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, alert);
        // Replaces the good reply from init() before the section is shown, so that the first load
        // already meets the bad one.
        server->setReply("GET", kMailPath, reply);
        MacMailSettings section;
        section.show();
        QVERIFY(server->waitForRequests(1));
        // The silent rows leave no sign to wait for, so this gives the reply 100 ms to be handled
        // after the request has reached the server.
        QTest::qWait(100);
        QVERIFY(!section.value());
        // A missing message is turned into an empty string, which is how the rows mark "no alert".
        QCOMPARE(section.action()->message().value_or(QString()), alert);
        // Only "重新加载" is offered.
        QVERIFY(section.findChild<QPushButton*>(QStringLiteral("mailReload"))->isVisibleTo(&section));
        QVERIFY(!section.findChild<QPushButton*>(QStringLiteral("mailSave"))->isVisibleTo(&section));
        section.action()->setMessage(std::nullopt);
        // The same section must recover: once the server answers properly, one click on reload
        // fills it without building it anew.
        server->setReply("GET", kMailPath, ScriptedReply::json(mailRecord(5)));
        section.findChild<QPushButton*>(QStringLiteral("mailReload"))->click();
        QTRY_VERIFY(section.value().has_value());
    }

    void memberSwitchMidLoadAndMidSave() {
        // Member 5's reply lands after member 6 signed in: it is never shown.
        server->setReply("GET", kMailPath, delayedJsonReply(mailRecord(5), 300));
        MacMailSettings section;
        section.show();
        // The first request has to be at the server before the reply is exchanged below. Otherwise
        // it could be answered with member 6's record and no late reply would exist.
        QVERIFY(server->waitForRequests(1));
        server->setReply("GET", kMailPath, ScriptedReply::json(mailRecord(6)));
        signInLocally(member(6));
        // 0 stands for "nothing loaded yet", so the wait simply goes on until member 6's record is
        // in.
        QTRY_COMPARE(section.value().has_value() ? section.value()->userID : 0, qint64(6));
        // Longer than the 300 ms delay, so member 5's late reply has arrived by now and would have
        // replaced the value if it were accepted.
        QTest::qWait(400);
        QCOMPARE(section.value()->userID, qint64(6));

        // A save for member 6 whose reply lands after member 5 signed in: dropped, no alert, and
        // member 5's record stays on screen.
        server->setReply("POST", kMailPath, delayedJsonReply(mailRecord(6), 300));
        server->setReply("GET", kMailPath, ScriptedReply::json(mailRecord(5, true, false)));
        bool saved = false;
        // Runs the save beside the test and notes its end. The lambda captures locals by reference
        // and its coroutine reads them after being suspended, so both the lambda and `saved` must
        // live until the flag is set; the wait below sees to that.
        auto saveAndNote = [&]() -> QCoro::Task<void> {
            auto step = section.save();
            co_await std::move(step);
            saved = true;
        };
        auto saving = saveAndNote();
        // The save must have left under member 6 before the member changes. Signing in earlier
        // would test a save that never started.
        QTRY_COMPARE(server->requestsTo(kMailPath).last().method, QByteArray("POST"));
        signInLocally(member(5));
        // Just after the switch the section may be empty or may already hold the new record, but
        // never member 6's.
        QVERIFY(!section.value() || section.value()->userID == 5);
        // A dropped reply must still let save() finish, or its caller would wait forever.
        QTRY_VERIFY(saved);
        QTRY_VERIFY(section.value().has_value());
        QCOMPARE(section.value()->userID, qint64(5));
        // The record now served for member 5 has the master switch off, which tells it from the
        // one that arrived late in the first half.
        QVERIFY(!section.value()->enabled);
        QVERIFY(!section.action()->message());

        // Signed out, the section holds nothing and sends nothing on "保存".
        MacSession::shared().expire();
        QVERIFY(!section.value());
        server->clearRequests();
        if (awaitVoid(section.save()))
            QFAIL("save threw");
        // Only a POST would mean that something was saved, so a load of the same path is tolerated
        // here.
        QVERIFY(server->requestsTo(kMailPath).isEmpty() ||
                server->requestsTo(kMailPath).constLast().method == QByteArray("GET"));
    }
};

SKYVANE_TEST_MAIN(TestMailSettings)
#include "tst_mailsettings.moc"
