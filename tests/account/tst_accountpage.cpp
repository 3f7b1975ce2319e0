/*
 * Drives the account page and its name, picture and frame editor against a scripted HTTP server,
 * and checks both what the widgets show and what goes over the wire. One server lives for the
 * whole run, while init gives each test default replies, an empty request log and member 5 signed
 * in. A test overrides the replies it cares about, builds the page or a bare editor, clears the
 * log and then clicks. After a change that succeeds, a request for the member's own data follows,
 * so the tests wait for that request before they read what was sent.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacAccountView.h"
#include "account/MacProfileMediaEditor.h"
#include "community/SVProfileHeaderMetrics.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacActionState.h"
#include "ui/PageParts.h"
#include "upload/ImageFilePicker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QToolButton>
#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kAccountProfilePath = QStringLiteral("api/mobile/user_profile.php");
const QString kAccountMePath = QStringLiteral("api/mobile/me.php");
const QString kAccountUpdatePath = QStringLiteral("api/update_profile.php");
const QString kAccountBackgroundPath = QStringLiteral("api/mobile/profile_background.php");
const QString kAccountFramesPath = QStringLiteral("api/avatar_frames.php");
const QString kAccountSavePath = QStringLiteral("api/mobile/profile.php");

// The id is a parameter because the page keeps a profile only when it belongs to the signed-in
// member; loadAcceptance passes 6 to get a well-formed reply that must be refused.
QByteArray accountProfileReply(qint64 id) {
    return R"({"success":true,"user":{"id":)" + QByteArray::number(id) +
           R"(,"username":"x","created_at":"2024-03-05 10:20:00"},"stats":{"approved_count":7,"pass_rate":70}})";
}

// The name is pasted into the JSON unescaped, so it must not hold quotes or backslashes. The bio
// "b" and city "c" differ from what staffMember sets and from what the tests type, so fields
// refilled from this reply would be noticed.
QByteArray accountMeReply(qint64 id, const QByteArray& name = "member5") {
    return R"({"success":true,"user":{"id":)" + QByteArray::number(id) + R"(,"username":")" + name +
           R"(","bio":"b","city":"c"}})";
}

// One unlocked and one locked frame. The names hold an ampersand and markup because both can
// change how a menu entry is drawn.
const QByteArray kTwoFrames =
    R"({"success":true,"data":[{"id":1,"leaderboard_type":"a","name":"Gold & Co","is_unlocked":true,"is_active":true},)"
    R"({"id":2,"leaderboard_type":"b","name":"<b>Locked</b>","is_unlocked":false,"is_active":false}]})";

// The role is taken as is, unknown or oddly cased values included, which the role table relies on.
// The bio and city let headerAndOwnProfile tell that the fields were filled from the session.
User staffMember(qint64 id, const QString& role) {
    User user = member(id);
    user.role = role;
    user.bio = QStringLiteral("旧简介");
    user.city = QStringLiteral("深圳");
    return user;
}

// A picker that hands back `bytes` without a dialog, after running `meanwhile`.
MacProfileMediaEditor::ImagePicker scriptedPicker(std::optional<QByteArray> bytes,
                                                  std::function<void()> meanwhile = {},
                                                  QList<bool>* modes = nullptr) {
    // The captures live in the closure and not in the coroutine frame. That works here because the
    // task starts at once and the body never suspends, so it has finished reading them when the
    // call returns. A co_await added here would need the closure to outlive it. The list behind
    // `modes` must outlive the picker.
    return [bytes, meanwhile, modes](QWidget*, bool square) -> QCoro::Task<std::optional<QByteArray>> {
        if (modes)
            modes->append(square);
        // Runs before the bytes are handed back, so a session change made here falls between the
        // start of the picture change and its upload, as if the dialog had been open meanwhile.
        if (meanwhile)
            meanwhile();
        co_return bytes;
    };
}

// The path alone selects the requests, whatever their method. Callers clear the log first, or what
// the page loaded on being shown would be counted too.
int accountRequestCount(const FakeServer& server, const QString& path) {
    return int(server.requestsTo(path).size());
}

} // namespace

class TestAccountPage : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // The page has to be shown, since isVisible() is false for a child of a hidden window and the
    // button checks would fail. Replies must be scripted before this call, because the loads may
    // begin with it. The caller owns the page, so it is gone before the next init.
    std::unique_ptr<MacAccountView> shownPage() {
        auto page = std::make_unique<MacAccountView>();
        page->resize(900, 800);
        page->show();
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        // Set once for the process, before init first touches the shared session.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        // The test object owns the server and it is shared by the tests, which is why init has to
        // put back the handler, the replies and the log.
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        // Drops whoever the previous test left signed in. The replies are set before the new
        // sign-in, so a request made from then on finds an answer.
        MacSession::shared().expire();
        server->setHandler({});
        // These are standing defaults. A test replaces one by calling setReply again with the same
        // method and path before it builds its page.
        server->setReply("GET", kAccountProfilePath, ScriptedReply::json(accountProfileReply(5)));
        server->setReply("GET", kAccountFramesPath, ScriptedReply::json(R"({"success":true,"data":[]})"));
        server->setReply("GET", kAccountMePath, ScriptedReply::json(accountMeReply(5)));
        server->clearRequests();
        signInLocally(staffMember(5, QStringLiteral("user")));
    }

    // The two buttons follow separate rules: "operations" gets the admin button without the data
    // button. Roles are matched exactly, so "Admin" and a role outside the table get neither.
    void staffButtonsFollowTheRoleTable_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("data");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << QStringLiteral("admin") << true << true;
        QTest::newRow("reviewer") << QStringLiteral("reviewer") << true << true;
        QTest::newRow("senior_reviewer") << QStringLiteral("senior_reviewer") << true << true;
        QTest::newRow("operations") << QStringLiteral("operations") << false << true;
        QTest::newRow("user") << QStringLiteral("user") << false << false;
        QTest::newRow("unknown") << QStringLiteral("customer_service") << false << false;
        QTest::newRow("case differs") << QStringLiteral("Admin") << false << false;
    }

    void staffButtonsFollowTheRoleTable() {
        QFETCH(QString, role);
        QFETCH(bool, data);
        QFETCH(bool, admin);
        // Replaces the plain user signed in by init, before the page is built.
        signInLocally(staffMember(5, role));
        WindowHookRecorder windows;
        auto page = shownPage();
        QCOMPARE(page->dataButton()->isVisible(), data);
        QCOMPARE(page->adminButton()->isVisible(), admin);
        QSignalSpy dataRequests(page.get(), &MacAccountView::dataPageRequested);
        // click() also works on a hidden button, so a button is clicked only where the role should
        // see it; clicking regardless would raise the counts for roles that have no button.
        if (data)
            page->dataButton()->click();
        if (admin)
            page->adminButton()->click();
        QCOMPARE(dataRequests.size(), data ? 1 : 0);
        // The recorder notes a window as kind, colon and argument. The admin window has no
        // argument, hence "admin:", while a profile window reads "profile:5".
        QCOMPARE(windows.opened(), admin ? QStringList{QStringLiteral("admin:")} : QStringList());
    }

    void headerAndOwnProfile() {
        WindowHookRecorder windows;
        auto page = shownPage();
        // Compared without waiting: the name, city and bio come from the signed-in member and must
        // be there before the profile reply arrives.
        QCOMPARE(page->nameLabel()->fullText(), QStringLiteral("member5"));
        QCOMPARE(page->cityField()->text(), QStringLiteral("深圳"));
        QCOMPARE(page->bioField()->toPlainText(), QStringLiteral("旧简介"));
        QTRY_VERIFY(page->profile());
        // constFirst() needs a non-empty list, which the wait above ensures: a profile can't have
        // been accepted before its request was logged.
        QCOMPARE(server->requestsTo(kAccountProfilePath).constFirst().rawQuery, QByteArray("user_id=5"));
        // Traced from the scripted reply: approved_count 7 stays "7", pass_rate 70 gains a decimal
        // as "70.0%", and "2024-03-05 10:20:00" loses its time and becomes "2024.03.05".
        QCOMPARE(page->metrics()->values(),
                 (QStringList{QStringLiteral("7"), QStringLiteral("70.0%"), QStringLiteral("2024.03.05")}));
        page->profileButton()->click();
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("profile:5")});
    }

    void loadAcceptance_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("meanwhile"); // "", "signout", "switch"
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own profile") << ScriptedReply::json(accountProfileReply(5)) << QString() << true;
        // The reply is valid and successful, but carries id 6 while member 5 is signed in, so the
        // id alone must cause the refusal.
        QTest::newRow("another member's profile")
            << ScriptedReply::json(accountProfileReply(6)) << QString() << false;
        QTest::newRow("refused") << ScriptedReply::json(R"({"success":false,"message":"no"})") << QString()
                                 << false;
        QTest::newRow("without user") << ScriptedReply::json(R"({"success":true})") << QString() << false;
        QTest::newRow("failed request") << ScriptedReply::json(R"({})", 500) << QString() << false;
        // The 300 ms delay leaves time to change the session while the request is open. It must
        // stay clearly below the 500 ms the test waits, or the check would run before the late
        // reply had arrived and would pass without testing it.
        QTest::newRow("late, after sign-out")
            << delayedJsonReply(accountProfileReply(5), 300) << QStringLiteral("signout") << false;
        QTest::newRow("late, after another member signed in")
            << delayedJsonReply(accountProfileReply(5), 300) << QStringLiteral("switch") << false;
    }

    void loadAcceptance() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, meanwhile);
        QFETCH(bool, accepted);
        // Queued for a single request, ahead of the standing default, and before the page exists
        // so that its first load takes it.
        server->enqueueReply("GET", kAccountProfilePath, reply);
        // The second member's own load gets the default reply, member 5's profile: refused too.
        auto page = shownPage();
        // The session may change only once the request has reached the server. Changed earlier,
        // the load might never start for member 5 and the late reply would not be exercised.
        QVERIFY(server->waitForRequest("GET", kAccountProfilePath));
        if (meanwhile == u"signout")
            MacSession::shared().expire();
        else if (meanwhile == u"switch")
            signInLocally(staffMember(6, QStringLiteral("user")));
        // A kept reply may take long on a loaded machine; a refused one is given time to arrive.
        if (accepted)
            QTRY_VERIFY(page->profile().has_value());
        else
            QTest::qWait(500);
        QCOMPARE(page->profile().has_value(), accepted);
        const QString dash(QChar(0x2014));
        // A refused profile leaves the metric at its em dash placeholder, so no figures of another
        // member or an earlier session show.
        QCOMPARE(page->metrics()->value(0), accepted ? QStringLiteral("7") : dash);
        if (meanwhile == u"signout")
            QVERIFY(!page->form()->isVisible());
        if (meanwhile == u"switch")
            QCOMPARE(page->nameLabel()->fullText(), QStringLiteral("member6"));
        // No alert for a load.
        QVERIFY(!page->message());
    }

    void saveSendsTheFieldsAsTyped_data() {
        QTest::addColumn<QString>("bio");
        QTest::addColumn<QString>("city");
        // Outer spaces and the line break must reach the server untouched; a trim anywhere on the
        // way would fail this row.
        QTest::newRow("texts") << QStringLiteral("  拍飞机\n第二行 ") << QStringLiteral(" 深圳 ");
        QTest::newRow("empty") << QString() << QString();
    }

    void saveSendsTheFieldsAsTyped() {
        QFETCH(QString, bio);
        QFETCH(QString, city);
        // The delay keeps the save running long enough for the checks right after the click to see
        // it.
        server->setReply("POST", kAccountSavePath, delayedJsonReply(accountMeReply(5), 100));
        auto page = shownPage();
        QTRY_VERIFY(page->profile());
        page->bioField()->setPlainText(bio);
        page->cityField()->setText(city);
        // Removes the requests made while the page loaded, so the count of one further down can
        // only come from the save.
        server->clearRequests();
        page->saveButton()->click();
        // No event loop runs between the click and these checks, so the busy state has to be set
        // within the click itself. That also stops a second click from sending the texts twice.
        QVERIFY(page->saving());
        QVERIFY(!page->saveButton()->isEnabled());
        QVERIFY(page->savingIndicator()->isVisible());
        // The message is optional; value_or lets the poll compare an empty text until one appears.
        // By then the save must already count as finished.
        QTRY_COMPARE(page->message().value_or(QString()), QStringLiteral("已保存"));
        QVERIFY(!page->saving());
        const QJsonObject body =
            QJsonDocument::fromJson(server->requestsTo(kAccountSavePath).constFirst().body).object();
        QCOMPARE(body.value(QStringLiteral("bio")).toString(), bio);
        QCOMPARE(body.value(QStringLiteral("city")).toString(), city);
        // The fields keep what was typed; the session reloaded the member.
        QTRY_COMPARE(accountRequestCount(*server, kAccountMePath), 1);
        // The reload answered with bio "b", so this fails if a session update overwrites the text
        // in the field.
        QCOMPARE(page->bioField()->toPlainText(), bio);
    }

    void refusedSaveKeepsTheTexts() {
        // The refusal has no message of its own, so the page falls back to its general text.
        server->setReply("POST", kAccountSavePath, ScriptedReply::json(R"({"success":false})"));
        auto page = shownPage();
        page->cityField()->setText(QStringLiteral("广州"));
        page->saveButton()->click();
        QTRY_COMPARE(page->message().value_or(QString()), QStringLiteral("保存失败"));
        QCOMPARE(page->cityField()->text(), QStringLiteral("广州"));
        // The button must come back after a failure, with the text still in place, so the member
        // can try again.
        QVERIFY(page->saveButton()->isEnabled());
    }

    void signOutIsImmediate() {
        server->setReply("POST", QStringLiteral("api/mobile/logout.php"),
                         ScriptedReply::json(R"({"success":true})"));
        auto page = shownPage();
        // A single click signs out. The modal check below makes sure that no confirmation dialog
        // was put in between.
        page->logoutButton()->click();
        QTRY_VERIFY(!MacSession::shared().signedIn());
        QVERIFY(!page->form()->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // The editor.

    void nameIsSentAsTyped() {
        server->setReply("POST", kAccountUpdatePath, ScriptedReply::json(R"({"success":true})"));
        auto page = shownPage();
        MacProfileMediaEditor* editor = page->editor();
        QCOMPARE(editor->usernameField()->text(), QStringLiteral("member5"));
        // Spaces, a plus sign and Chinese characters are the cases where form encoding goes wrong
        // most easily.
        editor->usernameField()->setText(QStringLiteral(" 新 名+字 "));
        server->clearRequests();
        editor->saveNameButton()->click();
        // The reload follows an accepted change, so once it is logged the update request is in the
        // log as well and constFirst() has something to return.
        QTRY_COMPARE(accountRequestCount(*server, kAccountMePath), 1);
        const RecordedRequest sent = server->requestsTo(kAccountUpdatePath).constFirst();
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // QUrlQuery does not turn a plus into a space. The spaces therefore have to arrive as %20
        // for the decoded name to match; sent as plus signs they would stay plus signs.
        QCOMPARE(QUrlQuery(QString::fromUtf8(sent.body))
                     .queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded),
                 QStringLiteral(" 新 名+字 "));
    }

    void picturesUploadWithTheStoredName_data() {
        QTest::addColumn<bool>("avatar");
        QTest::newRow("avatar") << true;
        QTest::newRow("background") << false;
    }

    void picturesUploadWithTheStoredName() {
        QFETCH(bool, avatar);
        server->setReply("POST", kAccountUpdatePath, ScriptedReply::json(R"({"success":true})"));
        server->setReply("POST", kAccountBackgroundPath, ScriptedReply::json(R"({"success":true})"));
        auto page = shownPage();
        MacProfileMediaEditor* editor = page->editor();
        QList<bool> modes;
        editor->setImagePicker(scriptedPicker(smallJPEG(), {}, &modes));
        // The avatar request carries a username too. It must be the session's name, or choosing a
        // picture would quietly save a name that the member has typed but not submitted.
        editor->usernameField()->setText(QStringLiteral("typed but unsaved"));
        server->clearRequests();
        (avatar ? editor->avatarButton() : editor->backgroundButton())->click();
        QTRY_COMPARE(accountRequestCount(*server, kAccountMePath), 1);
        // Exactly one pick took place, asking for a square image for the avatar and an uncropped
        // one for the background.
        QCOMPARE(modes, QList<bool>{avatar});
        const QList<RecordedRequest> sent =
            server->requestsTo(avatar ? kAccountUpdatePath : kAccountBackgroundPath);
        QCOMPARE(sent.size(), 1);
        const QList<MultipartPart> parts = parseMultipart(sent.constFirst());
        // The avatar upload has the username first and the file second, the background upload has
        // just the file. In both the file comes last, which the lookup below depends on.
        if (avatar) {
            QCOMPARE(parts.size(), 2);
            QCOMPARE(parts.at(0).name, QByteArray("username"));
            QCOMPARE(parts.at(0).body, QByteArray("member5"));
        } else {
            QCOMPARE(parts.size(), 1);
        }
        const MultipartPart& file = parts.constLast();
        QCOMPARE(file.name, avatar ? QByteArray("avatar") : QByteArray("background"));
        QCOMPARE(file.filename, avatar ? QByteArray("avatar.jpg") : QByteArray("profile-background.jpg"));
        QCOMPARE(file.contentType, QByteArray("image/jpeg"));
        // The bytes from the picker go out unchanged; the editor does not encode them again.
        QCOMPARE(file.body, smallJPEG());
        // The reload after the upload must not reset a name still being edited.
        QCOMPARE(editor->usernameField()->text(), QStringLiteral("typed but unsaved"));
    }

    void nothingIsSentForAnotherMember_data() {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("signed out") << true;
        QTest::newRow("another member") << false;
    }

    void nothingIsSentForAnotherMember() {
        QFETCH(bool, signOut);
        server->setReply("GET", kAccountProfilePath, delayedJsonReply(accountProfileReply(5), 5000));
        auto editor = std::make_unique<MacProfileMediaEditor>();
        editor->show();
        // The picker changes the session before it returns the picture. The editor then holds
        // valid bytes for member 5 while nobody, or member 6, is signed in, and must drop them.
        editor->setImagePicker(scriptedPicker(smallJPEG(), [signOut] {
            if (signOut)
                MacSession::shared().expire();
            else
                signInLocally(staffMember(6, QStringLiteral("user")));
        }));
        server->clearRequests();
        auto changing = editor->changeAvatar();
        QTRY_VERIFY(!editor->action()->busy());
        // A request that should not happen can't be waited for, so a stray one gets 100 ms to
        // reach the server before the zero counts are checked.
        QTest::qWait(100);
        QCOMPARE(accountRequestCount(*server, kAccountUpdatePath), 0);
        QCOMPARE(accountRequestCount(*server, kAccountMePath), 0);
        // The alert is not raised for a member who is gone.
        QVERIFY(!editor->action()->message());
    }

    void unreadablePictureShowsThePickersError() {
        QTemporaryFile broken;
        QVERIFY(broken.open());
        broken.write("not an image at all");
        // Closing flushes the text to disk so that it can be read by path. The temporary file is
        // deleted with its object, so `broken` has to live until the picker has run.
        broken.close();
        auto editor = std::make_unique<MacProfileMediaEditor>();
        editor->show();
        const QString path = broken.fileName();
        // Calls the real preparePickedImage, so its own failure has to pass through the coroutine
        // and end as the editor's message. The wording is left open; it just must not be empty.
        editor->setImagePicker([path](QWidget*, bool square) -> QCoro::Task<std::optional<QByteArray>> {
            co_return preparePickedImage(path, square);
        });
        server->clearRequests();
        editor->avatarButton()->click();
        QTRY_VERIFY(editor->action()->message());
        QVERIFY(!editor->action()->message()->isEmpty());
        QCOMPARE(accountRequestCount(*server, kAccountUpdatePath), 0);
    }

    // A text sent by the server wins. Without one, the name and both pictures show the general
    // save failure and the frame shows a different text.
    void refusalsShowTheirTexts_data() {
        QTest::addColumn<int>("which"); // 0 name, 1 avatar, 2 background, 3 frame
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name with message")
            << 0 << QByteArray(R"({"success":false,"message":"用户名已被占用"})")
            << QStringLiteral("用户名已被占用");
        QTest::newRow("name") << 0 << QByteArray(R"({"success":false})") << QStringLiteral("保存失败");
        QTest::newRow("avatar") << 1 << QByteArray(R"({"success":false})") << QStringLiteral("保存失败");
        QTest::newRow("background") << 2 << QByteArray(R"({"success":false})") << QStringLiteral("保存失败");
        QTest::newRow("frame") << 3 << QByteArray(R"({"success":false})") << QStringLiteral("操作失败");
    }

    void refusalsShowTheirTexts() {
        QFETCH(int, which);
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        // The name and the avatar share this path, so one reply serves cases 0 and 1.
        server->setReply("POST", kAccountUpdatePath, ScriptedReply::json(reply));
        server->setReply("POST", kAccountBackgroundPath, ScriptedReply::json(reply));
        server->setReply("POST", kAccountFramesPath, ScriptedReply::json(reply));
        auto editor = std::make_unique<MacProfileMediaEditor>();
        editor->show();
        editor->setImagePicker(scriptedPicker(smallJPEG()));
        server->clearRequests();
        // The frame is chosen by a direct call, because init's frame list is empty and there is no
        // menu entry to trigger.
        if (which == 0)
            editor->saveNameButton()->click();
        else if (which == 1)
            editor->avatarButton()->click();
        else if (which == 2)
            editor->backgroundButton()->click();
        else
            auto choosing = editor->chooseFrame(1);
        QTRY_COMPARE(editor->action()->message().value_or(QString()), shown);
        // A refused change altered nothing on the server, so the member is not reloaded.
        QCOMPARE(accountRequestCount(*server, kAccountMePath), 0);
    }

    void framesMenu() {
        server->setReply("GET", kAccountFramesPath, ScriptedReply::json(kTwoFrames));
        server->setReply("POST", kAccountFramesPath, ScriptedReply::json(R"({"success":true})"));
        auto page = shownPage();
        MacProfileMediaEditor* editor = page->editor();
        QTRY_COMPARE(editor->frames().size(), 2);
        QVERIFY(editor->frameButton()->isVisible());
        const QList<QAction*> entries = editor->frameMenu()->actions();
        // Two frames plus the leading entry that takes the frame off.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("不使用头像框"));
        QVERIFY(entries.at(0)->isEnabled());
        // A single ampersand in an action's text marks a shortcut letter and is not drawn, so
        // "Gold & Co" has to be doubled to read correctly.
        QCOMPARE(entries.at(1)->text(), QStringLiteral("Gold && Co"));
        QVERIFY(entries.at(1)->isEnabled());
        QVERIFY(!entries.at(2)->isEnabled());
        // Holds for frame 1 as well, although the reply marks it active: the menu shows no check
        // marks.
        for (QAction* entry : entries)
            QVERIFY(!entry->isChecked());

        server->clearRequests();
        entries.at(1)->trigger();
        QTRY_COMPARE(accountRequestCount(*server, kAccountMePath), 1);
        RecordedRequest sent = server->requestsTo(kAccountFramesPath).constFirst();
        QCOMPARE(sent.method, QByteArray("POST"));
        // The action travels in the query and the frame id in the form body. Removal further down
        // needs no id and sends an empty body.
        QCOMPARE(sent.rawQuery, QByteArray("action=set"));
        QCOMPARE(sent.body, QByteArray("frame_id=1"));

        // A choice made while the first one is still running is ignored: wait for it to end.
        QTRY_VERIFY(!editor->action()->busy());
        QTRY_COMPARE(editor->frameMenu()->actions().size(), 3);
        server->clearRequests();
        // The entry is looked up again instead of taken from `entries`, whose pointers would
        // dangle if the reload had rebuilt the menu.
        editor->frameMenu()->actions().at(0)->trigger();
        QTRY_COMPARE(accountRequestCount(*server, kAccountMePath), 1);
        sent = server->requestsTo(kAccountFramesPath).constFirst();
        QCOMPARE(sent.rawQuery, QByteArray("action=remove"));
        QVERIFY(sent.body.isEmpty());
    }

    void noFramesNoMenu() {
        server->setReply("GET", kAccountFramesPath, ScriptedReply::json(R"({"success":false})"));
        auto page = shownPage();
        // The request is logged before the page has handled the reply, hence the short wait before
        // checking that the button stayed hidden. A failed frame list is silent: no button and no
        // alert.
        QTRY_VERIFY(server->requestsTo(kAccountFramesPath).size() == 1);
        QTest::qWait(50);
        QVERIFY(!page->editor()->frameButton()->isVisible());
        QVERIFY(!page->editor()->action()->message());
    }
};

SKYVANE_TEST_MAIN(TestAccountPage)
#include "tst_accountpage.moc"
