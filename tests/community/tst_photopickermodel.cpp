/*
 * Drives the gallery picker model with a fake server and a clock moved by hand, and checks its
 * requests, loaded ids, total and selection. A search starts only when clock->advance() has
 * covered the 250 ms pause, while replies and their delays take real time; tests therefore advance
 * first and then wait for the reply. loadMore() needs no such pause. The server and the signed-in
 * member are set up once, but each test gets a new clock before it builds its model.
 */
#include "support/TestMain.h"

#include "CommunityTestSupport.h"
#include "community/MacChatPhotoPickerModel.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kPickerDMPath = QStringLiteral("api/mobile/dm.php");

// Without a total the key is left out altogether, which the model treats differently from a
// number. The ids {1, 2} with total 2 give two photos followed by `,"total":2`; with no total the
// text ends after the bracket.
QByteArray galleryPageJSON(const QList<qint64>& ids, std::optional<int> total) {
    QByteArray photos;
    for (qint64 id : ids)
        photos += QByteArray(photos.isEmpty() ? "" : ",") + R"({"id":)" + QByteArray::number(id) +
                  R"(,"title":"p","username":"me"})";
    return R"({"success":true,"photos":[)" + photos + "]" +
           (total ? R"(,"total":)" + QByteArray::number(*total) : QByteArray()) + "}";
}

// Keeps the model's order, so comparing the result checks the sequence as well as the ids.
QList<qint64> pickerIDs(const MacChatPhotoPickerModel& model) {
    QList<qint64> ids;
    for (const DMGalleryPhoto& photo : model.photos())
        ids.append(photo.id);
    return ids;
}

} // namespace

class TestPhotoPickerModel : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Shared with Clock, so advancing it here moves the very clock that is installed for the
    // model.
    std::shared_ptr<ManualClock> clock;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        signInMember(1);
    }

    void init() {
        server->clearRequests();
        // A new clock for each test keeps time advanced in one from counting in the next.
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
    }
    void cleanup() { Clock::setShared(nullptr); }

    // Three quick keystrokes issue one request, for the final text, at offset 0.
    void debounce() {
        server->setReply("GET", kPickerDMPath, ScriptedReply::json(galleryPageJSON({1, 2}, 2)));
        MacChatPhotoPickerModel model;
        model.begin();
        clock->advance(100);
        model.setQuery(QStringLiteral("A"));
        clock->advance(100);
        model.setQuery(QStringLiteral("A3"));
        clock->advance(100);
        model.setQuery(QStringLiteral("A38"));
        // The clock stands still during this wait; real time passes so that a request sent too
        // early could reach the server before the count is checked.
        QTest::qWait(50);
        QCOMPARE(server->requestsTo(kPickerDMPath).size(), 0);
        // The keystrokes came at 100, 200 and 300 ms, each restarting the pause, so the search is
        // due at 550 and not at 250.
        clock->advance(250);
        QTRY_COMPARE(pickerIDs(model), (QList<qint64>{1, 2}));
        const QList<RecordedRequest> sent = server->requestsTo(kPickerDMPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].rawQuery, QByteArray("action=gallery_photos&limit=50&offset=0&search=A38"));
        QVERIFY(!model.showsLoadMore());
    }

    // "加载更多" asks from the number loaded; repeats are dropped; a missing total is the page size.
    void pagesAndDedupe() {
        MacChatPhotoPickerModel model;
        server->enqueueReply("GET", kPickerDMPath, ScriptedReply::json(galleryPageJSON({5, 4, 3}, 120)));
        model.begin();
        clock->advance(250);
        QTRY_COMPARE(model.photos().size(), 3);
        QVERIFY(model.showsLoadMore());
        // 3 is already loaded and 2 comes twice, so only 2 and 1 are added. The total becomes 4,
        // the length of the page as sent with its repeats, and with five photos loaded there is
        // nothing more to offer.
        server->enqueueReply("GET", kPickerDMPath,
                             ScriptedReply::json(galleryPageJSON({3, 2, 2, 1}, std::nullopt)));
        (void)awaitVoid(model.loadMore());
        QCOMPARE(server->requestsTo(kPickerDMPath).constLast().rawQuery,
                 QByteArray("action=gallery_photos&limit=50&offset=3"));
        QCOMPARE(pickerIDs(model), (QList<qint64>{5, 4, 3, 2, 1}));
        QCOMPARE(model.total(), 4);
        QVERIFY(!model.showsLoadMore());

        // A failed load keeps the tiles and shows the text; the next success clears it.
        server->enqueueReply("GET", kPickerDMPath, ScriptedReply::json(R"({"success":false})"));
        (void)awaitVoid(model.loadMore());
        // The refusal came from a real request although showsLoadMore() was false, so that flag
        // does not stop loadMore() itself.
        QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("加载图库失败")));
        QCOMPARE(model.photos().size(), 5);
    }

    // A page of a superseded search is dropped.
    void stalePage() {
        MacChatPhotoPickerModel model;
        server->enqueueReply("GET", kPickerDMPath, ScriptedReply::json(galleryPageJSON({1}, 100)));
        model.begin();
        clock->advance(250);
        QTRY_COMPARE(model.photos().size(), 1);
        ScriptedReply slow = ScriptedReply::json(galleryPageJSON({50, 51}, 100));
        slow.delayMs = 300;
        server->enqueueReply("GET", kPickerDMPath, slow);
        auto more = model.loadMore();
        // The slow page has to be requested before the next reply is queued and the query changes;
        // otherwise the replies could go to the wrong requests.
        QTRY_COMPARE(server->requestsTo(kPickerDMPath).size(), 2);
        server->enqueueReply("GET", kPickerDMPath, ScriptedReply::json(galleryPageJSON({7}, 1)));
        model.setQuery(QStringLiteral("new"));
        clock->advance(250);
        QTRY_COMPARE(server->requestsTo(kPickerDMPath).size(), 3);
        QTRY_COMPARE(pickerIDs(model), (QList<qint64>{7}));
        // The superseded load ends once its page has come, and drops it.
        QVERIFY(!awaitVoid(std::move(more)));
        // Checked a second time because the first check can pass before the slow page arrives. Now
        // it has come, and neither 50 and 51 nor its total of 100 may have been taken over.
        QCOMPARE(pickerIDs(model), (QList<qint64>{7}));
        QCOMPARE(model.total(), 1);
    }

    // At most nine; chosen ids are handed over ascending and survive a new search.
    void selection() {
        // No page is loaded here: toggle() works on bare ids and does not need the photo to be
        // among the loaded ones.
        MacChatPhotoPickerModel model;
        for (qint64 id : {42, 7, 19, 1, 2, 3, 4, 5, 6})
            model.toggle(id);
        QCOMPARE(model.selection().size(), 9);
        // A tenth id is ignored and pushes nothing out; it is accepted only after 42 is toggled
        // off and frees a place.
        model.toggle(100);
        QVERIFY(!model.isSelected(100));
        model.toggle(42);
        model.toggle(100);
        QVERIFY(model.isSelected(100));
        QCOMPARE(model.chosenIDs(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 19, 100}));
        // The clock is not advanced, so no search goes out; the check covers the change of query
        // alone.
        model.setQuery(QStringLiteral("x"));
        QCOMPARE(model.selection().size(), 9);
    }
};

SKYVANE_TEST_MAIN(TestPhotoPickerModel)
#include "tst_photopickermodel.moc"
