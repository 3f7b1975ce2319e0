/*
 * Tests the gallery's paging, re-sync, filter, error and checkpoint rules by playing the server by
 * hand. The model sends its requests into a fake fetch that records them in order, and a test
 * answers them by index, late or out of order when that is the point. Models start either from an
 * answered first page or from a checkpoint file, which sends no request if a page was already
 * loaded. The manual clock is installed before each test so that throttling depends on explicit
 * advances. The last slot leaves the fake behind and checks the real request over HTTPS.
 */
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/TestMain.h"

#include "GalleryFakeFetch.h"

#include "browse/GalleryBrowseStore.h"
#include "browse/GalleryViewModel.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>

using namespace skyvane;
using skyvane::test::FakeServer;
using skyvane::test::ScriptedReply;
using namespace skyvane::test;

namespace {

// Keeps order and repeats, so a comparison catches a wrong order or a duplicate as well as a
// missing photo.
QList<qint64> galleryIDs(const GalleryViewModel& model) {
    QList<qint64> out;
    for (const PhotoItem& p : model.photos())
        out.append(p.id);
    return out;
}

// Items stay in the order written, and the tests compare in that order: limit, offset, search,
// types.
QueryItems galleryItems(std::initializer_list<std::pair<const char*, const char*>> items) {
    QueryItems out;
    for (const auto& [name, value] : items)
        out.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    return out;
}

} // namespace

class TestGalleryViewModel : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> clock_;
    // A new directory for each test, so a checkpoint written by one cannot be restored by the
    // next.
    std::unique_ptr<QTemporaryDir> dir_;
    // Requests keep their index after being answered: calls[0] is the first one sent in the test,
    // and later indexes in a test count on from there.
    GalleryFakeFetch fake_;

    // A model whose scope has been entered from a checkpoint: `count` photos loaded, `offset` rows
    // consumed, no request sent.
    std::unique_ptr<GalleryViewModel> restoredModel(const QList<qint64>& ids, qint64 offset,
                                                    std::optional<qint64> visible = std::nullopt,
                                                    QStringList types = {}, QString search = {},
                                                    bool hasLoaded = true) {
        auto store = std::make_shared<GalleryBrowseStore>(dir_->path());
        GalleryBrowseSnapshot s;
        s.photos = galleryPhotos(ids);
        // Independent of the number of photos: a test may restore 30 photos with 250 rows
        // consumed.
        s.offset = offset;
        // Far more than the tests load, and with hasMore set, so a restored list does not look
        // finished.
        s.total = 10'000;
        s.hasMore = true;
        s.hasLoaded = hasLoaded;
        s.types = std::move(types);
        s.search = std::move(search);
        s.visiblePhotoID = visible;
        // The file must exist before activate(7) below, which restores member 7's scope from it.
        // These helpers return a value, so they stop with qFatal; QVERIFY's bare return would not
        // compile here.
        if (!GalleryBrowseStore::writeSnapshotFile(s, store->fileURL(7)))
            qFatal("cannot write the checkpoint");
        auto model = std::make_unique<GalleryViewModel>(store, fake_.fetch());
        // With hasLoaded false the activation cannot finish before the test answers its request,
        // so the wait below also ends when a request appears.
        auto activating = model->activate(7);
        // A checkpoint without a first page goes on to load one.
        if (!QTest::qWaitFor([&] { return activating.isReady() || !fake_.calls.isEmpty(); }, kHangMs))
            qFatal("restore did not finish");
        return model;
    }

    // A signed-out model with its first page answered.
    std::unique_ptr<GalleryViewModel> loadedModel(const QList<qint64>& ids, std::optional<qint64> total) {
        auto model = std::make_unique<GalleryViewModel>(nullptr, fake_.fetch());
        auto activating = model->activate(std::nullopt);
        // activate has already sent its request when it returns, so the newest call is this
        // model's, even if the test made other calls before.
        fake_.answer(int(fake_.calls.size()) - 1, galleryPage(ids, total));
        if (!QTest::qWaitFor([&] { return activating.isReady(); }, kHangMs))
            qFatal("activation did not finish");
        return model;
    }

