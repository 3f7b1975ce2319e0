/*
 * Checks the sample server's related lists, download addresses and download tracking through the
 * client's own requests. Each test function gets a new server, which init() sets as the API base,
 * and runs signed out. The related lists go on to MacRelatedPhotos together with the source
 * photo's record, so that test covers the server's data and the client's filtering at once.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "net/APIRequest.h"
#include "net/MacActionResponse.h"
#include "net/MemoryCredentialBackend.h"
#include "photo/MacRelatedPhotos.h"
#include "photo/PhotoDetailRequests.h"
#include "support/Await.h"

using namespace skyvane;
using namespace skyvane::sample;
using namespace skyvane::test;

// The sample server's related photos, download addresses and download tracking.
class TestRelatedRoutes : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        APIClient::shared().setToken(std::nullopt);
    }
    void cleanup() { delete server; }

    // Every list holds something the client drops, and every section keeps something.
    void relatedListsGiveTheClientWorkToDo() {
        const auto reply = await(fetchRelatedPhotos(1, false)).value;
        QVERIFY(reply);
        QVERIFY(reply->success);
        QCOMPARE(reply->sourcePhotoID, 1);
        // Dereferenced without a check, so photo 1 must be visible to a signed-out visitor.
        const PhotoDetail photo = *await(fetchPhotoDetail(1)).value->photo;
        const auto sections = MacRelatedPhotos::sectionsFor(*reply, photo);
        // Strictly smaller here and not empty below: a list of six must come out with one to five
        // entries.
        QVERIFY(sections.recommended.size() < reply->recommended.size());
        QVERIFY(sections.aircraft.size() < reply->aircraft.size());
        QVERIFY(sections.photographer.size() < reply->photographer.size());
        QVERIFY(!sections.recommended.isEmpty());
        QVERIFY(!sections.aircraft.isEmpty());
        QVERIFY(!sections.photographer.isEmpty());
        const auto unknown = await(fetchRelatedPhotos(999999, true)).value;
        QVERIFY(!unknown || !unknown->success);
    }

    // Some photos download from the API's host, the others from the server's second name.
    void downloadAddressesUseBothHostNames() {
        const QUrl even = *await(fetchPhotoDetail(2)).value->photo->fullImageURL();
        const QUrl odd = *await(fetchPhotoDetail(1)).value->photo->fullImageURL();
        QCOMPARE(even.host(), server->baseUrl().host());
        QCOMPARE(odd.host(), QStringLiteral("localhost"));
        // Both addresses share the port, so isAPIOrigin() cannot turn the odd one down on that
        // ground.
        QCOMPARE(odd.port(), server->baseUrl().port());
        QVERIFY(isAPIOrigin(even));
        QVERIFY(!isAPIOrigin(odd));
    }

    void trackingAnswersForKnownPhotos() {
        const auto known = await(APIClient::shared().postForm<MacActionResponse>(
            QStringLiteral("api/mobile/track_download.php"), {},
            {{QStringLiteral("photo_id"), QStringLiteral("1")}}));
        QVERIFY(known.value && known.value->success);
        // An id that is no number must still get a readable reply with success false, not an
        // error.
        const auto unknown = await(APIClient::shared().postForm<MacActionResponse>(
            QStringLiteral("api/mobile/track_download.php"), {},
            {{QStringLiteral("photo_id"), QStringLiteral("x")}}));
        QVERIFY(unknown.value && !unknown.value->success);
    }
};

SKYVANE_TEST_MAIN(TestRelatedRoutes)
#include "tst_relatedroutes.moc"
