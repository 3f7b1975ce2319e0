/*
 * Drives the member's photo page against a scripted HTTP server, checking what it requests, lists
 * and shows for a selected photo. Before each case the session is reset, a default reply with a
 * rejected, a pending and an approved photo is installed, the request log is emptied and member 5
 * signs in. A case then swaps that default or queues a one-off reply before causing a load, since
 * the page starts loading once shown. Results arrive asynchronously and are polled with the QTRY
 * macros; state right after a trigger is checked directly, before the event loop runs again.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacMyPhotosView.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacErrorView.h"

#include <QAction>
#include <QComboBox>
#include <QListView>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kMyPhotosPath = QStringLiteral("api/my_photos.php");

// The photos are pasted in as raw JSON, so the caller supplies the commas between objects; the key
// can be changed to test the other list name.
QByteArray myPhotosReply(const QByteArray& photos, const QByteArray& key = "data") {
    return R"({"success":true,")" + key + R"(":[)" + photos + "]}";
}

// The tags in the reason let detailOfEachKind tell literal text from rendered rich text.
const QByteArray kRejectedPhoto =
    R"({"id":11,"title":"<b>侧风</b>","status":"rejected","reject_reason_display":"<i>画面倾斜</i>","thumbnail_url":"t/11.jpg"})";
// The count has four digits so that a grouping separator, as in "1,234", would make the label
// checks fail.
const QByteArray kPendingPhoto =
    R"({"id":12,"title":"夜航","status":"pending","queue_ahead_count":1234,"queue_progress_percent":40})";
// The reason is present but empty, which must count as having no reason at all.
const QByteArray kApprovedPhoto =
    R"({"id":13,"title":"晨光","status":"approved","reject_reason_display":""})";

std::unique_ptr<MacMyPhotosView> shownMyPhotos(const QString& status = QStringLiteral("all")) {
    auto page = std::make_unique<MacMyPhotosView>(status);
    page->resize(1000, 700);
    page->show();
    return page;
}

} // namespace

class TestMyPhotos : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        MacSession::shared().expire();
        server->setHandler({});
        // This reply stays in force until a case replaces it; refusalsAndFailures relies on it to
        // answer the retry.
        server->setReply(
            "GET", kMyPhotosPath,
            ScriptedReply::json(myPhotosReply(kRejectedPhoto + ',' + kPendingPhoto + ',' + kApprovedPhoto)));
        // Emptied so that constFirst() and size() in a case see only the requests that case
        // caused.
        server->clearRequests();
        signInLocally(member(5));
    }

    // Runs after a failed case too, so the English set by queueLineInTheInterfaceLanguage cannot
    // leak into cases that expect Chinese text.
    void cleanup() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    void statusIsNormalisedAndSent_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("status");
        QTest::newRow("all") << QStringLiteral("all") << QStringLiteral("all");
        QTest::newRow("pending") << QStringLiteral("pending") << QStringLiteral("pending");
        QTest::newRow("approved") << QStringLiteral("approved") << QStringLiteral("approved");
        QTest::newRow("rejected") << QStringLiteral("rejected") << QStringLiteral("rejected");
        QTest::newRow("appeal") << QStringLiteral("appeal") << QStringLiteral("appeal");
        // A status outside the five known ones falls back to "all", and matching is
        // case-sensitive: "Pending" ends up as type=all in the query.
        QTest::newRow("featured is no filter") << QStringLiteral("featured") << QStringLiteral("all");
        QTest::newRow("case differs") << QStringLiteral("Pending") << QStringLiteral("all");
        QTest::newRow("empty") << QString() << QStringLiteral("all");
    }

    void statusIsNormalisedAndSent() {
        QFETCH(QString, given);
        QFETCH(QString, status);
        auto page = shownMyPhotos(given);
        QCOMPARE(page->status(), status);
        QCOMPARE(page->statusPicker()->currentData().toString(), status);
        QTRY_VERIFY(!page->loading());
        QCOMPARE(server->requestsTo(kMyPhotosPath).constFirst().rawQuery, "type=" + status.toUtf8());
    }

    void pickerReloadsWithItsFilter() {
        auto page = shownMyPhotos();
        QTRY_COMPARE(page->photos().size(), 3);
        server->clearRequests();
        // Counting from 0, index 4 is "appeal", the last of the five filters; changing the order
        // of the picker breaks this case.
        page->statusPicker()->setCurrentIndex(4);
        QCOMPARE(page->status(), QStringLiteral("appeal"));
        QTRY_COMPARE(server->requestsTo(kMyPhotosPath).size(), 1);
        QCOMPARE(server->requestsTo(kMyPhotosPath).constFirst().rawQuery, QByteArray("type=appeal"));
    }

    void dataComesBeforePhotos() {
        // With both lists in one reply "data" wins, so photo 12 is listed and 11 is not.
        server->setReply("GET", kMyPhotosPath,
                         ScriptedReply::json(R"({"success":true,"photos":[)" + kRejectedPhoto +
                                             R"(],"data":[)" + kPendingPhoto + "]}"));
        auto page = shownMyPhotos();
        QTRY_COMPARE(page->photos().size(), 1);
        QCOMPARE(page->photos().constFirst().id, 12);
        // Without "data" the page falls back to "photos".
        server->setReply("GET", kMyPhotosPath, ScriptedReply::json(myPhotosReply(kApprovedPhoto, "photos")));
        page->refreshAction()->trigger();
        QTRY_COMPARE(page->photos().constFirst().id, 13);
        QCOMPARE(page->list()->model()->rowCount(), 1);
    }

    void refusalsAndFailures_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused with message")
            << ScriptedReply::json(R"({"success":false,"message":"<b>请先登录</b>"})")
            << QStringLiteral("<b>请先登录</b>");
        QTest::newRow("refused") << ScriptedReply::json(R"({"success":false})") << QStringLiteral("加载失败");
        QTest::newRow("http error") << ScriptedReply::json(R"({"success":false,"message":"维护中"})", 503)
                                    << QStringLiteral("维护中");
        // "success" is a string here instead of a boolean, so decoding fails and the text comes
        // from the client.
        QTest::newRow("undecodable") << ScriptedReply::json(R"({"success":"yes"})")
                                     << QStringLiteral("服务器返回异常页面，请稍后重试");
    }

    void refusalsAndFailures() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, shown);
        // The queued reply is used up by the first load, so the retry below gets the default one
        // with its three photos.
        server->enqueueReply("GET", kMyPhotosPath, reply);
        auto page = shownMyPhotos();
        QTRY_VERIFY(page->errorView());
        QCOMPARE(page->errorView()->message(), shown);
        QVERIFY(page->photos().isEmpty());
        QVERIFY(!page->loading());
        page->errorView()->retryButton()->click();
        QTRY_COMPARE(page->photos().size(), 3);
        QTRY_VERIFY(!page->errorView());
    }

    void detailOfEachKind() {
        // Has to be in place before the button is clicked, as it records the window the click asks
        // for.
        WindowHookRecorder windows;
        auto page = shownMyPhotos();
        QTRY_COMPARE(page->photos().size(), 3);
        QVERIFY(page->placeholder());

        page->selectPhoto(11);
        QVERIFY(page->reasonLabel());
        QCOMPARE(page->reasonLabel()->text(), QStringLiteral("<i>画面倾斜</i>"));
        QCOMPARE(page->reasonLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!page->queueLabel());
        QVERIFY(!page->viewPhotoButton());
        QVERIFY(page->ownerActions());
        // isHidden() looks at the button's own flag, so the result does not depend on whether its
        // parents are on screen.
        QVERIFY(!page->ownerActions()->appealButton()->isHidden());

        page->selectPhoto(12);
        QCOMPARE(page->queueLabel()->text(), QStringLiteral("前方 1234 张照片"));
        QCOMPARE(page->queueBar()->value(), 40);
        QVERIFY(!page->reasonLabel());

        page->selectPhoto(13);
        QVERIFY(!page->reasonLabel());
        QVERIFY(!page->queueLabel());
        QVERIFY(!page->queueBar());
        page->viewPhotoButton()->click();
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("photo:13")});
    }

    void queueLineInTheInterfaceLanguage() {
        // Set before the page is built, so its texts are made with English already chosen.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        auto page = shownMyPhotos();
        QTRY_COMPARE(page->photos().size(), 3);
        page->selectPhoto(12);
        QCOMPARE(page->queueLabel()->text(), QStringLiteral("1234 photos ahead"));
    }

    void everyLoadClearsTheSelection() {
        auto page = shownMyPhotos();
        QTRY_COMPARE(page->photos().size(), 3);
        // Row 1 is the second photo, 12. This goes through the list itself, as a click would, and
        // not through selectPhoto().
        page->list()->setCurrentIndex(page->list()->model()->index(1, 0));
        QCOMPARE(page->selected()->id, 12);
        QVERIFY(!page->placeholder());
        // The delay keeps the load open while the checks below look at the loading state. The
        // reply holds photo 12 again, so the last check proves that a returning photo is not
        // selected anew.
        server->setReply("GET", kMyPhotosPath, delayedJsonReply(myPhotosReply(kPendingPhoto), 150));
        page->refreshAction()->trigger();
        QVERIFY(page->refreshAction()->isEnabled());
        QVERIFY(!page->selected());
        QVERIFY(page->placeholder());
        QVERIFY(page->photos().isEmpty());
        QVERIFY(page->loading());
        QTRY_COMPARE(page->photos().size(), 1);
        QVERIFY(!page->selected());
    }

    void supersededRepliesAreDropped() {
        auto page = shownMyPhotos();
        QTRY_COMPARE(page->photos().size(), 3);
        // A slow "刷新" of "all", then a quick change of filter: the late reply must not fill "rejected".
        server->enqueueReply("GET", kMyPhotosPath, delayedJsonReply(myPhotosReply(kApprovedPhoto), 300));
        server->enqueueReply("GET", kMyPhotosPath, ScriptedReply::json(myPhotosReply(kRejectedPhoto)));
        page->refreshAction()->trigger();
        // The slow reply must be taken by the refresh before the filter changes; otherwise the two
        // queued replies could go to the wrong loads.
        QVERIFY(server->waitForRequest("GET", kMyPhotosPath));
        page->setStatus(QStringLiteral("rejected"));
        QTRY_COMPARE(page->photos().size(), 1);
        QCOMPARE(page->photos().constFirst().id, 11);
        // Outlasts the 300 ms delay, so the late reply has had its chance to overwrite photo 11
        // with 13.
        QTest::qWait(450);
        QCOMPARE(page->photos().constFirst().id, 11);
        QVERIFY(!page->loading());
    }

    void replyForAnotherMemberIsDropped() {
        auto page = shownMyPhotos();
        QTRY_COMPARE(page->photos().size(), 3);
        // Hidden, the page runs no keyed load of its own; only this reload is out.
        page->hide();
        server->clearRequests();
        server->setReply("GET", kMyPhotosPath, delayedJsonReply(myPhotosReply(kRejectedPhoto), 200));
        auto loading = page->reload();
        // The member may change only once the request is out, or there would be no reply belonging
        // to member 5 to drop.
        QVERIFY(server->waitForRequest("GET", kMyPhotosPath));
        signInLocally(member(6));
        QTest::qWait(400);
        // The reload had already emptied the list, and the late photo 11 must not refill it;
        // dropping it is no error either.
        QVERIFY(page->photos().isEmpty());
        QVERIFY(!page->error());
        QVERIFY(!page->loading());
        // One request means the change of member started no load while the page was hidden.
        QCOMPARE(server->requestsTo(kMyPhotosPath).size(), 1);
    }
};

// The class with Q_OBJECT lives in a .cpp, so its generated moc code has to be included below it.
SKYVANE_TEST_MAIN(TestMyPhotos)
#include "tst_myphotos.moc"
