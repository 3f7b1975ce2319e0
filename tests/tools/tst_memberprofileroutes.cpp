/*
 * Checks the sample server's public profiles and the client's uploads of avatars and profile
 * backgrounds. Each test gets a new server and is signed in as member 5, whose id names the stored
 * files. An upload is first compared byte for byte in the server's image store, then looked for in
 * the addresses of the public profile and of the signed-in member's own record.
 */
#include "support/TestMain.h"

#include "SampleRouteSupport.h"
#include "SampleServer.h"
#include "account/AccountEndpoints.h"
#include "model/APIResponse.h"
#include "model/ProfileRecords.h"
#include "model/User.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"

#include <QBuffer>
#include <QImage>

using namespace skyvane;
using namespace skyvane::sample;
using namespace skyvane::test;

namespace {

// The server refuses pictures it cannot read, so the uploads need a real JPEG. Different colours
// give different bytes, so an avatar stored in place of a background would be noticed.
QByteArray memberProfileJPEG(QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

// The sample server's public profiles and the avatar and background uploads the account page makes.
class TestMemberProfileRoutes : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    void actAs(qint64 memberID) { actAsSampleMember(*server, memberID); }

    // A refusal is still a value and keeps its message; only a request without any value falls
    // back to the default.
    UserProfileResponse profileOf(qint64 id) {
        return await(fetchUserProfile(id)).value.value_or(UserProfileResponse());
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    // The token comes from this server's own data, so signing in comes last and is repeated for
    // each new server.
    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        actAs(5);
    }
    void cleanup() { delete server; }

    // The photos column is a lower bound, while the other columns are compared exactly. More
    // photos can be seeded without touching these rows, fewer cannot.
    void profilesOfTheSeededMembers_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("canOpenPrivate");
        QTest::newRow("sample_user") << qint64(5) << 3 << false << true;
        QTest::newRow("sample_reviewer, the long profile") << qint64(2) << 60 << true << true;
        QTest::newRow("sample_ops takes no private messages") << qint64(4) << 60 << false << false;
    }

    void profilesOfTheSeededMembers() {
        QFETCH(qint64, id);
        QFETCH(int, photos);
        QFETCH(bool, background);
        QFETCH(bool, canOpenPrivate);
        const UserProfileResponse profile = profileOf(id);
        QVERIFY(profile.success);
        QCOMPARE(profile.user->id, id);
        QVERIFY(profile.user->joinedAt);
        QVERIFY(profile.photos->size() >= photos);
        // Only the presence of the address is compared: a member without a background has no such
        // field.
        QCOMPARE(profile.user->backgroundMediumURL.has_value(), background);
        QCOMPARE(profile.user->canOpenPrivate, std::optional<bool>(canOpenPrivate));
        QVERIFY(profile.stats->approvedCount);
        QVERIFY(profile.stats->passRate);
        // constFirst needs a non-empty list, which the size check above ensures, as the smallest
        // number in the rows is 3.
        QVERIFY(!profile.photos->constFirst().imageURL()->isEmpty());
    }

    void unknownMemberIsRefused() {
        const UserProfileResponse profile = profileOf(999);
        QVERIFY(!profile.success);
        QVERIFY(profile.message);
    }

    void avatarAndBackgroundAreStoredAndServed() {
        const QByteArray avatar = memberProfileJPEG(Qt::red);
        // The name sent is the one member 5 already has, so the avatar is the only thing that
        // changes.
        auto updating = APIClient::shared().updateProfile(
            QStringLiteral("sample_user"),
            AvatarUpload{avatar, QStringLiteral("avatar.jpg"), QStringLiteral("image/jpeg")});
        QVERIFY(await(std::move(updating)).value->success);
        // The file is named after the member's id, and its bytes must equal the upload, so the
        // server may not re-encode the picture.
        QCOMPARE(server->data().image(QStringLiteral("uploads/avatars/5.jpg"))->bytes, avatar);

        const QByteArray background = memberProfileJPEG(Qt::blue);
        auto uploading = APIClient::shared().uploadProfileBackground(background);
        QVERIFY(await(std::move(uploading)).value->success);
        QCOMPARE(server->data().image(QStringLiteral("uploads/backgrounds/5.jpg"))->bytes, background);

        // The member record now names both, at new addresses for the image caches.
        const UserProfileResponse profile = profileOf(5);
        // The path stays the same at each upload, so a cache that goes by address would keep the
        // old picture without the changing suffix. The number is 1 because the server is new and
        // this is its first avatar.
        QVERIFY(profile.user->avatarURL->contains(QStringLiteral("?v=1")));
        QVERIFY(profile.user->backgroundURL->startsWith(QStringLiteral("uploads/backgrounds/5.jpg?v=")));
        auto asking = APIClient::shared().request<MeResponse>(QStringLiteral("api/mobile/me.php"),
                                                              QStringLiteral("GET"));
        const MeResponse me = await(std::move(asking)).value.value();
        // The member's own record decodes the address as a URL, not as text, but must carry the
        // same suffix.
        QVERIFY(me.user->avatarURL->toString().contains(QStringLiteral("?v=1")));
    }

    // The avatar is declared as image/jpeg although its bytes are not one, so the server has to
    // judge the content and not the declared type.
    void unreadableUploadsAreRefused() {
        auto uploading = APIClient::shared().uploadProfileBackground(QByteArray("not a jpeg"));
        QVERIFY(!await(std::move(uploading)).value->success);
        auto updating = APIClient::shared().updateProfile(
            QStringLiteral("sample_user"),
            AvatarUpload{"nope", QStringLiteral("avatar.jpg"), QStringLiteral("image/jpeg")});
        QVERIFY(!await(std::move(updating)).value->success);
    }
};

SKYVANE_TEST_MAIN(TestMemberProfileRoutes)
#include "tst_memberprofileroutes.moc"
