/*
 * Runs the MacHomeExtras panel inside a navigation stack against a scripted FakeServer and checks
 * the requests it sends, the sections it builds and the text and colours it shows. The server is
 * shared by all the tests, so init signs out and restores the standard replies before each one; a
 * test that needs other answers changes them after that and before the load that should receive
 * them. Most tests go through loadedPanel, which returns when loadFinished has come, and then look
 * widgets up by object name. A few checks call the panel's static helpers directly and need no
 * server.
 */
#include "support/TestMain.h"

#include "browse/BrowseTestSupport.h"
#include "browse/MacHomeExtras.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "ui/PageParts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The figures are chosen so that the tile's variants can be told apart: a change of 0 gives a line
// in the rising colour, -3 one in the falling colour, and five reviewers online with two profiles
// give two avatars and an ellipsis. The pieces join into one JSON text, so each has to break right
// after a comma.
const QByteArray kCommunityReply =
    R"({"success":true,"scope":"community","data":{"galleryPhotos":120,"registeredUsers":40,"onlineReviewers":5,)"
    R"("pendingPhotos":9,"galleryTodayDelta":0,"registeredTodayDelta":-3,"priorityPendingPhotos":2,"reviewedPerHour":12.5,)"
    R"("onlineReviewerProfiles":[{"id":1,"username":"a","avatar":"uploads/a.jpg"},{"id":2,"username":"b","avatar":""}]}})";
// Sent for the personal scope alone, which the handler in standardReplies picks out by its query.
const QByteArray kPersonalReply =
    R"({"success":true,"scope":"personal","data":{"uploadedPhotos":6,"approvedPhotos":3,"rejectedPhotos":2,"appealCount":1}})";

// Builds a leaderboard whose approved list has the given number of rows with falling counts: 3
// gives ids 1, 2, 3 with 99, 98, 97 photos, and 0 gives an empty array. The reviewed list has one
// row whatever the argument, so switching tabs visibly changes the number of rows. Its name
// contains markup to show whether a label would interpret it.
QByteArray leaderboardReply(int approvedRows) {
    QByteArrayList rows;
    for (int i = 1; i <= approvedRows; ++i)
        rows.append(R"({"id":)" + QByteArray::number(i) + R"(,"username":"user)" + QByteArray::number(i) +
                    R"(","avatar":"","photo_count":)" + QByteArray::number(100 - i) + "}");
    return R"({"success":true,"data":{"approvedPhotos":[)" + rows.join(',') +
           R"(],"reviewedPhotos":[{"id":77,"username":"<b>reviewer</b>","review_count":214}],"featuredPhotos":[]}})";
}

// Lists the sections in the fixed order of the names below, not in the order they have on screen.
// Expected lists in the tests have to follow the same order: community, personal, leaderboard,
// error.
QStringList shownSections(const MacHomeExtras& extras) {
    QStringList out;
    for (const char* name :
         {"communitySection", "personalSection", "leaderboardSection", "homeExtrasError"}) {
        // Tests that the widget exists, not that it is visible, so a section that is merely hidden
        // would still be listed.
        if (extras.findChild<QWidget*>(QString::fromLatin1(name)))
            out.append(QString::fromLatin1(name));
    }
    return out;
}

// Finds the rows that exist in the panel at this moment. Callers treat the index in the result as
// the position in the leaderboard.
QList<QWidget*> leaderboardRows(const MacHomeExtras& extras) {
    return extras.findChildren<QWidget*>(QStringLiteral("leaderboardRow"));
}

} // namespace

