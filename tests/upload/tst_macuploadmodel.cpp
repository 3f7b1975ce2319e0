/*
 * Drives MacUploadModel from photo import to finished upload, with a FakeServer as the API, real
 * decodes and real draft files on disk. Before each test init() signs member 7 in, empties the
 * draft folders and scripts an open quota and a registration lookup; a test then queues the
 * replies it wants to differ. Model calls are coroutines: one runs as far as its first wait, so a
 * test can look at the model or change the session, then awaits the rest. What went wrong mostly
 * shows in message(), while the recovery file and uncertainSubmission() show whether an upload may
 * have reached the server. The session, clock, thread pool, decode queue and server are shared by
 * the whole process, so a test must leave them idle or reset.
 */
#include "support/TestMain.h"

#include "account/AccountTestSupport.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/NetworkTrust.h"
#include "picture/DecoderProcess.h"
#include "standin-decoder/HeldDecodes.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "upload/MacDraftStore.h"
#include "upload/MacUploadModel.h"
#include "upload/UploadTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <signal.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Shown when an upload was sent and no usable answer came back: cancelled in flight, connection
// dropped, or a reply that cannot be read. The longer text below it belongs to the next attempt,
// which is refused while that doubt stands.
const QString kUnconfirmedText = QStringLiteral("上传结果尚未确认，请先检查我的照片，避免重复提交。");
const QString kPreviousUnconfirmedText =
    QStringLiteral("上次上传结果尚未确认，请先检查我的照片，避免重复提交。");
// Expected wherever the member has changed or signed out during the work, and also when a pre-fill
// reply is turned down.
const QString kUnauthorizedText = QStringLiteral("登录已过期，请重新登录");

// The numbers agree with each other: 6 used and 4 remaining of 10, with can_upload true, so the
// gate before an upload lets it through.
const QByteArray kQuotaOpen =
    R"({"success":true,"quota":{"limit":10,"remaining":4,"used":6,"can_upload":true}})";

// A sky graded from dark to light (no histogram issue), or of one flat colour, with a registration
// painted on a white fuselage.
QImage modelTestPhoto(const QSize& size, const QString& registration, QColor flat = QColor()) {
    // The sizes follow the photo. At 1600x1000 the white band starts at (160, 400) and measures
    // 1280x200, and the letters on it are 100 pixels high, large enough for the recognition test
    // to read.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    if (flat.isValid()) {
        painter.fillRect(image.rect(), flat);
    } else {
        QLinearGradient sky(0, 0, size.width(), 0);
        sky.setColorAt(0, QColor(30, 40, 60));
        sky.setColorAt(1, QColor(200, 215, 230));
        painter.fillRect(image.rect(), sky);
    }
    if (!registration.isEmpty()) {
        painter.setBrush(QColor(245, 245, 245));
        // No outline: the band should meet the sky without a dark edge that could be taken for a
        // stroke of the text.
        painter.setPen(Qt::NoPen);
        painter.drawRect(
            QRect(size.width() / 10, size.height() * 2 / 5, size.width() * 4 / 5, size.height() / 5));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(size.height() / 10);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 30));
        painter.drawText(QRect(0, size.height() * 2 / 5, size.width(), size.height() / 5), Qt::AlignCenter,
                         registration);
    }
    // Painting has to end before the image is handed over, since a painter must not be active on
    // an image that is being moved or copied.
    painter.end();
    return image;
}

MacImageProcessor::Imported importedOf(const QImage& image, const QString& name = QStringLiteral("a.jpg")) {
    // Goes through JPEG bytes and the real decoder, so applyImported() gets what importFile()
    // would hand it, without a file. Being a decode, it needs the pool and queue free.
    return MacImageProcessor::decode(uploadTestJPEG(image), name);
}

QString recoveryPath(qint64 owner, const QString& name = QStringLiteral("recovery.json")) {
    // One folder per member id under the store's root. An upload's recovery record is
    // recovery.json; that of a re-upload carries the photo id, as in recovery-42.json.
    return MacDraftStore::rootFolder() + u'/' + QString::number(owner) + u'/' + name;
}

// Every thread of the shared pool taken until destroyed, so that a job queued meanwhile cannot end
// (nor the coroutine awaiting it go on) before the test has done what it means to do while the job
// waits. Taken at a priority above the model's own jobs, once whatever ran before has ended.
class HeldPool {
public:
    // Queues as many blocking jobs as the pool has threads. With 8 threads, 8 jobs each release
    // started once and then sleep on released, so nothing queued later gets a thread.
    HeldPool() : state_(std::make_shared<State>()), count_(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < count_; ++i) {
            // Each job keeps its own share of the state. The destructor does not wait for the
            // jobs, so they may still be touching the semaphores after the HeldPool is gone.
            QThreadPool::globalInstance()->start(
                [state = state_] {
                    state->started.release();
                    state->released.acquire();
                },
                100);
        }
        // Succeeds once count_ jobs are really running. On a timeout it stays false, and some
        // thread may still be free.
        taken_ = state_->started.tryAcquire(count_, kHangMs);
    }
    // Releases a permit for each job queued, even those that never started: such a job finds its
    // permit later and ends at once.
    ~HeldPool() { state_->released.release(count_); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;
    // To be checked after construction, as a test relying on a pool that was not fully taken would
    // prove nothing.
    bool taken() const { return taken_; }

private:
    struct State {
        QSemaphore started;
        QSemaphore released;
    };
    std::shared_ptr<State> state_;
    int count_;
    bool taken_ = false;
};