private Q_SLOTS:
    // The clock goes in before any model is built, so times recorded by a model all come from the
    // manual clock.
    void init() {
        clock_ = std::make_shared<ManualClock>();
        Clock::setShared(clock_);
        dir_ = std::make_unique<QTemporaryDir>();
        fake_.calls.clear();
    }
    void cleanup() {
        // Checkpoint writes may still be running; they must end before the next init deletes this
        // test's directory.
        GalleryBrowseStore::waitForFileWork();
        Clock::setShared(nullptr);
        // Set by the language test; left in place it would change the error texts of later tests.
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
    }

    void queryItems_data() {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<UploadPhotoType>>("types");
        QTest::addColumn<QueryItems>("expected");
        using T = UploadPhotoType;
        QTest::newRow("first page") << qint64(30) << qint64(0) << QString() << QList<T>()
                                    << galleryItems({{"limit", "30"}, {"offset", "0"}});
        // A search of nothing but spaces, tabs and newlines counts as no search: the item is
        // absent, not empty.
        QTest::newRow("blank search left out")
            << qint64(30) << qint64(60) << QStringLiteral(" \n\t ") << QList<T>()
            << galleryItems({{"limit", "30"}, {"offset", "60"}});
        QTest::newRow("search trimmed")
            << qint64(95) << qint64(0) << QStringLiteral("  B-1234 \n") << QList<T>()
            << galleryItems({{"limit", "95"}, {"offset", "0"}, {"search", "B-1234"}});
        // The types reach the query through a QSet, whose order is not fixed. Sorting the raw
        // values makes the same filter give the same request: Military, Airport becomes
        // airport,military.
        QTest::newRow("types sorted")
            << qint64(30) << qint64(0) << QString() << QList<T>{T::Military, T::Airport}
            << galleryItems({{"limit", "30"}, {"offset", "0"}, {"types", "airport,military"}});
        // The search text is still unescaped at this stage; percent-encoding is checked by the
        // HTTPS test at the end.
        QTest::newRow("all types, search first")
            << qint64(100) << qint64(200) << QStringLiteral("A+B=&C") << allUploadPhotoTypes()
            << galleryItems({{"limit", "100"},
                             {"offset", "200"},
                             {"search", "A+B=&C"},
                             {"types", "airport,commemorative,military,normal,special,style,wreck"}});
    }
    void queryItems() {
        QFETCH(qint64, limit);
        QFETCH(qint64, offset);
        QFETCH(QString, search);
        QFETCH(QList<UploadPhotoType>, types);
        QFETCH(QueryItems, expected);
        const QSet<UploadPhotoType> set(types.cbegin(), types.cend());
        QCOMPARE(galleryQuery(limit, offset, search, set), expected);
        // One raw value for each selected type, so none is silently left out of the filter.
        QCOMPARE(photoTypeRawValues(set).size(), set.size());
    }

    // Two pages through the model: de-duplication, the list under "data", a missing total and the
    // end of the list.
    void pagesMerge_data() {
        QTest::addColumn<QList<qint64>>("first");
        QTest::addColumn<QList<qint64>>("second");
        QTest::addColumn<std::optional<qint64>>("total");
        QTest::addColumn<bool>("underData");
        QTest::addColumn<QList<qint64>>("expectedIDs");
        QTest::addColumn<qint64>("expectedOffset");
        QTest::addColumn<qint64>("expectedTotal");
        QTest::addColumn<bool>("expectedMore");
        // Takes a first id and a count: ids(31, 30) is 31 to 60.
        const auto ids = galleryRange;
        QTest::newRow("two full pages") << ids(1, 30) << ids(31, 30) << std::optional<qint64>(100) << false
                                        << ids(1, 60) << qint64(60) << qint64(100) << true;
        QTest::newRow("under data") << ids(1, 30) << ids(31, 30) << std::optional<qint64>(100) << true
                                    << ids(1, 60) << qint64(60) << qint64(100) << true;
        // 60 rows consumed meet the total of 60, so a full last page still ends the list.
        QTest::newRow("total reached") << ids(1, 30) << ids(31, 30) << std::optional<qint64>(60) << false
                                       << ids(1, 60) << qint64(60) << qint64(60) << false;
        QList<qint64> repeated = ids(30, 30); // 30 again, and 45 twice within the page
        // The page runs from 30 to 59, so index 20 held id 50. It now has 45 twice and 50 not at
        // all.
        repeated[20] = 45;
        QList<qint64> merged = ids(1, 59);
        merged.removeAll(50);
        // The offset counts rows the server sent, not photos kept: 30 + 30 = 60, although two
        // duplicates leave 58 photos. Counting photos would ask for rows 58 and 59 again.
        QTest::newRow("duplicates count in offset") << ids(1, 30) << repeated << std::optional<qint64>(500)
                                                    << false << merged << qint64(60) << qint64(500) << true;
        // Without a total the count falls back to the 60 loaded, and since the second page was
        // full there may be more.
        QTest::newRow("no total") << ids(1, 30) << ids(31, 30) << std::optional<qint64>() << false
                                  << ids(1, 60) << qint64(60) << qint64(60) << true;
        // 12 rows where 30 were asked for end the list, even though the total claims 900.
        QTest::newRow("short page with larger total")
            << ids(1, 30) << ids(31, 12) << std::optional<qint64>(900) << false << ids(1, 42) << qint64(42)
            << qint64(900) << false;
        // A successful reply with no list at all adds nothing and ends paging, so the model does
        // not ask for offset 30 again and again.
        QTest::newRow("neither list") << ids(1, 30) << QList<qint64>() << std::optional<qint64>(900) << false
                                      << ids(1, 30) << qint64(30) << qint64(900) << false;
    }
    void pagesMerge() {
        QFETCH(QList<qint64>, first);
        QFETCH(QList<qint64>, second);
        QFETCH(std::optional<qint64>, total);
        QFETCH(bool, underData);
        QFETCH(QList<qint64>, expectedIDs);
        QFETCH(qint64, expectedOffset);
        QFETCH(qint64, expectedTotal);
        QFETCH(bool, expectedMore);

        GalleryViewModel model(nullptr, fake_.fetch());
        QSignalSpy loading(&model, &GalleryViewModel::isLoadingChanged);
        auto activating = model.activate(std::nullopt);
        // The request goes out inside activate, before control returns to the event loop; other
        // tests rely on this when they answer right after a call.
        QCOMPARE(fake_.calls.size(), 1);
        QCOMPARE(fake_.calls[0]->query, galleryItems({{"limit", "30"}, {"offset", "0"}}));
        QVERIFY(model.isLoading());
        fake_.answer(0, galleryPage(first, total, underData));
        QTRY_VERIFY(activating.isReady());
        QVERIFY(!model.isLoading());
        // Once on and once off; more signals would make a progress display flicker.
        QCOMPARE(loading.size(), 2);
        QVERIFY(model.hasLoaded());

        auto more = model.loadMore();
        QCOMPARE(fake_.calls.size(), 2);
        // A shape reads limit@offset: 30 rows starting after the first 30.
        QCOMPARE(fake_.calls[1]->shape(), QStringLiteral("30@30"));
        GalleryResponse reply = galleryPage(second, total, underData);
        // An empty page here stands for a reply without the list, which is a different case from a
        // list with no rows.
        if (second.isEmpty())
            reply.photos.reset();
        fake_.answer(1, reply);
        QTRY_VERIFY(more.isReady());
        QCOMPARE(galleryIDs(model), expectedIDs);
        QCOMPARE(model.offset(), expectedOffset);
        QCOMPARE(model.totalCount(), expectedTotal);
        QCOMPARE(model.hasMore(), expectedMore);
        // At the end, loadMore sends nothing.
        if (!expectedMore) {
            auto ignored = model.loadMore();
            QCOMPARE(fake_.calls.size(), 2);
        }
    }

    void mergeOfThreeRowsIntoFive() {
        QList<PhotoItem> list = galleryPhotos({1, 2, 3, 4, 5});
        // 5 is already in the list and the second 6 repeats within the page, so the four incoming
        // rows add just 6 and 7.
        mergeGalleryPage(list, galleryPhotos({5, 6, 6, 7}), false);
        QList<qint64> ids;
        for (const auto& p : list)
            ids.append(p.id);
        QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
        // With true the page replaces the list instead of extending it, and duplicates inside the
        // page are still removed: 9, 9 leaves one row.
        mergeGalleryPage(list, galleryPhotos({9, 9}), true);
        QCOMPARE(list.size(), 1);
    }

    // The re-sync reloads what was consumed, in requests of at most 100 rows, and replaces the list
    // in one step.
    void resyncChunks_data() {
        QTest::addColumn<qint64>("consumed");
        QTest::addColumn<qint64>("serverRows");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<qint64>("expectedOffset");
        QTest::addColumn<bool>("expectedMore");
        // 250 consumed rows become 100 + 100 + 50, each request starting where the one before
        // ended.
        QTest::newRow("250 in three") << qint64(250) << qint64(1000)
                                      << QStringList{"100@0", "100@100", "50@200"} << qint64(250) << true;
        QTest::newRow("exactly 100") << qint64(100) << qint64(1000) << QStringList{"100@0"} << qint64(100)
                                     << true;
        QTest::newRow("95 in one") << qint64(95) << qint64(1000) << QStringList{"95@0"} << qint64(95) << true;
        QTest::newRow("one page") << qint64(30) << qint64(1000) << QStringList{"30@0"} << qint64(30) << true;
        // 12 rows are rounded up to a full page of 30, so a short list can grow when the server
        // has more.
        QTest::newRow("short list asks a page")
            << qint64(12) << qint64(1000) << QStringList{"30@0"} << qint64(30) << true;
        // The second request gets 60 of its 100 rows. That short answer ends the re-sync: no third
        // request, offset 160 and nothing more to load.
        QTest::newRow("server runs short")
            << qint64(250) << qint64(160) << QStringList{"100@0", "100@100"} << qint64(160) << false;
    }
    void resyncChunks() {
        QFETCH(qint64, consumed);
        QFETCH(qint64, serverRows);
        QFETCH(QStringList, requests);
        QFETCH(qint64, expectedOffset);
        QFETCH(bool, expectedMore);
        // At most 30 photos are restored whatever was consumed, so the expected requests can come
        // just from the offset, not from the length of the list.
        auto model = restoredModel(galleryRange(1, std::min<qint64>(consumed, 30)), consumed);
        QVERIFY(fake_.calls.isEmpty());
        // Attached after the restore, so the change of list it caused is not counted.
        QSignalSpy photosSpy(model.get(), &GalleryViewModel::photosChanged);
        // A restored list has never been synchronised: an unforced refresh runs.
        auto refreshing = model->refresh(false);
        QVERIFY(model->isLoading());
        // The requests go one after another: the next appears once the current one is answered,
        // which is why each turn waits for i + 1 calls.
        for (int i = 0; i < requests.size(); ++i) {
            QTRY_COMPARE(fake_.calls.size(), i + 1);
            const qint64 offset = fake_.calls[i]->item(QStringLiteral("offset")).toLongLong();
            const qint64 limit = fake_.calls[i]->item(QStringLiteral("limit")).toLongLong();
            // Answers as a server with serverRows rows would: with 160 rows, offset 100 and limit
            // 100 give 60, and past the end gives 0. The ids start at 5000 + offset, so chunks do
            // not overlap and no row is lost as a duplicate.
            const qint64 rows = std::clamp<qint64>(serverRows - offset, 0, limit);
            // New photos came in at the front.
            fake_.answer(i, galleryPage(galleryRange(5000 + offset, rows), serverRows));
            // Chunks are collected out of sight; showing the first 100 alone would shorten the
            // list under the reader.
            if (i + 1 < requests.size())
                QCOMPARE(photosSpy.size(), 0);
        }
        QTRY_VERIFY(refreshing.isReady());
        QCOMPARE(fake_.shapes(), requests);
        // One change for the whole re-sync, however many requests it took.
        QCOMPARE(photosSpy.size(), 1);
        QCOMPARE(model->offset(), expectedOffset);
        QCOMPARE(model->photos().size(), expectedOffset);
        QCOMPARE(model->photos().first().id, qint64(5000));
        QCOMPARE(model->hasMore(), expectedMore);
        QCOMPARE(model->totalCount(), serverRows);
        QVERIFY(!model->isLoading());
    }

    void anchorFollowsTheVisiblePlace_data() {
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<std::optional<qint64>>("expected");
        // The visible photo 4 stood at position 3 of 1..10.
        QTest::newRow("still there") << QList<qint64>{9, 4, 1} << std::optional<qint64>(4);
        // Photo 4 is gone, so the anchor takes what now stands at position 3, which is 5.
        QTest::newRow("same position") << QList<qint64>{1, 2, 3, 5, 6, 7} << std::optional<qint64>(5);
        // Position 3 is past the end of two rows, so the anchor falls back to the last one, photo
        // 2.
        QTest::newRow("list became shorter") << QList<qint64>{1, 2} << std::optional<qint64>(2);
        // With no rows left there is nothing to hold on to, and the anchor becomes empty.
        QTest::newRow("list emptied") << QList<qint64>{} << std::optional<qint64>();
    }
    void anchorFollowsTheVisiblePlace() {
        QFETCH(QList<qint64>, after);
        QFETCH(std::optional<qint64>, expected);
        auto model = restoredModel(galleryRange(1, 10), 10, 4);
        QCOMPARE(model->visiblePhotoID(), std::optional<qint64>(4));
        auto refreshing = model->refresh(true);
        // Index 0 is the re-sync itself, as restoring sent nothing. The total matches the rows, so
        // the new list is complete.
        fake_.answer(0, galleryPage(after, after.size()));
        QTRY_VERIFY(refreshing.isReady());
        QCOMPARE(model->visiblePhotoID(), expected);
    }

    // Unforced re-syncs wait 10 s after a success on the monotonic clock, whatever the wall clock.
    void unforcedRefreshIsThrottled() {
        auto model = loadedModel(galleryRange(1, 30), 100);
        clock_->advance(5000);
        auto early = model->refresh(false);
        // A throttled refresh finishes at once, so a caller that awaits it is not held up.
        QVERIFY(early.isReady());
        QCOMPARE(fake_.calls.size(), 1);
        // Setting the wall clock back a day must not stretch the wait; the next advance brings the
        // monotonic time since the success to 5000 + 5000 = 10000 ms, which is due.
        clock_->setWallTime(clock_->now().addDays(-1));
        clock_->advance(5000);
        auto due = model->refresh(false);
        QCOMPARE(fake_.calls.size(), 2);
        fake_.answer(1, galleryPage(galleryRange(1, 30), 100));
        QTRY_VERIFY(due.isReady());
        clock_->advance(1000);
        // Just 1 s after the last success: force skips the throttle.
        auto forced = model->refresh(true);
        QCOMPARE(fake_.calls.size(), 3);
        // A failure leaves the last success as the throttle's start.
        fake_.fail(2, std::make_exception_ptr(APIError::server(QStringLiteral("忙"))));
        QTRY_VERIFY(forced.isReady());
        // 1000 + 8999 = 9999 ms since the last success, one short of the limit. Had the failure
        // reset the start, this would pass for the wrong reason only at 8999 ms; had it cleared
        // it, a request would go out here.
        clock_->advance(8999);
        auto stillEarly = model->refresh(false);
        QCOMPARE(fake_.calls.size(), 3);
    }

    // Forced requests during a re-sync become one follow-up; unforced ones are dropped.
    void refreshesCoalesceDuringAResync() {
        auto model = loadedModel(galleryRange(1, 30), 100);
        auto running = model->refresh(true);
        QCOMPARE(fake_.calls.size(), 2);
        QVERIFY(model->isSynchronizing());
        // All four calls return finished without a request of their own. The forced ones leave a
        // note for a follow-up, and the page load is refused because its offset belongs to a list
        // about to be replaced.
        auto a = model->refresh(true);
        auto b = model->refresh(false);
        auto c = model->refresh(true);
        auto page = model->loadMore();
        QVERIFY(a.isReady() && b.isReady() && c.isReady() && page.isReady());
        QCOMPARE(fake_.calls.size(), 2);
        fake_.answer(1, galleryPage(galleryRange(1, 30), 100));
        // Answering the running re-sync releases the follow-up: two forced requests, one more
        // call.
        QTRY_COMPARE(fake_.calls.size(), 3);
        QCOMPARE(fake_.calls[2]->shape(), QStringLiteral("30@0"));
        fake_.answer(2, galleryPage(galleryRange(1, 30), 100));
        QTRY_VERIFY(!model->isSynchronizing());
        // Lets the event loop run, so that a second follow-up queued by mistake would show up in
        // the count.
        QTest::qWait(20);
        QCOMPARE(fake_.calls.size(), 3);
    }

    // A toggle while a page is in flight: that reply is dropped and paging restarts under the new
    // filter, whatever order the replies come in.
    void toggleDropsTheOldFiltersReply() {
        auto model = loadedModel(galleryRange(1, 30), 100);
        // Call 1 is this page load, 2 the request after the first toggle and 3 the one after the
        // second.
        auto more = model->loadMore();
        QCOMPARE(fake_.calls.size(), 2);
        model->toggle(UploadPhotoType::Military);
        model->toggle(UploadPhotoType::Airport);
        QCOMPARE(model->selectedTypes(),
                 (QSet<UploadPhotoType>{UploadPhotoType::Military, UploadPhotoType::Airport}));
        // Each toggle restarts paging; the newest request is for the newest filter.
        QTRY_COMPARE(fake_.calls.size(), 4);
        // Superseded requests are cancelled, yet their replies can still arrive, as the answers
        // below act out.
        QVERIFY(fake_.calls[1]->token.isCancelled());
        QVERIFY(fake_.calls[2]->token.isCancelled());
        QCOMPARE(fake_.calls[3]->item(QStringLiteral("types")), QStringLiteral("airport,military"));
        // The list is emptied on the toggle, not on the reply, so photos of the old filter are not
        // shown under the new one.
        QVERIFY(model->photos().isEmpty());
        // The newest request is answered first; the two older replies that follow must change
        // neither the list nor the total.
        fake_.answer(3, galleryPage({900, 901}, 2));
        fake_.answer(2, galleryPage({800}, 1));
        fake_.answer(1, galleryPage(galleryRange(31, 30), 100));
        QTRY_VERIFY(more.isReady());
        QCOMPARE(galleryIDs(*model), (QList<qint64>{900, 901}));
        QCOMPARE(model->totalCount(), qint64(2));
        model->toggle(UploadPhotoType::Military);
        QTRY_COMPARE(fake_.calls.size(), 5);
        QCOMPARE(fake_.calls[4]->item(QStringLiteral("types")), QStringLiteral("airport"));
        model->toggle(UploadPhotoType::Airport);
        QTRY_COMPARE(fake_.calls.size(), 6);
        // The fake's marker for an item that is not in the query: with no type selected the filter
        // is left out altogether.
        QCOMPARE(fake_.calls[5]->item(QStringLiteral("types")), QStringLiteral("<absent>"));
    }

    // A re-sync supersedes a page load; the late page reply is dropped. A caller that went away
    // drops its reply too, and the same member's next activation loads again.
    void staleRepliesAreDropped() {
        auto model = loadedModel(galleryRange(1, 30), 100);
        auto more = model->loadMore();
        // The re-sync starts without waiting for the page load, which is still unanswered as call
        // 1.
        auto refreshing = model->refresh(true);
        QCOMPARE(fake_.calls.size(), 3);
        fake_.answer(2, galleryPage(galleryRange(100, 30), 100));
        QTRY_VERIFY(refreshing.isReady());
        // Appending this page would mix rows 31 to 60 of the old list into the new one, which
        // holds 100 to 129.
        fake_.answer(1, galleryPage(galleryRange(31, 30), 100));
        QTRY_VERIFY(more.isReady());
        QCOMPARE(galleryIDs(*model), galleryRange(100, 30));
        QVERIFY(!model->isLoading());

        GalleryViewModel fresh(nullptr, fake_.fetch());
        // Cancels the caller's interest in the activation, not the model or its request.
        CancellationSource caller;
        auto first = fresh.activate(42, caller.token());
        caller.cancel();
        QVERIFY(!fake_.calls[3]->token.isCancelled()); // the request itself goes on
        fake_.answer(3, galleryPage(galleryRange(1, 30), 100));
        QTRY_VERIFY(first.isReady());
        QVERIFY(fresh.photos().isEmpty());
        // Has to stay false: a scope marked as loaded would make the next activation of member 42
        // send nothing and leave the list empty.
        QVERIFY(!fresh.hasLoaded());
        QVERIFY(!fresh.isLoading());
        auto again = fresh.activate(42);
        QCOMPARE(fake_.calls.size(), 5);
        fake_.answer(4, galleryPage(galleryRange(1, 30), 100));
        QTRY_VERIFY(again.isReady());
        QCOMPARE(fresh.photos().size(), 30);
        // Once loaded, the same member's activation sends nothing.
        auto same = fresh.activate(42);
        QVERIFY(same.isReady());
        QCOMPARE(fake_.calls.size(), 5);
    }

    void errorsInTheUsersLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("kind"); // 0 reply, 1 server, 2 unauthorized, 3 invalid address
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reply message")
            << "en" << 0 << std::optional<QString>(QStringLiteral("服务器维护中")) << "服务器维护中";
        // An empty message is shown as it is; the fallback text is for a reply with no message at
        // all.
        QTest::newRow("reply empty message") << "en" << 0 << std::optional<QString>(QString()) << "";
        QTest::newRow("reply without message") << "en" << 0 << std::optional<QString>() << "Failed to load";
        QTest::newRow("reply without message, zh-Hant")
            << "zh-Hant" << 0 << std::optional<QString>() << "載入失敗";
        // Text from the server is passed on unchanged, whatever the user's language.
        QTest::newRow("server error")
            << "en" << 1 << std::optional<QString>(QStringLiteral("太频繁")) << "太频繁";
        QTest::newRow("unauthorized")
            << "en" << 2 << std::optional<QString>() << "Your sign-in has expired. Please sign in again.";
        // An invalid address is reported with the general text for a failed request, in the chosen
        // language.
        QTest::newRow("invalid address")
            << "zh-Hant" << 3 << std::optional<QString>() << "網路請求失敗，請稍後重試";
    }
    void errorsInTheUsersLanguage() {
        QFETCH(QString, language);
        QFETCH(int, kind);
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, expected);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        auto model = loadedModel(galleryRange(1, 30), 100);
        // Both a page load and a re-sync report the same text; the list stays.
        for (int round = 0; round < 2; ++round) {
            auto op = round == 0 ? model->loadMore() : model->refresh(true);
            // Both operations send their request before returning, so the newest call belongs to
            // op.
            const int index = int(fake_.calls.size()) - 1;
            if (kind == 0) {
                GalleryResponse failed;
                failed.success = false;
                failed.message = message;
                fake_.answer(index, failed);
            } else {
                // The message is read for kind 1 alone, so a data row of that kind must supply
                // one.
                const APIError error = kind == 1   ? APIError::server(*message)
                                       : kind == 2 ? APIError::unauthorized()
                                                   : APIError::invalidURL();
                fake_.fail(index, std::make_exception_ptr(error));
            }
            QTRY_VERIFY(op.isReady());
            QCOMPARE(model->errorMessage(), std::optional<QString>(expected));
            QCOMPARE(model->photos().size(), 30);
            // The offset does not move on a failure, so the next page load asks for the same rows
            // and skips none.
            QCOMPARE(model->offset(), qint64(30));
        }
        // A page load clears the error when it starts.
        auto next = model->loadMore();
        // Checked with the request still unanswered: the error goes when the load begins, not when
        // it succeeds.
        QCOMPARE(model->errorMessage(), std::optional<QString>());
    }

    // With a store: the restored filter and search text drive the first page; loads are
    // checkpointed and the scope being left is written at once.
    void checkpointsRestoreAndSave() {
        // No first page in this checkpoint, so the model restores the filter and goes on to load.
        // "nonsense" is not a known type.
        auto model = restoredModel({}, 0, std::nullopt, {QStringLiteral("wreck"), QStringLiteral("nonsense")},
                                   QStringLiteral(" 747 "), false);
        QCOMPARE(fake_.calls.size(), 1);
        // The unknown type is dropped and the search trimmed for the query, while the text in the
        // search field keeps its spaces.
        QCOMPARE(fake_.calls[0]->query,
                 galleryItems({{"limit", "30"}, {"offset", "0"}, {"search", "747"}, {"types", "wreck"}}));
        QCOMPARE(model->searchText(), QStringLiteral(" 747 "));
        // 30 rows of 40, so the checkpoint read back below must still say there is more.
        fake_.answer(0, galleryPage(galleryRange(1, 30), 40));
        QTRY_VERIFY(!model->isLoading());
        // Leaving member 7 is what has its state written; member 8 starts with an empty list and
        // without 7's search or types.
        auto other = model->activate(8);
        QVERIFY(model->photos().isEmpty());
        QTRY_COMPARE(fake_.calls.size(), 2);
        QCOMPARE(fake_.calls[1]->query, galleryItems({{"limit", "30"}, {"offset", "0"}}));
        // The write runs in the background, so the file is read after that work is done.
        GalleryBrowseStore::waitForFileWork();
        const auto saved = GalleryBrowseStore::readSnapshotFile(QDir(dir_->path()).filePath("v1-7.json"));
        QVERIFY(saved);
        QCOMPARE(saved->photos.size(), 30);
        // The unknown type has not been written back.
        QCOMPARE(saved->types, QStringList{QStringLiteral("wreck")});
        QCOMPARE(saved->search, QStringLiteral(" 747 "));
        QCOMPARE(saved->offset, qint64(30));
        QCOMPARE(saved->total, qint64(40));
        QVERIFY(saved->hasLoaded && saved->hasMore);
    }

    // The one request over the network: the path, the query as it went over the wire, no caching.
    void defaultFetchOverHTTPS() {
        // Credentials are kept in memory for this request and have to be in place before it is
        // sent.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        FakeServer server;
        server.useAsApiBase();
        server.setReply("GET", QStringLiteral("api/gallery.php"),
                        ScriptedReply::json(R"({"success":true,"data":[{"id":5,"title":"t"}],"total":1})"));
        const QSet<UploadPhotoType> types{UploadPhotoType::Wreck, UploadPhotoType::Airport};
        // Wreck comes first in the set and the search has spaces around it; the query on the wire
        // shows both put right.
        auto reply = skyvane::test::await(
            defaultGalleryFetch(galleryQuery(30, 60, QStringLiteral(" a+b&c=d "), types)));
        QVERIFY(!reply.error);
        // The decoder leaves the rows under "data"; accepting either list is up to the model, as
        // the paging test shows.
        QCOMPARE(reply.value->data->first().id, qint64(5));
        QCOMPARE(server.requests().size(), 1);
        const auto& request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("api/gallery.php"));
        // The raw bytes matter here: an unescaped + could be read as a space, and a bare & would
        // end the search value early. So +, & and = travel as %2B, %26 and %3D, while the comma
        // between types stays as it is.
        QCOMPARE(request.rawQuery, QByteArray("limit=30&offset=60&search=a%2Bb%26c%3Dd&types=airport,wreck"));
        QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    }
};

SKYVANE_TEST_MAIN(TestGalleryViewModel)
#include "tst_galleryviewmodel.moc"
