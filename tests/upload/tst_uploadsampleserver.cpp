/*
 * Drives the client's login, quota, registration lookup and photo upload code against a
 * SampleServer held by the test object, then compares the replies and the models' messages with
 * what that server has stored. initTestCase has to succeed first, because it points the API at the
 * server and logs in the shared session that the slots use. Qt Test runs the slots in declaration
 * order, and they all share that one server and session, so what one slot stores is still there
 * for the next. The quota slot therefore comes first, as it expects exactly 10 uploads left, while
 * the last slot compares the photo count with one taken just before its upload.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "model/UploadFormData.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "upload/MacImageProcessor.h"
#include "upload/MacUploadModel.h"
#include "upload/UploadEndpoints.h"

#include <QImage>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

namespace {

// Graded from dark to light: no histogram warning stops the submission.
QImage sampleServerGradientPhoto() {
    // Integer division spreads each channel over 150 steps: x = 0 gives (40,60,90) and x = 899
    // gives 899 / 6 = 149, so (189,209,239). No channel reaches 0 or 255.
    QImage photo(900, 600, QImage::Format_RGB32);
    for (int x = 0; x < photo.width(); ++x)
        for (int y = 0; y < photo.height(); ++y)
            photo.setPixel(x, y, qRgb(40 + x / 6, 60 + x / 6, 90 + x / 6));
    return photo;
}

} // namespace

// The upload's requests end to end against the sample server, as the demo runs them.
class UploadSampleServerTest : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        // The backend and the API base are both in place before the login, which is the first
        // request made here.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new SampleServer(this);
        server->http().useAsApiBase();
        // awaitVoid is negated throughout these tests: a result that counts as true fails the
        // check.
        QVERIFY(!awaitVoid(
            MacSession::shared().login(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026"))));
        QVERIFY(MacSession::shared().user());
    }

    void quotaUploadAndResetCard() {
        auto quota = await(fetchUploadQuota());
        QVERIFY(quota.value && quota.value->success && quota.value->quota);
        QCOMPARE(quota.value->quota->remaining, 10);
        QVERIFY(quota.value->quota->nextResetText());

        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(90, 140, 200));
        UploadFormData form;
        // The blanks around the title are deliberate input. The stored title is expected without
        // them, while the one inside the title stays.
        form.title = QStringLiteral(" 晨光中的 A330 ");
        form.registrationNumber = QStringLiteral("B-6543");
        form.selectedPhotoTypes = {UploadPhotoType::Normal};
        const QImage rendered =
            MacImageProcessor::renderWatermark(photo, form, QStringLiteral("sample_user"));
        const QByteArray jpeg = MacImageProcessor::compressJPEG(rendered);
        // The last two numbers repeat the width and height of the photo made above, so they must
        // change together with it.
        auto uploaded = await(
            uploadPhoto(jpeg, QStringLiteral("photo_processed.jpg"), form, QStringLiteral("{}"), 800, 600));
        QVERIFY(uploaded.value && uploaded.value->success);
        QVERIFY(uploaded.value->photoID);
        // Looked up directly in the server's data, so the check does not depend on another
        // request.
        const auto* stored = server->data().photo(*uploaded.value->photoID);
        QVERIFY(stored);
        QCOMPARE(stored->title, QStringLiteral("晨光中的 A330"));
        QCOMPARE(stored->status, QStringLiteral("pending"));

        auto after = await(fetchUploadQuota());
        QCOMPARE(after.value->quota->remaining, 9);
        // Made once and kept, because both reset calls below must carry the same id for the second
        // to count as a repeat.
        const QString requestID = makeUploadRequestID();
        auto reset = await(useUploadResetCard(requestID));
        QVERIFY(reset.value && reset.value->success);
        // The reset brings back the full allowance: 10 before the upload, 9 after it, 10 again
        // now.
        QCOMPARE(reset.value->quota->remaining, 10);
        QCOMPARE(reset.value->quota->resetCards, 1);
        // The same request id again spends no second card.
        auto repeated = await(useUploadResetCard(requestID));
        QCOMPARE(repeated.value->quota->resetCards, 1);
    }

    void registrationDatabase() {
        // Lower case and a space instead of a hyphen still find an entry, so the lookup does not
        // need the exact spelling.
        auto found = await(lookupRegistration(QStringLiteral("b 6543")));
        QVERIFY(found.value && found.value->success && found.value->result);
        QCOMPARE(found.value->result->airline, QStringLiteral("中国国际航空"));
        auto missing = await(lookupRegistration(QStringLiteral("X-NONE")));
        // An unknown registration is an ordinary reply with success false and no result, not a
        // failed request: the value itself must be present.
        QVERIFY(missing.value && !missing.value->success && !missing.value->result);
    }

    void reuploadOfRejectedPhoto() {
        // Consent belongs to the shared session, so it is given only if still needed. The last
        // slot does the same, and neither relies on the other having run.
        if (MacSession::shared().needsTermsConsent())
            QVERIFY(!awaitVoid(MacSession::shared().acceptTerms()));
        const qint64 me = MacSession::shared().user()->id;
        const auto& photos = server->data().photos();
        const auto rejected = std::find_if(photos.cbegin(), photos.cend(), [me](const auto& photo) {
            return photo.ownerID == me && photo.status == u"rejected";
        });
        QVERIFY(rejected != photos.cend());
        const auto foreign = std::find_if(photos.cbegin(), photos.cend(),
                                          [me](const auto& photo) { return photo.ownerID != me; });
        QVERIFY(foreign != photos.cend());

        // Someone else's photo is not pre-filled.
        MacUploadModel other(foreign->id);
        // The refusal does not come through the awaited result, which passes here as it does for
        // the user's own photo. Only message() and the empty form tell the two cases apart.
        QVERIFY(!awaitVoid(other.prefillReupload()));
        QVERIFY(other.message());
        QVERIFY(other.form().title.isEmpty());

        // Copied out because the submissions below may change the container the iterator points
        // into. The iterator is last used for the pre-fill checks, and later lookups go by id.
        const qint64 id = rejected->id;
        MacUploadModel model(id);
        QVERIFY(!awaitVoid(model.prefillReupload()));
        QVERIFY(!model.message());
        QCOMPARE(model.form().title, rejected->title);
        QCOMPARE(model.form().registrationNumber, rejected->registration);
        UploadFormData form = model.form();
        form.aircraftStatus = QStringLiteral("在役");
        form.selectedPhotoTypes = {UploadPhotoType::Normal};
        model.setForm(form);
        const QImage photo = sampleServerGradientPhoto();
        QVERIFY(!awaitVoid(model.applyImported(MacImageProcessor::Imported{photo, "x", "x.jpg", {}}, "u")));
        QVERIFY(!awaitVoid(model.submit(false), 30000));
        QCOMPARE(model.message().value_or(QString()), QStringLiteral("上传成功"));
        QCOMPARE(server->data().photo(id)->status, QStringLiteral("pending"));
        // Pending now: a second re-upload of it is refused by the server.
        MacUploadModel again(id);
        // Filled from the first model without calling prefillReupload, so the message checked
        // below is the outcome of the submission.
        again.setForm(model.form());
        QVERIFY(!awaitVoid(again.applyImported(MacImageProcessor::Imported{photo, "x", "x.jpg", {}}, "u")));
        QVERIFY(!awaitVoid(again.submit(false), 30000));
        QCOMPARE(again.message().value_or(QString()), QStringLiteral("只有未通过的照片可以重新上传"));
        // A refusal is a definite answer, so the model must not treat the upload as uncertain,
        // unlike the lost reply in the next slot.
        QVERIFY(!again.uncertainSubmission());
    }

    // The demo's lost reply: the photo is stored, the client cannot know it and keeps its guard;
    // the option is spent by that one upload.
    void lostUploadReplyLeavesTheGuard() {
        if (MacSession::shared().needsTermsConsent())
            QVERIFY(!awaitVoid(MacSession::shared().acceptTerms()));
        server->data().setLoseNextUploadReply(true);
        // Earlier slots leave their photos on the server, so only the growth by one can be
        // checked, not a fixed total.
        const qsizetype before = server->data().photos().size();
        UploadFormData form;
        form.title = QStringLiteral("失联的一张");
        form.registrationNumber = QStringLiteral("B-1234");
        form.airline = QStringLiteral("中国东方航空");
        form.airport = QStringLiteral("ZSPD");
        form.aircraftType = QStringLiteral("B737");
        form.aircraftStatus = QStringLiteral("在役");
        form.selectedPhotoTypes = {UploadPhotoType::Normal};
        const QImage photo = sampleServerGradientPhoto();
        // Built without a photo id, this is a new upload and adds a photo, where the models above
        // were given the id of an existing one.
        MacUploadModel model;
        model.setForm(form);
        QVERIFY(!awaitVoid(model.applyImported(MacImageProcessor::Imported{photo, "x", "x.jpg", {}}, "u")));
        QVERIFY(!awaitVoid(model.submit(false), 30000));
        QVERIFY(model.uncertainSubmission());
        QCOMPARE(server->data().photos().size(), before + 1);
        QVERIFY(!server->data().loseNextUploadReply());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
SKYVANE_TEST_MAIN(UploadSampleServerTest)
#include "tst_uploadsampleserver.moc"
