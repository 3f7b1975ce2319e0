/*
 * Checks the sample server's official group through the client: the record with its QR image,
 * hiding it per member, and its replacement by an administrator. A request ends with either a
 * value or an exception pointer, which groupRouteFailure turns into text to compare. An upload
 * carries the version last read and is accepted only while that version is current. Each test
 * starts signed out on a new server.
 */
#include "support/TestMain.h"

#include "OfficialGroupRoutes.h"
#include "SampleQRCode.h"
#include "SampleRouteSupport.h"
#include "SampleServer.h"
#include "campaign/OfficialGroupImage.h"
#include "campaign/SVOfficialGroup.h"
#include "model/MultipartFormBody.h"
#include "net/APIRequest.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"

using namespace skyvane;
using namespace skyvane::sample;
using namespace skyvane::test;

namespace {

// An exception pointer can only be looked into by throwing it again. No error gives an empty text,
// an unauthorized request gives a fixed word in place of its message, and an exception of some
// third type passes on to the caller.
QString groupRouteFailure(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.kind() == APIError::Kind::Unauthorized ? QStringLiteral("unauthorized")
                                                               : apiError.message();
    } catch (const Error& other) {
        return other.description();
    }
    return QString();
}

} // namespace

// The sample server's official group: the record, hiding per member, and the administrators' upload.
class TestOfficialGroupRoutes : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    void signInGroupRouteMember(std::optional<qint64> id) { actAsSampleMember(*server, id.value_or(0)); }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        signInGroupRouteMember(std::nullopt);
    }
    void cleanup() { delete server; }

    // The served record decodes strictly, and its image is a QR code that passes the intake.
    void recordAndImage() {
        const auto record = await(fetchOfficialGroup()).value;
        // Two optionals are nested here: the outer one is empty when the request failed, the inner
        // one when the server has no group.
        QVERIFY(record && *record);
        QVERIFY(!(*record)->isExpired);
        const auto image = await(downloadOfficialGroupImage((*record)->imageURL())).value;
        QVERIFY(image);
        QVERIFY(!prepareOfficialGroupQRCode(*image).isEmpty());

        // The state can be changed while the server runs, so the same test goes on to the expired
        // and the empty case.
        setSampleOfficialGroupStart(*server, SampleOfficialGroupStart::Expired);
        QVERIFY((*await(fetchOfficialGroup()).value)->isExpired);
        setSampleOfficialGroupStart(*server, SampleOfficialGroupStart::Empty);
        // The request itself succeeds in this case, so it is the inner optional that is empty.
        QVERIFY(!*await(fetchOfficialGroup()).value);
    }

    void hiddenPerMember() {
        // Signed out, the question is refused and not answered with false.
        QCOMPARE(groupRouteFailure(await(fetchOfficialGroupHidden(5)).error), QStringLiteral("unauthorized"));
        signInGroupRouteMember(5);
        QCOMPARE(await(fetchOfficialGroupHidden(5)).value, false);
        // awaitVoid returns the error, if there was one, so a false result means the call
        // succeeded.
        QVERIFY(!awaitVoid(hideOfficialGroup(5)));
        QCOMPARE(await(fetchOfficialGroupHidden(5)).value, true);
        signInGroupRouteMember(1);
        // Member 1 still sees the group, so the choice of member 5 is stored for that member
        // alone.
        QCOMPARE(await(fetchOfficialGroupHidden(1)).value, false);
    }

    // Only administrators upload, with the current version; the new record expires in 7 days.
    void uploads() {
        const QByteArray png = sampleQRCodePNG(QStringLiteral("new code"));
        const qint64 version = (*await(fetchOfficialGroup()).value)->version;
        signInGroupRouteMember(5);
        // The version sent is the current one, so only the member's standing can be the reason for
        // the refusal.
        QCOMPARE(groupRouteFailure(await(uploadOfficialGroupQRCode(png, version)).error),
                 QStringLiteral("仅管理员可以更换二维码"));
        signInGroupRouteMember(1);
        // An older version stands for an administrator whose page was loaded before someone else's
        // upload; refusing it keeps the newer code from being overwritten.
        QCOMPARE(groupRouteFailure(await(uploadOfficialGroupQRCode(png, version - 1)).error),
                 QStringLiteral("二维码已被其他管理员更新，请刷新后再提交"));
        const auto uploaded = await(uploadOfficialGroupQRCode(png, version)).value;
        QVERIFY(uploaded && *uploaded);
        // Exactly one step up, so the two refused uploads did not change the version.
        QCOMPARE((*uploaded)->version, version + 1);
        const QDateTime uploadedAt =
            QDateTime::fromString((*uploaded)->uploadedAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime expiresAt =
            QDateTime::fromString((*uploaded)->expiresAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Counts calendar days, whatever the time of day. A text that does not parse gives an
        // invalid time and 0 days, so a changed format fails here as well.
        QCOMPARE(uploadedAt.daysTo(expiresAt), 7);
        QCOMPARE(*await(downloadOfficialGroupImage((*uploaded)->imageURL())).value, png);

        // Other field names are refused.
        MultipartFormBody wrong = MultipartFormBody::build(
            {{QStringLiteral("version"), QString::number(version + 1)}}, QStringLiteral("image"),
            QStringLiteral("official-group.png"), QStringLiteral("image/png"), png);
        // The request is built by hand to send a field name the client itself would not. Member 1
        // is still signed in and version + 1 is now current, so the name image is the only thing
        // left to refuse.
        const auto refused = await(APIClient::shared().request<SVGroupResponse>(
            QStringLiteral("api/official_group.php"), QStringLiteral("POST"), {}, wrong.data,
            wrong.contentType));
        QCOMPARE(groupRouteFailure(refused.error), QStringLiteral("上传字段不正确"));
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupRoutes)
#include "tst_officialgrouproutes.moc"
