/*
 * Shows MacHomeView in a navigation stack against a FakeServer and checks its three photo lists,
 * its error text, its refresh action, its campaign card and its footer. The hot, featured and
 * gallery requests get fixed replies that init renews before each test, while a handler installed
 * once for the whole run answers everything else with a failure. Tests read the result after
 * loadFinished, partly from the view's own lists and partly from the tiles found in each named
 * section. Delayed replies hold a load open where a test has to act in the middle of it.
 */
#include "support/TestMain.h"

#include "browse/BrowseTestSupport.h"
#include "browse/MacHomeView.h"
#include "net/Preferences.h"
#include "ui/KeyedView.h"
#include "ui/MacPhotoTile.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A JSON reply that the server holds back for the given time; 0 sends it without delay.
ScriptedReply delayedHome(const QByteArray& body, int delayMs) {
    ScriptedReply reply = ScriptedReply::json(body);
    reply.delayMs = delayMs;
    return reply;
}

// Takes a null section and gives an empty list for it, so a missing section ends in a failed
// comparison. The ids come in child order, which the tests compare with the order of the reply.
QList<qint64> tileIDs(const QWidget* section) {
    QList<qint64> ids;
    if (!section)
        return ids;
    for (const MacPhotoTile* tile : section->findChildren<MacPhotoTile*>())
        ids.append(tile->id());
    return ids;
}

} // namespace

