/*
 * Tests the page where staff choose featured photos: searching and paging candidates, publishing
 * or removing after a confirmation, and what each role may do; a few tests check the table model
 * and free helper functions alone. Page tests talk to a FakeServer over real time, while the
 * search pause runs on a ManualClock. A test therefore shows the page, advances the clock by
 * kSearchPauseMs and then waits for the reply, which showFeaturedPage does in one call. Replies
 * are scripted before the action that fetches them, and the request log is cleared before an
 * action whose requests are counted.
 */
#include "support/TestMain.h"

#include "review/ReviewConsoleSupport.h"

#include "admin/MacAdminFeatured.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacActionState.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrlQuery>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

using FeaturedQueryItems = QList<QPair<QString, QString>>;

// Full decoding turns %26 back into '&' after the pairs have been split, so a search text such as
// "b-1&x" compares as typed. The list keeps the order of the parameters.
FeaturedQueryItems featuredQueryOf(const RecordedRequest& request) {
    return QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItems(QUrl::FullyDecoded);
}

// Id 7 gives the title 候选7, the registration B-1007 and the file uploads/photos/7.jpg, with a
// thumbnail path that differs from the file path.
QByteArray featuredCandidateRow(qint64 id) {
    return R"({"id":)" + QByteArray::number(id) + R"(,"title":"候选)" + QByteArray::number(id) +
           R"(","registration_number":"B-)" + QByteArray::number(1000 + id) +
           R"(","username":"u1","file_path":"uploads/photos/)" + QByteArray::number(id) +
           R"(.jpg","thumbnail_url":"uploads/photos/thumbs/)" + QByteArray::number(id) + R"(.jpg"})";
}

// A page of candidates; `total` < 0 leaves it out.
QByteArray featuredCandidatePage(const QList<qint64>& ids, qint64 total, const char* key = "photos") {
    // The list name is a parameter because the page is tested with both "photos" and "data". The
    // total is independent of the number of ids, so a page of 30 rows can announce 95.
    QByteArray out = R"({"success":true,")" + QByteArray(key) + R"(":[)";
    for (qsizetype i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + featuredCandidateRow(ids.at(i));
    out += "]";
    if (total >= 0)
        out += R"(,"total":)" + QByteArray::number(total);
    return out + "}";
}

// The second argument is a count, not an end: (31, 29) gives 31 to 59.
QList<qint64> featuredIDRange(qint64 first, qint64 count) {
    QList<qint64> out;
    for (qint64 i = 0; i < count; ++i)
        out.append(first + i);
    return out;
}

// The first entry has three different ids, so a test can tell which one was used; the second has
// just one, which must serve for both removing and opening.
const QByteArray kFeaturedPublishedTwo =
    R"({"success":true,"data":[{"id":5,"featured_id":105,"photo_id":50,"title":"有记录号"},)"
    R"({"id":6,"title":"只有 id"}]})";

} // namespace

