/*
 * Drives the main window through the shared router and checks which page, sheet or separate window
 * each destination ends in. A test publishes a request with open(); a main window on screen takes
 * it at once, or keeps it pending behind the sign-in form when it needs a member and nobody is
 * signed in. Signing in, signing out and changing pages then decide whether the waiting request is
 * carried out or dropped. Router, window registry and session are shared by the whole process, so
 * cleanup() empties all three after each test.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "account/MacLoginView.h"
#include "account/MacMyPhotosView.h"
#include "app/MacMainWindow.h"
#include "app/SceneWindow.h"
#include "app/WindowRegistry.h"
#include "browse/MacAirportDetail.h"
#include "intents/MacSearchView.h"
#include "intents/SVAppIntentRouter.h"
#include "support/FakeServer.h"
#include "support/NovemberCampaignSeed.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QPointer>

using namespace skyvane;
using namespace skyvane::test;

// Lets a destination be a column in the data tables: addColumn() and QFETCH() carry values as meta
// types. It has to stand at global scope, before their first use with this type.
Q_DECLARE_METATYPE(skyvane::SVAppIntentDestination)

namespace {

using Destination = SVAppIntentDestination;

SVAppIntentRouter& router() {
    return SVAppIntentRouter::shared();
}

// A main window as the application opens it (inside its session gate), once it is on screen.
MacMainWindow* openRoutingMainWindow() {
    // What open() returns is the outer window; the main window is a child that the session gate
    // puts in, so it is null when the gate shows something else, and callers check for that.
    SceneWindow* window = WindowRegistry::shared().open(QStringLiteral("main"));
    auto* main = window->findChild<MacMainWindow*>();
    if (!main || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    // The window takes requests once it is on screen, after its own show.
    QCoreApplication::processEvents();
    return main;
}

// One entry for each open window of the scene: its value, or "-" for a window without one. Photo
// 12 gives "12", the upload window gives "-", and an empty list means that none is open.
QStringList openWindows(const QString& scene) {
    QStringList list;
    for (SceneWindow* window : WindowRegistry::shared().windows(scene))
        list.append(window->value() ? QString::number(*window->value()) : QStringLiteral("-"));
    return list;
}

// Selects the row whose page key matches, which changes the list's current item as a click would.
// An unknown page leaves the selection alone, and so does a page whose row is already current, as
// the list then has nothing to report.
void clickSidebarRow(MacMainWindow* window, const QString& page) {
    QListWidget* list = window->sidebarList();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole + 1).toString() == page)
            list->setCurrentItem(list->item(i));
    }
}

} // namespace

class TestIntentRouting : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        acceptNovemberCampaign();
        server = new FakeServer(this);
        server->useAsApiBase();
        // No announcement: nothing holds the requests here.
        server->setReply("GET", QStringLiteral("api/announcement.php"),
                         ScriptedReply::json(R"({"success":true,"data":null})"));
    }

    void cleanup() {
        for (SceneWindow* window : WindowRegistry::shared().windows())
            window->close();
        // Windows that are deleted through deleteLater() would otherwise live on until the event
        // loop gets to them. They have to be gone before the next two steps, so that no old window
        // reacts to the cleared request or the sign-out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        router().setPendingRequest(std::nullopt);
        signOut();
    }

    // The request waits on the sign-in form and is carried out right after the sign-in.
    void myPhotosWaitsForSignIn() {
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        window->setStoredPage(QStringLiteral("gallery"));
        router().open(Destination::myPhotos(true));
        QCOMPARE(window->storedPage(), QStringLiteral("account"));
        QVERIFY(qobject_cast<MacLoginView*>(window->pageView()));
        QVERIFY(router().pendingRequest());

        // Copied now because the request is gone once it is taken; the id then shows that the page
        // was built for this very request.
        const QUuid id = router().pendingRequest()->id;
        signIn(member(41, QStringLiteral("user")));
        QCOMPARE(window->storedPage(), QStringLiteral("photos"));
        auto* photos = qobject_cast<MacMyPhotosView*>(window->pageView());
        QVERIFY(photos);
        QCOMPARE(photos->initialStatus(), QStringLiteral("pending"));
        QCOMPARE(window->photosRequestID(), id);
        QVERIFY(!router().pendingRequest());
    }

    // Published before any main window is on screen (the intent launched the application).
    void requestBeforeTheWindowAppears() {
        router().open(Destination::myPhotos(false));
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        QTRY_COMPARE(window->storedPage(), QStringLiteral("account"));
        signIn(member(42, QStringLiteral("user")));
        QCOMPARE(window->storedPage(), QStringLiteral("photos"));
        QCOMPARE(qobject_cast<MacMyPhotosView*>(window->pageView())->initialStatus(), QStringLiteral("all"));
    }

    // A member who must accept new terms first: the discarded view leaves the page alone, and the
    // view built after the terms takes the request.
    void requestWaitsThroughTheTermsGate() {
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        // The outer window stays while the gate discards and rebuilds the main view inside it, so
        // later checks go through it and not through window, which must not be used after the
        // first sign-in.
        SceneWindow* scene = WindowRegistry::shared().windows(QStringLiteral("main")).constFirst();
        router().open(Destination::myPhotos(true));
        QCOMPARE(window->storedPage(), QStringLiteral("account"));

        signIn(member(44, QStringLiteral("user"), QStringLiteral("20250101")));
        // The old view is removed by a posted deletion; without this call findChild() could still
        // find it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!scene->findChild<MacMainWindow*>());
        QCOMPARE(scene->property(MacMainWindow::kStoredPageKey).toString(), QStringLiteral("account"));
        QVERIFY(router().pendingRequest());

        // The same member 44 again, now without the old terms version, so the gate opens and
        // builds a new view, which starts from the page stored on the scene window.
        signIn(member(44, QStringLiteral("user")));
        auto* after = scene->findChild<MacMainWindow*>();
        QVERIFY(after);
        QTRY_COMPARE(after->storedPage(), QStringLiteral("photos"));
        QVERIFY(!router().pendingRequest());
    }

    void leavingTheSignInFormDropsTheRequest() {
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        router().open(Destination::myPhotos(true));
        QCOMPARE(window->storedPage(), QStringLiteral("account"));
        clickSidebarRow(window, QStringLiteral("gallery"));
        QCOMPARE(window->storedPage(), QStringLiteral("gallery"));
        QVERIFY(!router().pendingRequest());
        signIn(member(43, QStringLiteral("user")));
        // The sign-in shows the account page, as a change of member does, and not the photos page:
        // the dropped request does not come back.
        QCOMPARE(window->storedPage(), QStringLiteral("account"));
    }

    // Requests that need no member are not dropped by a change of page.
    void otherRequestsSurviveAChangeOfPage() {
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        window->hide(); // holds the request: only a shown window takes it
        router().open(Destination::map());
        // No step from here to the end runs the event loop, and the window takes waiting requests
        // only after its show has been handled, so the request stays pending for the checks below.
        window->show();
        QVERIFY(router().pendingRequest());
        window->setStoredPage(QStringLiteral("gallery"));
        QVERIFY(router().pendingRequest());
        router().setPendingRequest(router().pendingRequest()); // no change, no run
        QVERIFY(router().pendingRequest());
        // A second request for the same destination has an id of its own and so counts as a
        // change, which the window, now visible, takes at once.
        router().open(Destination::map());
        QCOMPARE(window->storedPage(), QStringLiteral("map"));
    }

    void destinations_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Destination>("destination");
        QTest::addColumn<QString>("page");  // the page afterwards
        QTest::addColumn<QString>("scene"); // a window opened, with its value
        QTest::addColumn<QString>("opened");

        // These six destinations need no member and must end the same way in both states, which
        // makes twelve rows; the four rows after the loop cover upload and achievements, which
        // depend on a sign-in.
        for (const bool signedIn : {false, true}) {
            const QString who = signedIn ? QStringLiteral("member: ") : QStringLiteral("signed out: ");
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(who + QLatin1String(name)));
            };
            row("profile") << signedIn << Destination::profile(5) << "gallery"
                           << "profile"
                           << "5";
            row("photo") << signedIn << Destination::photo(12) << "gallery"
                         << "photo"
                         << "12";
            row("campaign") << signedIn << Destination::campaign() << "gallery"
                            << "november-campaign"
                            << "-";
            row("home") << signedIn << Destination::home() << "home" << QString() << QString();
            row("map") << signedIn << Destination::map() << "map" << QString() << QString();
            row("daily aircraft") << signedIn << Destination::dailyAircraft() << "dailyAircraft" << QString()
                                  << QString();
        }
        QTest::newRow("member: upload") << true << Destination::upload() << "gallery"
                                        << "upload"
                                        << "-";
        QTest::newRow("member: achievements")
            << true << Destination::achievements() << "achievements" << QString() << QString();
        // Names the scene with an empty value on purpose: the check then runs and proves that no
        // upload window opened, whereas an empty scene would skip it.
        QTest::newRow("signed out: upload") << false << Destination::upload() << "account"
                                            << "upload" << QString();
        QTest::newRow("signed out: achievements")
            << false << Destination::achievements() << "account" << QString() << QString();
    }

    void destinations() {
        QFETCH(bool, signedIn);
        QFETCH(Destination, destination);
        QFETCH(QString, page);
        QFETCH(QString, scene);
        QFETCH(QString, opened);
        if (signedIn)
            signIn(member(50, QStringLiteral("user")));
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        // A start page that no destination here leads to, so a row that expects "gallery" proves
        // that the page was left alone.
        window->setStoredPage(QStringLiteral("gallery"));
        router().open(destination);
        QCOMPARE(window->storedPage(), page);
        if (!scene.isEmpty())
            QCOMPARE(openWindows(scene).join(u','), opened);
        // Taken, or waiting for a member.
        QCOMPARE(router().pendingRequest().has_value(), destination.needsMember() && !signedIn);
    }

    void airportClosesSearchAndOpensSheet() {
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        window->presentSearch(QStringLiteral("东航"));
        QVERIFY(window->showSearch());
        router().open(Destination::airport(42));
        QVERIFY(!window->showSearch());
        QVERIFY(window->airportSheet() && window->airportSheet()->isVisible());
        QVERIFY(window->airportSheet()->minimumWidth() >= 600 &&
                window->airportSheet()->minimumHeight() >= 550);
        QCOMPARE(window->intentAirportID(), std::optional<qint64>(42));
        QCOMPARE(window->airportDetail()->airportID(), 42);

        // A second airport replaces the sheet's content.
        router().open(Destination::airport(43));
        QCOMPARE(window->airportDetail()->airportID(), 43);

        auto* close = window->airportSheet()->findChild<QAction*>(QStringLiteral("airportCloseAction"));
        QVERIFY(close);
        QCOMPARE(close->text(), QStringLiteral("关闭"));
        close->trigger();
        QVERIFY(!window->intentAirportID());
        QVERIFY(!window->airportSheet());

        // Dismissing the sheet by other means clears the airport too.
        router().open(Destination::airport(44));
        window->airportSheet()->reject();
        QVERIFY(!window->intentAirportID());
    }

    // A destination with a window of its own leaves the search and its results where they are; one
    // that changes the main window's page closes the sheet rather than change the page under it.
    void searchSheetStaysForWindowsOfTheirOwn_data() {
        QTest::addColumn<Destination>("destination");
        QTest::addColumn<bool>("kept");
        QTest::newRow("photo") << Destination::photo(12) << true;
        QTest::newRow("profile") << Destination::profile(5) << true;
        QTest::newRow("upload") << Destination::upload() << true;
        QTest::newRow("campaign") << Destination::campaign() << true;
        QTest::newRow("home") << Destination::home() << false;
        QTest::newRow("map") << Destination::map() << false;
        QTest::newRow("achievements") << Destination::achievements() << false;
        QTest::newRow("daily aircraft") << Destination::dailyAircraft() << false;
        QTest::newRow("my photos") << Destination::myPhotos(false) << false;
    }
    void searchSheetStaysForWindowsOfTheirOwn() {
        QFETCH(Destination, destination);
        QFETCH(bool, kept);
        // Three of the rows need a member; signed out, their requests would wait on the sign-in
        // form instead of being carried out.
        signIn(member(54, QStringLiteral("user")));
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        window->presentSearch(QStringLiteral("东航"));
        // Becomes null if the view is destroyed, so the comparison below cannot be fooled by a new
        // view at the same address.
        QPointer<MacSearchView> search = window->searchView();
        QVERIFY(search);
        router().open(destination);
        QVERIFY(!router().pendingRequest());
        QCOMPARE(window->showSearch(), kept);
        QCOMPARE(window->searchSheet() && window->searchSheet()->isVisible(), kept);
        if (kept) {
            QCOMPARE(window->searchView(), search.data());
            QCOMPARE(search->query(), QStringLiteral("东航"));
            window->searchSheet()->reject();
        }
    }

    void eachSearchRequestBuildsAFreshSearch() {
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        router().open(Destination::search(QStringLiteral("A330")));
        QVERIFY(window->showSearch());
        QPointer<MacSearchView> first = window->searchView();
        QVERIFY(first);
        QCOMPARE(first->query(), QStringLiteral("A330"));
        const QUuid firstID = window->searchRequestID();

        router().open(Destination::search(QStringLiteral("A330")));
        // Holds in both cases: an old view still waiting for its deletion has another address, and
        // one already deleted leaves first null while the new view is not.
        QVERIFY(window->searchView() != first.data());
        QCOMPARE(window->searchView()->query(), QStringLiteral("A330"));
        QVERIFY(window->searchRequestID() != firstID);
        QVERIFY(!router().pendingRequest());
        window->searchSheet()->reject();
    }

    void eachPhotosRequestBuildsAFreshPage() {
        signIn(member(51, QStringLiteral("user")));
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        router().open(Destination::myPhotos(false));
        QPointer<QWidget> first = window->pageView();
        QCOMPARE(qobject_cast<MacMyPhotosView*>(first.data())->initialStatus(), QStringLiteral("all"));
        router().open(Destination::myPhotos(true));
        // The page name is the same for both requests, so the view itself has to be compared to
        // tell a rebuilt page from a kept one.
        QVERIFY(window->pageView() != first.data());
        QCOMPARE(qobject_cast<MacMyPhotosView*>(window->pageView())->initialStatus(),
                 QStringLiteral("pending"));
        // The identity names the page and the member, 51, but not the request, so it alone could
        // not ask for the rebuild checked above.
        QCOMPARE(window->detailIdentity(), QStringLiteral("photos|51"));
    }

    void everyChangeOfMemberShowsTheAccountPage() {
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        window->setStoredPage(QStringLiteral("gallery"));
        signIn(member(52, QStringLiteral("user")));
        QCOMPARE(window->storedPage(), QStringLiteral("account"));
        window->setStoredPage(QStringLiteral("friends"));
        // Member 53 replaces 52 without a sign-out in between, which must count as a change too.
        signIn(member(53, QStringLiteral("user")));
        QCOMPARE(window->storedPage(), QStringLiteral("account"));
        window->setStoredPage(QStringLiteral("map"));
        signOut();
        QCOMPARE(window->storedPage(), QStringLiteral("account"));
        QVERIFY(qobject_cast<MacLoginView*>(window->pageView()));
    }

    // A request waiting for a member is dropped when that member goes or another one comes.
    void changeOfMemberDropsWaitingRequest() {
        signIn(member(54, QStringLiteral("user")));
        MacMainWindow* window = openRoutingMainWindow();
        QVERIFY(window);
        window->hide(); // keeps the request pending
        router().open(Destination::upload());
        window->show();
        // The event loop has not run since show(), so the request is still waiting when the member
        // leaves; had the window taken it, an upload window would be open.
        signOut();
        QVERIFY(!router().pendingRequest());
        QVERIFY(openWindows(QStringLiteral("upload")).isEmpty());
        QCOMPARE(window->storedPage(), QStringLiteral("account"));
    }

    void firstMainWindowTakesTheRequest() {
        MacMainWindow* first = openRoutingMainWindow();
        MacMainWindow* second = openRoutingMainWindow();
        QVERIFY(first && second && first != second);
        first->setStoredPage(QStringLiteral("gallery"));
        second->setStoredPage(QStringLiteral("gallery"));
        // Both windows are on screen and could take it, yet one request must move one window: the
        // one opened first.
        router().open(Destination::map());
        QCOMPARE(first->storedPage(), QStringLiteral("map"));
        QCOMPARE(second->storedPage(), QStringLiteral("gallery"));
    }
};

SKYVANE_TEST_MAIN(TestIntentRouting)
#include "tst_intentrouting.moc"