User acceptedMember(qint64 id) {
    User user = member(id);
    // Gives the member the current terms revision, so that accepting the terms does not stand
    // between the tests and an upload.
    user.appTermsRevision = QString::fromLatin1(kCurrentTermsRevision);
    return user;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after each data row. A slot ending in _data supplies the rows for the slot of the same name.
class MacUploadModelTest : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // One folder for the whole run, so tests write under different names. It is removed with the
    // test object.
    QTemporaryDir files;

    // The token is made from the id, tok-7 for member 7, which lets happyPath tell whose
    // credentials an upload carried. Calling it again with another id is how the tests switch
    // accounts.
    void signInAs(qint64 id) { signInLocally(acceptedMember(id), QStringLiteral("tok-%1").arg(id)); }

    // A model of member 7 with a photo installed and a form that passes validation.
    std::unique_ptr<MacUploadModel> readyModel(std::optional<qint64> reupload = std::nullopt,
                                               QColor sky = QColor()) {
        // With no id this is a plain upload; with one it replaces that photo.
        auto model = std::make_unique<MacUploadModel>(reupload);
        model->setForm(submittableUploadForm());
        auto applying = model->applyImported(importedOf(modelTestPhoto(QSize(800, 600), {}, sky)), "member7");
        // awaitVoid() gives back an error if there was one, so true here means failure. QVERIFY
        // cannot be used in a function that returns a value, hence qFatal.
        if (awaitVoid(std::move(applying)))
            qFatal("photo not installed");
        return model;
    }

    static void submitAndWait(MacUploadModel& model, bool confirmed = false) {
        // A submission that is refused or fails still ends without an error here, and its outcome
        // has to be read from the model. A failed QVERIFY leaves just this helper; the calling
        // test carries on to its own checks.
        QVERIFY(!awaitVoid(model.submit(confirmed), 30000));
    }

private Q_SLOTS:
    void initTestCase() {
        // Has to come before the first sign-in, which init() does, so that the tokens are kept in
        // memory.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        // From here on the client's requests go to the local server, whose recorded requests the
        // tests count.
        server->useAsApiBase();
        QVERIFY(files.isValid());
    }
    void init() {
        server->clearRequests();
        // Removes the handler automaticHot installs, which would otherwise go on answering gallery
        // searches in later tests.
        server->setHandler({});
        signInAs(7);
        clearDraftFolders();
        // A reply set this way answers repeatedly, as an upload asks for the quota before and
        // after. A reply queued by a test with enqueueReply goes first, for one request.
        server->setReply("GET", QStringLiteral("api/upload_quota.php"), ScriptedReply::json(kQuotaOpen));
        server->setReply(
            "GET", QStringLiteral("api/registration_database.php"),
            ScriptedReply::json(R"({"success":true,"result":{"registration_number":"B-6543",)"
                                R"("airline":"中国国际航空","aircraft_model":"Airbus A330-343"}})"));
    }
    void cleanup() {
        // Drops the manual clock after automaticHot; with it in place, timed work in later tests
        // would wait for an advance that never comes.
        Clock::setShared(nullptr);
        // A decode left running would take the next test's turn in the queue and upset its counts
        // of processes and threads.
        QVERIFY(waitForIdleDecodeQueue());
    }

    // ---- Import and recognition ----

    void registrationPattern_data() {
        // An empty expected value stands for no match, because the test reads a missing result as
        // an empty string.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower case") << QStringList{"b-1234"} << QString();
        // Refused as a whole: the tail BCD-123 is not picked out of it.
        QTest::newRow("four before the hyphen") << QStringList{"ABCD-123"} << QString();
        // Six characters are not cut down to the first five, or a wrong registration would be
        // filled in. Five, in the next row, is still accepted.
        QTest::newRow("six after the hyphen") << QStringList{"B-123456"} << QString();
        QTest::newRow("five after") << QStringList{"B-12345"} << "B-12345";
        // A line without a registration is passed over and the search goes on. The prefix may also
        // start with a digit.
        QTest::newRow("two letters") << QStringList{"AIR", "9H-ABC"} << "9H-ABC";
        QTest::newRow("matched part only") << QStringList{"B-1234 CHINA"} << "B-1234";
        QTest::newRow("first line wins") << QStringList{"B-1111", "B-2222"} << "B-1111";
    }
    void registrationPattern() {
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        QCOMPARE(firstRegistrationIn(lines).value_or(QString()), expected);
    }

    // Expected widths are for a wordmark of ratio 4.7. On a 1000 pixel wide photo 900 fits and
    // stays, while 300 is raised to 600. A photo 500 wide brings 900 down to 460, and one 6000
    // wide brings 5000 down to 2400.
    void watermarkClamp_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("expected");
        QTest::newRow("wide keeps 900") << QSize(1000, 800) << 900.0 << 900.0;
        QTest::newRow("small size raised") << QSize(1000, 800) << 300.0 << 600.0;
        QTest::newRow("narrow") << QSize(500, 800) << 900.0 << 460.0;
        QTest::newRow("huge capped") << QSize(6000, 4000) << 5000.0 << 2400.0;
    }
    void watermarkClamp() {
        QFETCH(QSize, photo);
        QFETCH(double, size);
        QFETCH(double, expected);
        // A fixed ratio keeps the expected numbers independent of the wordmark artwork.
        const WatermarkSizeBounds bounds = watermarkSizeBounds(photo, 4.7);
        // The lower bound is applied first and the upper last, so if the two ever crossed on a
        // narrow photo, the upper one would win and the mark would stay within it.
        QCOMPARE(std::min(std::max(size, bounds.lower), bounds.upper), expected);

        // Installed through the model with the real wordmark's proportions.
        MacUploadModel model;
        UploadFormData form = submittableUploadForm();
        form.watermarkSize = size;
        form.watermarkPosition = WatermarkPosition::BottomLeft;
        model.setForm(form);
        QVERIFY(!awaitVoid(model.applyImported(importedOf(modelTestPhoto(photo, {})), "member7")));
        // The same clamp with the ratio of the shipped wordmark, so the model is compared with
        // bounds computed here and not with the fixed numbers above.
        const WatermarkSizeBounds real = watermarkSizeBounds(photo, wordmarkAspectRatio());
        QCOMPARE(model.form().watermarkSize, std::min(std::max(size, real.lower), real.upper));
        // Installing a photo turns the bottom-left preset into a custom position, in all four
        // rows.
        QCOMPARE(model.form().watermarkPosition, WatermarkPosition::Custom);
    }

    void importRecognisesAndLooksUp() {
        const QString path = files.filePath(QStringLiteral("fuselage.jpg"));
        QVERIFY(modelTestPhoto(QSize(1600, 1000), QStringLiteral("B-6543")).save(path, "JPEG", 92));
        const QString second = files.filePath(QStringLiteral("second.jpg"));
        QVERIFY(modelTestPhoto(QSize(400, 300), {}).save(second, "JPEG"));

        MacUploadModel model;
        UploadFormData form;
        // Typed before the import, to show that the lookup fills empty fields and does not
        // overwrite this one.
        form.airline = QStringLiteral("我填的航司");
        model.setForm(form);
        const QUuid revision = model.sourceRevision();
        QSignalSpy importing(&model, &MacUploadModel::importingChanged);
        // Not awaited yet: the call has already run to its first wait, so importing() is true on
        // the next line.
        auto first = model.importFile(path, QStringLiteral("member7"));
        QVERIFY(model.importing());
        // A second file while the first imports is ignored.
        QVERIFY(!awaitVoid(model.importFile(second, QStringLiteral("member7"))));
        QVERIFY(!awaitVoid(std::move(first), 60000));
        QVERIFY(!model.importing());
        // One change to true and one to false. The ignored second file adds no signal, so a view
        // bound to this does not flicker.
        QCOMPARE(importing.count(), 2);
        QVERIFY(!model.message());
        QVERIFY(model.source());
        QCOMPARE(model.source()->filename, QStringLiteral("fuselage.jpg"));
        QVERIFY(model.basePreview() && !model.basePreview()->isNull());
        QVERIFY(model.histogram());
        QVERIFY(model.sourceRevision() != revision);
        // Read from the painted band, then looked up. The scripted reply offers an airline and a
        // type, and only the type is taken because the airline was already filled in.
        QCOMPARE(model.form().registrationNumber, QStringLiteral("B-6543"));
        QCOMPARE(model.form().airline, QStringLiteral("我填的航司"));
        QCOMPARE(model.form().aircraftType, QStringLiteral("Airbus A330-343"));
        const auto lookups = server->requestsTo(QStringLiteral("api/registration_database.php"));
        QCOMPARE(lookups.size(), 1);
        // The lookup is sent with the registration as it was read, hyphen included.
        QCOMPARE(QUrlQuery(QString::fromLatin1(lookups[0].rawQuery)).queryItemValue("q"),
                 QStringLiteral("B-6543"));
    }

    // The photo shows B-6543 but the form already says B-1234. What the member typed stays, and
    // neither the reading nor the lookup may replace it.
    void typedRegistrationSkipsRecognition() {
        MacUploadModel model;
        UploadFormData form;
        form.registrationNumber = QStringLiteral("B-1234");
        model.setForm(form);
        QVERIFY(
            !awaitVoid(model.applyImported(importedOf(modelTestPhoto(QSize(1600, 1000), "B-6543")), "m")));
        QCOMPARE(model.form().registrationNumber, QStringLiteral("B-1234"));
        QVERIFY(server->requestsTo(QStringLiteral("api/registration_database.php")).isEmpty());
    }

    void memberChangeDuringImport() {
        const QString path = files.filePath(QStringLiteral("switch.jpg"));
        QVERIFY(modelTestPhoto(QSize(1200, 800), {}).save(path, "JPEG"));
        MacUploadModel model;
        // The member changes while the import's jobs wait for the pool: a job that ended before the
        // model awaited it would let the whole phase pass first, the photo installed for member 7.
        std::optional<HeldPool> held(std::in_place);
        QVERIFY(held->taken());
        auto importing = model.importFile(path, QStringLiteral("member7"));
        signInAs(8);
        // Given back only after the sign-in, so the import resumes into a session that is no
        // longer the one it began with.
        held.reset();
        QVERIFY(!awaitVoid(std::move(importing)));
        // importFile() ends without an error and puts the text in message(); applyImported(), used
        // further down, hands the error to its caller instead.
        QCOMPARE(model.message().value_or(QString()), kUnauthorizedText);
        QVERIFY(!model.source());
        QVERIFY(!model.basePreview());
        QVERIFY(!model.importing());

        // The render phase itself: a member who signs in while the preview is drawn gets nothing.
        signInAs(7);
        MacUploadModel other;
        // Drawn before the pool is taken: the painter fills on the pool's threads too.
        MacImageProcessor::Imported photo = importedOf(modelTestPhoto(QSize(1200, 800), {}));
        held.emplace();
        QVERIFY(held->taken());
        auto applying = other.applyImported(std::move(photo), "member7");
        signInAs(9);
        held.reset();
        const auto error = awaitVoid(std::move(applying));
        QCOMPARE(describeError(error), kUnauthorizedText);
        QVERIFY(!other.source());
    }

    // An import that began before its member signed out and queues its decodes after it (the file
    // was still being read): no decoder decodes its photo or its registration, and the next member's
    // import gets a decoder that never held them.
    void importQueuedAfterSignOutDecodesNothing() {
        const QString path = files.filePath(QStringLiteral("signed-out.jpg"));
        QVERIFY(modelTestPhoto(QSize(1600, 1200), {}).save(path, "JPEG"));
        // Decoders kept from earlier tests could serve this import without a new one being
        // started. Waiting until none is left makes the count of started processes meaningful.
        endIdleDecoders();
        QTRY_VERIFY(decoderProcesses().isEmpty());
        MacUploadModel model;
        std::optional<HeldPool> held(std::in_place);
        QVERIFY(held->taken());
        auto importing = model.importFile(path, QStringLiteral("member7"));
        // Taken while the pool is held, before the import can queue a decode, so any decoder
        // started later shows up as a difference.
        const int startedBefore = decodersStarted();
        // Ends the session without signing another member in, so the import finds nobody to work
        // for when it resumes.
        MacSession::shared().expire();
        held.reset();
        QVERIFY(!awaitVoid(std::move(importing), kMachineWorkMs));
        const int startedForIt = decodersStarted() - startedBefore;
        // Read before member 8 signs in and imports, since that import starts a decoder of its
        // own.
        const QList<qint64> keptForIt = decoderProcesses();
        QCOMPARE(model.message().value_or(QString()), kUnauthorizedText);
        QVERIFY(!model.source());
        QVERIFY(!model.importing());
        QCOMPARE(startedForIt, 0);
        QVERIFY(keptForIt.isEmpty());

        signInAs(8);
        MacUploadModel next;
        QVERIFY(!awaitVoid(next.importFile(path, QStringLiteral("member8")), kMachineWorkMs));
        QVERIFY(next.source());
        QCOMPARE(next.source()->image.size(), QSize(1600, 1200));
        // Still measured from before the first import, which added 0: the single new process is
        // the one that served member 8.
        QCOMPARE(decodersStarted() - startedBefore, 1);
    }

    // The import's decodes wait in the client's decode queue, where a member's pictures are decoded
    // one at a time: the photo's first (its registration's reading is queued once it is decoded,
    // importShowsThePhotoBeforeItsRegistrationIsRead). No thread of the shared pool waits with
    // them, and the import goes on once their turn comes.
    void importHoldsNoPoolThreadWhileItsDecodesWait() {
        const QString path = files.filePath(QStringLiteral("queued.jpg"));
        QVERIFY(modelTestPhoto(QSize(1200, 800), {}).save(path, "JPEG"));
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        // Runs on an early return too, so a failed check does not leave later tests with the
        // scripted decoder.
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        HeldDecodes held;
        // Occupies the member's turn, so the photo's decode has to queue behind it.
        QVERIFY(held.holdMemberTurn());
        MacUploadModel model;
        auto importing = model.importFile(path, QStringLiteral("member7"));
        // Exactly one: the reading of the registration is not queued until the photo is decoded.
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().waiting == 1; }, kStandInHangMs));
        // Retried because the thread that read the file may take a moment to finish. Reaching 0
        // while a decode still waits shows that the wait holds no thread.
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QVERIFY(model.importing());
        held.release();
        QVERIFY(!awaitVoid(std::move(importing), kMachineWorkMs));
        QVERIFY(!model.message());
        QVERIFY(model.source());
        QCOMPARE(model.source()->image.size(), QSize(1200, 800));
    }

    // The photo's decode, which its preview waits for, goes ahead of its registration reading's, as
    // a member's pictures are decoded one at a time: the preview shows while the reading's decode
    // has not answered, and no thread of the shared pool waits for that one either.
    void importShowsThePhotoBeforeItsRegistrationIsRead() {
        // Decoded whole for the photo; the reading's reduced decode of it gets no answer.
        const QString path = files.filePath(QStringLiteral("unread.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The marker makes the decoder program answer a whole decode of this picture and stay
        // silent on a reduced one. That parts the two decodes of a single import: the photo
        // arrives, the reading hangs.
        file.write(withAttempt(generatedPNG(QSize(3200, 1800), 8, 2), "hang-reduced"));
        file.close();
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        MacUploadModel model;
        auto importing = model.importFile(path, QStringLiteral("member7"));
        // The reading's decode fails once its decoder is gone, and the import ends; what the queue
        // still holds of it is gone before the next test.
        const auto endReading = [] {
            for (qint64 pid : decoderProcesses(true))
                kill(pid_t(pid), SIGKILL);
            return QTest::qWaitFor(
                [] {
                    const DecodeQueueState state = decodeQueueState();
                    return state.running == 0 && state.waiting == 0;
                },
                kStandInHangMs);
        };
        // Covers the checks between here and the dismissal: if one fails, the hung decoder is
        // still killed. On the normal path the guard is dismissed and the same cleanup is called
        // directly, so that its result can be checked.
        auto readingEnded = qScopeGuard(endReading);
        // The photo is installed while the import is still running, which is what the check of
        // importing() below relies on.
        QTRY_VERIFY(model.source());
        QCOMPARE(model.source()->image.size(), QSize(3200, 1800));
        QVERIFY(model.basePreview());
        QVERIFY(model.importing());
        // The one process left is the decoder that holds the unanswered reading.
        QVERIFY(QTest::qWaitFor([] { return decoderProcesses(true).size() == 1; }, kStandInHangMs));
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QVERIFY(model.importing());
        readingEnded.dismiss();
        QVERIFY(endReading());
        QVERIFY(!awaitVoid(std::move(importing), kMachineWorkMs));
        // A reading that fails is no failed import: no message, the photo stays, and the
        // registration is left for the member to type.
        QVERIFY(!model.message());
        QVERIFY(model.form().registrationNumber.isEmpty());
    }

    void importFailureKeepsPhoto_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a picture") << QByteArray("not a picture");
        // Its reader would make the rest of it grey.
        const QByteArray photo = uploadTestJPEG(modelTestPhoto(QSize(1200, 800), {}));
        // It starts as a valid JPEG, so checking just the first bytes would let it through; the
        // import must notice that the data ends early.
        QTest::newRow("JPEG cut to its first third") << photo.left(photo.size() / 3);
    }
    void importFailureKeepsPhoto() {
        QFETCH(QByteArray, bytes);
        auto model = readyModel();
        const QString path = files.filePath(QStringLiteral("broken.jpg"));
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(bytes);
        // Closed first, so the bytes are on disk before the import reads them.
        broken.close();
        const QUuid revision = model->sourceRevision();
        QVERIFY(!awaitVoid(model->importFile(path, "member7")));
        QCOMPARE(model->message().value_or(QString()), QStringLiteral("图片数据无效，无法保存"));
        // An unchanged revision means the earlier photo was not touched at all, not merely put
        // back.
        QCOMPARE(model->sourceRevision(), revision);
        QVERIFY(model->source());
    }

    // ---- Automatic hot ----

    void automaticHot() {
        // Time moves only when the test advances it, so the delay before a check can be stepped
        // through without really waiting.
        auto clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            // No answer from the handler for other paths; it decides gallery searches alone. There
            // B-6543 is found and any other registration is not.
            if (request.path != u"api/gallery.php")
                return std::nullopt;
            const QString search = QUrlQuery(QString::fromLatin1(request.rawQuery)).queryItemValue("search");
            if (search == u"B-6543")
                return ScriptedReply::json(
                    R"({"success":true,"photos":[{"id":1,"title":"t","registration_number":"B-6543"}],"total":1})");
            return ScriptedReply::json(R"({"success":true,"photos":[],"total":0})");
        });
        MacUploadModel model;
        UploadFormData form;
        // A burst of edits: one check after the last one.
        for (const char* typed : {"B-3", "B-30", "B-30E", "B-30EC"}) {
            form.registrationNumber = QString::fromLatin1(typed);
            model.setForm(form);
            model.scheduleAutomaticHot();
            clock->advance(200);
            // Lets the event loop run, so that a check falling due too early would really be sent
            // and counted.
            QTest::qWait(5);
        }
        // The last edit is now 650 ms old. The later step, with one edit and one advance of 450,
        // shows that 450 is enough.
        clock->advance(450);
        QTRY_VERIFY(model.automaticHot());
        const auto checks = server->requestsTo(QStringLiteral("api/gallery.php"));
        QCOMPARE(checks.size(), 1);
        QVERIFY(model.form().isHot);
        QVERIFY(model.form().selectedHotReasons.contains(UploadHotReason::NotInGallery));

        // A registration the gallery has takes the automatic reason back.
        form = model.form();
        form.registrationNumber = QStringLiteral("B-6543");
        model.setForm(form);
        model.scheduleAutomaticHot();
        clock->advance(450);
        QTRY_VERIFY(!model.automaticHot());
        QVERIFY(!model.form().isHot);
        QVERIFY(model.form().selectedHotReasons.isEmpty());

        // Switched off by hand: that registration is left alone from now on.
        form = model.form();
        form.registrationNumber = QStringLiteral("B-30EC");
        model.setForm(form);
        // Acts on the registration in the form at this moment, so the form has to be set first.
        model.suppressAutomaticHot();
        server->clearRequests();
        model.scheduleAutomaticHot();
        clock->advance(1000);
        // Nothing is expected, so there is no event to wait for; a short real wait gives a wrongly
        // sent request time to arrive.
        QTest::qWait(50);
        QVERIFY(server->requestsTo(QStringLiteral("api/gallery.php")).isEmpty());
        QVERIFY(!model.form().isHot);
        // Stored without the hyphen: B-30EC is remembered as B30EC.
        QVERIFY(model.suppressedHot().contains(QStringLiteral("B30EC")));
    }

    // ---- Submission ----

    void happyPath() {
        server->enqueueReply("POST", QStringLiteral("api/upload.php"),
                             ScriptedReply::json(R"({"success":true,"message":"ok","photo_id":99})"));
        auto model = readyModel();
        QSignalSpy progress(model.get(), &MacUploadModel::progressChanged);
        auto submitting = model->submit(false);
        // Busy from the first step, before anything is sent, so a view can disable its button at
        // once.
        QVERIFY(model->busy());
        QVERIFY(model->hasSubmission());
        QVERIFY(!awaitVoid(std::move(submitting), 30000));
        QVERIFY(!model->hasSubmission());
        QCOMPARE(model->message().value_or(QString()), QStringLiteral("上传成功"));
        QVERIFY(model->succeeded());
        QVERIFY(!model->busy());
        QVERIFY(!model->uncertainSubmission());
        QCOMPARE(model->progress(), 1.0);
        // The recovery record written before sending is removed once the server has confirmed;
        // left behind, it would offer a finished upload again.
        QVERIFY(!QFile::exists(recoveryPath(7)));
        // Once before sending, to see whether an upload is allowed, and once after the success, to
        // show the new count.
        QCOMPARE(server->requestsTo(QStringLiteral("api/upload_quota.php")).size(), 2);
        QVERIFY(model->quota());

        const auto uploads = server->requestsTo(QStringLiteral("api/upload.php"));
        QCOMPARE(uploads.size(), 1);
        const QList<MultipartPart> parts = parseMultipart(uploads[0]);
        QCOMPARE(uploads[0].header("Authorization"), QByteArray("Bearer tok-7"));
        // Parts are looked up by what they hold, not by position, so the order of the form fields
        // may change.
        const auto file =
            std::find_if(parts.cbegin(), parts.cend(), [](const auto& p) { return !p.filename.isEmpty(); });
        QVERIFY(file != parts.cend());
        QCOMPARE(file->filename, QByteArray("photo_processed.jpg"));
        // FF D8 is the marker a JPEG stream starts with.
        QVERIFY(file->body.startsWith("\xFF\xD8"));
        const auto title =
            std::find_if(parts.cbegin(), parts.cend(), [](const auto& p) { return p.name == "title"; });
        QVERIFY(title != parts.cend());
        QCOMPARE(title->body, QStringLiteral("晨光").toUtf8());

        // Done: a second submit sends nothing until another photo is installed.
        server->clearRequests();
        QVERIFY(!awaitVoid(model->submit(false)));
        QVERIFY(server->requests().isEmpty());
    }

    void histogramConfirmation() {
        server->setReply("POST", QStringLiteral("api/upload.php"),
                         ScriptedReply::json(R"({"success":true})"));
        // An almost black flat sky, dark enough for the histogram to report an issue.
        auto model = readyModel(std::nullopt, QColor(4, 4, 6));
        QVERIFY(model->histogram() && !model->histogram()->issues().isEmpty());
        submitAndWait(*model);
        QVERIFY(model->showHistogramConfirmation());
        // The question comes before the quota request, so declining it costs no traffic.
        QVERIFY(server->requests().isEmpty());
        // A new photo after the question: the confirmation does not carry over.
        model->setShowHistogramConfirmation(false);
        QVERIFY(!awaitVoid(
            model->applyImported(importedOf(modelTestPhoto(QSize(640, 480), {}, QColor(3, 3, 3))), "m")));
        // The confirmation is passed, but the question answered was about the earlier photo, so
        // this call asks again. The identical call below goes through because this photo has now
        // been asked about.
        submitAndWait(*model, true);
        QVERIFY(model->showHistogramConfirmation());
        QVERIFY(server->requests().isEmpty());
        // Confirmed for this photo: it goes.
        submitAndWait(*model, true);
        QCOMPARE(server->requestsTo(QStringLiteral("api/upload.php")).size(), 1);
        QVERIFY(model->succeeded());
    }

    void validationFirst() {
        MacUploadModel model;
        model.setForm(submittableUploadForm());
        submitAndWait(model);
        QCOMPARE(model.message().value_or(QString()), QStringLiteral("请选择照片"));
        // The missing photo is found locally, before even the quota is requested.
        QVERIFY(server->requests().isEmpty());
        QVERIFY(!model.busy());
    }

    void quotaRefusal_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("message") << QByteArray(R"({"success":true,"message":"本周已满","quota":{"limit":10,)"
                                               R"("remaining":0,"used":10,"can_upload":false}})")
                                 << "本周已满";
        QTest::newRow("no message") << QByteArray(R"({"success":true,"quota":{"limit":10,"remaining":0,)"
                                                  R"("used":10,"can_upload":false}})")
                                    << "本周上传次数已用完";
        // A successful reply without a quota counts as a refusal, with the same text as a full
        // week without a message.
        QTest::newRow("no quota") << QByteArray(R"({"success":true})") << "本周上传次数已用完";
    }
    void quotaRefusal() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        // Queued, so it is used for this request ahead of the open quota set in init().
        server->enqueueReply("GET", QStringLiteral("api/upload_quota.php"), ScriptedReply::json(reply));
        auto model = readyModel();
        submitAndWait(*model);
        QCOMPARE(model->message().value_or(QString()), expected);
        QVERIFY(server->requestsTo(QStringLiteral("api/upload.php")).isEmpty());
        QVERIFY(!model->uncertainSubmission());
        QVERIFY(!model->busy());
        // The quota is kept even when it refuses, so the view can show 0 remaining. In the row
        // without one there is nothing to keep.
        QCOMPARE(model->quota().has_value(), reply.contains("can_upload"));
        QVERIFY(!QFile::exists(recoveryPath(7)));
    }

    void cancelBeforeSending() {
        ScriptedReply slow = ScriptedReply::json(kQuotaOpen);
        // Keeps the submission in its early phase long enough for the cancel to arrive before the
        // upload is sent.
        slow.delayMs = 300;
        server->enqueueReply("GET", QStringLiteral("api/upload_quota.php"), slow);
        auto model = readyModel();
        auto submitting = model->submit(false);
        model->cancelSubmission();
        QVERIFY(!awaitVoid(std::move(submitting), 30000));
        // Nothing was sent, so the model can say plainly that it was cancelled, with no guard and
        // no recovery record.
        QCOMPARE(model->message().value_or(QString()), QStringLiteral("上传已取消"));
        QVERIFY(!model->uncertainSubmission());
        QVERIFY(!model->busy());
        QVERIFY(!QFile::exists(recoveryPath(7)));
        QVERIFY(server->requestsTo(QStringLiteral("api/upload.php")).isEmpty());
    }

    void cancelWhileSending() {
        ScriptedReply slow = ScriptedReply::json(R"({"success":true})");
        slow.delayMs = 3000;
        server->enqueueReply("POST", QStringLiteral("api/upload.php"), slow);
        auto model = readyModel();
        auto submitting = model->submit(false);
        // Waits until the server has the request. From then on a cancel cannot tell whether the
        // photo was stored.
        QTRY_VERIFY(!server->requestsTo(QStringLiteral("api/upload.php")).isEmpty());
        model->cancelSubmission();
        QVERIFY(!awaitVoid(std::move(submitting), 30000));
        QCOMPARE(model->message().value_or(QString()), kUnconfirmedText);
        QVERIFY(model->uncertainSubmission());
        // Kept on purpose, unlike after a cancel before sending: it carries the guard over a
        // restart.
        QVERIFY(QFile::exists(recoveryPath(7)));
    }

    void droppedConnectionKeepsGuard() {
        server->enqueueReply("POST", QStringLiteral("api/upload.php"), ScriptedReply::dropped());
        auto model = readyModel();
        submitAndWait(*model);
        QCOMPARE(model->message().value_or(QString()), kUnconfirmedText);
        QVERIFY(model->uncertainSubmission());
        // The model does not retry by itself, since a second POST could publish the photo twice.
        QCOMPARE(server->requestsTo(QStringLiteral("api/upload.php")).size(), 1);

        // The next submission is refused before anything is sent.
        server->clearRequests();
        submitAndWait(*model);
        QCOMPARE(model->message().value_or(QString()), kPreviousUnconfirmedText);
        QVERIFY(server->requests().isEmpty());

        // The record on disk brings the guard back in a new window.
        auto loaded = await(MacDraftStore::shared().loadRecovery(7, std::nullopt));
        // Two layers: the outer value says that loading worked, the inner one that there was a
        // record.
        QVERIFY(loaded.value && loaded.value->has_value());
        const MacDraftRecord record = **loaded.value;
        QCOMPARE(record.submissionPending, std::optional<bool>(true));
        // The recovery record shares the id of the draft, so reopening it goes on with the same
        // draft and does not create another.
        QCOMPARE(record.id, model->draftID());
        MacUploadModel reopened;
        QVERIFY(!awaitVoid(reopened.openDraft(record, "member7")));
        QVERIFY(reopened.uncertainSubmission());
        QCOMPARE(reopened.draftID(), record.id);
        QVERIFY(reopened.source());
        QCOMPARE(reopened.form(), model->form());
        // Until the member grants the retry.
        reopened.setUncertainSubmission(false);
        server->enqueueReply("POST", QStringLiteral("api/upload.php"),
                             ScriptedReply::json(R"({"success":true})"));
        submitAndWait(reopened);
        QVERIFY(reopened.succeeded());
    }

    void refusedReplies_data() {
        QTest::addColumn<bool>("reupload");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        // A clear success:false is an answer, so these rows expect no guard, in contrast to a
        // reply that cannot be read. Without a message the fallback text depends on whether it was
        // an upload or a re-upload.
        QTest::newRow("upload with message")
            << false << QByteArray(R"({"success":false,"message":"图片太小"})") << "图片太小";
        QTest::newRow("upload without") << false << QByteArray(R"({"success":false})") << "上传失败";
        QTest::newRow("reupload with message")
            << true << QByteArray(R"({"success":false,"message":"不可重传"})") << "不可重传";
        QTest::newRow("reupload without") << true << QByteArray(R"({"success":false})") << "操作失败";
    }
    void refusedReplies() {
        QFETCH(bool, reupload);
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        const QString path = reupload ? QStringLiteral("api/reupload.php") : QStringLiteral("api/upload.php");
        server->enqueueReply("POST", path, ScriptedReply::json(reply));
        auto model = readyModel(reupload ? std::optional<qint64>(42) : std::nullopt);
        submitAndWait(*model);
        QCOMPARE(model->message().value_or(QString()), expected);
        QVERIFY(!model->uncertainSubmission());
        QVERIFY(!model->succeeded());
        QCOMPARE(server->requestsTo(path).size(), 1);
        // The form is as it was.
        QCOMPARE(model->form().title, submittableUploadForm().title);
    }

    void reuploadIgnoresQuota() {
        // This quota would refuse a plain upload, so the success below shows that a re-upload does
        // not consult it first.
        server->setReply(
            "GET", QStringLiteral("api/upload_quota.php"),
            ScriptedReply::json(
                R"({"success":true,"quota":{"limit":10,"remaining":0,"used":10,"can_upload":false}})"));
        server->enqueueReply("POST", QStringLiteral("api/reupload.php"),
                             ScriptedReply::json(R"({"success":true})"));
        auto model = readyModel(42);
        submitAndWait(*model);
        QCOMPARE(model->message().value_or(QString()), QStringLiteral("上传成功"));
        const auto sent = server->requestsTo(QStringLiteral("api/reupload.php"));
        QCOMPARE(sent.size(), 1);
        const QList<MultipartPart> parts = parseMultipart(sent[0]);
        const auto id =
            std::find_if(parts.cbegin(), parts.cend(), [](const auto& p) { return p.name == "photo_id"; });
        QVERIFY(id != parts.cend());
        QCOMPARE(id->body, QByteArray("42"));
        const auto file =
            std::find_if(parts.cbegin(), parts.cend(), [](const auto& p) { return p.name == "photo"; });
        QVERIFY(file != parts.cend());
        QCOMPARE(file->contentType, QByteArray("image/jpeg"));
        // Progress stays at 0 for a re-upload, even a successful one; a plain upload ends at 1.
        QCOMPARE(model->progress(), 0.0);
        QVERIFY(!QFile::exists(recoveryPath(7, QStringLiteral("recovery-42.json"))));
        // The quota is looked at only after the success, to refresh it.
        QCOMPARE(server->requestsTo(QStringLiteral("api/upload_quota.php")).size(), 1);
        QCOMPARE(server->requestsTo(QStringLiteral("api/upload.php")).size(), 0);
    }

    void accountSwitchDuringPreparation() {
        auto model = readyModel();
        // The first part of the submission runs as member 7. The switch that follows must stop it,
        // or one member's photo would go out under another's session.
        auto submitting = model->submit(false);
        QVERIFY(model->busy());
        signInAs(8);
        QVERIFY(!awaitVoid(std::move(submitting), 30000));
        QCOMPARE(model->message().value_or(QString()), kUnauthorizedText);
        QVERIFY(server->requestsTo(QStringLiteral("api/upload.php")).isEmpty());
        QVERIFY(!model->uncertainSubmission());
        QVERIFY(!QFile::exists(recoveryPath(7)));
    }

    void malformedReplies_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("guarded");
        // A broken quota reply comes before the photo is sent, so it raises no guard. The same
        // damage in an upload's reply does, because the photo has already gone out.
        QTest::newRow("quota") << "api/upload_quota.php" << QByteArray("<html>oops") << false;
        QTest::newRow("quota wrong kind")
            << "api/upload_quota.php" << QByteArray(R"({"success":"yes"})") << false;
        QTest::newRow("upload") << "api/upload.php" << QByteArray("<html>oops") << true;
        // The number 1 does not pass for true: success has to be a boolean.
        QTest::newRow("upload wrong kind") << "api/upload.php" << QByteArray(R"({"success":1})") << true;
    }
    void malformedReplies() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, guarded);
        server->enqueueReply(path == u"api/upload.php" ? "POST" : "GET", path, ScriptedReply::json(body));
        auto model = readyModel();
        const UploadFormData before = model->form();
        // Created after readyModel(), so messages from the import are not counted and one change
        // means one report.
        QSignalSpy messages(model.get(), &MacUploadModel::messageChanged);
        submitAndWait(*model);
        QCOMPARE(messages.count(), 1);
        QVERIFY(!model->message().value_or(QString()).isEmpty());
        QCOMPARE(model->uncertainSubmission(), guarded);
        if (guarded)
            QCOMPARE(*model->message(), kUnconfirmedText);
        QCOMPARE(model->form(), before);
        QVERIFY(model->source());
        QVERIFY(!model->busy());
    }

    // A process killed after the recovery write (its upload on the wire) offers the record back
    // with its guard at the next start.
    void killedSubmissionIsOfferedBack() {
        if (qEnvironmentVariableIsSet("SKYVANE_UPLOAD_CHILD"))
            QSKIP("the child runs childSubmission instead");
        ScriptedReply never = ScriptedReply::json(R"({"success":true})");
        // Longer than the test needs, so that the child is killed while its upload is still
        // unanswered.
        never.delayMs = 60000;
        server->enqueueReply("POST", QStringLiteral("api/upload.php"), never);
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        // Naming a slot on the command line makes Qt Test run that one alone, still with
        // initTestCase() and init() around it.
        child.setArguments({QStringLiteral("childSubmission")});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Passed under a name of its own: the child switches to this data folder inside its test
        // slot, after its init() has cleared the draft folders. The server address is handed over
        // the same way.
        environment.insert(QStringLiteral("SKYVANE_UPLOAD_CHILD"), qEnvironmentVariable("XDG_DATA_HOME"));
        environment.insert(QStringLiteral("SKYVANE_UPLOAD_CHILD_API"), server->baseUrl().toString());
        environment.insert(QStringLiteral("SKYVANE_EXTRA_CA_FILE"), TestCertificates::instance().caFile);
        child.setProcessEnvironment(environment);
        child.start();
        QVERIFY(child.waitForStarted());
        // The request arriving is the signal that the recovery record is on disk, as it is written
        // before anything is sent.
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo(QStringLiteral("api/upload.php")).isEmpty(), 60000);
        // SIGKILL on Unix: no destructor or handler runs in the child, so what is found afterwards
        // is what was already written.
        child.kill();
        QVERIFY(child.waitForFinished());

        // Read by this process from the folder the two share.
        auto loaded = await(MacDraftStore::shared().loadRecovery(7, std::nullopt));
        QVERIFY(loaded.value && loaded.value->has_value());
        QCOMPARE((*loaded.value)->submissionPending, std::optional<bool>(true));
        MacUploadModel reopened;
        QVERIFY(!awaitVoid(reopened.openDraft(**loaded.value, "member7")));
        QVERIFY(reopened.uncertainSubmission());
        server->clearRequests();
        submitAndWait(reopened);
        QCOMPARE(reopened.message().value_or(QString()), kPreviousUnconfirmedText);
        QVERIFY(server->requests().isEmpty());
    }

    // Run only as the child of killedSubmissionIsOfferedBack: submits and waits to be killed.
    void childSubmission() {
        const QString dataHome = qEnvironmentVariable("SKYVANE_UPLOAD_CHILD");
        if (dataHome.isEmpty())
            QSKIP("only as a child");
        // Replaces what the child's own start-up has set, including the address of the server its
        // initTestCase() created, so that the upload reaches the parent.
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        qputenv("SKYVANE_API_BASE", qgetenv("SKYVANE_UPLOAD_CHILD_API"));
        NetworkTrust::addCaCertificates(
            QSslCertificate::fromPath(qEnvironmentVariable("SKYVANE_EXTRA_CA_FILE")));
        auto model = readyModel();
        auto submitting = model->submit(false);
        // Keeps the event loop running so the submission can go on; the parent's kill normally
        // ends the process long before this.
        QTest::qWait(120000);
    }

    // ---- Drafts and pre-fill ----

    void draftSaving() {
        MacUploadModel model;
        // An empty form without a photo is not worth a draft: no file and no message.
        QVERIFY(!awaitVoid(model.save(7, false)));
        QVERIFY(!model.message());
        // Either state will do, as a missing member folder and an empty one both mean that nothing
        // was saved.
        QVERIFY(!QDir(MacDraftStore::rootFolder() + QStringLiteral("/7")).exists() ||
                QDir(MacDraftStore::rootFolder() + QStringLiteral("/7")).entryList(QDir::Files).isEmpty());

        UploadFormData form;
        form.title = QStringLiteral("A");
        model.setForm(form);
        QVERIFY(!awaitVoid(model.save(7, false)));
        QCOMPARE(model.message().value_or(QString()), QStringLiteral("已保存"));
        QVERIFY(!awaitVoid(model.save(7, false)));
        auto listed = await(MacDraftStore::shared().list(7));
        QVERIFY(listed.value);
        // The second save wrote over the first, because the model keeps its draft id between
        // saves.
        QCOMPARE(listed.value->size(), 1);
        QCOMPARE(listed.value->first().id, model.draftID());
        QVERIFY(!listed.value->first().data);
        QVERIFY(!listed.value->first().filename);

        // Another member's id, and a recovery save, report nothing.
        model.setMessage(std::nullopt);
        QVERIFY(!awaitVoid(model.save(8, false)));
        QVERIFY(!awaitVoid(model.save(7, true)));
        QVERIFY(!model.message());
        QVERIFY(QFile::exists(recoveryPath(7)));
    }

    void openDraftWithoutBytesKeepsPhoto() {
        auto model = readyModel();
        const QUuid revision = model->sourceRevision();
        MacDraftRecord record;
        record.id = QUuid::createUuid();
        record.ownerID = 7;
        record.form.title = QStringLiteral("草稿");
        // A draft can belong to a re-upload, and opening it turns the model into one for that
        // photo.
        record.reuploadPhotoID = 5;
        QVERIFY(!awaitVoid(model->openDraft(record, "member7")));
        QCOMPARE(model->form().title, QStringLiteral("草稿"));
        QCOMPARE(model->draftID(), record.id);
        QCOMPARE(model->reuploadPhotoID(), std::optional<qint64>(5));
        // The record has no bytes, so the form, the draft id and the re-upload id are replaced
        // while the photo already installed is left alone.
        QCOMPARE(model->sourceRevision(), revision);
        QVERIFY(model->source());

        // Someone else's record is ignored.
        MacDraftRecord foreign = record;
        foreign.ownerID = 8;
        foreign.form.title = QStringLiteral("别人的");
        QVERIFY(!awaitVoid(model->openDraft(foreign, "member7")));
        QCOMPARE(model->form().title, QStringLiteral("草稿"));

        // Bytes without a name are decoded as "photo.jpg"; bytes that are no picture report it
        // and keep the form.
        MacDraftRecord named = record;
        named.data = uploadTestJPEG(modelTestPhoto(QSize(300, 200), {}));
        // A registration already present keeps the recognition from running on this photo.
        named.form.registrationNumber = QStringLiteral("B-1");
        QVERIFY(!awaitVoid(model->openDraft(named, "member7")));
        QCOMPARE(model->source()->filename, QStringLiteral("photo.jpg"));
        MacDraftRecord broken = named;
        broken.data = QByteArray("garbage");
        broken.form.title = QStringLiteral("坏图");
        QVERIFY(!awaitVoid(model->openDraft(broken, "member7")));
        QVERIFY(model->message());
        // The form is taken over although the picture failed, so what the member typed is not lost
        // with a damaged photo.
        QCOMPARE(model->form().title, QStringLiteral("坏图"));
    }

    void prefill_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        const QByteArray photo =
            R"("title":"侧风","registration_number":"B-6543","airport":"ZUUU","aircraft_type":"A321")";
        // Accepted because three things hold: success is true, the id is the 42 asked for, and the
        // owner is the signed-in member 7. Each row below breaks one of them.
        QTest::newRow("own photo") << R"({"success":true,"photo":{"id":42,"user_id":7,)" + photo + "}}"
                                   << true;
        QTest::newRow("other photo") << R"({"success":true,"photo":{"id":43,"user_id":7,)" + photo + "}}"
                                     << false;
        QTest::newRow("other owner") << R"({"success":true,"photo":{"id":42,"user_id":8,)" + photo + "}}"
                                     << false;
        // A missing owner counts as someone else's, not as unknown and therefore allowed.
        QTest::newRow("no owner") << R"({"success":true,"photo":{"id":42,)" + photo + "}}" << false;
        QTest::newRow("no photo") << QByteArray(R"({"success":true})") << false;
        QTest::newRow("refused") << R"({"success":false,"photo":{"id":42,"user_id":7,)" + photo + "}}"
                                 << false;
    }
    void prefill() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        server->enqueueReply("GET", QStringLiteral("api/get_photo_detail.php"), ScriptedReply::json(reply));
        MacUploadModel model(42);
        UploadFormData typed;
        typed.airline = QStringLiteral("我填的");
        // The reply says nothing about photo types, and unlike the airline this selection survives
        // the pre-fill.
        typed.selectedPhotoTypes = {UploadPhotoType::Wreck};
        model.setForm(typed);
        QVERIFY(!awaitVoid(model.prefillReupload()));
        const auto sent = server->requestsTo(QStringLiteral("api/get_photo_detail.php"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].rawQuery, QByteArray("id=42"));
        if (accepted) {
            QVERIFY(!model.message());
            QCOMPARE(model.form().title, QStringLiteral("侧风"));
            QCOMPARE(model.form().registrationNumber, QStringLiteral("B-6543"));
            QCOMPARE(model.form().airline, QString()); // overwritten, even when typed
            QCOMPARE(model.form().aircraftType, QStringLiteral("A321"));
            QCOMPARE(model.form().selectedPhotoTypes, QSet<UploadPhotoType>{UploadPhotoType::Wreck});
        } else {
            // The same text for each kind of refusal, and the form stays exactly as typed.
            QCOMPARE(model.message().value_or(QString()), kUnauthorizedText);
            QCOMPARE(model.form(), typed);
        }
    }

    void prefillOnlyForReupload() {
        MacUploadModel model;
        // Without a photo to replace there is nothing to fetch, so the call ends without a request
        // or an error.
        QVERIFY(!awaitVoid(model.prefillReupload()));
        QVERIFY(server->requests().isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it has to
// be included after it, as the next line does.
SKYVANE_TEST_MAIN(MacUploadModelTest)
#include "tst_macuploadmodel.moc"
