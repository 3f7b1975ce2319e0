/*
 * Drives the administrator's page for the group QR code against a fake server: loading the current
 * record, preparing a picked image, submitting it with the loaded version, and refreshing. The
 * usual path is to sign in through the shared session, set the GET reply, show the page, wait for
 * loaded(), then call pickFile(), submit() or refresh() and wait until busy() is false again.
 * Session, language setting, decoder processes and decode queue are shared by the whole process,
 * so init() resets the first two and cleanup() waits for the queue to empty.
 */
#include "support/TestMain.h"

#include "SampleQRCode.h"
#include "campaign/AdminOfficialGroupView.h"
#include "campaign/OfficialGroupQRView.h"
#include "model/User.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecoderProcess.h"
#include "standin-decoder/HeldDecodes.h"
#include "support/FakeServer.h"
#include "ui/MacGlass.h"

#include <QBuffer>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kAdminGroupPath = QStringLiteral("api/official_group.php");

// The expiry text is deliberately no date, which shows that the page prints it as sent. The image
// path is the one initTestCase() serves, so a page loading this record can also load its picture.
QByteArray adminGroupRecord(qint64 version, bool expired = false) {
    return R"({"image_path":"images/current-qr.png","version":)" + QByteArray::number(version) +
           R"(,"uploaded_at":"2026-12-10 09:30:00","expires_at":"明天","expires_timestamp":1797000000,"is_expired":)" +
           (expired ? "true" : "false") + "}";
}

// Hands a ready login reply to the shared session, so no login form is involved. Name and token
// are derived from the ID: 3 gives "staff3" and "staff-token-3". The session outlives the test's
// page and is ended by the next init().
void signInGroupStaff(qint64 id, const QString& role) {
    User user;
    user.id = id;
    user.username = QStringLiteral("staff%1").arg(id);
    user.role = role;
    LoginResponse reply;
    reply.success = true;
    reply.token = QStringLiteral("staff-token-%1").arg(id);
    reply.user = user;
    MacSession::shared().applyLogin(reply, std::nullopt);
}

// An existing file of the same name is overwritten. The QFile is closed when it goes out of scope
// on return, so the bytes are written out before a page reads the path.
QString writeAdminGroupFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

// The server, the folder and the code file are made once and shared by the tests. Replies are set
// by the tests themselves, since what the page loads decides the state they start from.
class TestAdminOfficialGroup : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // As a member it lives as long as the test object, so files written by one test or data
    // function stay available; the folder is removed with the object.
    QTemporaryDir folder;
    QString codeFile;

    // An administrator's page with the code of codeFile prepared.
    void openPreparedPage(std::unique_ptr<AdminOfficialGroupView>& page) {
        // The page is returned through the reference because the QTest check macros leave with a
        // plain return, which needs a void function. A failed check ends only this helper, so
        // callers must ask QTest::currentTestFailed() before they use the page.
        signInGroupStaff(1, QStringLiteral("admin"));
        server->setReply("GET", kAdminGroupPath, ScriptedReply::json(R"({"success":true})"));
        page = std::make_unique<AdminOfficialGroupView>();
        page->show();
        QTRY_VERIFY(page->loaded());
        page->pickFile(codeFile);
        QTRY_VERIFY(!page->busy());
        // value_or() turns a missing image into a failed check instead of a read of an empty
        // optional.
        QVERIFY(!page->pending().value_or(QByteArray()).isEmpty());
    }

