/*
 * Opens real scene windows through the registry and checks their menu commands: texts, keys,
 * places in the menus and when each is offered. The commands are QActions found by object name,
 * then either triggered directly or reached by a key sent to a window that was first brought to
 * the front. The signed-in member's role and terms revision decide part of the result, so many
 * tests sign in before or after opening a window. cleanup() closes the windows and ends the
 * session, so each test starts signed out. Expected texts are Simplified Chinese.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "app/MacCommands.h"
#include "app/MacMainWindow.h"
#include "app/SceneWindow.h"
#include "app/WindowRegistry.h"
#include "photo/MacPhotoDetail.h"
#include "photo/MacPhotoInspector.h"
#include "support/NovemberCampaignSeed.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Searches the whole object tree of the window, so it also finds actions owned by a view inside
// it, such as photoZoomIn. An unknown name gives null, which most callers dereference at once.
QAction* command(SceneWindow* window, const QString& name) {
    return window->findChild<QAction*>(name);
}

// The window in front, with the keyboard focus, as a person would type into it.
SceneWindow* activeWindow(const QString& scene, std::optional<qint64> value = std::nullopt) {
    SceneWindow* window = registry().open(scene, value);
    window->activateWindow();
    // A failed activation is only logged and the test goes on, so this warning explains a key
    // check that fails further down.
    if (!QTest::qWaitForWindowActive(window))
        qWarning("window did not become active");
    return window;
}

} // namespace

class TestMacCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        acceptNovemberCampaign();
    }

    // Qt Test runs this after every test function and every data row, also after a failure.
    // Without it, the "signed out" row and the checks that count windows would see what an earlier
    // test left behind.
    void cleanup() {
        closeAllWindows();
        signOut();
    }

    void shortcuts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("upload") << QStringLiteral("uploadCommand") << QStringLiteral("上传照片")
                                << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("admin") << QStringLiteral("adminCommand") << QStringLiteral("管理后台")
                               << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M);
        QTest::newRow("search") << QStringLiteral("searchCommand") << QStringLiteral("搜索")
                                << QKeySequence(Qt::CTRL | Qt::Key_F);
    }

    void shortcuts() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QKeySequence, shortcut);
        // The console command is hidden from plain users, as itemsFollowTheSession() checks, so
        // the rows run with a staff role.
        signIn(member(1, QStringLiteral("admin")));
        SceneWindow* window = registry().open(QStringLiteral("main"));
        QAction* action = command(window, name);
        // A failed QVERIFY returns from the test, so the lines below never dereference a null
        // action.
        QVERIFY(action);
        QCOMPARE(action->text(), title);
        QCOMPARE(action->shortcut(), shortcut);
    }

    void menuPlacement() {
        SceneWindow* window = registry().open(QStringLiteral("main"));
        const QList<QAction*> menus = window->menuBar()->actions();
        // Also guards the fixed indexes below: a shorter menu bar ends the test here.
        QCOMPARE(menus.size(), 3);
        const QList<QAction*> file = menus[0]->menu()->actions();
        const QList<QAction*> edit = menus[1]->menu()->actions();
        // After the new-window item, in the File menu; the editing commands and then search in the
        // Edit menu.
        QCOMPARE(file.at(0)->objectName(), QStringLiteral("newWindowCommand"));
        // Positions count separators too, because actions() returns them along with the commands.
        QCOMPARE(file.at(2)->objectName(), QStringLiteral("uploadCommand"));
        QCOMPARE(file.at(3)->objectName(), QStringLiteral("adminCommand"));
        // Separators are skipped, so the test fixes the order of the editing commands but not how
        // they are grouped.
        QStringList editNames;
        for (const QAction* action : edit) {
            if (!action->isSeparator())
                editNames.append(action->objectName());
        }
        QCOMPARE(editNames, (QStringList{QStringLiteral("undoCommand"), QStringLiteral("redoCommand"),
                                         QStringLiteral("cutCommand"), QStringLiteral("copyCommand"),
                                         QStringLiteral("pasteCommand"), QStringLiteral("selectAllCommand"),
                                         QStringLiteral("searchCommand")}));
        QCOMPARE(command(window, QStringLiteral("undoCommand"))->text(), QStringLiteral("撤销"));
        QCOMPARE(command(window, QStringLiteral("selectAllCommand"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_A));
    }

    // The editing commands act on the field that has the focus, and offer only what it can do.
    void editingCommandsActOnTheFocusedField() {
        SceneWindow* window = activeWindow(QStringLiteral("main"));
        // Nobody is signed in during this test, so the account page holds the sign-in form with
        // the two fields used below.
        window->findChild<MacMainWindow*>()->setStoredPage(QStringLiteral("account"));
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("loginAccount"));
        QVERIFY(field);
        field->setFocus();
        // Focus may arrive only after the event loop has run, hence the retrying compare. The
        // editing commands look for the focused field, so typing and triggering must wait for it.
        QTRY_COMPARE(window->focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("pilot"));
        QMenu* edit = window->menuBar()->actions().at(1)->menu();
        // Emitting the signal stands in for opening the menu, without a popup that could take the
        // focus from the field. The enabled states are read only between this and aboutToHide().
        Q_EMIT edit->aboutToShow();
        QVERIFY(command(window, QStringLiteral("undoCommand"))->isEnabled());
        QVERIFY(!command(window, QStringLiteral("copyCommand"))->isEnabled()); // nothing selected
        Q_EMIT edit->aboutToHide();

        // An explicitly disabled QAction ignores trigger(). Copy was off a moment ago for want of
        // a selection, so these steps also show that the commands work again once the menu has
        // closed.
        command(window, QStringLiteral("selectAllCommand"))->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("pilot"));
        command(window, QStringLiteral("cutCommand"))->trigger();
        QCOMPARE(field->text(), QString());
        // The cut is undone as one step: the empty field goes back to the whole "pilot", not to a
        // single letter.
        command(window, QStringLiteral("undoCommand"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("pilot"));

        // A password is never copied out of its field.
        auto* password = window->findChild<QLineEdit*>(QStringLiteral("loginPassword"));
        QVERIFY(password && password->echoMode() == QLineEdit::Password);
        password->setFocus();
        QTRY_COMPARE(window->focusWidget(), password);
        QTest::keyClicks(password, QStringLiteral("secret"));
        // With everything selected, an ordinary field would offer copy and cut. That they are off
        // below is therefore due to the echo mode and not to a missing selection.
        password->selectAll();
        Q_EMIT edit->aboutToShow();
        QVERIFY(!command(window, QStringLiteral("copyCommand"))->isEnabled());
        QVERIFY(!command(window, QStringLiteral("cutCommand"))->isEnabled());
        // Text may still go into a password field; only the two commands that take it out are off.
        QVERIFY(command(window, QStringLiteral("pasteCommand"))->isEnabled());
        Q_EMIT edit->aboutToHide();
    }

    // Old terms switch off upload and the console for everyone. A reviewer then still sees the
    // console item, disabled, while a plain user does not see it at all.
    void itemsFollowTheSession_data() {
        QTest::addColumn<QString>("role"); // empty: signed out
        QTest::addColumn<QString>("terms");
        QTest::addColumn<bool>("uploadEnabled");
        QTest::addColumn<bool>("adminVisible");
        QTest::addColumn<bool>("adminEnabled");
        // Taken from the constant, so these rows still hold when the revision is raised; "1" plays
        // the outdated one.
        const QString current = QString::fromLatin1(kCurrentTermsRevision);
        // Without a role no one signs in, so the terms value of this row serves only the search
        // check at the end.
        QTest::newRow("signed out") << QString() << current << false << false << false;
        QTest::newRow("user") << QStringLiteral("user") << current << true << false << false;
        QTest::newRow("operations") << QStringLiteral("operations") << current << true << true << true;
        QTest::newRow("reviewer") << QStringLiteral("reviewer") << current << true << true << true;
        QTest::newRow("reviewer, old terms")
            << QStringLiteral("reviewer") << QStringLiteral("1") << false << true << false;
        QTest::newRow("user, old terms")
            << QStringLiteral("user") << QStringLiteral("1") << false << false << false;
    }

    void itemsFollowTheSession() {
        QFETCH(QString, role);
        QFETCH(QString, terms);
        QFETCH(bool, uploadEnabled);
        QFETCH(bool, adminVisible);
        QFETCH(bool, adminEnabled);
        // The window opens before anyone signs in, so the test shows that menus already built
        // follow the session. The checks come straight after signIn() with no retry, so the
        // actions must be up to date by then.
        SceneWindow* window = registry().open(QStringLiteral("main"));
        if (!role.isEmpty())
            signIn(member(2, role, terms));
        QCOMPARE(command(window, QStringLiteral("uploadCommand"))->isEnabled(), uploadEnabled);
        QCOMPARE(command(window, QStringLiteral("adminCommand"))->isVisible(), adminVisible);
        QCOMPARE(command(window, QStringLiteral("adminCommand"))->isEnabled(), adminEnabled);
        // Search needs the main window's content, which the terms gate hides.
        QCOMPARE(command(window, QStringLiteral("searchCommand"))->isEnabled(),
                 terms == kCurrentTermsRevision);
    }

    void ctrlOWhileSignedOutDoesNothing() {
        // A window shortcut fires only in the active window, so the key tests go through
        // activeWindow() instead of registry().open().
        SceneWindow* window = activeWindow(QStringLiteral("main"));
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(registry().windows(QStringLiteral("upload")).isEmpty());
    }

    void ctrlOOpensOneUploadWindow() {
        signIn(member(2, QStringLiteral("user")));
        SceneWindow* window = activeWindow(QStringLiteral("main"));
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(registry().windows(QStringLiteral("upload")).size(), 1);
        // The upload window has come to the front, so the main window must be activated again
        // before the second key press. That press has to reuse the open upload window.
        window = activeWindow(QStringLiteral("main"));
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(registry().windows(QStringLiteral("upload")).size(), 1);
    }

    void ctrlShiftMOpensTheConsoleOnce() {
        signIn(member(2, QStringLiteral("operations")));
        SceneWindow* window = activeWindow(QStringLiteral("main"));
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(registry().windows(QStringLiteral("admin")).size(), 1);
        // The second press comes from a photo window: the command works there too, and finds the
        // console that is already open.
        QTest::keyClick(activeWindow(QStringLiteral("photo"), 3), Qt::Key_M,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(registry().windows(QStringLiteral("admin")).size(), 1);
    }

    void ctrlShiftMIsAbsentForMembers() {
        signIn(member(2, QStringLiteral("user")));
        SceneWindow* window = activeWindow(QStringLiteral("main"));
        // For a plain user the action is both hidden and disabled, so its keys start nothing.
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(registry().windows(QStringLiteral("admin")).isEmpty());
    }

    void searchWorksOnlyInAMainWindow() {
        SceneWindow* photo = activeWindow(QStringLiteral("photo"), 8);
        // A photo window has these commands as well, but disabled rather than left out.
        QVERIFY(!command(photo, QStringLiteral("searchCommand"))->isEnabled());
        QVERIFY(!command(photo, QStringLiteral("toggleSidebarCommand"))->isEnabled());

        SceneWindow* main = activeWindow(QStringLiteral("main"));
        QVERIFY(command(main, QStringLiteral("searchCommand"))->isEnabled());
        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        auto* content = main->findChild<MacMainWindow*>();
        QVERIFY(content->showSearch());
        // Ends the search sheet, so that cleanup() does not close a main window with the search
        // still open.
        content->searchSheet()->reject();
    }

    // The photo window's commands with keys are in its View menu: the very actions of the view,
    // with their keys, and the menu's items do what the keys do.
    void photoWindowViewMenu() {
        SceneWindow* window = activeWindow(QStringLiteral("photo"), 8);
        auto* detail = window->findChild<MacPhotoDetail*>();
        QVERIFY(detail);
        QStringList names;
        QList<QKeySequence> keys;
        for (QAction* action : window->commands()->viewMenu()->actions()) {
            if (action->isSeparator())
                continue;
            // Names and keys are gathered in the same pass, so an index means the same action in
            // both lists.
            names.append(action->objectName());
            keys.append(action->shortcut());
            QVERIFY2(!action->text().isEmpty(), qPrintable(action->objectName()));
        }
        QCOMPARE(names,
                 (QStringList{QStringLiteral("photoZoomIn"), QStringLiteral("photoZoomOut"),
                              QStringLiteral("photoActualSize"), QStringLiteral("photoFit"),
                              QStringLiteral("photoInspectorToggle"), QStringLiteral("toggleSidebarCommand"),
                              QStringLiteral("toggleToolbarCommand")}));
        // Only the five photo commands have their keys compared; the sidebar and toolbar items
        // after them are left to the name check.
        QCOMPARE(
            keys.mid(0, 5),
            (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Equal),
                                 QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_0),
                                 QKeySequence(Qt::CTRL | Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_I)}));
        QCOMPARE(command(window, QStringLiteral("photoZoomIn"))->text(), QStringLiteral("放大"));
        QCOMPARE(command(window, QStringLiteral("photoActualSize"))->text(), QStringLiteral("实际大小"));

        // Menu and keys share one zoom value: trigger gives 1.25, Ctrl+= gives 1.5, Ctrl+- gives
        // 1.25 again, a step of 0.25 each time.
        command(window, QStringLiteral("photoZoomIn"))->trigger();
        QCOMPARE(detail->zoom(), 1.25);
        QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(detail->zoom(), 1.5);
        QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(detail->zoom(), 1.25);
        // A zoom of 1.0 alone would not prove that the command switched the view to actual pixels,
        // so the flag is checked as well.
        command(window, QStringLiteral("photoActualSize"))->trigger();
        QCOMPARE(detail->zoom(), 1.0);
        QVERIFY(detail->actualPixels());
        QVERIFY(detail->inspector()->isVisibleTo(detail));
        QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(!detail->inspector()->isVisibleTo(detail));

        // A main window's View menu holds its own two items only.
        SceneWindow* main = activeWindow(QStringLiteral("main"));
        // The size counts separators too, so neither a photo command nor a stray separator may
        // turn up here.
        QCOMPARE(main->commands()->viewMenu()->actions().size(), 2);
    }

    void viewMenuHidesSidebarAndToolbar() {
        SceneWindow* window = registry().open(QStringLiteral("main"));
        auto* content = window->findChild<MacMainWindow*>();
        QAction* sidebar = command(window, QStringLiteral("toggleSidebarCommand"));
        QAction* toolbar = command(window, QStringLiteral("toggleToolbarCommand"));
        // The text names what the next trigger will do, so it has to change with each one: "hide"
        // while the sidebar shows, "show" once it is gone.
        QCOMPARE(sidebar->text(), QStringLiteral("隐藏边栏"));
        sidebar->trigger();
        QVERIFY(!content->sidebarVisible());
        QCOMPARE(sidebar->text(), QStringLiteral("显示边栏"));
        sidebar->trigger();
        QVERIFY(content->sidebarVisible());
        toolbar->trigger();
        // isHidden() reads the toolbar's own state, so the check does not depend on the window
        // being on screen.
        QVERIFY(content->toolbar()->isHidden());
        QCOMPARE(toolbar->text(), QStringLiteral("显示工具栏"));
    }
};

SKYVANE_TEST_MAIN(TestMacCommands)
#include "tst_maccommands.moc"