class TestHomeView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // The usual good answers: one hot photo, two featured entries and three gallery photos with
    // ids 20 to 22. Calling it again replaces all three, which is how a test gets the same lists
    // with a delay.
    void homeReplies(int delayMs = 0) {
        server->setReply(
            "GET", QStringLiteral("api/get_hot_photos.php"),
            delayedHome(R"({"success":true,"data":[{"id":1,"title":"hot","medium_url":"m/1.jpg"}]})",
                        delayMs));
        server->setReply(
            "GET", QStringLiteral("api/featured.php"),
            delayedHome(R"({"success":true,"data":[{"id":101,"photo_id":7},{"id":102}]})", delayMs));
        server->setReply("GET", QStringLiteral("api/gallery.php"),
                         delayedHome(R"({"success":true,"photos":)" + photoArrayJSON(20, 3) + "}", delayMs));
    }

    // Returns without waiting for the load, so that a test can also look at the page while the
    // load is running. The returned stack has to be kept while the page is in use.
    std::unique_ptr<MacNavigationStack> shownHome(QPointer<MacHomeView>& home) {
        home = new MacHomeView();
        return std::unique_ptr<MacNavigationStack>(showInStack(home));
    }

    // The page sends other requests too, so counting everything the server has recorded would not
    // give the expected 3 for one load and 6 for two.
    QList<RecordedRequest> homeRequests() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : server->requests()) {
            if (r.path == u"api/get_hot_photos.php" || r.path == u"api/featured.php" ||
                r.path == u"api/gallery.php")
                out.append(r);
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
        // Everything else the page asks for answers a plain failure that the page shows elsewhere.
        server->setHandler([](const RecordedRequest& r) -> std::optional<ScriptedReply> {
            if (r.path == u"api/get_hot_photos.php" || r.path == u"api/featured.php" ||
                r.path == u"api/gallery.php")
                return std::nullopt;
            return ScriptedReply::json(R"({"success":false})");
        });
    }

    // The replies are set again each time because tests overwrite them, some with delays. The
    // handler is left alone; it passes the three list paths on to these replies.
    void init() {
        signOut();
        server->clearRequests();
        homeReplies();
    }

    void threeRequestsFillThreeSections() {
        QPointer<MacHomeView> home;
        auto stack = shownHome(home);
        QSignalSpy finished(home.data(), &MacHomeView::loadFinished);
        QVERIFY(finished.wait(kHangMs));
        const QList<RecordedRequest> sent = homeRequests();
        QCOMPARE(sent.size(), 3);
        QStringList wire;
        for (const RecordedRequest& r : sent)
            wire.append(QString::fromLatin1(r.method) + u' ' + r.path + u'?' + QString::fromUtf8(r.rawQuery));
        // The requests may arrive in any order, so they are sorted before the comparison. A
        // request without a query ends in a bare question mark.
        wire.sort();
        QCOMPARE(wire, (QStringList{QStringLiteral("GET api/featured.php?"),
                                    QStringLiteral("GET api/gallery.php?limit=18"),
                                    QStringLiteral("GET api/get_hot_photos.php?")}));
        // Entry 101 of the featured reply has photo_id 7 and so appears below as tile 7, while
        // entry 102 has none and keeps its own id.
        QCOMPARE(home->hot().size(), 1);
        QCOMPARE(tileIDs(home->findChild<QWidget*>(QStringLiteral("hotSection"))), (QList<qint64>{1}));
        // A featured entry opens its photo, or itself without one.
        QCOMPARE(tileIDs(home->findChild<QWidget*>(QStringLiteral("featuredSection"))),
                 (QList<qint64>{7, 102}));
        QCOMPARE(tileIDs(home->findChild<QWidget*>(QStringLiteral("latestSection"))),
                 (QList<qint64>{20, 21, 22}));
        QVERIFY(!home->findChild<QWidget*>(QStringLiteral("homeLoading")));
        QVERIFY(!home->error());
        QVERIFY(home->refreshAction()->isEnabled());
        QCOMPARE(home->refreshAction()->text(), QStringLiteral("刷新"));
        // Signed out: the card's identity is the guest's.
        QCOMPARE(home->campaignCard()->key(), QStringLiteral("november-0-guest"));
    }

    // The gallery list is accepted under "data" as well as under "photos". An empty hot list and
    // an unsuccessful featured reply with nothing in it both leave their section out altogether,
    // and the load still ends with loadFinished.
    void galleryUnderDataAndEmptyLists() {
        server->setReply("GET", QStringLiteral("api/get_hot_photos.php"),
                         ScriptedReply::json(R"({"success":true,"data":[]})"));
        server->setReply("GET", QStringLiteral("api/featured.php"),
                         ScriptedReply::json(R"({"success":false,"data":[]})"));
        server->setReply("GET", QStringLiteral("api/gallery.php"),
                         ScriptedReply::json(R"({"success":true,"data":)" + photoArrayJSON(30, 2) + "}"));
        QPointer<MacHomeView> home;
        auto stack = shownHome(home);
        QSignalSpy finished(home.data(), &MacHomeView::loadFinished);
        QVERIFY(finished.wait(kHangMs));
        QVERIFY(!home->findChild<QWidget*>(QStringLiteral("hotSection")));
        QVERIFY(!home->findChild<QWidget*>(QStringLiteral("featuredSection")));
        QCOMPARE(tileIDs(home->findChild<QWidget*>(QStringLiteral("latestSection"))),
                 (QList<qint64>{30, 31}));
    }

    // A failing request shows the request routine's text above the sections and changes no list.
    void failureKeepsTheListsAndShowsItsText_data() {
        // The two rows cover the two sources of the text. A message sent by the server is shown as
        // it is, even with status 500; a reply that cannot be read gets a fixed text.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("hot server message")
            << "api/get_hot_photos.php" << QByteArray(R"({"success":false,"message":"热门维护中"})") << 500
            << "热门维护中";
        // Status and success flag are both good here, but the id is a string where a number is
        // needed. That is enough to make the whole reply unreadable.
        QTest::newRow("latest malformed")
            << "api/gallery.php" << QByteArray(R"({"success":true,"photos":[{"id":"x"}]})") << 200
            << "服务器返回异常页面，请稍后重试";
    }
    void failureKeepsTheListsAndShowsItsText() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, text);
        QPointer<MacHomeView> home;
        auto stack = shownHome(home);
        QSignalSpy finished(home.data(), &MacHomeView::loadFinished);
        QVERIFY(finished.wait(kHangMs));
        // Kept from the good first load, to compare with after the failed one.
        const QList<PhotoItem> before = home->latest();

        server->setReply("GET", path, ScriptedReply::json(body, status));
        // This reply is valid and would empty the featured list. The two entries that must still
        // be there afterwards show that one failing request keeps the other requests' new lists
        // from being applied as well.
        server->setReply("GET", QStringLiteral("api/featured.php"),
                         ScriptedReply::json(R"({"success":true,"data":[]})"));
        home->refreshAction()->trigger();
        // The same spy serves both loads, since wait returns for a signal emitted after it is
        // called and not for the earlier one.
        QVERIFY(finished.wait(kHangMs));
        QVERIFY(home->error());
        QCOMPARE(*home->error(), text);
        QVERIFY(home->findChild<QWidget*>(QStringLiteral("homeError")));
        QCOMPARE(home->latest(), before);
        QCOMPARE(home->featured().size(), 2);
        QVERIFY(home->findChild<QWidget*>(QStringLiteral("featuredSection")));
    }

    // While a load runs "刷新" is disabled and a second load for the same member does nothing; a
    // change of member supersedes it, and only the new load's lists are applied.
    void memberChangeSupersedesTheRunningLoad() {
        // Replaces the undelayed replies from init, so that the first load stays open for the
        // checks that follow.
        homeReplies(500);
        QPointer<MacHomeView> home;
        auto stack = shownHome(home);
        QTRY_VERIFY(home->loading());
        QVERIFY(!home->refreshAction()->isEnabled());
        QVERIFY(home->findChild<QWidget*>(QStringLiteral("homeLoading")));
        // All three requests have to be in before refresh is called. After that a count that stays
        // at 3 can only mean that refresh sent nothing.
        QTRY_COMPARE(homeRequests().size(), 3);
        home->refresh();
        // Gives an unwanted request time to arrive, yet is far shorter than the 500 ms delay, so
        // the first load is still running.
        QTest::qWait(50);
        QCOMPARE(homeRequests().size(), 3);

        // The new replies have no delay and differ from the old ones, so the second load ends
        // first. If the late replies were applied after it, tiles 20 to 22 and the hot photo would
        // come back.
        server->setReply("GET", QStringLiteral("api/gallery.php"),
                         ScriptedReply::json(R"({"success":true,"photos":)" + photoArrayJSON(50, 1) + "}"));
        server->setReply("GET", QStringLiteral("api/get_hot_photos.php"),
                         ScriptedReply::json(R"({"success":true,"data":[]})"));
        server->setReply("GET", QStringLiteral("api/featured.php"),
                         ScriptedReply::json(R"({"success":true,"data":[]})"));
        // Connected after the first load has begun, so the one signal counted below is the end of
        // the load that the sign-in starts.
        QSignalSpy finished(home.data(), &MacHomeView::loadFinished);
        signIn(member(5, QStringLiteral("user")));
        QVERIFY(finished.wait(kHangMs));
        QTest::qWait(700); // the first load's replies come back and are dropped
        QCOMPARE(finished.size(), 1);
        // Three requests from the dropped load and three from the new one.
        QCOMPARE(homeRequests().size(), 6);
        QCOMPARE(tileIDs(home->findChild<QWidget*>(QStringLiteral("latestSection"))), (QList<qint64>{50}));
        QVERIFY(home->hot().isEmpty());
        QVERIFY(!home->loading());
        QVERIFY(home->refreshAction()->isEnabled());
        // The key holds the member's id and name, here 5 and user, in the places where a guest has
        // 0 and guest.
        QCOMPARE(home->campaignCard()->key(), QStringLiteral("november-5-user"));
    }

    // The filing number is plain text; only an https lookup address is ever opened.
    void footer_data() {
        // "link" says whether the filing button exists and "opens" whether the address is
        // accepted. The two are separate: with a refused address the number keeps its button, but
        // there is no address to open.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("unset") << ""
                               << "" << false << false;
        QTest::newRow("https") << "<b>京ICP备1号</b>"
                               << "https://beian.example/lookup" << true << true;
        QTest::newRow("http refused") << "京ICP备1号"
                                      << "http://beian.example/" << true << false;
        QTest::newRow("script refused") << "京ICP备1号"
                                        << "javascript:alert(1)" << true << false;
    }
    void footer() {
        QFETCH(QString, number);
        QFETCH(QString, address);
        QFETCH(bool, link);
        QFETCH(bool, opens);
        // Both values are stored before the view is built, so its footer is made from this row's
        // values. No stack and no finished load are needed, as the constructor already creates the
        // footer.
        Preferences::shared().setValue(QString::fromLatin1(kFilingNumberKey), number);
        Preferences::shared().setValue(QString::fromLatin1(kFilingLookupURLKey), address);
        MacHomeView home;
        auto* button = home.findChild<QPushButton*>(QStringLiteral("filingLink"));
        QCOMPARE(bool(button), link);
        if (button) {
            // The https row puts tags around its number, and the button has to carry them
            // unchanged as part of its text.
            QCOMPARE(button->text(), number);
            QCOMPARE(button->accessibleDescription(), QStringLiteral("打开工信部备案查询"));
        }
        QCOMPARE(MacHomeView::filingLookupURL().has_value(), opens);
        QVERIFY(!home.findChild<QLabel*>(QStringLiteral("appVersion"))->text().isEmpty());
        // Preferences are shared by the whole process, so the row's values are taken out again at
        // the end.
        Preferences::shared().remove(QString::fromLatin1(kFilingNumberKey));
        Preferences::shared().remove(QString::fromLatin1(kFilingLookupURLKey));
    }
};

SKYVANE_TEST_MAIN(TestHomeView)
#include "tst_homeview.moc"