private Q_SLOTS:
    void initTestCase() {
        // Credentials are kept in memory, so the logins made here do not touch the credential
        // store of the machine running the tests.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        server->setReply(
            "GET", QStringLiteral("images/current-qr.png"),
            ScriptedReply::bytes(sample::sampleQRCodePNG(QStringLiteral("current")), "image/png"));
        codeFile = writeAdminGroupFile(folder, QStringLiteral("code.png"),
                                       sample::sampleQRCodePNG(QStringLiteral("new"), 6));
    }

    // A decode still queued or running would carry over into the next test, where the counts of
    // decoder processes and of waiting decodes have to be exact.
    void cleanup() { QVERIFY(waitForIdleDecodeQueue()); }

    void init() {
        // Ends the login of the previous test, so each test starts signed out and chooses its own
        // role. The language is set back too, because some rows switch it to English.
        MacSession::shared().expire();
        server->clearRequests();
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
    }

    // Anyone but an administrator: the page is inert and sends nothing.
    void nonAdminSendsNothing() {
        signInGroupStaff(3, QStringLiteral("senior_reviewer"));
        AdminOfficialGroupView page;
        page.show();
        // There is no event to wait for when nothing is supposed to happen, so a fixed wait gives
        // an unwanted request time to arrive.
        QTest::qWait(100);
        QVERIFY(!page.pickButton()->isEnabled());
        QVERIFY(!page.submitButton()->isEnabled());
        // These calls go past the disabled buttons: the page itself has to refuse them, not just
        // its controls.
        page.pickFile(codeFile);
        page.refresh();
        QTest::qWait(100);
        QVERIFY(!page.busy());
        QVERIFY(!page.pending());
        QVERIFY(server->requestsTo(kAdminGroupPath).isEmpty());
        QCOMPARE(page.preview()->state(), OfficialGroupQRView::State::Empty);
    }

    // The current code with its times as sent; a prepared image replaces it in the preview and is
    // submitted with the version as loaded (0 with no record); the reply's record comes next.
    void submitVersion_data() {
        QTest::addColumn<QByteArray>("loadReply");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("saved");
        QTest::newRow("version 5") << (R"({"success":true,"data":)" + adminGroupRecord(5) + "}")
                                   << QByteArray("5") << QStringLiteral("zh-Hans")
                                   << QStringLiteral("已保存");
        QTest::newRow("no record") << QByteArray(R"({"success":true,"data":null})") << QByteArray("0")
                                   << QStringLiteral("en") << QStringLiteral("Saved");
    }
    void submitVersion() {
        QFETCH(QByteArray, loadReply);
        QFETCH(QByteArray, version);
        QFETCH(QString, language);
        QFETCH(QString, saved);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        signInGroupStaff(1, QStringLiteral("admin"));
        server->setReply("GET", kAdminGroupPath, ScriptedReply::json(loadReply));
        // The reply's record differs from either loaded state in version (9 against 5 or none) and
        // in being expired, so the final checks pass only if the page took over this record.
        server->setReply("POST", kAdminGroupPath,
                         ScriptedReply::json(R"({"success":true,"data":)" + adminGroupRecord(9, true) + "}"));
        AdminOfficialGroupView page;
        page.show();
        QTRY_VERIFY(page.loaded());
        QCOMPARE(MacGlass::of(page.submitButton())->shape().kind, GlassShape::Kind::Capsule);
        if (version == "5") {
            QCOMPARE(page.uploadedLabel()->text(), QStringLiteral("2026-12-10 09:30:00"));
            QCOMPARE(page.expiresLabel()->text(), QStringLiteral("明天"));
            // isVisibleTo() asks whether the label would show along with the page, so the result
            // does not depend on the page's own window state.
            QVERIFY(!page.expiredLabel()->isVisibleTo(&page));
            QTRY_COMPARE(page.preview()->state(), OfficialGroupQRView::State::Loaded);
        } else {
            QCOMPARE(page.preview()->state(), OfficialGroupQRView::State::Empty);
        }
        QVERIFY(!page.submitButton()->isEnabled());
        // Preparing an image gives two signals, busy on and busy off, so a count of two means that
        // the intake has finished.
        QSignalSpy busy(&page, &AdminOfficialGroupView::busyChanged);
        bool pickDisabledWhileBusy = false;
        // The busy phase may be over before the test could look from outside, so the buttons are
        // sampled inside the signal. They must already be disabled when busyChanged(true) reaches
        // this handler.
        connect(&page, &AdminOfficialGroupView::busyChanged, &page, [&](bool on) {
            if (on)
                pickDisabledWhileBusy = !page.pickButton()->isEnabled() && !page.submitButton()->isEnabled();
        });
        page.pickFile(codeFile);
        QTRY_COMPARE(busy.size(), 2);
        QCOMPARE(busy[0][0].toBool(), true);
        QVERIFY(pickDisabledWhileBusy);
        QVERIFY(page.pending());
        QCOMPARE(page.preview()->image().size(), QImage::fromData(*page.pending()).size());
        QVERIFY(page.submitButton()->isEnabled());
        page.submitButton()->click();
        QTRY_VERIFY(!page.busy());
        const RecordedRequest upload = server->requestsTo(kAdminGroupPath).last();
        QCOMPARE(upload.method, QByteArray("POST"));
        // In a multipart body a blank line separates a field's header from its value and a line
        // break ends the value. Matching both ends makes the comparison exact: version 5 would not
        // match a field holding 50.
        QVERIFY(upload.body.contains("name=\"version\"\r\n\r\n" + version + "\r\n"));
        QCOMPARE(page.message().value_or(QString()), saved);
        QVERIFY(!page.pending());
        QCOMPARE(page.info()->version, 9);
        QVERIFY(page.expiredLabel()->isVisibleTo(&page));
        QVERIFY(!page.submitButton()->isEnabled());
    }

    // The picked picture is the member's own: the intake decodes it in a decoder that has never had
    // a server's picture, and none other, and previews the picture its PNG was made of.
    void intakeDecodesInMemberDecodersOnly() {
        signInGroupStaff(1, QStringLiteral("admin"));
        server->setReply("GET", kAdminGroupPath, ScriptedReply::json(R"({"success":true})"));
        AdminOfficialGroupView page;
        page.show();
        QTRY_VERIFY(page.loaded());
        // Those of earlier pictures end once they are idle.
        QTRY_VERIFY([] {
            // Repeated on each poll, because a decoder still at work during one pass can only be
            // ended in a later one. Starting from no processes lets the counts below be attributed
            // to this pick.
            endIdleDecoders();
            return decoderProcesses().isEmpty();
        }());
        page.pickFile(codeFile);
        QTRY_VERIFY(!page.busy());
        QVERIFY(page.pending());
        const QList<qint64> decoders = decoderProcesses();
        QCOMPARE(decoders.size(), 1);
        // That decoder is a member's: it takes a member's picture again, while a server's picture
        // needs one of its own.
        const QByteArray picture = sample::sampleQRCodePNG(QStringLiteral("again"));
        // An unchanged process list after this decode shows that the decoder started by the pick
        // was used again. The bounded decode after it raises the count from 1 to 2, so it did not
        // share that process.
        QVERIFY(!decodePickedPicture(picture, 0).image.isNull());
        QCOMPARE(decoderProcesses(), decoders);
        QVERIFY(!decodeBoundedImage(picture, 64).isNull());
        QCOMPARE(decoderProcesses().size(), 2);
        // The preview holds the picture in the form keptPicture() gives it, so the decoded PNG
        // goes through the same function before the two are compared.
        QCOMPARE(page.preview()->image(),
                 OfficialGroupQRView::keptPicture(QImage::fromData(*page.pending())));
    }

    // The intake's decode waits in the client's decode queue, where a member's pictures are decoded
    // one at a time: no thread of the shared pool waits with it, and the intake goes on once its
    // turn comes.
    void intakeHoldsNoPoolThreadWhileItsDecodeWaits() {
        signInGroupStaff(1, QStringLiteral("admin"));
        server->setReply("GET", kAdminGroupPath, ScriptedReply::json(R"({"success":true})"));
        AdminOfficialGroupView page;
        page.show();
        QTRY_VERIFY(page.loaded());
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        HeldDecodes held;
        // Takes the single turn for members' pictures, so the decode of the pick that follows has
        // to queue.
        QVERIFY(held.holdMemberTurn());
        page.pickFile(codeFile);
        // Once one decode is waiting, the intake has reached the queue; only then does the thread
        // count below say anything about how it waits. The count is polled, since a worker may
        // still be finishing.
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().waiting == 1; }, kStandInHangMs));
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QVERIFY(page.busy());
        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), kStandInHangMs);
        QVERIFY(page.pending());
        QVERIFY(!page.message());
    }

    // Picks that fail say why in the interface language and keep the image prepared before.
    void pickFailures_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        // A valid picture of one colour: it decodes, but contains no QR code, which separates this
        // failure from that of unreadable data.
        QImage plain(640, 480, QImage::Format_RGB32);
        plain.fill(QColor(90, 140, 200));
        QByteArray plainPNG;
        QBuffer buffer(&plainPNG);
        buffer.open(QIODevice::WriteOnly);
        plain.save(&buffer, "PNG");
        QTest::newRow("no code zh") << plainPNG << QStringLiteral("zh-Hans")
                                    << QStringLiteral("未检测到二维码，请重新选择");
        QTest::newRow("no code en") << plainPNG << QStringLiteral("en")
                                    << QStringLiteral("No QR code was found. Please choose another image.");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("zh-Hans")
                                    << QStringLiteral("图片数据无效，无法保存");
        // 8 MiB is 8 * 1024 * 1024 = 8,388,608 bytes, so this file is one byte over the limit.
        QTest::newRow("8 MiB + 1") << QByteArray(8'388'609, 'x') << QStringLiteral("zh-Hans")
                                   << QStringLiteral("图片不能超过8MB");
        QTest::newRow("8 MiB + 1 en") << QByteArray(8'388'609, 'x') << QStringLiteral("en")
                                      << QStringLiteral("The image must not exceed 8 MB.");
        // Exactly 8 MiB passes the size check and reaches the intake, which finds no image.
        QTest::newRow("8 MiB") << QByteArray(8'388'608, 'x') << QStringLiteral("zh-Hans")
                               << QStringLiteral("图片数据无效，无法保存");
    }
    void pickFailures() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, language);
        QFETCH(QString, message);
        std::unique_ptr<AdminOfficialGroupView> shown;
        openPreparedPage(shown);
        if (QTest::currentTestFailed())
            return;
        AdminOfficialGroupView& page = *shown;
        const QByteArray prepared = *page.pending();
        // The language changes while the page is already open, so the message has to follow the
        // setting at the time of the pick, not the one the page was created with.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        // True for 0 and 8,388,609 bytes, which the size alone decides; false for exactly
        // 8,388,608 and for the plain picture, which go on to the intake.
        const bool checkedBeforeReading = bytes.size() > 8'388'608 || bytes.isEmpty();
        page.pickFile(writeAdminGroupFile(folder, QStringLiteral("picked.bin"), bytes));
        // No events are processed between the pick and this check, so the refusal must have
        // happened within pickFile() itself.
        if (checkedBeforeReading)
            QVERIFY(!page.busy()); // refused at once, without the intake
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.message().value_or(QString()), message);
        QCOMPARE(page.messageLabel()->text(), message);
        QCOMPARE(page.pending().value_or(QByteArray()), prepared);
        QVERIFY(page.submitButton()->isEnabled());
    }

    // What is no regular file is refused as an invalid image without being opened: a pipe would
    // keep the page waiting for a writer for good, a device might never end.
    void picksOfNoFileAreRefused_data() {
        QTest::addColumn<QString>("path");
        const QString pipe = folder.filePath(QStringLiteral("pipe.png"));
        // mkfifo() fails on a name that already exists, so the pipe is made only when it is
        // absent; the link below is treated likewise.
        if (!QFile::exists(pipe))
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString link = folder.filePath(QStringLiteral("pipe-link.png"));
        if (!QFile::exists(link))
            QVERIFY(QFile::link(pipe, link));
        QTest::newRow("pipe") << pipe;
        // The link's target decides: a check that looked only at the link itself would not notice
        // the pipe behind it.
        QTest::newRow("link to a pipe") << link;
        QTest::newRow("folder") << folder.path();
        QTest::newRow("device") << QStringLiteral("/dev/zero");
    }
    void picksOfNoFileAreRefused() {
        QFETCH(QString, path);
        std::unique_ptr<AdminOfficialGroupView> shown;
        openPreparedPage(shown);
        if (QTest::currentTestFailed())
            return;
        AdminOfficialGroupView& page = *shown;
        const QByteArray prepared = *page.pending();

        // A page that opened the pipe would wait in open() for good: a writer comes after a while,
        // so that the fault ends in a failure instead of a test that never ends.
        const QString pipe = folder.filePath(QStringLiteral("pipe.png"));
        // The mutex guards pickReturned, which both threads use. rescued needs no lock: the helper
        // thread writes it, and the test reads it only after join().
        std::mutex lock;
        std::condition_variable returned;
        bool pickReturned = false;
        bool rescued = false;
        std::thread rescuer([&] {
            std::unique_lock<std::mutex> held(lock);
            // The predicate is tested before waiting, so a pick that returned before this thread
            // got here is noticed too and the notification cannot be missed.
            if (returned.wait_for(held, std::chrono::seconds(20), [&] { return pickReturned; }))
                return;
            rescued = true;
            // A writer releases a reader blocked in open(), and closing it at once gives that
            // reader end of file. With O_NONBLOCK the call fails when there is no reader, instead
            // of blocking this thread and with it the join() below.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        page.pickFile(path);
        {
            const std::lock_guard<std::mutex> held(lock);
            pickReturned = true;
        }
        returned.notify_one();
        // Must come before the next check: a failed QVERIFY returns, and destroying a std::thread
        // that is still joinable terminates the program.
        rescuer.join();
        QVERIFY(!rescued);
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.message().value_or(QString()), QStringLiteral("图片数据无效，无法保存"));
        QCOMPARE(page.pending().value_or(QByteArray()), prepared);
    }

    // A refresh drops the prepared image and keeps "提交" off until the reload has succeeded; a
    // refused submission keeps the image for another try.
    void refreshDropsPreparedImage() {
        signInGroupStaff(1, QStringLiteral("admin"));
        server->setReply("GET", kAdminGroupPath,
                         ScriptedReply::json(R"({"success":true,"data":)" + adminGroupRecord(5) + "}"));
        server->setReply("POST", kAdminGroupPath,
                         ScriptedReply::json(R"({"success":false,"message":"版本已变化"})"));
        AdminOfficialGroupView page;
        page.show();
        QTRY_VERIFY(page.loaded());
        page.pickFile(codeFile);
        QTRY_VERIFY(page.pending());
        // The refusal brings a message but leaves the prepared image in place, which gives the
        // refresh below something to drop.
        page.submit();
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.message().value_or(QString()), QStringLiteral("版本已变化"));
        QVERIFY(page.pending());

        // The delay of 300 ms keeps the reload open while the checks after refresh() look at the
        // state in between.
        ScriptedReply slow = ScriptedReply::json(R"({"success":true,"data":)" + adminGroupRecord(6) + "}");
        slow.delayMs = 300;
        server->setReply("GET", kAdminGroupPath, slow);
        page.refresh();
        // Checked without returning to the event loop, so refresh() itself must clear the image,
        // the selection and the loaded state before any reply comes.
        QVERIFY(!page.pending());
        QVERIFY(!page.selected());
        QVERIFY(!page.loaded());
        QVERIFY(!page.submitButton()->isEnabled());
        QTRY_VERIFY(page.loaded());
        QCOMPARE(page.info()->version, 6);
        // Still off after the successful reload: loading alone is not enough, an image has to be
        // prepared again.
        QVERIFY(!page.submitButton()->isEnabled());
    }

    void loadFailureShowsMessage() {
        signInGroupStaff(1, QStringLiteral("admin"));
        // The refusal carries no text of its own, so the page must supply one in the interface
        // language, and it must not count as loaded.
        server->setReply("GET", kAdminGroupPath, ScriptedReply::json(R"({"success":false})"));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        AdminOfficialGroupView page;
        page.show();
        QTRY_VERIFY(page.message());
        QCOMPARE(*page.message(), QStringLiteral("Failed to load"));
        QVERIFY(!page.loaded());
    }
};

SKYVANE_TEST_MAIN(TestAdminOfficialGroup)
#include "tst_adminofficialgroup.moc"