class TestHomeExtras : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Both statistics scopes use the same path, so a reply fixed by path cannot tell them apart.
    // The fixed reply answers the community scope and the handler answers the personal one.
    void standardReplies() {
        server->setReply("GET", QStringLiteral("api/stats.php"), ScriptedReply::json(kCommunityReply));
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path == u"api/stats.php" &&
                queryValue(request, QStringLiteral("scope")) == u"personal")
                return ScriptedReply::json(kPersonalReply);
            // No value means the handler passes, and the request gets the fixed reply set for its
            // path.
            return std::nullopt;
        });
        server->setReply("GET", QStringLiteral("api/leaderboard.php"),
                         ScriptedReply::json(leaderboardReply(10)));
    }

    // A panel shown in a stack, after its first load.
    std::unique_ptr<MacNavigationStack> loadedPanel(QPointer<MacHomeExtras>& extras) {
        // The caller has to keep the returned stack for as long as it uses the panel shown in it.
        // The QPointer becomes null by itself if the panel is destroyed.
        extras = new MacHomeExtras();
        // Connected before the panel is shown, because showing it is enough to get the first load
        // going; nothing here calls reload.
        QSignalSpy finished(extras.data(), &MacHomeExtras::loadFinished);
        std::unique_ptr<MacNavigationStack> stack(showInStack(extras));
        // QVERIFY leaves its function with a plain return, which a function returning a unique_ptr
        // does not allow, so it sits in a lambda that is called at once. The return on a timeout
        // leaves the lambda and not loadedPanel.
        [&] { QVERIFY(finished.wait(kHangMs)); }();
        return stack;
    }