class TestAdminFeatured : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Kept here as well as in the shared Clock so that tests can advance it. init makes a new one,
    // so time does not carry over between tests.
    std::shared_ptr<ManualClock> clock;

    // A shown page whose first candidate page (and featured list) has arrived.
    void showFeaturedPage(MacAdminFeatured& page, qsizetype rows = 30) {
        // The clock must move after show: the first candidate request waits for the search pause,
        // and manual time does not pass by itself. The last wait runs in real time, for the
        // server's answer.
        page.show();
        clock->advance(MacAdminFeatured::kSearchPauseMs);
        QTRY_COMPARE(page.photos().size(), rows);
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    void init() {
        server->useAsApiBase();
        server->clearRequests();
        server->setHandler({});
        // The defaults are an empty featured list and 30 candidates out of 95, so a further page
        // is there to load.
        server->setReply("GET", QStringLiteral("api/featured.php"),
                         ScriptedReply::json(R"({"success":true,"data":[]})"));
        server->setReply("GET", QStringLiteral("api/gallery.php"),
                         ScriptedReply::json(featuredCandidatePage(featuredIDRange(1, 30), 95)));
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        signInStaff(1, QStringLiteral("operations"));
    }

    // Pages are locals of the tests and are gone by now, so the manual clock can be withdrawn.
    void cleanup() {
        Clock::setShared(nullptr);
        MacSession::shared().expire();
    }

    // The tester listens to the model's signals and reports an inconsistent row change as a test
    // failure. The calls cover filling an empty model, appending, and emptying a filled one.
    void modelPassesTheTester() {
        FeaturedCandidateModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        PhotoItem photo;
        photo.id = 3;
        photo.title = QStringLiteral("t");
        model.replacePhotos({photo});
        photo.id = 4;
        model.appendPhotos({photo});
        QCOMPARE(model.rowCount(), 2);
        // A photo without a registration number gives an empty string in that column.
        QCOMPARE(model.index(1, FeaturedCandidateModel::RegistrationColumn).data().toString(), QString());
        model.replacePhotos({});
    }

    void mergeKeepsEachIDAtItsFirstPlace() {
        const auto make = [](qint64 id, const char* title) {
            PhotoItem photo;
            photo.id = id;
            photo.title = QString::fromLatin1(title);
            return photo;
        };
        // Id 2 is in both lists and the held "b" wins over "new b"; id 3 comes twice in the new
        // list and "c" wins over "c2". Five photos become three.
        const QList<PhotoItem> merged = mergeFeaturedCandidates(
            {make(1, "a"), make(2, "b")}, {make(2, "new b"), make(3, "c"), make(3, "c2")});
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged.at(1).title, QStringLiteral("b"));
        QCOMPARE(merged.at(2).title, QStringLiteral("c"));
    }

    void thumbnailNeverFallsBackToTheFile_data() {
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QString>("expected");
        // The thumbnail is tried first, then the medium picture, and either is passed over when
        // empty or equal to the file path. With neither left there is no URL, so the full file is
        // not fetched as a thumbnail.
        QTest::newRow("thumbnail") << "uploads/t/1.jpg"
                                   << "uploads/m/1.jpg"
                                   << "/uploads/t/1.jpg";
        QTest::newRow("medium when no thumbnail") << ""
                                                  << "uploads/m/1.jpg"
                                                  << "/uploads/m/1.jpg";
        QTest::newRow("thumbnail is the file") << "uploads/1.jpg"
                                               << "uploads/m/1.jpg"
                                               << "/uploads/m/1.jpg";
        QTest::newRow("neither") << ""
                                 << "uploads/1.jpg"
                                 << "";
    }
    void thumbnailNeverFallsBackToTheFile() {
        QFETCH(QString, thumbnail);
        QFETCH(QString, medium);
        QFETCH(QString, expected);
        PhotoItem photo;
        photo.filePath = QStringLiteral("uploads/1.jpg");
        photo.thumbnailURL = thumbnail;
        photo.mediumURL = medium;
        // Comparing the path alone keeps the server's address out of the check; no URL counts as
        // an empty path.
        const std::optional<QUrl> url = featuredCandidateThumbnailURL(photo);
        QCOMPARE(url ? url->path() : QString(), expected);
    }

    void candidateQueriesFollowTheTextAndTheRowsHeld() {
        MacAdminFeatured page;
        showFeaturedPage(page);
        // 95 comes from the reply, not from the 30 rows held.
        QCOMPARE(page.total(), 95);
        const QList<RecordedRequest> first = server->requestsTo(QStringLiteral("api/gallery.php"));
        QCOMPARE(first.size(), 1);
        // With an empty search field the search parameter is left out, not sent empty.
        QCOMPARE(featuredQueryOf(first.first()),
                 (FeaturedQueryItems{{"for_featured", "1"}, {"limit", "30"}, {"offset", "0"}}));

        // The next page starts after the rows held, and a repeated row is added once.
        QList<qint64> next = featuredIDRange(31, 29);
        next.prepend(30);
        server->setReply("GET", QStringLiteral("api/gallery.php"),
                         ScriptedReply::json(featuredCandidatePage(next, 95)));
        server->clearRequests();
        QVERIFY(page.loadMoreButton()->isVisible());
        page.loadMoreButton()->click();
        // 30 rows held plus 30 received, less the repeated id 30, makes 59.
        QTRY_COMPARE(page.photos().size(), 59);
        QCOMPARE(featuredQueryOf(server->requestsTo(QStringLiteral("api/gallery.php")).first()).last(),
                 (QPair<QString, QString>{"offset", "30"}));
        // The repeated row keeps its old place at index 29, and the new ones follow it up to id 59
        // at index 58.
        QCOMPARE(page.photos().at(29).id, 30);
        QCOMPARE(page.photos().at(58).id, 59);

        // A search text goes out as typed, spaces and all, from offset 0.
        server->clearRequests();
        page.searchField()->setText(QStringLiteral("  b-1&x "));
        clock->advance(MacAdminFeatured::kSearchPauseMs);
        QTRY_VERIFY(!server->requestsTo(QStringLiteral("api/gallery.php")).isEmpty());
        QCOMPARE(featuredQueryOf(server->requestsTo(QStringLiteral("api/gallery.php")).first()),
                 (FeaturedQueryItems{
                     {"for_featured", "1"}, {"limit", "30"}, {"offset", "0"}, {"search", "  b-1&x "}}));
    }

    void aReplyWithoutTotalCountsTheRows_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rows");
        // Covers a list under "data" with no total, a reply with neither, and a total of 1 that
        // contradicts three rows.
        QTest::newRow("data, no total") << featuredCandidatePage({1, 2}, -1, "data") << 2;
        QTest::newRow("no list, no total") << QByteArray(R"({"success":true})") << 0;
        QTest::newRow("total below the rows") << featuredCandidatePage({1, 2, 3}, 1) << 3;
    }
    void aReplyWithoutTotalCountsTheRows() {
        QFETCH(QByteArray, reply);
        QFETCH(int, rows);
        server->setReply("GET", QStringLiteral("api/gallery.php"), ScriptedReply::json(reply));
        MacAdminFeatured page;
        // showFeaturedPage is not used here: for the reply without rows its wait would be met
        // before anything was requested.
        page.show();
        clock->advance(MacAdminFeatured::kSearchPauseMs);
        QTRY_VERIFY(!server->requestsTo(QStringLiteral("api/gallery.php")).isEmpty());
        QTRY_COMPARE(page.photos().size(), qsizetype(rows));
        // With zero expected rows the wait above passes at once, so this gives the reply time to
        // be handled before the checks below.
        QTest::qWait(20);
        // An upper bound, so a total of 1 for three rows passes as well. What matters is that no
        // further page is offered.
        QVERIFY(page.total() <= rows);
        QVERIFY(!page.loadMoreButton()->isVisible());
        QVERIFY(!page.action()->message());
    }

    void staleRepliesAreDroppedWithoutAnAlert() {
        MacAdminFeatured page;
        showFeaturedPage(page);
        // A slow "加载更多" and a slow search are both overtaken by newer text.
        ScriptedReply slowMore = ScriptedReply::json(featuredCandidatePage(featuredIDRange(500, 30), 900));
        // The delay keeps the two overtaken replies on their way while newer text is entered.
        slowMore.delayMs = 300;
        server->setReply("GET", QStringLiteral("api/gallery.php"), slowMore);
        page.loadMore();
        // Requests are counted, not rows, as the slow reply has not arrived. Two means the first
        // page and this one; the clock is not advanced because loadMore does not wait for the
        // search pause.
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/gallery.php")).size(), 2);
        page.searchField()->setText(QStringLiteral("a"));
        clock->advance(MacAdminFeatured::kSearchPauseMs);
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/gallery.php")).size(), 3);
        // The quick reply is scripted after the third request has been recorded, so "a" is still
        // answered slowly and just "ab" gets ids 200 to 202.
        server->setReply("GET", QStringLiteral("api/gallery.php"),
                         ScriptedReply::json(featuredCandidatePage(featuredIDRange(200, 3), 3)));
        page.searchField()->setText(QStringLiteral("ab"));
        clock->advance(MacAdminFeatured::kSearchPauseMs);
        QTRY_COMPARE(page.photos().size(), qsizetype(3));
        // Longer than the 300 ms delay, so both late replies have come in. Had they been used,
        // there would be more than three rows or ids from 500 up.
        QTest::qWait(500);
        QCOMPARE(page.photos().size(), qsizetype(3));
        QCOMPARE(page.photos().first().id, 200);
        QCOMPARE(page.total(), 3);
        QVERIFY(!page.action()->message());

        // A failure of a superseded search says nothing either.
        ScriptedReply slowFailure = ScriptedReply::json(R"({"success":false,"message":"旧的失败"})");
        slowFailure.delayMs = 300;
        server->setReply("GET", QStringLiteral("api/gallery.php"), slowFailure);
        page.searchField()->setText(QStringLiteral("abc"));
        clock->advance(MacAdminFeatured::kSearchPauseMs);
        // Lets the "abc" request leave before its text is replaced.
        QTest::qWait(50);
        // The clock is not advanced this time, so no search for "abcd" goes out. The change of
        // text is enough to make the failure of "abc" outdated, and it arrives within the wait
        // below.
        page.searchField()->setText(QStringLiteral("abcd"));
        QTest::qWait(400);
        QVERIFY(!page.action()->message());
        QCOMPARE(page.photos().size(), qsizetype(3));
    }

    void aRefusedLoadKeepsTheRowsAndSaysWhy_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // The server's own message is shown when there is one, otherwise the page's default text.
        QTest::newRow("message") << QByteArray(R"({"success":false,"message":"搜索太频繁"})") << "搜索太频繁";
        QTest::newRow("no message") << QByteArray(R"({"success":false})") << "加载失败";
    }
    void aRefusedLoadKeepsTheRowsAndSaysWhy() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        MacAdminFeatured page;
        showFeaturedPage(page);
        server->setReply("GET", QStringLiteral("api/gallery.php"), ScriptedReply::json(reply));
        // The failure hits a further page, so the 30 rows and the total of 95 from the first must
        // survive it.
        page.loadMore();
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(message));
        QCOMPARE(page.photos().size(), qsizetype(30));
        QCOMPARE(page.total(), 95);
    }

    void publishingSendsTheSelectionSorted_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("question");
        QTest::newRow("replace") << "replace"
                                 << "替换全部精选照片？";
        QTest::newRow("append") << "append"
                                << "追加发布精选照片？";
    }
    void publishingSendsTheSelectionSorted() {
        QFETCH(QString, mode);
        QFETCH(QString, question);
        server->setReply("POST", QStringLiteral("api/publish_featured.php"),
                         ScriptedReply::json(R"({"success":true})"));
        MacAdminFeatured page;
        showFeaturedPage(page);
        // 42 is a row of an earlier search, no longer listed; it goes out with the others.
        page.setSelected({42, 19});
        // Ids start at 1, so row 6 holds id 7. Select adds to the selection without clearing it,
        // and 42, which has no row in the table, must not get lost when the table reports the
        // change.
        page.table()->selectionModel()->select(page.table()->model()->index(6, 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows); // id 7
        QCOMPARE(page.selected(), (QSet<qint64>{42, 19, 7}));
        QCOMPARE(page.selectionLabel()->text(), QStringLiteral("已选择 3 张照片"));
        QVERIFY(page.replaceButton()->isEnabled());

        (mode == u"replace" ? page.replaceButton() : page.appendButton())->click();
        QVERIFY(page.confirmation());
        QCOMPARE(page.confirmation()->text(), question);
        // The mode stays pending while the question is open; nothing is published until it is
        // answered.
        QCOMPARE(page.operation(), std::optional<QString>(mode));
        server->clearRequests();
        page.confirmation()->findChild<QPushButton*>(QStringLiteral("adminConfirmationAction"))->click();
        // Checked without waiting: confirming clears the pending mode at once, before the server
        // has replied.
        QCOMPARE(page.operation(), std::nullopt);
        // The featured list is fetched again after a successful publish, so once this request is
        // seen the POST has been sent and can be counted.
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/featured.php")).size(), 1);
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/publish_featured.php"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().rawQuery, QByteArray());
        // The ids travel as one JSON array in a single field. A QSet has no fixed order, so the
        // sorting is what makes 42, 19 and 7 go out as [7,19,42].
        QCOMPARE(formFieldsOf(sent.first()),
                 (QMap<QString, QString>{{"photo_ids", "[7,19,42]"}, {"mode", mode}}));
        QTRY_VERIFY(!page.action()->busy());
        // Success empties the whole selection, including 42, which was not listed.
        QCOMPARE(page.selected(), QSet<qint64>());
        QCOMPARE(page.selectionLabel()->text(), QStringLiteral("已选择 0 张照片"));
        QCOMPARE(server->requestsTo(QStringLiteral("api/gallery.php")).size(), 0); // candidates stay
    }

    void dismissingAConfirmationSendsNothing() {
        MacAdminFeatured page;
        showFeaturedPage(page);
        page.table()->selectRow(0);
        page.appendButton()->click();
        QVERIFY(page.confirmation());
        server->clearRequests();
        page.confirmation()->findChild<QPushButton*>(QStringLiteral("adminConfirmationCancel"))->click();
        QTRY_VERIFY(!page.confirmation());
        QCOMPARE(page.operation(), std::nullopt);
        QCOMPARE(page.selected(), QSet<qint64>{1});
        // Gives a request sent by mistake time to reach the server before zero is checked.
        QTest::qWait(20);
        QCOMPARE(server->requestsTo(QStringLiteral("api/publish_featured.php")).size(), 0);
    }

    void aRefusedPublishKeepsTheSelection() {
        server->setReply("POST", QStringLiteral("api/publish_featured.php"),
                         ScriptedReply::json(R"({"success":false})"));
        MacAdminFeatured page;
        showFeaturedPage(page);
        page.setSelected({3});
        // Calls the steps behind the buttons directly: the first opens the question, the second
        // answers it. After a refusal the selection must remain, unlike after a success, so the
        // user can try again.
        page.requestPublish(QStringLiteral("append"));
        page.confirmPublish();
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(QStringLiteral("操作失败")));
        QCOMPARE(page.selected(), QSet<qint64>{3});
    }

    void removalUsesTheEntryIDAndOpeningThePhotoID_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("removedBy");
        QTest::addColumn<QString>("opened");
        // For the first entry, removal uses featured_id 105 and opening uses photo_id 50. The
        // second has neither, so its id 6 stands in for both.
        QTest::newRow("with featured and photo ids") << 0 << "105"
                                                     << "photo:50";
        QTest::newRow("id only") << 1 << "6"
                                 << "photo:6";
    }
    void removalUsesTheEntryIDAndOpeningThePhotoID() {
        QFETCH(int, entry);
        QFETCH(QString, removedBy);
        QFETCH(QString, opened);
        server->setReply("GET", QStringLiteral("api/featured.php"),
                         ScriptedReply::json(kFeaturedPublishedTwo));
        server->setReply("POST", QStringLiteral("api/delete_featured.php"),
                         ScriptedReply::json(R"({"success":true})"));
        MacAdminFeatured page;
        showFeaturedPage(page);
        QTRY_COMPARE(page.published().size(), 2);
        const QList<QWidget*> rows =
            page.featuredList()->findChildren<QWidget*>(QStringLiteral("featuredEntry"));
        QCOMPARE(rows.size(), 2);
        // mid(6) cuts off "photo:", so "photo:50" is compared as "50".
        QCOMPARE(rows.at(entry)->property("photoID").toString(), opened.mid(6));
        // The buttons are expected in the order of the entries, so one index picks an entry and
        // its button.
        const QList<QPushButton*> removes =
            page.featuredList()->findChildren<QPushButton*>(QStringLiteral("featuredRemove"));
        QCOMPARE(removes.size(), 2);
        removes.at(entry)->click();
        QVERIFY(page.confirmation());
        QCOMPARE(page.confirmation()->text(), QStringLiteral("移除精选照片？"));
        server->clearRequests();
        // Answers the open question directly instead of pressing its button. The list is then
        // fetched again, which shows that the removal went through.
        page.confirmRemoval();
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/featured.php")).size(), 1);
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/delete_featured.php"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(formFieldsOf(sent.first()), (QMap<QString, QString>{{"featured_id", removedBy}}));
        QCOMPARE(page.deleting(), std::nullopt);
    }

    void permissionFollowsTheRole_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("manage");
        // Three roles may manage featured photos; a reviewer and a signed-out user still get both
        // lists, but without the means to change them.
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("senior reviewer") << "senior_reviewer" << true;
        QTest::newRow("operations") << "operations" << true;
        QTest::newRow("reviewer") << "reviewer" << false;
        QTest::newRow("signed out") << "" << false;
    }
    void permissionFollowsTheRole() {
        QFETCH(QString, role);
        QFETCH(bool, manage);
        // Replaces the operations sign-in from init, before the page is built.
        if (role.isEmpty())
            MacSession::shared().expire();
        else
            signInStaff(4, role);
        server->setReply("GET", QStringLiteral("api/featured.php"),
                         ScriptedReply::json(kFeaturedPublishedTwo));
        MacAdminFeatured page;
        showFeaturedPage(page);
        QTRY_COMPARE(page.published().size(), 2);
        QCOMPARE(page.canManage(), manage);
        page.table()->selectRow(2);
        QCOMPARE(page.selected(), QSet<qint64>{3}); // selecting works for everyone
        QCOMPARE(page.appendButton()->isEnabled(), manage);
        QCOMPARE(page.replaceButton()->isEnabled(), manage);
        // Without permission the remove buttons are absent, not just disabled: two entries give
        // two buttons or none.
        QCOMPARE(page.featuredList()->findChildren<QPushButton*>(QStringLiteral("featuredRemove")).size(),
                 manage ? 2 : 0);
        // This call goes around the disabled button, so requestPublish must check the role itself
        // and open no question.
        page.requestPublish(QStringLiteral("replace"));
        QCOMPARE(bool(page.confirmation()), manage);
    }

    void openingTakesTheSmallestID() {
        WindowHookRecorder windows;
        MacAdminFeatured page;
        showFeaturedPage(page);
        // Gives the table room to lay out the rows whose positions are used below.
        page.table()->resize(800, 600);
        // Rows 4, 1 and 2 are added one after another and hold ids 5, 2 and 3.
        page.table()->selectionModel()->select(
            QItemSelection(page.table()->model()->index(4, 0), page.table()->model()->index(4, 3)),
            QItemSelectionModel::Select);
        page.table()->selectionModel()->select(
            QItemSelection(page.table()->model()->index(1, 0), page.table()->model()->index(1, 3)),
            QItemSelectionModel::Select);
        page.table()->selectionModel()->select(
            QItemSelection(page.table()->model()->index(2, 0), page.table()->model()->index(2, 3)),
            QItemSelectionModel::Select);
        QCOMPARE(page.selected(), (QSet<qint64>{2, 3, 5}));
        const QPoint onSelected = page.table()->visualRect(page.table()->model()->index(4, 1)).center();
        // On a selected row the menu applies to the whole selection, not just the row under the
        // pointer. The result is sorted because the check is about which ids it has, not their
        // order.
        QList<qint64> ids = page.table()->menuIDs(onSelected);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64>{2, 3, 5}));
        const QPoint onOther = page.table()->visualRect(page.table()->model()->index(0, 1)).center();
        // On an unselected row the menu applies to that row alone and ignores the selection; a
        // point outside the rows gives no ids.
        QCOMPARE(page.table()->menuIDs(onOther), QList<qint64>{1});
        QCOMPARE(page.table()->menuIDs(QPoint(-5, -5)), QList<qint64>());
        MacFeaturedCandidateTable::openSmallest(ids);
        // An empty list must open nothing, so the recorder holds just photo 2 from the call
        // before.
        MacFeaturedCandidateTable::openSmallest({});
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("photo:2")});
    }
};

SKYVANE_TEST_MAIN(TestAdminFeatured)
#include "tst_adminfeatured.moc"
