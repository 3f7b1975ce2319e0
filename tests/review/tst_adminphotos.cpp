/*
 * Drives the staff photo page against scripted server replies and a hand-moved clock, checking its
 * list, search, selection, reloads and failure messages. Most tests get a page from loadedPage(),
 * which finishes one load without showing the window; the refresh and keyboard tests show it,
 * because timers, focus and shortcuts need that. A reply put in with enqueueReply() answers one
 * request ahead of the standing one from setReply(), so it must be queued before the request goes
 * out. The server object lives through the whole run, while init() renews its standing replies,
 * the shared clock and the signed-in member before each test.
 */
#include "support/TestMain.h"

#include "ReviewConsoleSupport.h"

#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/AdminPhotoListModel.h"
#include "review/MacAdminPhotos.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"
#include "ui/WindowPhaseWatcher.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Keeps the order of the input, so comparing the result also checks how the photos are sorted.
QList<qint64> queueIDs(const QList<AdminPhotoItem>& photos) {
    QList<qint64> out;
    for (const AdminPhotoItem& photo : photos)
        out.append(photo.id);
    return out;
}

} // namespace

class TestAdminPhotos : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // The tests keep this handle to move time forward; the page reaches the same object through
    // Clock::setShared().
    std::shared_ptr<ManualClock> clock;

    // Serves a single request. A delay holds the reply back, which lets a later request finish
    // before an earlier one.
    void answerQueue(const QList<QByteArray>& rows, int delayMs = 0) {
        ScriptedReply reply = ScriptedReply::json(queueReplyJSON(rows));
        reply.delayMs = delayMs;
        server->enqueueReply("GET", QStringLiteral("api/get_photos.php"), reply);
    }

    // A page with its list loaded once, not shown (no refresh cycle, no workspace requests).
    std::unique_ptr<MacAdminPhotos> loadedPage(const QList<QByteArray>& rows,
                                               const QString& status = QStringLiteral("pending")) {
        // The pending page is bound to the "first" queue, which narrows both its request and its
        // listed rows. Other statuses have no queue.
        auto page = std::make_unique<MacAdminPhotos>(
            status, status == u"pending" ? std::optional<QString>(QStringLiteral("first")) : std::nullopt);
        // Standing: a page shown later loads the same rows again.
        server->setReply("GET", QStringLiteral("api/get_photos.php"),
                         ScriptedReply::json(queueReplyJSON(rows)));
        // The load is awaited here, so callers get a page whose rows are already in place and
        // whose first request is already counted.
        auto loading = page->load(false);
        awaitVoid(std::move(loading));
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        // Keeps sign-ins in memory instead of a real credential store, and has to be set before
        // init() signs in the first member.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    void init() {
        server->useAsApiBase();
        // The server outlives single tests, so without this the request counts would include those
        // of earlier ones.
        server->clearRequests();
        server->setReply("GET", QStringLiteral("api/get_photos.php"),
                         ScriptedReply::json(queueReplyJSON({})));
        // A standing refusal, so a detail request from the workspace of a selected photo has an
        // answer in tests that do not care about it.
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(R"({"success":false,"message":"x"})"));
        // A fresh clock for each run starts at no pending waits, so waits left by an earlier page
        // cannot disturb the counts.
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        signInStaff(1, QStringLiteral("reviewer"));
    }

    // Runs after a failed test as well, so neither its clock nor its member reaches the next one.
    void cleanup() {
        Clock::setShared(nullptr);
        MacSession::shared().expire();
    }

    void listsTheQueueAndCountsEveryVisiblePhoto() {
        auto page = loadedPage({queueRowJSON(1, "a", "first", R"(,"is_long_wait":1,"is_pinned":"true")"),
                                queueRowJSON(2, "b", "second"), queueRowJSON(3, "c", ""),
                                queueRowJSON(4, "d", "first", R"(,"is_high_quality_candidate":false)")});
        // Stays attached through the search below and reports a model signal that does not match
        // the rows as a test failure.
        QAbstractItemModelTester tester(page->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_photos.php")).first().rawQuery,
                 QByteArray("status=pending&queue=first"));
        // Photos 2 and 3 belong to the second queue and to none, so the page does not list them.
        // The footer still counts all four photos of the reply.
        QCOMPARE(queueIDs(page->listedPhotos()), (QList<qint64>{1, 4}));
        QCOMPARE(page->footerLabel()->text(), QStringLiteral("共 4 张作品"));
        // The flags arrive as the number 1 and the text "true", and both count as set, which gives
        // two badges. The explicit false on photo 4 gives none.
        QCOMPARE(adminPhotoBadges(page->listedPhotos().at(0)).size(), 2);
        QCOMPARE(adminPhotoBadges(page->listedPhotos().at(1)).size(), 0);
        page->setQuery(QStringLiteral("d"));
        QCOMPARE(queueIDs(page->listedPhotos()), (QList<qint64>{4}));

        auto approved = loadedPage({queueRowJSON(5, "x", ""), queueRowJSON(6, "y", "second")},
                                   QStringLiteral("approved"));
        // The log also holds the pending page's request, so the approved one is read from the end.
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_photos.php")).last().rawQuery,
                 QByteArray("status=approved"));
        // Without a queue there is no filter: a photo with a blank queue and one from the second
        // are both listed.
        QCOMPARE(queueIDs(approved->listedPhotos()), (QList<qint64>{5, 6}));
    }

    void olderOrOtherMemberRepliesChangeNothing() {
        auto page = std::make_unique<MacAdminPhotos>(QStringLiteral("pending"), QStringLiteral("first"));
        // Held for 400 ms so that the load started second is the first to finish.
        answerQueue({queueRowJSON(1, "old")}, 400);
        auto older = page->load(false);
        // Makes sure the slow reply has been taken by the first request. Otherwise the two
        // requests could arrive in either order and swap their replies.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/get_photos.php")));
        answerQueue({queueRowJSON(2, "new")});
        auto newer = page->load(false);
        awaitVoid(std::move(newer));
        QCOMPARE(queueIDs(page->photos()), QList<qint64>{2});
        // The newest load alone decides the loading flag, so it is already off while the older
        // request is still on its way.
        QVERIFY(!page->loading());
        // The late reply with photo 1 must be dropped: it may neither bring back old rows nor
        // touch the loading flag.
        awaitVoid(std::move(older));
        QCOMPARE(queueIDs(page->photos()), QList<qint64>{2});
        QVERIFY(!page->loading());

        answerQueue({queueRowJSON(3, "someone else's")}, 300);
        auto switched = page->load(false);
        QVERIFY(page->loading());
        // The member changes while the reply is still 300 ms away, so photo 3 belongs to the
        // earlier member's request and must not appear.
        signInStaff(9, QStringLiteral("reviewer"));
        awaitVoid(std::move(switched));
        QCOMPARE(queueIDs(page->photos()), QList<qint64>{2});
        // Dropping such a reply is no failure, so the member is shown no message about it.
        QVERIFY(!page->action()->message());
    }

    void failuresAlertUnlessSilent_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QByteArray(R"({"success":false,"message":"队列维护中"})") << 200 << false
                                 << QStringLiteral("队列维护中");
        // A refusal without a message gets the page's own text.
        QTest::newRow("refused, no message")
            << QByteArray(R"({"success":false})") << 200 << false << QStringLiteral("加载失败");
        // The message in the body is used even when the HTTP status is 500.
        QTest::newRow("http error") << QByteArray(R"({"success":false,"message":"服务器忙"})") << 500 << false
                                    << QStringLiteral("服务器忙");
        // An empty expected text stands for no message at all, through value_or() in the test.
        QTest::newRow("silent refused")
            << QByteArray(R"({"success":false,"message":"m"})") << 200 << true << QString();
        QTest::newRow("silent http error") << QByteArray("{}") << 500 << true << QString();
    }
    void failuresAlertUnlessSilent() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        // One good load comes first, so the test can tell that a failed load keeps the old rows
        // instead of clearing them.
        auto page = loadedPage({queueRowJSON(1, "kept")});
        server->enqueueReply("GET", QStringLiteral("api/get_photos.php"), ScriptedReply::json(body, status));
        auto loading = page->load(silent);
        awaitVoid(std::move(loading));
        QCOMPARE(page->action()->message().value_or(QString()), message);
        QCOMPARE(queueIDs(page->photos()), QList<qint64>{1});
        QVERIFY(!page->loading());
    }

    void refreshesEvery30SecondsWhileActive() {
        MacAdminPhotos page(QStringLiteral("pending"), QStringLiteral("first"));
        // Set before show(), so the page counts as active whatever focus the desktop gives the
        // window.
        page.phaseWatcher()->overridePhase(ScenePhase::Active);
        page.resize(1300, 800);
        page.show();
        const auto loads = [this] { return server->requestsTo(QStringLiteral("api/get_photos.php")).size(); };
        QTRY_COMPARE(loads(), 1);
        // The page must be waiting on the clock before time moves. Advancing too early would pass
        // the interval with nobody waiting, and the reload would never come.
        QTRY_COMPARE(clock->pendingWaits(), 1);
        // Stops one millisecond short of the interval. The short real wait that follows gives a
        // load that came too early the chance to show up in the count.
        clock->advance(MacAdminPhotos::kRefreshIntervalMs - 1);
        QTest::qWait(30);
        QCOMPARE(loads(), 1);
        clock->advance(1);
        QTRY_COMPARE(loads(), 2);

        // A silent failure shows nothing.
        server->enqueueReply("GET", QStringLiteral("api/get_photos.php"),
                             ScriptedReply::json(R"({"success":false,"message":"m"})"));
        // The next wait starts anew after a refresh, so it has to be seen again before each
        // advance.
        QTRY_COMPARE(clock->pendingWaits(), 1);
        clock->advance(MacAdminPhotos::kRefreshIntervalMs);
        QTRY_COMPARE(loads(), 3);
        // The count rises when the request arrives, before its reply is handled. Checking the
        // message earlier could pass just because the failure was not in yet.
        QTRY_VERIFY(!page.loading());
        QVERIFY(!page.action()->message());

        page.phaseWatcher()->overridePhase(ScenePhase::Inactive);
        // A wait is pending while the page is inactive too, so the three intervals that follow do
        // end it; the unchanged count shows that no load results.
        QTRY_COMPARE(clock->pendingWaits(), 1);
        clock->advance(3 * MacAdminPhotos::kRefreshIntervalMs);
        QTest::qWait(50);
        QCOMPARE(loads(), 3);

        // Turning active catches up at once.
        page.phaseWatcher()->overridePhase(ScenePhase::Active);
        QTRY_COMPARE(loads(), 4);

        // "刷新" is a load that shows its failure.
        QTRY_VERIFY(page.refreshButton()->isEnabled());
        server->enqueueReply("GET", QStringLiteral("api/get_photos.php"),
                             ScriptedReply::json(R"({"success":false})"));
        page.refreshButton()->click();
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(QStringLiteral("加载失败")));
    }

    void approvedAndRejectedNeverReloadThemselves_data() {
        QTest::addColumn<QString>("status");
        QTest::newRow("approved") << QStringLiteral("approved");
        QTest::newRow("rejected") << QStringLiteral("rejected");
    }
    void approvedAndRejectedNeverReloadThemselves() {
        QFETCH(QString, status);
        MacAdminPhotos page(status, std::nullopt);
        // The first load happens even though the page is inactive; being active matters only for
        // the repeated ones.
        page.phaseWatcher()->overridePhase(ScenePhase::Inactive);
        page.show();
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/get_photos.php")).size(), 1);
        QTRY_VERIFY(!page.loading());
        // No wait is registered with the clock, so passing time has nothing to set off. Turning
        // active and five intervals below confirm it.
        QCOMPARE(clock->pendingWaits(), 0);
        page.phaseWatcher()->overridePhase(ScenePhase::Active);
        clock->advance(5 * MacAdminPhotos::kRefreshIntervalMs);
        QTest::qWait(50);
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_photos.php")).size(), 1);
    }

    void completionMovesOverListedRows_data() {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("completed");
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<std::optional<qint64>>("expected");
        const QList<QByteArray> three{queueRowJSON(1, "a"), queueRowJSON(2, "b"), queueRowJSON(3, "c")};
        // There is no row after photo 3, so the selection steps back to 2.
        QTest::newRow("last row") << qint64(3) << qint64(3) << three << std::optional<qint64>(2);
        // A following row is preferred, so finishing photo 2 selects 3 and not 1.
        QTest::newRow("middle row") << qint64(2) << qint64(2) << three << std::optional<qint64>(3);
        QTest::newRow("only row") << qint64(1) << qint64(1) << QList<QByteArray>{queueRowJSON(1, "a")}
                                  << std::optional<qint64>();
        // Finishing a photo that is not selected leaves the selection alone.
        QTest::newRow("another selected") << qint64(1) << qint64(3) << three << std::optional<qint64>(1);
        // A photo of another queue follows the finished one in the reply but is not listed.
        QTest::newRow("hidden photo skipped")
            << qint64(2) << qint64(2)
            << QList<QByteArray>{queueRowJSON(1, "a"), queueRowJSON(2, "b"), queueRowJSON(9, "z", "second")}
            << std::optional<qint64>(1);
    }
    void completionMovesOverListedRows() {
        QFETCH(qint64, selected);
        QFETCH(qint64, completed);
        QFETCH(QList<QByteArray>, rows);
        QFETCH(std::optional<qint64>, expected);
        auto page = loadedPage(rows);
        QAbstractItemModelTester tester(page->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        page->setSelection(selected);
        // Counts the whole reply, hidden queues included, so the check below shows that one photo
        // is gone and the hidden one is kept.
        const qsizetype before = page->photos().size();
        page->reviewCompleted(completed);
        QCOMPARE(page->photos().size(), before - 1);
        QCOMPARE(page->selection(), expected);
        // The workspace exists exactly when a photo is selected, so finishing the only row closes
        // it.
        QCOMPARE(page->workspace() != nullptr, expected.has_value());
        // The table keeps its own current row, which must move along with the page's selection
        // after the row is removed.
        if (expected)
            QCOMPARE(page->table()->selectionModel()->currentIndex().row(), page->model()->rowOf(*expected));
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_photos.php")).size(), 1); // no reload
    }

    void searchMatchesTitleNameAndNumber_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("visible");
        QTest::newRow("spaces only") << QStringLiteral(" \n ") << QList<qint64>{41234, 7, 8};
        // Two fields match: 41234 has "123" inside its number, and photo 8 has it in the title
        // "B-123 进近".
        QTest::newRow("id substring") << QStringLiteral("123") << QList<qint64>{41234, 8};
        // Case and accents are both ignored, so "CAFE" finds "Café 早班".
        QTest::newRow("title, no accents or case") << QStringLiteral("CAFE") << QList<qint64>{7};
        QTest::newRow("user name") << QStringLiteral(" u8 ") << QList<qint64>{8};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QList<qint64>{};
    }
    void searchMatchesTitleNameAndNumber() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, visible);
        auto page = loadedPage(
            {queueRowJSON(41234, "plain"), queueRowJSON(7, "Café 早班"), queueRowJSON(8, "B-123 进近")});
        // Selected before the search is set, so each data row also shows whether the selection
        // survives the filter.
        page->setSelection(7);
        page->setQuery(query);
        QCOMPARE(queueIDs(page->visiblePhotos()), visible);
        // Unlike photos of other queues, photos that the search rules out are not counted.
        QCOMPARE(page->footerLabel()->text(), QStringLiteral("共 %1 张作品").arg(visible.size()));
        // A selection the search hides is let go.
        QCOMPARE(page->selection(), visible.contains(7) ? std::optional<qint64>(7) : std::nullopt);
    }

    void reloadDropsAVanishedSelection() {
        auto page = loadedPage({queueRowJSON(1, "a"), queueRowJSON(2, "b")});
        page->setSelection(2);
        // The next reply lacks the selected photo, as if it had left the queue in the meantime.
        answerQueue({queueRowJSON(1, "a")});
        auto loading = page->load(true);
        awaitVoid(std::move(loading));
        QVERIFY(!page->selection());
        // The workspace goes with the selection, so nobody keeps working on a photo that is no
        // longer in the list.
        QVERIFY(!page->workspace());
    }

    void copiesThePhotoNumber() {
        auto page = loadedPage({queueRowJSON(41234, "a")});
        // A known text is put there first, so the comparison proves that the copy replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        MacAdminPhotos::copyPhotoNumber(41234);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("41234"));
        // Emptied so that the shortcut check below cannot pass on the number left by the direct
        // call.
        QGuiApplication::clipboard()->clear();
        page->resize(1300, 800);
        page->show();
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // Showing the page loads the list again; the selection is made after that load has ended,
        // on rows that stay put.
        QTRY_VERIFY(!page->loading());
        page->setSelection(41234);
        // The key press is sent to the table, with the focus there as it would be for a user
        // working in the list.
        page->table()->setFocus();
        QTest::keyClick(page->table(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("41234"));
    }

    void thumbnailAddress_data() {
        QTest::addColumn<std::optional<QString>>("thumbnail");
        QTest::addColumn<std::optional<QString>>("medium");
        QTest::addColumn<QString>("expected");
        QTest::newRow("thumbnail") << std::optional<QString>("t.jpg") << std::optional<QString>("m.jpg")
                                   << "/t.jpg";
        // A blank address counts as missing, so the medium picture is used instead.
        QTest::newRow("blank thumbnail")
            << std::optional<QString>(" ") << std::optional<QString>("m.jpg") << "/m.jpg";
        QTest::newRow("no thumbnail")
            << std::optional<QString>() << std::optional<QString>("m.jpg") << "/m.jpg";
        QTest::newRow("nothing") << std::optional<QString>() << std::optional<QString>() << QString();
    }
    void thumbnailAddress() {
        QFETCH(std::optional<QString>, thumbnail);
        QFETCH(std::optional<QString>, medium);
        QFETCH(QString, expected);
        AdminPhotoItem photo;
        photo.thumbnailURL = thumbnail;
        photo.mediumURL = medium;
        const std::optional<QUrl> url = adminThumbnailAddress(photo);
        // Compares the path alone, because the host comes from the API base, which is the test
        // server here. No address at all becomes an empty string.
        QCOMPARE(url ? url->path() : QString(), expected);
    }

    void keyboardWalksTheListedRows() {
        // Photo 9 of another queue sits between the two listed ones, so a walk over the raw reply
        // would stop at it.
        auto page = loadedPage({queueRowJSON(1, "a"), queueRowJSON(9, "z", "second"), queueRowJSON(2, "b")});
        page->resize(1300, 800);
        page->show();
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QTRY_VERIFY(!page->loading());
        // The focus stays in the search field: Alt with an arrow key must move through the list
        // while someone is typing.
        page->searchField()->setFocus();
        QTest::keyClick(page->searchField(), Qt::Key_Down, Qt::AltModifier);
        // Nothing was selected before, so the first step down lands on the first row.
        QCOMPARE(page->selection(), std::optional<qint64>(1));
        QTest::keyClick(page->searchField(), Qt::Key_Down, Qt::AltModifier);
        // The next step goes from 1 straight to 2 and passes over the hidden photo 9.
        QCOMPARE(page->selection(), std::optional<qint64>(2));
        QTest::keyClick(page->searchField(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(page->selection(), std::optional<qint64>(1));
    }
};

SKYVANE_TEST_MAIN(TestAdminPhotos)
#include "tst_adminphotos.moc"
