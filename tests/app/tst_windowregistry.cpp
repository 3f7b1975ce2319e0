/*
 * Opens windows through the registry and checks which window a scene and value lead to, what it
 * shows and when it goes away. Photo windows are told apart by their id, several scenes have a
 * single window, and main gets a new one on each open. In gated windows a session gate chooses
 * between the terms view and the content, and some content changes again with the member, so tests
 * sign in or out and look once more. Registry and session outlive a single test, so cleanup closes
 * the windows and signs out. Closed windows and replaced views go through deferred deletion, which
 * is flushed where a test counts windows or expects a QPointer to be null.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "account/MacLoginView.h"
#include "account/MacSettings.h"
#include "account/MacTermsGate.h"
#include "app/AppViewFactory.h"
#include "app/MacMainWindow.h"
#include "app/MacSessionGate.h"
#include "app/SceneWindow.h"
#include "app/WindowRegistry.h"
#include "campaign/SVNovemberCampaignDetail.h"
#include "community/MacNotificationsView.h"
#include "photo/MacPhotoDetail.h"
#include "review/MacAdminHub.h"
#include "support/Await.h"
#include "support/NovemberCampaignSeed.h"
#include "ui/KeyedView.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/WindowHooks.h"
#include "upload/MacDraftStore.h"
#include "upload/MacUploadModel.h"
#include "upload/MacUploadWindow.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The widget a keyed content shows now, or the content itself.
QWidget* shown(SceneWindow* window) {
    // A KeyedView swaps its inner widget when its key changes, so the result holds only until the
    // next change of session; tests call this again after each sign-in. While the gate shows the
    // terms there is no content, and the cast of a null pointer gives null.
    QWidget* content = window->content();
    if (auto* keyed = qobject_cast<KeyedView*>(content))
        return keyed->content();
    return content;
}

} // namespace

class TestWindowRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        acceptNovemberCampaign();
        // The factory is in place before the first test opens a window, since the tests look for
        // real feature views such as MacPhotoDetail inside.
        installAppViewFactory();
    }

    void cleanup() {
        // Windows go first: a sign-out with windows still open would make them rebuild or close
        // their content in response.
        closeAllWindows();
        signOut();
    }

    void scenes_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("main") << QStringLiteral("main") << QStringLiteral("Skyvane") << QSize(1180, 800);
        QTest::newRow("photo") << QStringLiteral("photo") << QStringLiteral("照片") << QSize(1100, 760);
        QTest::newRow("upload") << QStringLiteral("upload") << QStringLiteral("上传照片") << QSize(1100, 780);
        // The one title here that contains the value passed to open(), which is 7 for each row.
        QTest::newRow("reupload") << QStringLiteral("reupload") << QStringLiteral("重新上传 #7")
                                  << QSize(1100, 780);
        QTest::newRow("profile") << QStringLiteral("profile") << QStringLiteral("摄影师") << QSize(1000, 760);
        QTest::newRow("activity") << QStringLiteral("activity") << QStringLiteral("活动") << QSize(1000, 760);
        QTest::newRow("campaign") << QStringLiteral("november-campaign") << QStringLiteral("11月传图活动")
                                  << QSize(850, 800);
        QTest::newRow("notifications")
            << QStringLiteral("notifications") << QStringLiteral("消息通知") << QSize(740, 640);
        QTest::newRow("admin") << QStringLiteral("admin") << QStringLiteral("管理后台") << QSize(1460, 900);
    }

    void scenes() {
        QFETCH(QString, scene);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        SceneWindow* window = registry().open(scene, 7);
        QVERIFY(window);
        QCOMPARE(window->sceneID(), scene);
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->scene().defaultSize, size);
        // That size where the screen has room for it (the test's screen is 800 wide), never below
        // the content's minimum.
        const QSize room = window->screen()->availableGeometry().size();
        // The order decides: boundedTo() takes the smaller of each side and expandedTo() then the
        // larger, so the minimum wins over the screen. With 800 pixels of width available, the
        // photo window's 1100 becomes 800, and a minimum width of 900 would bring it back up to
        // 900.
        QCOMPARE(window->size(), size.boundedTo(room).expandedTo(window->minimumSize()));
        QVERIFY(window->gate());
        // The rows run with nobody signed in, and that state passes the gate.
        QCOMPARE(window->gate()->state(), MacSessionGate::State::Open);
    }

    // "gallery" is a page inside the main window, not a scene, so open() returns null for it.
    void unknownSceneOpensNothing() { QVERIFY(!registry().open(QStringLiteral("gallery"))); }

    void photoOpenedTwiceForOneIdRaisesOneWindow() {
        SceneWindow* first = registry().open(QStringLiteral("photo"), 57);
        SceneWindow* again = registry().open(QStringLiteral("photo"), 57);
        QCOMPARE(again, first);
        QCOMPARE(registry().windows(QStringLiteral("photo")).size(), 1);
        auto* detail = qobject_cast<MacPhotoDetail*>(first->content());
        QVERIFY(detail);
        // The id given to open() has to reach the view, not only the registry's own lookup.
        QCOMPARE(detail->photoID(), 57);

        SceneWindow* other = registry().open(QStringLiteral("photo"), 58);
        QVERIFY(other != first);
        QCOMPARE(registry().windows(QStringLiteral("photo")).size(), 2);

        // Closed windows are forgotten: the next open makes a new one.
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(registry().windows(QStringLiteral("photo")).size(), 1);
        QVERIFY(registry().open(QStringLiteral("photo"), 57));
        // Photo 58 was open the whole time, so the new window for 57 brings the count from one
        // back to two.
        QCOMPARE(registry().windows(QStringLiteral("photo")).size(), 2);
    }

    // Feature folders reach the registry only through the window hooks it installs.
    void windowHooksOpenAndDismissThroughTheRegistry() {
        // The call is made for its side effect: the registry has to exist, with its hooks
        // installed, before openWindow() is used.
        registry();
        openWindow(scene::kPhoto, 7);
        openWindow(scene::kPhoto, 7);
        openWindow(scene::kSettings);
        QCOMPARE(registry().windows(QStringLiteral("photo")).size(), 1);
        QPointer<SceneWindow> photo = registry().find(QStringLiteral("photo"), 7);
        QVERIFY(photo && photo->isVisible());
        // A dismissal names both scene and id: 8 matches no open window, 7 does.
        dismissWindow(scene::kPhoto, 8);
        dismissWindow(scene::kPhoto, 7);
        flushDeletes();
        // Either outcome counts as closed: the window has been deleted and the QPointer is null,
        // or it still exists but is hidden.
        QVERIFY(!photo || !photo->isVisible());
        QVERIFY(registry().windows(QStringLiteral("photo")).isEmpty());
        QCOMPARE(registry().windows(QStringLiteral("settings")).size(), 1);
    }

    void photoWithoutValueIsUnavailable() {
        SceneWindow* window = registry().open(QStringLiteral("photo"));
        // A photo scene opened without an id still gives a window, with a notice in the place of
        // the photo view.
        auto* notice = qobject_cast<MacContentUnavailableView*>(window->content());
        QVERIFY(notice);
        QVERIFY(!qobject_cast<MacPhotoDetail*>(window->content()));
        QCOMPARE(notice->title(), QStringLiteral("照片"));
    }

    void singleScenesHaveOneWindow() {
        for (const QString& scene :
             {QStringLiteral("upload"), QStringLiteral("notifications"), QStringLiteral("admin"),
              QStringLiteral("november-campaign"), QStringLiteral("settings")}) {
            SceneWindow* first = registry().open(scene);
            // The second call passes a value, 3, and still gets the first window, so the value is
            // no part of the identity of these scenes.
            QCOMPARE(registry().open(scene, 3), first);
            QCOMPARE(registry().windows(scene).size(), 1);
        }
    }

    void mainOpensANewWindowEachTime() {
        SceneWindow* first = registry().open(QStringLiteral("main"));
        // The same call twice, with no value either time, gives two windows; main is never looked
        // up among the open ones.
        SceneWindow* second = registry().open(QStringLiteral("main"));
        QVERIFY(first != second);
        QCOMPARE(registry().windows(QStringLiteral("main")).size(), 2);
        QVERIFY(first->findChild<MacMainWindow*>());
    }

    void adminContentFollowsSession() {
        SceneWindow* window = registry().open(QStringLiteral("admin"));
        QVERIFY(qobject_cast<MacLoginView*>(shown(window)));

        signIn(member(12, QStringLiteral("reviewer")));
        QVERIFY(qobject_cast<MacAdminHub*>(shown(window)));
        // Held through a QPointer so that the next step can tell a destroyed console from one that
        // is merely no longer shown.
        QPointer<QWidget> console = shown(window);

        // A change of role rebuilds the console; a member outside the staff roles is refused.
        signIn(member(12, QStringLiteral("user")));
        flushDeletes();
        // The id is 12 both times and only the role differs, so a rebuild keyed on the member's id
        // alone would leave the reviewer's console standing. Once the deletes are flushed, the old
        // console must be gone, not hidden.
        QVERIFY(!console);
        auto* notice = qobject_cast<MacContentUnavailableView*>(shown(window));
        QVERIFY(notice);
        QVERIFY(!qobject_cast<MacAdminHub*>(shown(window)));
        QCOMPARE(notice->title(), QStringLiteral("无权访问"));

        signOut();
        QVERIFY(qobject_cast<MacLoginView*>(shown(window)));
    }

    void notificationsSwitchToListOnSignIn() {
        SceneWindow* window = registry().open(QStringLiteral("notifications"));
        QVERIFY(qobject_cast<MacLoginView*>(shown(window)));
        signIn(member(4, QStringLiteral("user")));
        QPointer<QWidget> list = shown(window);
        QVERIFY(qobject_cast<MacNotificationsView*>(list));
        // Another member keeps the list view.
        signIn(member(5, QStringLiteral("user")));
        // Unlike the admin console, this view depends only on whether somebody is signed in: going
        // from member 4 to member 5 keeps the very same widget.
        QCOMPARE(shown(window), list.data());
    }

    void uploadWindowsCloseWhenTheMemberChanges() {
        // The member signs in before the windows open, so both forms belong to member 4 when the
        // next member arrives.
        signIn(member(4, QStringLiteral("user")));
        QPointer<SceneWindow> upload = registry().open(QStringLiteral("upload"));
        QPointer<SceneWindow> reupload = registry().open(QStringLiteral("reupload"), 57);
        QPointer<QWidget> form = shown(upload);
        QVERIFY(qobject_cast<MacUploadWindow*>(form));
        // The value 57 is used twice: the form takes it as the photo to replace, and the window
        // puts it in its title.
        QCOMPARE(qobject_cast<MacUploadWindow*>(shown(reupload))->reuploadPhotoID(), 57);
        QCOMPARE(reupload->windowTitle(), QStringLiteral("重新上传 #57"));

        // Another member: both windows close rather than show a fresh form.
        signIn(member(9, QStringLiteral("user")));
        flushDeletes();
        // The closing may be queued, so it is polled. A deleted window and a hidden one both pass.
        QTRY_VERIFY(!upload || !upload->isVisible());
        QTRY_VERIFY(!reupload || !reupload->isVisible());
        QVERIFY(!form || !form->isVisible());
    }

    // A window that opened a draft of either kind still closes itself, and only itself, on every
    // way out: its content sits in the window it was opened as, whatever the draft changed.
    void uploadWindowClosesItselfWhateverDraftItOpened_data() {
        // An empty value means a plain upload and a number means a new upload of that photo, for
        // the window as well as for the draft. The numbers differ, 42 and 43, so a draft always
        // changes what the form was opened with, except when both are empty.
        QTest::addColumn<std::optional<qint64>>("window");
        QTest::addColumn<std::optional<qint64>>("draft");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("owner"); // one per row: no row finds another's saved work
        // Two windows, two drafts and three ways out make 12 rows, with owners 100 to 111. The
        // "other member" rows sign in owner + 100, so 200 to 211 at most, which never meets the
        // owner of another row.
        qint64 owner = 100;
        for (const auto& window : {std::optional<qint64>(), std::optional<qint64>(42)}) {
            for (const auto& draft : {std::optional<qint64>(), std::optional<qint64>(43)}) {
                for (const char* path : {"cancel", "other member", "sign-out"}) {
                    QTest::addRow("%s window, %s draft, %s", window ? "reupload" : "upload",
                                  draft ? "reupload" : "upload", path)
                        << window << draft << QString::fromLatin1(path) << owner++;
                }
            }
        }
    }
    void uploadWindowClosesItselfWhateverDraftItOpened() {
        QFETCH(std::optional<qint64>, window);
        QFETCH(std::optional<qint64>, draft);
        QFETCH(QString, path);
        QFETCH(qint64, owner);
        signIn(member(owner, QStringLiteral("user")));
        QPointer<SceneWindow> upload = registry().open(QStringLiteral("upload"));
        QPointer<SceneWindow> reupload = registry().open(QStringLiteral("reupload"), 42);
        // Both windows are open in each row; the window column only picks which one is tested. The
        // other is kept to see whether it survives.
        QPointer<SceneWindow> tested = window ? reupload : upload;
        QPointer<SceneWindow> other = window ? upload : reupload;
        auto* form = qobject_cast<MacUploadWindow*>(shown(tested));
        QVERIFY(form);
        // Whether recovery can be written is settled some time after the window opens, so the
        // draft is opened only once the form reports it.
        QTRY_VERIFY(form->recoveryWritable());

        MacDraftRecord record;
        record.id = QUuid::createUuid();
        // The draft carries the id of the member who is signed in, so it is opened by its own
        // owner.
        record.ownerID = owner;
        record.date = QDateTime::currentDateTimeUtc();
        record.form.title = QStringLiteral("草稿");
        record.reuploadPhotoID = draft;
        QVERIFY(!awaitVoid(form->model()->openDraft(record, QStringLiteral("kai"))));
        // From here the form's photo id comes from the draft: an upload window with draft 43
        // reports 43, and the window for 42 with a plain draft reports none. A form that looked up
        // its window by this id would miss its own window, so closing has to go by the window it
        // sits in.
        QCOMPARE(form->reuploadPhotoID(), draft);

        if (path == u"cancel")
            form->findChild<QPushButton*>(QStringLiteral("uploadCancelButton"))->click();
        else if (path == u"other member")
            signIn(member(owner + 100, QStringLiteral("user")));
        else
            signOut();
        QTRY_VERIFY(!tested || !tested->isVisible());
        // The other two ways out change the member, which closes upload windows by itself, so only
        // "cancel" can show that the other window is left alone.
        flushDeletes();
        // "取消" leaves the member's other upload window alone.
        if (path == u"cancel")
            QVERIFY(other && other->isVisible());
    }

    void uploadWindowOpenedSignedOutShowsTheFormAfterSignIn() {
        QPointer<SceneWindow> upload = registry().open(QStringLiteral("upload"));
        // Signed out, the upload scene already has its MacUploadWindow, with a login view inside
        // and no model yet. This differs from the admin and notifications scenes, where the login
        // view takes the place of the content.
        QVERIFY(qobject_cast<MacUploadWindow*>(shown(upload)));
        QVERIFY(!qobject_cast<MacUploadWindow*>(shown(upload))->model());
        QVERIFY(shown(upload)->findChild<MacLoginView*>());

        signIn(member(4, QStringLiteral("user")));
        flushDeletes();
        // Going from nobody to member 4 must not count as a change of member, or the window would
        // close just as the member signed in from it.
        QVERIFY(upload && upload->isVisible());
        auto* window = qobject_cast<MacUploadWindow*>(shown(upload));
        QVERIFY(window && window->model());
        QCOMPARE(window->model()->ownerID(), 4);

        // Once the form has an owner, losing that member closes the window, as a switch to another
        // member does.
        signOut();
        flushDeletes();
        QTRY_VERIFY(!upload || !upload->isVisible());
    }

    void campaignWindowKnowsTheViewer() {
        SceneWindow* window = registry().open(QStringLiteral("november-campaign"));
        // The detail view sits somewhere inside the content, so it is searched for instead of cast
        // from content().
        auto* detail = window->content()->findChild<SVNovemberCampaignDetail*>();
        QVERIFY(detail);
        QCOMPARE(detail->viewerID(), std::nullopt);
        signIn(member(21, QStringLiteral("reviewer")));
        // The same pointer is read after the sign-in: the view has to stay and take the new viewer
        // in place, not be rebuilt.
        QCOMPARE(detail->viewerID(), 21);
        QCOMPARE(detail->viewerRole(), QStringLiteral("reviewer"));
    }

    void termsGateInEveryGatedWindowButSettings() {
        SceneWindow* main = registry().open(QStringLiteral("main"));
        SceneWindow* photo = registry().open(QStringLiteral("photo"), 1);
        SceneWindow* settings = registry().open(QStringLiteral("settings"));
        // Without a gate the settings window keeps its content through each change of session
        // below.
        QVERIFY(!settings->gate());
        QVERIFY(settings->findChild<MacSettings*>());

        // The third argument is the terms revision the member has accepted. Left out, the helper's
        // default passes the gate, as the second sign-in of contentIsRebuiltWhenTheGateOpensAgain
        // shows.
        signIn(member(44, QStringLiteral("user"), QStringLiteral("20250101")));
        for (SceneWindow* window : {main, photo}) {
            QCOMPARE(window->gate()->state(), MacSessionGate::State::Terms);
            QVERIFY(qobject_cast<MacTermsGate*>(window->gate()->current()));
            // While the terms are shown the window has no content at all, not content covered by
            // the gate.
            QVERIFY(!window->content());
        }
        // Searching the widget tree as well makes sure that no main view is left hidden behind the
        // terms.
        QVERIFY(!main->findChild<MacMainWindow*>());
        QVERIFY(settings->findChild<MacSettings*>());

        // A missing revision needs consent too; signing out opens the content, with no member.
        signIn(member(44, QStringLiteral("user"), std::nullopt));
        QCOMPARE(main->gate()->state(), MacSessionGate::State::Terms);
        signOut();
        QCOMPARE(main->gate()->state(), MacSessionGate::State::Open);
        QVERIFY(main->findChild<MacMainWindow*>());
        QVERIFY(qobject_cast<MacPhotoDetail*>(photo->content()));
    }

    void contentIsRebuiltWhenTheGateOpensAgain() {
        SceneWindow* main = registry().open(QStringLiteral("main"));
        // The page is stored as a property of the window itself, not of the view inside, and that
        // is why it survives the view.
        main->setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("gallery"));
        QPointer<MacMainWindow> before = main->findChild<MacMainWindow*>();
        // A revision that does not match closes the gate, and the content is destroyed with it.
        signIn(member(44, QStringLiteral("user"), QStringLiteral("old")));
        flushDeletes();
        QVERIFY(!before);
        signIn(member(44, QStringLiteral("user")));
        // The old view is known to be gone, so what is found here was built after the gate opened
        // again. It reads its page from the window's property.
        auto* after = main->findChild<MacMainWindow*>();
        QVERIFY(after);
        // Scene storage outlives the content.
        QCOMPARE(after->selectedPage(), MacPage::gallery);
    }

    void termsGateControls() {
        // The member is signed in before the window opens, so the gate starts on the terms and no
        // content is built first.
        signIn(member(44, QStringLiteral("user"), QStringLiteral("old")));
        SceneWindow* main = registry().open(QStringLiteral("main"));
        auto* gate = qobject_cast<MacTermsGate*>(main->gate()->current());
        QVERIFY(gate);
        auto* accept = gate->findChild<QPushButton*>(QStringLiteral("termsAccept"));
        auto* agreed = gate->findChild<QCheckBox*>(QStringLiteral("termsAgreed"));
        auto* signOutButton = gate->findChild<QPushButton*>(QStringLiteral("termsSignOut"));
        QVERIFY(accept && agreed && signOutButton);
        QVERIFY(!accept->isEnabled());
        agreed->setChecked(true);
        QVERIFY(accept->isEnabled());
        // The button has to follow the box in both directions: taking the tick away disables it
        // again.
        agreed->setChecked(false);
        QVERIFY(!accept->isEnabled());
        // Signing out does not depend on the tick, so a member who does not agree still has a way
        // past the terms.
        QVERIFY(signOutButton->isEnabled());
    }

    void mainWindowsAreRestoredWithTheirPages() {
        SceneWindow* first = registry().open(QStringLiteral("main"));
        SceneWindow* second = registry().open(QStringLiteral("main"));
        first->setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("map"));
        second->setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("activities"));
        // The windows are saved explicitly and then deleted, not closed, because closing a main
        // window has its own effect on what is kept; see lastClosedMainWindowIsKept.
        registry().saveMainWindows({first, second});
        // The process ends with both windows open.
        delete first;
        delete second;

        registry().restoreMainWindows();
        const QList<SceneWindow*> mains = registry().windows(QStringLiteral("main"));
        QCOMPARE(mains.size(), 2);
        // The order matters too: the windows come back in the order of the list that was saved,
        // map first and activities second.
        QCOMPARE(mains[0]->findChild<MacMainWindow*>()->selectedPage(), MacPage::map);
        QCOMPARE(mains[1]->findChild<MacMainWindow*>()->selectedPage(), MacPage::activities);
    }

    // Closing windows one by one keeps only the last: first closes on the map page and is
    // forgotten, second closes on the gallery page and is the one that returns.
    void lastClosedMainWindowIsKept() {
        SceneWindow* first = registry().open(QStringLiteral("main"));
        SceneWindow* second = registry().open(QStringLiteral("main"));
        first->setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("map"));
        second->setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("gallery"));
        first->close();
        second->close();
        // The closed windows have to leave the registry before the restore, or the count below
        // could include them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        registry().restoreMainWindows();
        const QList<SceneWindow*> mains = registry().windows(QStringLiteral("main"));
        QCOMPARE(mains.size(), 1);
        QCOMPARE(mains[0]->findChild<MacMainWindow*>()->selectedPage(), MacPage::gallery);
    }
};

SKYVANE_TEST_MAIN(TestWindowRegistry)
#include "tst_windowregistry.moc"
