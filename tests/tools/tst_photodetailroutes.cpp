/*
 * Runs the client's photo requests against a SampleServer and checks who gets a record, how a like
 * toggles and who may delete. init() makes a new server for each test function or data row, points
 * the API base at it and clears the token, so a test starts signed out. Signing in means putting a
 * token issued straight from the server's data into the shared APIClient. The deletion test reads
 * that same data to see what the request really changed.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "model/ActionMessageResponse.h"
#include "model/PhotoDetail.h"
#include "model/User.h"
#include "net/APIRequest.h"
#include "net/MemoryCredentialBackend.h"
#include "photo/PhotoDetailRequests.h"
#include "review/AdminAPI.h"
#include "support/Await.h"

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::sample;
using namespace skyvane::test;

// The sample server's photo window routes: who sees which record, likes, and the staff deletion.
class TestPhotoDetailRoutes : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // Skips the login route. The id must belong to a seeded member, since the pointer is
    // dereferenced at once.
    void signInAsMember(qint64 id) {
        const SampleMember* member = server->data().member(id);
        APIClient::shared().setToken(server->data().issueToken(member->id));
    }

    // A request without a value becomes a default response, so callers can compare its fields
    // without checking for a reply first.
    PhotoDetailResponse detail(qint64 id) {
        return await(fetchPhotoDetail(id)).value.value_or(PhotoDetailResponse());
    }

private Q_SLOTS:
    // Runs before the first init(), which already sets a token on the shared client.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        APIClient::shared().setToken(std::nullopt);
    }
    void cleanup() { delete server; }

    void recordsFollowStatusAndViewer_data() {
        QTest::addColumn<qint64>("viewer"); // 0: signed out
        QTest::addColumn<qint64>("photo");
        QTest::addColumn<bool>("shown");
        QTest::newRow("approved, visitor") << qint64(0) << qint64(1) << true;
        QTest::newRow("pending, visitor") << qint64(0) << qint64(4) << false;
        QTest::newRow("pending, owner") << qint64(5) << qint64(4) << true;
        QTest::newRow("pending, other member") << qint64(6) << qint64(4) << false;
        QTest::newRow("pending, reviewer") << qint64(2) << qint64(4) << true;
        QTest::newRow("unknown") << qint64(0) << qint64(999999) << false;
    }
    void recordsFollowStatusAndViewer() {
        QFETCH(qint64, viewer);
        QFETCH(qint64, photo);
        QFETCH(bool, shown);
        // Viewer 0 stays signed out, as init() left the client.
        if (viewer)
            signInAsMember(viewer);
        const PhotoDetailResponse reply = detail(photo);
        QCOMPARE(reply.success, shown);
        QCOMPARE(reply.photo.has_value(), shown);
        if (shown) {
            QCOMPARE(reply.photo->id, photo);
            QVERIFY(reply.photo->exif && reply.photo->exif->contains(QStringLiteral("白平衡")));
            // Only a photo that is not pending must name a reviewer; a pending one passes with
            // none.
            QVERIFY(!reply.photo->reviewerAttributions().isEmpty() || reply.photo->status == u"pending");
        }
    }

    void likeTogglesAndLargeOriginalIsServed() {
        signInAsMember(6);
        // The same call likes and then withdraws the like, so member 6 must not already like photo
        // 1 in the seed.
        auto first = await(togglePhotoLike(1)).value;
        QVERIFY(first && first->success && first->liked == std::optional<bool>(true));
        QVERIFY(detail(1).photo->isLiked.value_or(false));
        auto second = await(togglePhotoLike(1)).value;
        QVERIFY(second && second->liked == std::optional<bool>(false));

        // The id is read from the seed, and the expected path follows it: 300 would give
        // /uploads/photos/300.jpg.
        const qint64 largeID = server->data().photos().last().id;
        const PhotoDetailResponse large = detail(largeID);
        QVERIFY(large.photo);
        QVERIFY(large.photo->fullImageURL());
        QCOMPARE(large.photo->fullImageURL()->path(), QStringLiteral("/uploads/photos/%1.jpg").arg(largeID));
    }

    void staffDeletionNeedsStaffAndAReason_data() {
        QTest::addColumn<qint64>("viewer");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("member") << qint64(5) << QStringLiteral("违规") << false;
        // A lone blank, not an empty string: white space must not count as a reason.
        QTest::newRow("reviewer, no reason") << qint64(2) << QStringLiteral(" ") << false;
        QTest::newRow("reviewer") << qint64(2) << QStringLiteral("违规") << true;
    }
    void staffDeletionNeedsStaffAndAReason() {
        QFETCH(qint64, viewer);
        QFETCH(QString, reason);
        QFETCH(bool, deleted);
        signInAsMember(viewer);
        const auto reply = await(AdminAPI::deletePhoto(12, reason));
        // A refusal may arrive as an error or as a reply with success false; both count as not
        // deleted.
        QCOMPARE(reply.value.has_value() && reply.value->success, deleted);
        QCOMPARE(server->data().photo(12) == nullptr, deleted);
    }
};

SKYVANE_TEST_MAIN(TestPhotoDetailRoutes)
#include "tst_photodetailroutes.moc"