private Q_SLOTS:
    // Runs once, before the first init. The server is a child of the test object and is deleted
    // with it.
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Runs before each data row as well as before each plain test. The recorded requests are
    // cleared after signing out, so the counts in a test start from zero with no member signed in.
    void init() {
        signOut();
        server->clearRequests();
        server->setHandler({});
        standardReplies();
    }

    // The paths are given as the test compares them: the first two in alphabetical order, the
    // personal request last. A guest has neither the personal request nor its section.
    void requestsForEachMemberState_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("guest") << false
                               << QStringList{QStringLiteral("api/leaderboard.php"),
                                              QStringLiteral("api/stats.php?scope=community")}
                               << QStringList{QStringLiteral("communitySection"),
                                              QStringLiteral("leaderboardSection")};
        QTest::newRow("member") << true
                                << QStringList{QStringLiteral("api/leaderboard.php"),
                                               QStringLiteral("api/stats.php?scope=community"),
                                               QStringLiteral("api/stats.php?scope=personal")}
                                << QStringList{QStringLiteral("communitySection"),
                                               QStringLiteral("personalSection"),
                                               QStringLiteral("leaderboardSection")};
    }
    void requestsForEachMemberState() {
        QFETCH(bool, signedIn);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, sections);
        // Signing in comes before the panel is built, so the load that is counted is already the
        // member's and no change of member interrupts it.
        if (signedIn)
            signIn(member(5, QStringLiteral("user")));
        QPointer<MacHomeExtras> extras;
        auto stack = loadedPanel(extras);
        // The first two go out together, in no fixed order; the personal one follows them.
        QStringList sent = requestedPaths(*server);
        // This check has to come before the sort: it leaves the test when the number differs, so
        // the two elements the sort touches are known to exist.
        QCOMPARE(sent.size(), paths.size());
        std::sort(sent.begin(), sent.begin() + 2);
        QCOMPARE(sent, paths);
        QCOMPARE(shownSections(*extras), sections);
        QVERIFY(!extras->error());
    }

    // Missing community figures or leaderboards share one message; the personal figures never count.
    void partialFailures_data() {
        // Each row spoils one of the three replies and leaves the other two good. The name of the
        // error label stands last in the lists because shownSections looks for it last.
        QTest::addColumn<QByteArray>("community");
        QTest::addColumn<int>("leaderboardStatus");
        QTest::addColumn<int>("personalStatus");
        QTest::addColumn<QStringList>("sections");
        const QString failed = QStringLiteral("homeExtrasError");
        QTest::newRow("community success false")
            << QByteArray(R"({"success":false,"message":"x"})") << 200 << 200
            << QStringList{QStringLiteral("personalSection"), QStringLiteral("leaderboardSection"), failed};
        QTest::newRow("community without data")
            << QByteArray(R"({"success":true})") << 200 << 200
            << QStringList{QStringLiteral("personalSection"), QStringLiteral("leaderboardSection"), failed};
        QTest::newRow("leaderboard fails")
            << kCommunityReply << 500 << 200
            << QStringList{QStringLiteral("communitySection"), QStringLiteral("personalSection"), failed};
        // Status 200 with a body that is not JSON counts as a failure too, so the status alone
        // does not decide.
        QTest::newRow("community malformed")
            << QByteArray("<html>oops</html>") << 200 << 200
            << QStringList{QStringLiteral("personalSection"), QStringLiteral("leaderboardSection"), failed};
        QTest::newRow("personal fails silently")
            << kCommunityReply << 200 << 500
            << QStringList{QStringLiteral("communitySection"), QStringLiteral("leaderboardSection")};
    }
    // Goes through two loads: the first with one spoilt reply, the second after the community and
    // leaderboard replies are good again. The second must clear the error and bring the
    // leaderboard back.
    void partialFailures() {
        QFETCH(QByteArray, community);
        QFETCH(int, leaderboardStatus);
        QFETCH(int, personalStatus);
        QFETCH(QStringList, sections);
        server->setReply("GET", QStringLiteral("api/stats.php"), ScriptedReply::json(community));
        // Replaces the handler from standardReplies. The status is captured by value because the
        // server keeps the handler after this function has returned.
        server->setHandler([personalStatus](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path == u"api/stats.php" &&
                queryValue(request, QStringLiteral("scope")) == u"personal")
                return ScriptedReply::json(kPersonalReply, personalStatus);
            return std::nullopt;
        });
        // With 200 the ten-row reply set by init stays in place.
        if (leaderboardStatus != 200)
            server->setReply("GET", QStringLiteral("api/leaderboard.php"),
                             ScriptedReply::json(R"({"success":false,"message":"boom"})", leaderboardStatus));
        signIn(member(5, QStringLiteral("user")));
        QPointer<MacHomeExtras> extras;
        auto stack = loadedPanel(extras);
        QCOMPARE(shownSections(*extras), sections);
        if (sections.contains(u"homeExtrasError"))
            QCOMPARE(*extras->error(), QStringLiteral("部分内容加载失败，请重试"));
        // Retry loads the whole panel again.
        server->setReply("GET", QStringLiteral("api/stats.php"), ScriptedReply::json(kCommunityReply));
        server->setReply("GET", QStringLiteral("api/leaderboard.php"),
                         ScriptedReply::json(leaderboardReply(2)));
        // A new spy for the second load, connected before reload so that its end cannot be missed.
        // The handler is still the one from above, so in the row where the personal figures fail
        // they fail again, and the error must still be absent.
        QSignalSpy finished(extras.data(), &MacHomeExtras::loadFinished);
        extras->reload();
        QVERIFY(finished.wait(kHangMs));
        QVERIFY(!extras->error());
        QVERIFY(shownSections(*extras).contains(u"leaderboardSection"));
    }

    // Zero belongs with the rises: it is written with a plus sign and drawn in their colour. A
    // fall brings its own minus sign, so -3 reads "今日-3".
    void changeLines_data() {
        QTest::addColumn<qint64>("change");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("green");
        QTest::newRow("zero") << qint64(0) << "今日+0" << true;
        QTest::newRow("rise") << qint64(12) << "今日+12" << true;
        QTest::newRow("fall") << qint64(-3) << "今日-3" << false;
    }
    void changeLines() {
        QFETCH(qint64, change);
        QFETCH(QString, text);
        QFETCH(bool, green);
        QCOMPARE(MacHomeExtras::changeLineText(change), text);
        const QColor colour = MacHomeExtras::changeLineColor(change);
        // Compares the green channel with the red one and not an exact colour, so the shades can
        // be changed without touching this test.
        QCOMPARE(colour.green() > colour.red(), green);
    }

    // Avatars are limited by the profiles at hand and stop at three in these rows, while the
    // ellipsis goes by the number online. Three online with five profiles draw three avatars and
    // no ellipsis, although two profiles are left over; four online without a profile draw no
    // avatar but still the ellipsis. An absent count gives no ellipsis.
    void reviewerAvatars_data() {
        QTest::addColumn<std::optional<qint64>>("online");
        QTest::addColumn<int>("profiles");
        QTest::addColumn<int>("avatars");
        QTest::addColumn<bool>("ellipsis");
        QTest::newRow("five online, two profiles") << std::optional<qint64>(5) << 2 << 2 << true;
        QTest::newRow("three online, five profiles") << std::optional<qint64>(3) << 5 << 3 << false;
        QTest::newRow("four online, none") << std::optional<qint64>(4) << 0 << 0 << true;
        QTest::newRow("count absent") << std::optional<qint64>() << 4 << 3 << false;
    }
    void reviewerAvatars() {
        QFETCH(std::optional<qint64>, online);
        QFETCH(int, profiles);
        QFETCH(int, avatars);
        QFETCH(bool, ellipsis);
        CommunityStats stats;
        stats.onlineReviewers = online;
        // Makes a list of that many default-constructed profiles; their contents do not matter to
        // either helper's expected result.
        stats.onlineReviewerProfiles = QList<CommunityReviewerProfile>(profiles);
        QCOMPARE(MacHomeExtras::reviewerAvatarCount(stats), qsizetype(avatars));
        QCOMPARE(MacHomeExtras::showsReviewerEllipsis(stats), ellipsis);
    }

    // What the community tile shows of the reply: counts, change lines, the pending lines, avatars.
    void communityTilesShowTheReply() {
        QPointer<MacHomeExtras> extras;
        auto stack = loadedPanel(extras);
        QStringList changes;
        // The lines are compared in the order findChildren returns them, which has to be the
        // gallery change and then the registration change.
        for (const QLabel* line : extras->findChildren<QLabel*>(QStringLiteral("changeLine")))
            changes.append(line->text() + u' ' +
                           (line->palette().color(QPalette::WindowText) == MacHomeExtras::changeLineColor(0)
                                ? u'g'
                                : u'r'));
        QCOMPARE(changes, (QStringList{QStringLiteral("今日+0 g"), QStringLiteral("今日-3 r")}));
        QCOMPARE(extras->findChild<QLabel*>(QStringLiteral("priorityLine"))->text(),
                 QStringLiteral("优先审核 2 张"));
        QCOMPARE(extras->findChild<QLabel*>(QStringLiteral("rateLine"))->text(),
                 QStringLiteral("每小时 12.5 张"));
        // The second profile has an empty avatar path and still gets its widget, which makes two.
        // With five reviewers online the ellipsis follows them.
        QCOMPARE(extras->findChildren<QWidget*>(QStringLiteral("reviewerAvatar")).size(), 2);
        QVERIFY(extras->findChild<QWidget*>(QStringLiteral("reviewerEllipsis")));
    }

    // Ranks follow the position; the tabs switch lists without asking the server; a row pushes the
    // member's profile over the page and the way back returns.
    void leaderboardRowsTabsAndProfiles() {
        QPointer<MacHomeExtras> extras;
        auto stack = loadedPanel(extras);
        const QList<QWidget*> rows = leaderboardRows(*extras);
        QCOMPARE(rows.size(), 10);
        // rankColor takes the palette because places below the third use its ordinary text colour,
        // so the panel's own palette has to be passed for the comparison with the labels.
        const QPalette palette = extras->palette();
        for (int i = 0; i < rows.size(); ++i) {
            auto* rank = rows[i]->findChild<QLabel*>(QStringLiteral("rank"));
            QCOMPARE(rank->text(), QString::number(i + 1));
            QCOMPARE(rank->palette().color(QPalette::WindowText), MacHomeExtras::rankColor(i, palette));
        }
        // The position counts from zero. The first place is pinned to an exact colour, the second
        // and third need only differ from each other, and index 3, the fourth place, has the plain
        // text colour.
        QCOMPARE(MacHomeExtras::rankColor(0, palette), QColor(0xff, 0x95, 0x00));
        QCOMPARE(MacHomeExtras::rankColor(3, palette), palette.color(QPalette::WindowText));
        QVERIFY(MacHomeExtras::rankColor(1, palette) != MacHomeExtras::rankColor(2, palette));

        // Remembered before the tab is clicked and compared after the new list has been checked.
        const qsizetype sent = requestedPaths(*server).size();
        auto* reviewedTab = extras->findChild<QAbstractButton*>(QStringLiteral("leaderboardTab_reviewed"));
        QTest::mouseClick(reviewedTab, Qt::LeftButton);
        QCOMPARE(extras->tab(), QStringLiteral("reviewed"));
        // Read straight after the click, without a wait. The ten approved rows must already be out
        // of the panel by then, since rows still parented to it would be counted along with the
        // new one.
        const QList<QWidget*> reviewed = leaderboardRows(*extras);
        QCOMPARE(reviewed.size(), 1);
        // Hostile names show literally, on one line cut to the row.
        auto* name = reviewed[0]->findChild<MacElidedLabel*>(QStringLiteral("username"));
        QCOMPARE(name->fullText(), QStringLiteral("<b>reviewer</b>"));
        // The displayed text depends on the width the label gets from the layout, so it is polled,
        // while the full text can be compared at once.
        QTRY_COMPARE(name->text(), QStringLiteral("<b>reviewer</b>"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(reviewed[0]->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("214"));
        QCOMPARE(requestedPaths(*server).size(), sent);

        // The row itself has to be a button: the cast gives null for any other widget.
        qobject_cast<QAbstractButton*>(reviewed[0])->click();
        QCOMPARE(stack->depth(), 2);
        QCOMPARE(stack->currentPage()->objectName(), QStringLiteral("MacPublicProfile"));
        QCOMPARE(stack->backButton()->text(), QStringLiteral("‹ 首页"));
        stack->backButton()->click();
        // Back at depth 1 the panel still has the reviewed tab chosen, so going to a profile and
        // returning does not reset it.
        QCOMPARE(stack->depth(), 1);
        QCOMPARE(extras->tab(), QStringLiteral("reviewed"));
    }

    // Signing out while the replies are on their way: they are dropped and the panel shows what
    // the signed-out load brings.
    void memberChangeDropsTheRunningLoad() {
        signIn(member(5, QStringLiteral("user")));
        // The delay keeps the member's load unfinished long enough to sign out in the middle of
        // it. The lambda is called at once, only to set the delay on the reply before it is passed
        // on.
        server->setReply("GET", QStringLiteral("api/leaderboard.php"), [] {
            ScriptedReply reply = ScriptedReply::json(leaderboardReply(10));
            reply.delayMs = 600;
            return reply;
        }());
        // loadedPanel cannot be used here, as it would wait for the very load that has to be
        // interrupted.
        auto* extras = new MacHomeExtras();
        std::unique_ptr<MacNavigationStack> stack(showInStack(extras));
        // The reply may be swapped only after the first request has arrived. Otherwise the first
        // load could receive the three rows too, and the row count below would prove nothing.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/leaderboard.php")));
        server->setReply("GET", QStringLiteral("api/leaderboard.php"),
                         ScriptedReply::json(leaderboardReply(3)));
        // Connected while the first load is still running, so the single signal counted below has
        // to be that of the signed-out load; the dropped one must not announce an end.
        QSignalSpy finished(extras, &MacHomeExtras::loadFinished);
        signOut();
        QVERIFY(finished.wait(kHangMs));
        QTest::qWait(800); // the first leaderboard reply arrives and must change nothing
        QCOMPARE(leaderboardRows(*extras).size(), 3);
        QVERIFY(!extras->personal());
        QCOMPARE(finished.size(), 1);
        // One community request from each load makes two. The member's load never got as far as
        // its personal request, because that follows the leaderboard reply, which was still
        // delayed.
        QCOMPARE(server->requestsTo(QStringLiteral("api/stats.php")).size(), 2); // no personal request
    }
};

SKYVANE_TEST_MAIN(TestHomeExtras)
#include "tst_homeextras.moc"
