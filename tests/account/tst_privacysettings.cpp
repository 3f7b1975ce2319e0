/*
 * Runs the privacy settings view against a scripted HTTP server and checks what it shows and what
 * it sends. A view loads the push preferences for the signed-in member, edits go through
 * setSwitch(), and save() posts the full set and then shows the values the server answered with.
 * The server pointer and the shared session outlive a single test, so init() scripts fresh replies
 * before it signs member 5 in. The last two tests change the member while a reply is under way, to
 * show that a late answer does not reach the next member's form.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacMailSettings.h"
#include "account/MacPrivacySettings.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kPushPath = QStringLiteral("api/mobile/push_preferences.php");
const QString kMailPathForPrivacy = QStringLiteral("api/mail_preferences.php");
// The order is part of the check: bodies are built by walking this array into an ordered_json, and
// the save test compares the sent body byte for byte. A position here is also the number used with
// setSwitch() and the switch list, for example 1 for "review_approved", 3 for "appeal_approved", 6
// for "like" and 7 for "comment".
const char* const kPushKeysInOrder[] = {"custom_enabled",
                                        "review_approved",
                                        "review_rejected",
                                        "appeal_approved",
                                        "appeal_rejected",
                                        "featured",
                                        "like",
                                        "comment",
                                        "comment_reply",
                                        "photo_deleted",
                                        "feedback_reply",
                                        "permission_change",
                                        "dm_private",
                                        "dm_friend"};

// Every switch on except the ones named; "custom_enabled" as given.
QByteArray pushPreferencesReply(bool custom, const QList<const char*>& off = {}) {
    nlohmann::ordered_json preferences = nlohmann::ordered_json::object();
    for (const char* key : kPushKeysInOrder)
        preferences[key] = !off.contains(key);
    // Replaces the value the loop stored. An ordered_json keeps the place of a key that already
    // exists, so "custom_enabled" stays first.
    preferences["custom_enabled"] = custom;
    const nlohmann::ordered_json reply{{"success", true}, {"preferences", preferences}};
    return QByteArray::fromStdString(reply.dump());
}

// Callers use positions in this list as switch numbers, so it has to follow the order of
// switchLabels(); customOffGreysCategoriesAndSendsAll() compares the two.
QList<QCheckBox*> pushSwitches(const MacPrivacySettings& view) {
    return view.findChildren<QCheckBox*>(QStringLiteral("pushSwitch"));
}

// isVisibleTo() asks whether the widget would show if the view did, so the answer does not depend
// on the window being exposed on screen. A null widget counts as not shown.
bool privacyRowShown(const QWidget* widget, const QWidget* view) {
    return widget && widget->isVisibleTo(view);
}

} // namespace

class TestPrivacySettings : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Returns a view whose first load is done, so a test may edit at once. A failed load ends the
    // run through qFatal, because QVERIFY returns without a value and cannot stand in a function
    // that returns one.
    std::unique_ptr<MacPrivacySettings> shownView() {
        auto view = std::make_unique<MacPrivacySettings>();
        view->resize(560, 700);
        view->show();
        if (!QTest::qWaitFor([&] { return view->preferences().has_value(); }, kHangMs))
            qFatal("the push preferences did not load");
        // Drops the requests of the load, so that a test counts what it causes itself.
        server->clearRequests();
        return view;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // The session is ended first, so that whatever member the previous test left signed in is gone
    // before member 5 comes in. The mail path gets a refusal because the tests here look at
    // whether the mail section is shown, not at its contents.
    void init() {
        MacSession::shared().expire();
        server->setReply("GET", kPushPath, ScriptedReply::json(pushPreferencesReply(true)));
        server->setReply("GET", kMailPathForPrivacy,
                         ScriptedReply::json(
                             R"({"success":false,"user_id":5,"enabled":true,"categories":{},"options":[]})"));
        server->clearRequests();
        signInLocally(member(5));
    }

    void signedOutShowsOnlyTheHint() {
        MacSession::shared().expire();
        MacPrivacySettings view;
        view.show();
        // Gives a wrongly started load time to reach the server; without the pause the empty
        // request list at the end would prove little.
        QTest::qWait(50);
        QVERIFY(privacyRowShown(view.findChild<QLabel*>(QStringLiteral("pushSignedOut")), &view));
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("pushSignedOut"))->text(),
                 localizedText(QStringLiteral("请先登录")));
        QVERIFY(!privacyRowShown(view.mailSection(), &view));
        QVERIFY(!privacyRowShown(view.permissionSection(), &view));
        QVERIFY(!privacyRowShown(view.findChild<QWidget*>(QStringLiteral("pushPreferencesProgress")), &view));
        for (QCheckBox* box : pushSwitches(view))
            QVERIFY(!privacyRowShown(box, &view));
        QVERIFY(server->requests().isEmpty());
    }

    void customOffGreysCategoriesAndSendsAll() {
        // With "custom_enabled", "like" and "dm_friend" off, switch 0 is unchecked but usable,
        // switches 1 to 13 are greyed out, and switch 6 is unchecked as well.
        server->setReply("GET", kPushPath,
                         ScriptedReply::json(pushPreferencesReply(false, {"like", "dm_friend"})));
        auto view = shownView();
        QVERIFY(privacyRowShown(view->mailSection(), view.get()));
        QVERIFY(privacyRowShown(view->permissionSection(), view.get()));
        const QList<QCheckBox*> boxes = pushSwitches(*view);
        QCOMPARE(boxes.size(), 14);
        QList<QString> labels;
        for (QCheckBox* box : boxes)
            labels.append(box->text());
        QList<QString> expected;
        for (const QString& label : MacPrivacySettings::switchLabels())
            expected.append(localizedLabel(label));
        QCOMPARE(labels, expected);
        QVERIFY(boxes[0]->isEnabled() && !boxes[0]->isChecked());
        for (int i = 1; i < 14; ++i)
            QVERIFY2(!boxes[i]->isEnabled(), qPrintable(boxes[i]->text()));
        QVERIFY(!boxes[6]->isChecked());

        // The server refuses to turn "comment" off: its values are shown after the save.
        view->setSwitch(7, false);
        view->setSwitch(1, false); // edits of greyed-out categories are kept and sent too
        server->setReply(
            "POST", kPushPath,
            ScriptedReply::json(pushPreferencesReply(false, {"like", "dm_friend", "review_approved"})));
        // An exception from the task comes back as the result of awaitVoid(), so it has to be
        // looked at here or it would go unnoticed.
        if (awaitVoid(view->save()))
            QFAIL("save threw");
        const QList<RecordedRequest> sent = server->requestsTo(kPushPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        // The body must hold all fourteen keys, not just the two edits. Off are the three from the
        // load (custom_enabled, like, dm_friend) and the two edits (comment, review_approved).
        nlohmann::ordered_json expectedBody = nlohmann::ordered_json::object();
        for (const char* key : kPushKeysInOrder)
            expectedBody[key] = true;
        expectedBody["custom_enabled"] = false;
        expectedBody["review_approved"] = false;
        expectedBody["like"] = false;
        expectedBody["comment"] = false;
        expectedBody["dm_friend"] = false;
        QCOMPARE(sent[0].body, QByteArray::fromStdString(expectedBody.dump()));
        // The reply leaves "comment" out of its off list, so switch 7 is back on although the edit
        // turned it off, while switch 1 stays off as the server agreed.
        QVERIFY(boxes[7]->isChecked());
        QVERIFY(!boxes[1]->isChecked());
        QVERIFY(!view->error());
    }

    void failuresShowUnderTheForm() {
        // A failed load: the text, no progress, no switches.
        server->setReply("GET", kPushPath, ScriptedReply::json(R"({"success":false})"));
        MacPrivacySettings view;
        view.show();
        // The reply carries no message, so the view falls back to its own localized text. The
        // refused save further down does carry one, and that is shown as it came.
        QTRY_COMPARE(view.error(), localizedText(QStringLiteral("加载失败")));
        QVERIFY(!privacyRowShown(view.findChild<QWidget*>(QStringLiteral("pushPreferencesProgress")), &view));
        QVERIFY(privacyRowShown(view.findChild<QLabel*>(QStringLiteral("pushError")), &view));
        for (QCheckBox* box : pushSwitches(view))
            QVERIFY(!privacyRowShown(box, &view));

        // A later load clears the old text; a failed save keeps the edits and says why.
        server->setReply("GET", kPushPath, ScriptedReply::json(pushPreferencesReply(true)));
        // The sign-in alone starts the second load; the test does not ask the view to reload.
        signInLocally(member(6));
        QTRY_VERIFY(view.preferences().has_value());
        QVERIFY(!view.error());
        view.setSwitch(3, false);
        server->setReply("POST", kPushPath,
                         ScriptedReply::json(R"({"success":false,"message":"推送服务维护中"})"));
        if (awaitVoid(view.save()))
            QFAIL("save threw");
        QCOMPARE(view.error(), QStringLiteral("推送服务维护中"));
        // Switch 3 is "appeal_approved": the edit survives the refusal, and the save button stays
        // usable for another try.
        QVERIFY(!view.preferences()->appealApproved);
        QVERIFY(view.findChild<QPushButton*>(QStringLiteral("pushSave"))->isEnabled());
    }

    // The late reply has custom on and "like" off, the new one custom off and "like" on, so the
    // two final checks tell which one the view kept. The 400 ms pause outlasts the 300 ms delay;
    // without it the test could end before the old reply came in.
    void memberSwitchMidLoad() {
        server->setReply("GET", kPushPath, delayedJsonReply(pushPreferencesReply(true, {"like"}), 300));
        MacPrivacySettings view;
        view.show();
        QVERIFY(server->waitForRequests(1));
        server->setReply("GET", kPushPath, ScriptedReply::json(pushPreferencesReply(false)));
        signInLocally(member(6));
        QTRY_VERIFY(view.preferences().has_value());
        QTest::qWait(400);
        // Member 5's late reply ("like" off, custom on) never shows for member 6.
        QVERIFY(!view.preferences()->customEnabled);
        QVERIFY(view.preferences()->like);
    }

    void memberSwitchMidSave() {
        auto view = shownView();
        view->setSwitch(0, false);
        server->setReply("POST", kPushPath, delayedJsonReply(pushPreferencesReply(false, {"featured"}), 300));
        bool saved = false;
        // The lambda is named because a coroutine reaches its captures through the lambda object,
        // which must therefore live until the task has finished.
        auto saveAndNote = [&]() -> QCoro::Task<void> {
            auto step = view->save();
            co_await std::move(step);
            saved = true;
        };
        auto saving = saveAndNote();
        QVERIFY(server->waitForRequests(1));
        QVERIFY(view->saving());
        // The switches go the moment another member signs in.
        server->setReply("GET", kPushPath, delayedJsonReply(pushPreferencesReply(true, {"dm_private"}), 100));
        signInLocally(member(6));
        QVERIFY(!view->preferences());
        QVERIFY(!view->saving());
        // The save still runs to its end after the switch of member; just its result is not
        // applied.
        QTRY_VERIFY(saved);
        QTRY_VERIFY(view->preferences().has_value());
        QTest::qWait(100);
        // Member 5's save reply has custom and "featured" off, member 6's load has "dm_private"
        // off. Custom on, "featured" on and "dm_private" off can thus come from member 6's load
        // alone.
        QVERIFY(view->preferences()->customEnabled);
        QVERIFY(view->preferences()->featured);
        QVERIFY(!view->preferences()->dmPrivate);
        QVERIFY(!view->error());
        // Only member 5's save went out, under member 5's token.
        const QList<RecordedRequest> posts = [&] {
            // Loads and saves share one path, so the method has to separate them.
            QList<RecordedRequest> out;
            for (const RecordedRequest& request : server->requestsTo(kPushPath))
                if (request.method == "POST")
                    out.append(request);
            return out;
        }();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].header("Authorization"), QByteArray("Bearer local-5"));
    }
};

SKYVANE_TEST_MAIN(TestPrivacySettings)
#include "tst_privacysettings.moc"
