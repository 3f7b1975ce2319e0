/*
 * Drives the main window and checks that sidebar, page view, title and toolbar follow two inputs:
 * the stored page name and the signed-in member. The page name is a property on a storage object;
 * sidebar rows, the upload action and the tests write it, and the window answers by exchanging its
 * page. Sign-in and sign-out happen under open windows as well, and cleanup closes windows and
 * signs out after each run. Replaced views are deleted later rather than at once, so slots hold
 * them in a QPointer and call flushDeletes before checking that they are gone.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "account/MacAccountView.h"
#include "account/MacLoginView.h"
#include "account/MacPublicProfile.h"
#include "admin/SVStaffDataView.h"
#include "app/AppViewFactory.h"
#include "app/MacMainWindow.h"
#include "app/MacMemberInset.h"
#include "app/SceneWindow.h"
#include "app/WindowRegistry.h"
#include "browse/MacDiscoveryView.h"
#include "browse/MacHomeView.h"
#include "campaign/SVNovemberLeaderboardCard.h"
#include "intents/MacSearchView.h"
#include "net/Preferences.h"
#include "support/NovemberCampaignSeed.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacViewFactory.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// "raw value:title" of every page row, in order.
QStringList pageRows(const MacMainWindow& window) {
    QStringList rows;
    const QListWidget* list = window.sidebarList();
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        // Headings share the list with the pages and are told apart only by not being selectable.
        // The raw page name sits in the item's data under UserRole + 1, apart from the translated
        // text.
        if (item->flags() & Qt::ItemIsSelectable)
            rows.append(item->data(Qt::UserRole + 1).toString() + u':' + item->text());
    }
    return rows;
}

// The counterpart of pageRows: it collects the rows that cannot be selected and leaves out those
// without text.
QStringList headers(const MacMainWindow& window) {
    QStringList texts;
    const QListWidget* list = window.sidebarList();
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (!(item->flags() & Qt::ItemIsSelectable) && !item->text().isEmpty())
            texts.append(item->text());
    }
    return texts;
}

// An empty string means that no row is selected, which is the expected state for a page that is
// shown but has no row in the sidebar.
QString selectedRow(const MacMainWindow& window) {
    const QList<QListWidgetItem*> selected = window.sidebarList()->selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->data(Qt::UserRole + 1).toString();
}

// Returns null when the sidebar has no row for the page. signedOutPages relies on that; a caller
// that selects the row must name a page that is present for the current role.
QListWidgetItem* rowFor(const MacMainWindow& window, const QString& page) {
    const QListWidget* list = window.sidebarList();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole + 1).toString() == page)
            return list->item(i);
    }
    return nullptr;
}

// Whether any painted pixel of the label is the form's error red.
bool paintsErrorRed(QLabel* label) {
    // Grabbing renders the label as it would appear, so this tests the colour really painted and
    // not what the palette claims.
    const QImage image = label->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bounds leave room for shades of red from smoothed text edges. A grey such as
            // 150, 150, 150 fails already on red, and one matching pixel is enough.
            if (c.red() > 170 && c.green() < 120 && c.blue() < 110)
                return true;
        }
    }
    return false;
}

// The account page is listed as 登录 while signed out and as 个人信息 for a member, under the same raw
// name.
const QStringList kSignedOutRows{QStringLiteral("home:首页"), QStringLiteral("gallery:图库"),
                                 QStringLiteral("map:地图"), QStringLiteral("activities:活动"),
                                 QStringLiteral("account:登录")};

QStringList memberRows(bool data) {
    QStringList rows{QStringLiteral("home:首页"),          QStringLiteral("gallery:图库"),
                     QStringLiteral("map:地图"),           QStringLiteral("activities:活动"),
                     QStringLiteral("photos:我的照片"),    QStringLiteral("myActivities:我的活动"),
                     QStringLiteral("friends:好友"),       QStringLiteral("notifications:消息通知"),
                     QStringLiteral("achievements:成就"),  QStringLiteral("support:客服反馈"),
                     QStringLiteral("security:登录与安全")};
    // The data row goes in before the account row, which stays last for every member.
    if (data)
        rows.append(QStringLiteral("data:数据"));
    rows.append(QStringLiteral("account:个人信息"));
    return rows;
}

} // namespace

// Windows created on the stack are gone before cleanup runs; those opened through the registry
// outlive their slot and are left to cleanup.
class TestMacMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        acceptNovemberCampaign();
    }

    // Runs after every data row too, so a role signed in for one row does not reach the next.
    // Closing the windows first spares them from rebuilding their pages on sign-out.
    void cleanup() {
        closeAllWindows();
        signOut();
    }

    // The sign-in form's error is red and its explanation grey in the main window's detail
    // column (a Base background) as in the settings window.
    void formColoursInEveryHost_data() {
        QTest::addColumn<QString>("scene");
        QTest::newRow("main window") << QStringLiteral("main");
        QTest::newRow("settings") << QStringLiteral("settings");
    }
    void formColoursInEveryHost() {
        QFETCH(QString, scene);
        SceneWindow* window = WindowRegistry::shared().open(scene);
        // Each host reaches the sign-in form in its own way: the main window shows it as the
        // account page while nobody is signed in, the settings window on the tab with index 2.
        // Reordering the settings tabs breaks this slot.
        if (auto* main = window->findChild<MacMainWindow*>())
            main->setStoredPage(QStringLiteral("account"));
        if (auto* tabs = window->findChild<QTabWidget*>())
            tabs->setCurrentIndex(2);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* error = window->findChild<QLabel*>(QStringLiteral("loginError"));
        auto* intro = window->findChild<QLabel*>(QStringLiteral("loginIntro"));
        QVERIFY(error && intro);
        // The error is filled in and shown directly, so no failed sign-in is needed to see its
        // colour.
        error->setText(QStringLiteral("账号或密码错误"));
        error->show();
        QTRY_VERIFY(error->isVisible());
        QVERIFY(paintsErrorRed(error));
        // Asks the label which role it paints with and then compares that role's colour. The last
        // check makes sure that the grey differs from the window's ordinary text; without it a
        // theme with equal colours would pass.
        const QPalette::ColorRole painted = intro->foregroundRole();
        QCOMPARE(intro->palette().color(painted), intro->palette().color(QPalette::PlaceholderText));
        QVERIFY(intro->palette().color(painted) != window->palette().color(QPalette::Text));
    }

    void sidebarRowsPerRole_data() {
        QTest::addColumn<QString>("role"); // empty: signed out
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("adminButton");

        QTest::newRow("signed out") << QString() << kSignedOutRows << false;
        QTest::newRow("user") << QStringLiteral("user") << memberRows(false) << false;
        QTest::newRow("reviewer") << QStringLiteral("reviewer") << memberRows(true) << true;
        QTest::newRow("senior reviewer") << QStringLiteral("senior_reviewer") << memberRows(true) << true;
        // The admin button and the data row are separate rights: operations has the button without
        // the row.
        QTest::newRow("operations") << QStringLiteral("operations") << memberRows(false) << true;
        QTest::newRow("admin") << QStringLiteral("admin") << memberRows(true) << true;
        // Role names are matched with their case, so "Admin" counts as an ordinary member and gets
        // neither the data row nor the button.
        QTest::newRow("unknown role") << QStringLiteral("Admin") << memberRows(false) << false;
    }

    void sidebarRowsPerRole() {
        QFETCH(QString, role);
        QFETCH(QStringList, rows);
        QFETCH(bool, adminButton);
        // The member is signed in before the window is built, so this covers the initial state;
        // sidebarFollowsSignInAndOut covers changes under an open window.
        if (!role.isEmpty())
            signIn(member(12, role));

        MacMainWindow window;
        QCOMPARE(pageRows(window), rows);
        QCOMPARE(headers(window), (QStringList{QStringLiteral("Skyvane"), QStringLiteral("账户")}));
        QCOMPARE(window.adminButton() != nullptr, adminButton);
        // The window is not shown here, so isVisible() would be false in every case. isVisibleTo()
        // tells whether the inset would appear along with its window.
        QCOMPARE(window.memberInset()->isVisibleTo(&window), !role.isEmpty());
        if (!role.isEmpty()) {
            QCOMPARE(window.memberInset()->username(), QStringLiteral("member12"));
            QVERIFY(!window.memberInset()->roleText().isEmpty());
        }
    }

    void sidebarFollowsSignInAndOut() {
        MacMainWindow window;
        QCOMPARE(pageRows(window), kSignedOutRows);
        signIn(member(5, QStringLiteral("reviewer")));
        // The window was built signed out, so the rows must be rebuilt by the sign-in itself,
        // without a new window.
        QCOMPARE(pageRows(window), memberRows(true));
        QVERIFY(window.adminButton());
        signOut();
        QCOMPARE(pageRows(window), kSignedOutRows);
        QVERIFY(!window.adminButton());
    }

    void adminButtonOpensConsoleWithoutChangingPage() {
        signIn(member(5, QStringLiteral("operations")));
        MacMainWindow window;
        window.setStoredPage(QStringLiteral("gallery"));
        window.adminButton()->click();
        // The console opens as a window of its own and is not a page, so the stored page and the
        // selected row must both stay on the gallery.
        QCOMPARE(WindowRegistry::shared().windows(QStringLiteral("admin")).size(), 1);
        QCOMPARE(window.storedPage(), QStringLiteral("gallery"));
        QCOMPARE(selectedRow(window), QStringLiteral("gallery"));
    }

    void storedPageRule_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("selected"); // the page shown
        QTest::addColumn<QString>("row");      // the sidebar row selected, empty for none
        QTest::addColumn<QString>("title");

        // A null QString means that the property is not set at all, which is how a window without
        // any saved page starts.
        QTest::newRow("default") << QString() << QStringLiteral("home") << QStringLiteral("home")
                                 << QStringLiteral("首页");
        QTest::newRow("gallery") << QStringLiteral("gallery") << QStringLiteral("gallery")
                                 << QStringLiteral("gallery") << QStringLiteral("图库");
        // A page may be shown without being listed; the sidebar then has no selection instead of
        // falling back to the home row.
        QTest::newRow("daily aircraft has no row")
            << QStringLiteral("dailyAircraft") << QStringLiteral("dailyAircraft") << QString()
            << QStringLiteral("每日飞机");
        QTest::newRow("wrong case names no page") << QStringLiteral("Photos") << QStringLiteral("home")
                                                  << QStringLiteral("home") << QStringLiteral("首页");
        QTest::newRow("unknown text") << QStringLiteral("nowhere") << QStringLiteral("home")
                                      << QStringLiteral("home") << QStringLiteral("首页");
        // Signing out does not send the window to another page: data stays the selected page
        // although its row is missing.
        QTest::newRow("data signed out")
            << QStringLiteral("data") << QStringLiteral("data") << QString() << QStringLiteral("数据");
    }

    void storedPageRule() {
        QFETCH(QString, stored);
        QFETCH(QString, selected);
        QFETCH(QString, row);
        QFETCH(QString, title);

        // Declared before the window and therefore destroyed after it, so the storage is there for
        // as long as the window may read or write it.
        QObject storage;
        if (!stored.isNull())
            storage.setProperty(MacMainWindow::kStoredPageKey, stored);
        MacMainWindow window(&storage);
        QCOMPARE(rawValue(window.selectedPage()), selected);
        QCOMPARE(selectedRow(window), row);
        QCOMPARE(window.navigationTitle(), title);
        // The identity is the page name, a bar and the member's ID, with 0 while signed out. An
        // unknown stored text yields the identity of the page shown, for example "home|0" for
        // "nowhere".
        QCOMPARE(window.detailIdentity(), selected + QStringLiteral("|0"));
        // The text that names no page stays until a row is chosen.
        QCOMPARE(window.storedPage(), stored.isNull() ? QStringLiteral("home") : stored);
    }

    void dailyAircraftShowsDiscoveryInScrollView() {
        QObject storage;
        storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("dailyAircraft"));
        MacMainWindow window(&storage);
        // The page view is the scroll area itself. The discovery view sits inside the scrolled
        // widget, whose layout supplies the margin of 28.
        auto* scroll = qobject_cast<QScrollArea*>(window.pageView());
        QVERIFY(scroll);
        auto* discovery = scroll->widget()->findChild<MacDiscoveryView*>();
        QVERIFY(discovery);
        QVERIFY(discovery->aircraftOnly());
        QCOMPARE(scroll->widget()->layout()->contentsMargins(), QMargins(28, 28, 28, 28));
    }

    // The keyboard goes from the sidebar into the map page and reaches its search field.
    void tabReachesTheMapSearchField() {
        signIn(member(7, QStringLiteral("user")));
        SceneWindow* window = registry().open(QStringLiteral("main"));
        // Keyboard focus needs an active window, so the slot waits for activation before it sends
        // any keys.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* main = window->findChild<MacMainWindow*>();
        QVERIFY(main);
        main->setStoredPage(QStringLiteral("map"));
        QLineEdit* search = nullptr;
        // The search runs again on each retry, since the map page and its field may not be there
        // or visible right after the page change.
        QTRY_VERIFY((search = main->findChild<QLineEdit*>(QStringLiteral("mapSearchField"))) &&
                    search->isVisible());
        main->sidebarList()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(main->sidebarList()->hasFocus());
        QStringList path;
        // The limit of 40 ends the loop when Tab circles without reaching the field. The path
        // records each stop, so a failure message shows where the focus went.
        for (int press = 0; press < 40 && !search->hasFocus(); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            path.append(QApplication::focusWidget()
                            ? QApplication::focusWidget()->objectName() + QStringLiteral(":") +
                                  QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                            : QStringLiteral("none"));
        }
        QVERIFY2(search->hasFocus(), qPrintable(path.join(u' ')));
    }

    // The detail column is the window's navigation stack with the page at its root: a page pushed
    // over it goes when another page is chosen, and the page's own toolbar actions come and go
    // with it.
    void pageChangeReplacesTheWholeStack() {
        QObject storage;
        MacMainWindow window(&storage);
        auto* stack = window.findChild<MacNavigationStack*>(QStringLiteral("detailStack"));
        QVERIFY(stack);
        QVERIFY(qobject_cast<MacHomeView*>(stack->root()));
        // The refresh action is a child of the home page but is listed in the window's toolbar, so
        // it has to leave the toolbar when its page goes.
        QAction* refresh = window.pageView()->findChild<QAction*>(QStringLiteral("homeRefresh"));
        QVERIFY(refresh);
        QVERIFY(window.toolbar()->actions().contains(refresh));
        QPointer<QWidget> pushed = new QWidget();
        stack->push(pushed, QStringLiteral("摄影师"));
        QCOMPARE(stack->depth(), 2);
        // The back button carries the title of the page below the pushed one, here the home page.
        QCOMPARE(stack->backButton()->text(), QStringLiteral("‹ 首页"));

        window.setStoredPage(QStringLiteral("gallery"));
        QCOMPARE(stack->depth(), 1);
        // The new page is the root itself and not another entry above the old one, so no way leads
        // back to the pushed view.
        QCOMPARE(stack->root(), window.pageView());
        flushDeletes();
        // The QPointer turns null once the pushed widget is deleted, which shows that the stack
        // does not keep it alive.
        QVERIFY(!pushed);
        for (const QAction* action : window.toolbar()->actions())
            QVERIFY(action->objectName() != u"homeRefresh");
    }

    // The application's views reach the home page through the view factory: the campaign card
    // takes part by opening the upload window and is rebuilt for each member and role; a leaderboard row's
    // profile is the application's public profile page.
    void homeBuildsTheApplicationsViews() {
        installAppViewFactory();
        WindowHookRecorder windows;
        QObject storage;
        MacMainWindow window(&storage);
        auto* card = window.pageView()->findChild<SVNovemberLeaderboardCard*>();
        QVERIFY(card);
        // The viewer ID is optional and has to be empty while nobody is signed in, rather than
        // holding some ID for a guest.
        QVERIFY(!card->viewerID());
        card->participateButton()->click();
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("upload:")});

        // A change of member or of role brings a new card with a store of its own.
        QPointer<SVNovemberLeaderboardCard> guest(card);
        // Kept only to compare addresses; the guest card it came from is deleted further down, so
        // this pointer must not be dereferenced after that.
        const SVNovemberLeaderboardStore* guestStore = card->store();
        signIn(member(5, QStringLiteral("user")));
        flushDeletes();
        QVERIFY(!guest);
        card = window.pageView()->findChild<SVNovemberLeaderboardCard*>();
        QVERIFY(card);
        QCOMPARE(card->viewerID(), 5);
        QCOMPARE(card->viewerRole(), QStringLiteral("user"));
        QVERIFY(card->store() != guestStore);
        QPointer<SVNovemberLeaderboardCard> asUser(card);
        // Same member, different role: the ID stays 5, so a card that was rebuilt only on a change
        // of ID would keep showing the user role.
        signIn(member(5, QStringLiteral("reviewer")));
        flushDeletes();
        QVERIFY(!asUser);
        card = window.pageView()->findChild<SVNovemberLeaderboardCard*>();
        QVERIFY(card);
        QCOMPARE(card->viewerRole(), QStringLiteral("reviewer"));
        signOut();
        auto* profile = qobject_cast<MacPublicProfile*>(MacViewFactory::shared().makePublicProfile(42));
        QVERIFY(profile);
        QCOMPARE(profile->userID(), 42);
        // The factory was called without a parent, so the profile page belongs to the slot and has
        // to be deleted here.
        delete profile;
        // The installed factory is shared state that outlives the slot, so an empty one replaces
        // the application's before the next slot runs.
        MacViewFactory::install({});
    }

    void choosingRowsWritesSceneStorage() {
        QObject storage;
        // Starts from a text that names no page. Choosing a row must replace it in the storage,
        // where until then it is kept as it is.
        storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("Photos"));
        MacMainWindow window(&storage);
        // Changing the current item from code stands in for a click. The map row exists signed out
        // as well, so rowFor cannot return null here.
        window.sidebarList()->setCurrentItem(rowFor(window, QStringLiteral("map")));
        QCOMPARE(storage.property(MacMainWindow::kStoredPageKey).toString(), QStringLiteral("map"));
        QCOMPARE(window.navigationTitle(), QStringLiteral("地图"));
        // An empty selection keeps the page.
        window.sidebarList()->clearSelection();
        QCOMPARE(storage.property(MacMainWindow::kStoredPageKey).toString(), QStringLiteral("map"));
        QCOMPARE(window.navigationTitle(), QStringLiteral("地图"));
    }

    void anyViewOfTheWindowMayWriteThePage() {
        // A reviewer is needed because the data page is refused to ordinary members, and the
        // checks below expect the real view.
        signIn(member(8, QStringLiteral("reviewer")));
        QObject storage;
        storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("account"));
        MacMainWindow window(&storage);
        QVERIFY(qobject_cast<MacAccountView*>(window.pageView()));
        // As the account page's "数据" button does.
        storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("data"));
        // The write went to the storage object and not through the window, yet the window must
        // have exchanged its page and moved the selection by the next statement.
        QVERIFY(qobject_cast<SVStaffDataView*>(window.pageView()));
        QCOMPARE(selectedRow(window), QStringLiteral("data"));
    }

    void aPageMayReplaceItselfFromItsOwnButton() {
        signIn(member(8, QStringLiteral("reviewer")));
        QObject storage;
        storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("account"));
        MacMainWindow window(&storage);
        // Watches the page that is about to replace itself, to tell a page that has been replaced
        // from one that has been deleted.
        QPointer<QWidget> account = window.pageView();
        // Like the account page's "数据" button: the click handler replaces the page it sits on.
        auto* button = new QPushButton(account);
        // The handler runs inside the button's own click, and the button belongs to the page being
        // replaced. Deleting that page at once would destroy the button while it is still
        // emitting, so the deletion has to wait for the event loop.
        connect(button, &QPushButton::clicked, &storage,
                [&storage] { storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("data")); });
        button->click();
        QVERIFY(qobject_cast<SVStaffDataView*>(window.pageView()));
        // The new page is already in place at this point; only now does the old one go, together
        // with its button.
        flushDeletes();
        QVERIFY(!account);
    }

    void eachWindowKeepsItsOwnPage() {
        // Each call for the main scene gives a new window, whereas
        // uploadAndSettingsOpenTheirWindows expects a second request to leave a single window.
        SceneWindow* first = WindowRegistry::shared().open(QStringLiteral("main"));
        SceneWindow* second = WindowRegistry::shared().open(QStringLiteral("main"));
        QVERIFY(first != second);
        auto* firstMain = first->findChild<MacMainWindow*>();
        auto* secondMain = second->findChild<MacMainWindow*>();
        QVERIFY(firstMain && secondMain);
        firstMain->setStoredPage(QStringLiteral("gallery"));
        QCOMPARE(firstMain->selectedPage(), MacPage::gallery);
        QCOMPARE(secondMain->selectedPage(), MacPage::home);
        // Here the scene window itself is the storage object, which is why two windows can keep
        // different pages.
        QCOMPARE(first->property(MacMainWindow::kStoredPageKey).toString(), QStringLiteral("gallery"));
        // The key is spelled out instead of being taken from a constant, so renaming it, which
        // would cut off states saved earlier, fails here.
        QCOMPARE(first->savedState().value(QStringLiteral("sv.native.page")).toString(),
                 QStringLiteral("gallery"));
    }

    void signedOutPages_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("viewClass");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("rowText");

        // An empty row text stands for a page without a row. Photos and security are not listed
        // while signed out, but a stored page can still lead there and shows the sign-in form
        // under the page's own title.
        QTest::newRow("photos") << QStringLiteral("photos") << QStringLiteral("skyvane::MacLoginView")
                                << QStringLiteral("我的照片") << QString();
        QTest::newRow("account") << QStringLiteral("account") << QStringLiteral("skyvane::MacLoginView")
                                 << QStringLiteral("个人信息") << QStringLiteral("登录");
        QTest::newRow("security") << QStringLiteral("security") << QStringLiteral("skyvane::MacLoginView")
                                  << QStringLiteral("登录与安全") << QString();
        // Unlike the member pages, data does not offer the sign-in form; it shows a notice that
        // access is refused.
        QTest::newRow("data") << QStringLiteral("data")
                              << QStringLiteral("skyvane::MacContentUnavailableView")
                              << QStringLiteral("数据") << QString();
        QTest::newRow("gallery") << QStringLiteral("gallery") << QStringLiteral("skyvane::MacGalleryView")
                                 << QStringLiteral("图库") << QStringLiteral("图库");
        QTest::newRow("activities") << QStringLiteral("activities")
                                    << QStringLiteral("skyvane::MacActivitiesView") << QStringLiteral("活动")
                                    << QStringLiteral("活动");
    }

    void signedOutPages() {
        QFETCH(QString, page);
        QFETCH(QString, viewClass);
        QFETCH(QString, title);
        QFETCH(QString, rowText);
        QObject storage;
        storage.setProperty(MacMainWindow::kStoredPageKey, page);
        MacMainWindow window(&storage);
        // Comparing class names lets the table hold the expected view as text. The match is exact,
        // so a subclass would not pass.
        QCOMPARE(QString::fromLatin1(window.pageView()->metaObject()->className()), viewClass);
        QCOMPARE(window.navigationTitle(), title);
        QListWidgetItem* row = rowFor(window, page);
        QCOMPARE(row ? row->text() : QString(), rowText);
        if (viewClass == u"skyvane::MacContentUnavailableView") {
            // The static cast relies on the class name comparison above, which leaves the slot
            // when the view is another type.
            auto* notice = static_cast<MacContentUnavailableView*>(window.pageView());
            QCOMPARE(notice->title(), QStringLiteral("无权访问"));
        }
    }

    void dataPagePerRole_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("isAdmin");
        QTest::newRow("user") << QStringLiteral("user") << false << false;
        // Operations has the admin button but is refused the data page, in line with its sidebar,
        // which lacks the data row.
        QTest::newRow("operations") << QStringLiteral("operations") << false << false;
        QTest::newRow("reviewer") << QStringLiteral("reviewer") << true << false;
        QTest::newRow("senior reviewer") << QStringLiteral("senior_reviewer") << true << false;
        QTest::newRow("admin") << QStringLiteral("admin") << true << true;
    }

    void dataPagePerRole() {
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        QFETCH(bool, isAdmin);
        signIn(member(31, role));
        QObject storage;
        storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("data"));
        MacMainWindow window(&storage);
        auto* staff = qobject_cast<SVStaffDataView*>(window.pageView());
        // Covers both directions: an allowed role gets the staff view, and any other result must
        // be the notice checked below.
        QCOMPARE(staff != nullptr, allowed);
        if (staff) {
            QCOMPARE(staff->userID(), 31);
            QCOMPARE(staff->isAdmin(), isAdmin);
        } else {
            auto* notice = qobject_cast<MacContentUnavailableView*>(window.pageView());
            QVERIFY(notice);
            QCOMPARE(notice->title(), QStringLiteral("无权访问"));
        }
    }

    void detailIdentity() {
        QObject storage;
        MacMainWindow window(&storage);
        QCOMPARE(window.detailIdentity(), QStringLiteral("home|0"));
        // From here on each replaced page is held in a QPointer, so that the slot can tell whether
        // a view was kept or built anew.
        QPointer<QWidget> home = window.pageView();

        // Home was only the default until now. Writing it out leaves the identity at "home|0", so
        // the very same view must remain.
        storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("home"));
        QCOMPARE(window.pageView(), home.data()); // same identity: the page keeps its state

        window.setStoredPage(QStringLiteral("account"));
        QCOMPARE(window.detailIdentity(), QStringLiteral("account|0"));
        flushDeletes();
        QVERIFY(!home);
        QPointer<QWidget> signInForm = window.pageView();
        QVERIFY(qobject_cast<MacLoginView*>(signInForm));

        // The page name stays account, but the ID goes from 0 to 57. That alone changes the
        // identity and replaces the form with the account view.
        signIn(member(57, QStringLiteral("user")));
        QCOMPARE(window.detailIdentity(), QStringLiteral("account|57"));
        flushDeletes();
        QVERIFY(!signInForm);
        QVERIFY(qobject_cast<MacAccountView*>(window.pageView()));

        QPointer<QWidget> account = window.pageView();
        // Goes from one member straight to another without signing out. The page must still be
        // replaced, or member 58 would see the view built for member 57.
        signIn(member(58, QStringLiteral("user")));
        QCOMPARE(window.detailIdentity(), QStringLiteral("account|58"));
        flushDeletes();
        QVERIFY(!account);

        window.setStoredPage(QStringLiteral("photos"));
        QCOMPARE(window.detailIdentity(), QStringLiteral("photos|58"));
        // Signing out keeps the photos page and its title and puts the sign-in form in place of
        // its content.
        signOut();
        QCOMPARE(window.detailIdentity(), QStringLiteral("photos|0"));
        QVERIFY(qobject_cast<MacLoginView*>(window.pageView()));
        QCOMPARE(window.navigationTitle(), QStringLiteral("我的照片"));
    }

    void searchButtonOpensFreshSheet() {
        MacMainWindow window;
        // The sheet can only be visible when its window is, so the window has to be shown first.
        window.show();
        QVERIFY(!window.showSearch());
        window.searchAction()->trigger();
        QVERIFY(window.showSearch());
        QVERIFY(window.searchSheet() && window.searchSheet()->isVisible());
        QCOMPARE(window.searchSheet()->size(), QSize(760, 620));
        QPointer<MacSearchView> first = window.searchView();
        QVERIFY(first);
        QCOMPARE(first->query(), QString());
        // The field has the keyboard as soon as the sheet is there.
        QApplication::setActiveWindow(window.searchSheet());
        QTRY_VERIFY(first->field()->hasFocus());

        window.searchSheet()->reject();
        QVERIFY(!window.showSearch());
        // Delivers only pending deferred deletions, so a sheet scheduled for deletion is destroyed
        // before search is opened again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        window.searchAction()->trigger();
        QVERIFY(window.showSearch());
        QVERIFY(window.searchView());
        // The first view may already be deleted, in which case data() is null. The check above
        // makes sure that the current view is not null, so the comparison holds either way.
        QVERIFY(window.searchView() != first.data());
        flushDeletes();
        QVERIFY(!first);
        QCOMPARE(window.searchView()->query(), QString());
        window.searchSheet()->reject();
    }

    void searchSheetTitleFollowsLanguageSwitch() {
        MacMainWindow window;
        window.show();
        window.searchAction()->trigger();
        QCOMPARE(window.searchSheet()->windowTitle(), QStringLiteral("搜索"));
        const auto languageChanged = [] {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(qApp, &change);
            // The application posts the change on to its windows.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        };
        // The guard runs even when a check below leaves the slot early, so English does not carry
        // over into later slots. The preference is removed first, because the event makes the
        // windows read the language again.
        const auto restore = qScopeGuard([&] {
            Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
            languageChanged();
        });
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        languageChanged();
        QCOMPARE(window.searchSheet()->windowTitle(), QStringLiteral("Search"));
        window.searchSheet()->reject();
    }

    void searchQueryIsTrimmedAndCut() {
        MacMainWindow window;
        // Trimming has to come before cutting. Cutting first would keep the two spaces and the
        // line break among the 100 characters and leave only 97 letters.
        window.presentSearch(QStringLiteral("  \n") + QString(120, u'x') + QStringLiteral("\n"));
        QCOMPARE(window.searchView()->query(), QString(100, u'x'));
        window.searchSheet()->reject();
    }

    void uploadWhileSignedOutShowsSignIn() {
        QObject storage;
        storage.setProperty(MacMainWindow::kStoredPageKey, QStringLiteral("map"));
        MacMainWindow window(&storage);
        // Signed out, the upload action leads to the sign-in form: the page moves from map to
        // account and no upload window is opened.
        window.uploadAction()->trigger();
        QCOMPARE(window.storedPage(), QStringLiteral("account"));
        QVERIFY(qobject_cast<MacLoginView*>(window.pageView()));
        // The slot's own window was built directly and not opened through the registry, so the
        // list over all scenes has to be empty.
        QVERIFY(WindowRegistry::shared().windows().isEmpty());
    }

    void uploadAndSettingsOpenTheirWindows() {
        signIn(member(3, QStringLiteral("user")));
        MacMainWindow window;
        window.uploadAction()->trigger();
        // Triggered a second time on purpose: the request must not open another upload window. The
        // settings action below is held to the same rule.
        window.uploadAction()->trigger();
        QCOMPARE(WindowRegistry::shared().windows(QStringLiteral("upload")).size(), 1);
        QCOMPARE(window.selectedPage(), MacPage::home);
        window.settingsAction()->trigger();
        window.settingsAction()->trigger();
        QCOMPARE(WindowRegistry::shared().windows(QStringLiteral("settings")).size(), 1);
    }

    void toolbarTexts() {
        // These are the texts without a language preference. The slot that switches to English
        // removes its setting again, so running after it makes no difference.
        MacMainWindow window;
        QCOMPARE(window.searchAction()->text(), QStringLiteral("搜索"));
        QCOMPARE(window.uploadAction()->text(), QStringLiteral("上传照片"));
        QCOMPARE(window.settingsAction()->text(), QStringLiteral("设置"));
        // The icons are only required to exist; which picture they show is not checked.
        for (QAction* action : {window.searchAction(), window.uploadAction(), window.settingsAction()})
            QVERIFY(!action->icon().isNull());
    }
};

SKYVANE_TEST_MAIN(TestMacMainWindow)
#include "tst_macmainwindow.moc"
