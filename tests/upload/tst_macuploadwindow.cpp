/*
 * Exercises the photo upload window end to end against a scripted local server, with member 7
 * signed in, a manual clock and draft files on disk. Before each test the server script, language,
 * session, draft folders and clock are put back, so tests do not depend on order. Most tests build
 * a window, wait for its start-up work, then drive its model or form and compare the model, the
 * recovery file or the visible widgets. Disk, network and import results arrive later and are
 * polled with the QTRY macros, while the recovery delay moves only when a test advances the clock.
 */
#include "support/TestMain.h"

#include "account/AccountTestSupport.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "support/WindowHookRecorder.h"
#include "ui/FeatureModule.h"
#include "upload/MacDraftStore.h"
#include "upload/MacUploadForm.h"
#include "upload/MacUploadModel.h"
#include "upload/MacUploadWindow.h"
#include "upload/UploadModules.h"
#include "upload/UploadTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The numbers agree with each other: 6 of 10 used leaves 4, so the quota does not stand in the way
// of an upload.
const QByteArray kWindowQuotaReply =
    R"({"success":true,"quota":{"limit":10,"remaining":4,"used":6,"can_upload":true}})";

// Owner 7 gives "7/recovery.json" under the root folder, and owner 7 with re-upload 42 gives
// "7/recovery-42.json". A re-upload therefore has a record apart from the plain upload of the same
// member. The tests look for these files directly, so the path must match what the draft store
// writes.
QString windowRecoveryPath(qint64 owner, std::optional<qint64> reupload = std::nullopt) {
    return MacDraftStore::rootFolder() + u'/' + QString::number(owner) +
           (reupload ? QStringLiteral("/recovery-%1.json").arg(*reupload) : QStringLiteral("/recovery.json"));
}

User windowTestMember(qint64 id) {
    User user = member(id);
    user.appTermsRevision = QString::fromLatin1(kCurrentTermsRevision);
    return user;
}

// The title is what tells one saved form from another in these tests. The remaining fields keep
// their defaults.
UploadFormData windowTestForm(const QString& title) {
    UploadFormData form;
    form.title = title;
    form.registrationNumber = QStringLiteral("B-6543");
    return form;
}

// The recovery record on disk, decoded; none when there is no file.
std::optional<MacDraftRecord> storedRecovery(qint64 owner, std::optional<qint64> reupload = std::nullopt) {
    QFile file(windowRecoveryPath(owner, reupload));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeDraftRecord(file.readAll());
}

// The title of the recovery record on disk, "(no record)" when there is none. The draft store
// writes on a thread of its own, so a test polls this until the write lands; it must not look
// into a record that is not there yet.
QString storedTitle(qint64 owner, std::optional<qint64> reupload = std::nullopt) {
    // The file is read once per call, so the check and the title come from the same state of the
    // record.
    const std::optional<MacDraftRecord> record = storedRecovery(owner, reupload);
    return record ? record->form.title : QStringLiteral("(no record)");
}

} // namespace

// The server and the image folder last for the whole run, while the clock is replaced before each
// test. A window has to be built after init() has run, so that it starts with the manual clock and
// the signed-in member.
class MacUploadWindowTest : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Shared by all tests and removed with the test object. Writing an image under a name already
    // used replaces the earlier one.
    QTemporaryDir files;
    // Held here as well as in Clock, so a test can move the time the window sees.
    std::shared_ptr<ManualClock> clock;

    // The token contains the id, so two members do not share one: id 7 signs in with "tok-7".
    void signInAs(qint64 id) { signInLocally(windowTestMember(id), QStringLiteral("tok-%1").arg(id)); }

    // A window of member 7 whose start-up work has finished.
    std::unique_ptr<MacUploadWindow> startedWindow(std::optional<qint64> reupload = std::nullopt) {
        // The spy is attached after construction, so this relies on start-up finishing from the
        // event loop and not inside the constructor.
        auto window = std::make_unique<MacUploadWindow>(reupload);
        QSignalSpy started(window.get(), &MacUploadWindow::startupFinished);
        // wait() reports only a signal that arrives while it runs, so the recorded list is checked
        // too before giving up. qFatal is used because QVERIFY expands to a plain return, which
        // does not compile in a function that returns a value.
        if (!started.wait(kHangMs) && started.isEmpty())
            qFatal("start-up did not finish");
        return window;
    }

    // Returns the full path, ready for QUrl::fromLocalFile. Callers choose the size so that they
    // can recognise the imported photo or get a known slider range.
    QString writeImage(const QString& name, const QSize& size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 160));
        const QString path = files.filePath(name);
        image.save(path, "JPEG");
        return path;
    }

private Q_SLOTS:
    // Runs once. The in-memory credential backend goes in before init() signs anyone in, and the
    // server becomes the API base before a window can send a request.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        QVERIFY(files.isValid());
    }
    // Runs before every test function and every data row. The handler is emptied because a test
    // may leave one that drops all requests, which would also cut off the next window's start-up.
    void init() {
        server->clearRequests();
        server->setHandler({});
        server->setReply("GET", QStringLiteral("api/upload_quota.php"),
                         ScriptedReply::json(kWindowQuotaReply));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
        signInAs(7);
        clearDraftFolders();
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
    }
    // Runs after a failed test too. A failing check returns from the test at once, so settings
    // changed halfway through, such as the module folder or the language, have to be put back
    // here.
    void cleanup() {
        FeatureModule::setDirectory({});
        Clock::setShared(nullptr);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
    }

    void titlesInEveryLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("reupload");
        QTest::newRow("zh-Hans") << "zh-Hans" << QStringLiteral("上传照片") << QStringLiteral("重新上传 #42");
        QTest::newRow("zh-Hant") << "zh-Hant" << QStringLiteral("上傳照片") << QStringLiteral("重新上傳 #42");
        QTest::newRow("en") << "en" << QStringLiteral("Upload Photo") << QStringLiteral("Re-upload #42");
    }
    void titlesInEveryLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, upload);
        QFETCH(QString, reupload);
        MacUploadWindow fresh(std::nullopt);
        MacUploadWindow again(42);
        // Retranslated in place: the windows were built in the default language.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        // sendEvent delivers before it returns, so the titles can be compared straight away
        // without running the event loop.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&fresh, &change);
        QCoreApplication::sendEvent(&again, &change);
        QCOMPARE(fresh.windowTitle(), upload);
        QCOMPARE(again.windowTitle(), reupload);
        QCOMPARE(fresh.draftsAction()->text(), localizedLabel(QStringLiteral("草稿箱")));
    }

    // The session is ended before the window is built, so the window has no model and shows the
    // sign-in view in its place. Dropping a file and opening the drafts must then both do nothing.
    void signedOutShowsTheSignInViewAndRefusesEverything() {
        MacSession::shared().expire();
        MacUploadWindow window(std::nullopt);
        QVERIFY(!window.model());
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("MacLoginView")));
        QVERIFY(!window.acceptDroppedURLs({QUrl::fromLocalFile(writeImage("out.jpg", QSize(64, 48)))}));
        QSignalSpy listed(&window, &MacUploadWindow::draftsListed);
        window.draftsAction()->trigger();
        // Gives a listing that would arrive late the time to show up before the count is checked.
        QTest::qWait(50);
        QCOMPARE(listed.count(), 0);
    }

    void dropRules() {
        auto window = startedWindow();
        MacUploadModel* model = window->model();
        QVERIFY(!window->acceptDroppedURLs({}));
        QVERIFY(!window->acceptDroppedURLs({QUrl(QStringLiteral("https://example.com/a.jpg"))}));

        // The two sizes differ, so the size of the imported photo tells which file was taken:
        // 320x240 can only be the first.
        const QString first = writeImage("first.jpg", QSize(320, 240));
        const QString second = writeImage("second.jpg", QSize(640, 480));
        // Only the first file is imported.
        QVERIFY(window->acceptDroppedURLs({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
        // Nothing here runs the event loop between the drop and this check, so the import is still
        // seen as running.
        QVERIFY(model->importing());
        // A second drop while the import runs is refused.
        QVERIFY(!window->acceptDroppedURLs({QUrl::fromLocalFile(second)}));
        QTRY_VERIFY(!model->importing());
        QVERIFY(model->source());
        QCOMPARE(model->source()->image.size(), QSize(320, 240));
    }

    void oneRecoveryWritePerQuietSecond() {
        auto window = startedWindow();
        MacUploadModel* model = window->model();
        QVERIFY(window->recoveryWritable());
        // Each change restarts the quiet second. The three steps add up to 1200 ms, more than a
        // second, yet the last change is only 400 ms old when the loop ends, so nothing may be on
        // disk.
        for (const char* title : {"a", "ab", "abc"}) {
            model->setForm(windowTestForm(QString::fromLatin1(title)));
            clock->advance(400);
            // The manual clock does not move here. The real wait lets a write that started too
            // early reach the disk, where the next check would find it.
            QTest::qWait(20);
        }
        QVERIFY(!QFileInfo::exists(windowRecoveryPath(7)));
        // 400 ms have passed since "abc" was set, so these 600 ms complete the quiet second.
        clock->advance(600);
        QTRY_VERIFY(QFileInfo::exists(windowRecoveryPath(7)));
        QCOMPARE(storedTitle(7), QStringLiteral("abc"));

        // A close within the quiet second still writes the latest form.
        model->setForm(windowTestForm(QStringLiteral("closing")));
        // Destroys the window without moving the clock, so the write has to come from closing. The
        // model pointer must not be used after this.
        window.reset();
        QTRY_COMPARE(storedTitle(7), QStringLiteral("closing"));
    }

    void noWriteWhileTheRecoveryPromptIsOpen() {
        // A second model stands in for an earlier session: it leaves a recovery record for member
        // 7 before the window starts, and that record is what brings up the prompt.
        MacUploadModel writer;
        writer.setForm(windowTestForm(QStringLiteral("earlier work")));
        // awaitVoid yields an error if the save failed, so the negation checks for success.
        QVERIFY(!awaitVoid(writer.save(7, true)));
        QVERIFY(storedRecovery(7));

        auto window = startedWindow();
        QVERIFY(window->recoveryPrompt());
        QVERIFY(!window->recoveryWritable());
        window->model()->setForm(windowTestForm(QStringLiteral("typed under the prompt")));
        // Three times the quiet period, so a write that was merely delayed would have become due.
        // The record must still hold the earlier work, because the member has not yet decided
        // about it.
        clock->advance(3000);
        QTest::qWait(100);
        QCOMPARE(storedTitle(7), QStringLiteral("earlier work"));

        // Taking it over fills the form and writing resumes.
        auto* keep = window->recoveryPrompt()->findChild<QPushButton*>(QStringLiteral("recoveryKeepButton"));
        QVERIFY(keep);
        keep->click();
        QTRY_COMPARE(window->model()->form().title, QStringLiteral("earlier work"));
        QVERIFY(!window->recoveryPrompt());
        window->model()->setForm(windowTestForm(QStringLiteral("after")));
        clock->advance(1000);
        QTRY_COMPARE(storedTitle(7), QStringLiteral("after"));
    }

    // Taken over only while the record is from the last 15 minutes, and never when it is dated
    // after the clock now reads, even by less than a second.
    void recoveryTakenOverOnlyWhileCurrent_data() {
        // The limit itself is excluded: 899,000 ms is 14 min 59 s and still restores, while
        // 900,000 ms is exactly 15 minutes and does not. The negative rows set the clock back
        // behind the record, and a single millisecond is enough to refuse it.
        QTest::addColumn<qint64>("clockMovedMs");
        QTest::addColumn<bool>("restored");
        QTest::newRow("just written") << qint64(0) << true;
        QTest::newRow("a second less than 15 minutes old") << qint64(899'000) << true;
        QTest::newRow("15 minutes old") << qint64(900'000) << false;
        QTest::newRow("dated half a second ahead") << qint64(-500) << false;
        QTest::newRow("dated a millisecond ahead") << qint64(-1) << false;
    }
    void recoveryTakenOverOnlyWhileCurrent() {
        QFETCH(qint64, clockMovedMs);
        QFETCH(bool, restored);
        MacUploadModel writer;
        writer.setForm(windowTestForm(QStringLiteral("earlier work")));
        QVERIFY(!awaitVoid(writer.save(7, true)));
        // The clock has not moved since the save, so this is also the time the record was written.
        const QDateTime written = clock->now();
        auto window = startedWindow();
        QVERIFY(window->recoveryPrompt());
        // The clock moves only once the prompt is open, so what counts is the age of the record at
        // the click and not at start-up. In the refused rows the prompt still closes, but the form
        // stays empty.
        clock->setWallTime(written.addMSecs(clockMovedMs));
        window->recoveryPrompt()->findChild<QPushButton*>(QStringLiteral("recoveryKeepButton"))->click();
        QVERIFY(!window->recoveryPrompt());
        QCOMPARE(window->model()->form().title, restored ? QStringLiteral("earlier work") : QString());
    }

    void startingOverDeletesTheRecord() {
        MacUploadModel writer;
        writer.setForm(windowTestForm(QStringLiteral("earlier work")));
        QVERIFY(!awaitVoid(writer.save(7, true)));
        auto window = startedWindow();
        QVERIFY(window->recoveryPrompt());
        window->recoveryPrompt()->findChild<QPushButton*>(QStringLiteral("recoveryDiscardButton"))->click();
        // The file is removed after the click returns, so its absence is polled.
        QTRY_VERIFY(!QFileInfo::exists(windowRecoveryPath(7)));
        QCOMPARE(window->model()->form().title, QString());
    }

    // The last column is the window key expected from the hook: "upload:" with nothing after the
    // colon for a new upload, "reupload:42" for the re-upload of photo 42.
    void memberChangeSavesAndCloses_data() {
        QTest::addColumn<std::optional<qint64>>("reupload");
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<QString>("dismissed");
        QTest::newRow("upload, other member") << std::optional<qint64>() << false << "upload:";
        QTest::newRow("upload, signed out") << std::optional<qint64>() << true << "upload:";
        QTest::newRow("reupload, signed out") << std::optional<qint64>(42) << true << "reupload:42";
    }
    void memberChangeSavesAndCloses() {
        QFETCH(std::optional<qint64>, reupload);
        QFETCH(bool, signOut);
        QFETCH(QString, dismissed);
        if (reupload) {
            // The prefill of a rejected photo: nothing to take over, the form stays empty.
            server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                             ScriptedReply::json(R"({"success":false,"message":"no"})"));
        }
        // Created before the window, so that it is already listening when the window is dismissed.
        WindowHookRecorder hooks;
        auto window = std::make_unique<MacUploadWindow>(reupload);
        // A form set before recovery writing is open might not be saved, so the test waits for
        // that state first.
        QTRY_VERIFY(window->recoveryWritable());
        window->model()->setForm(windowTestForm(QStringLiteral("mine")));
        if (signOut)
            MacSession::shared().expire();
        else
            signInAs(8);
        // Compared without polling: the dismissal has to happen within the session change itself.
        QCOMPARE(hooks.dismissed(), QStringList{dismissed});
        // The clock is not advanced, so the write is caused by the member change and not by the
        // quiet second. It must land under member 7, who typed the form, and not under the member
        // who is signed in afterwards.
        QTRY_COMPARE(storedTitle(7, reupload), QStringLiteral("mine"));
        QVERIFY(!storedRecovery(8, reupload));
    }

    // The lower end follows 92 percent of the photo's width, capped at 600: 500 gives 460, 652
    // gives 599.84, and 653 would give 600.76 and is cut to 600. In the small rows the upper end
    // is the lower end plus 1, so the slider keeps a range to move in.
    void sizeSliderRange_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("4000x3000") << QSize(4000, 3000) << 600.0 << 2400.0;
        QTest::newRow("500x400") << QSize(500, 400) << 460.0 << 461.0;
        QTest::newRow("652 square") << QSize(652, 652) << 599.84 << 600.84;
        QTest::newRow("just over 600") << QSize(653, 653) << 600.0 << 601.0;
        // Here the height sets the limit: 100 * 0.92 * 4.7 is 432.4, below both the 920 that the
        // width would allow and the cap of 600.
        QTest::newRow("narrow and tall") << QSize(1000, 100) << 432.4 << 433.4;
    }
    void sizeSliderRange() {
        QFETCH(QSize, photo);
        QFETCH(double, lower);
        QFETCH(double, upper);
        const WatermarkSizeBounds range = uploadSizeSliderRange(photo, 4.7);
        // Products such as 652 * 0.92 have no exact binary form, so the ends are compared with a
        // tolerance.
        QVERIFY(qAbs(range.lower - lower) < 1e-9);
        QVERIFY(qAbs(range.upper - upper) < 1e-9);
    }

    void formWritesTheModelAndKeepsTheStoredSize() {
        auto window = startedWindow();
        MacUploadModel* model = window->model();
        MacUploadForm* form = window->form();
        QVERIFY(form);
        // isHidden() is used because the window is never shown here. isVisible() would be false
        // for every child, whether or not the form had hidden it.
        QVERIFY(form->watermarkSection()->isHidden());
        QTest::keyClicks(form->field(QStringLiteral("作品名称")), QStringLiteral("Dawn"));
        QCOMPARE(model->form().title, QStringLiteral("Dawn"));
        form->typeToggle(UploadPhotoType::Airport)->click();
        QCOMPARE(model->form().selectedPhotoTypes, QSet<UploadPhotoType>{UploadPhotoType::Airport});

        QVERIFY(window->acceptDroppedURLs({QUrl::fromLocalFile(writeImage("small.jpg", QSize(500, 400)))}));
        QTRY_VERIFY(model->source().has_value());
        QVERIFY(!form->watermarkSection()->isHidden());
        // A stored size outside the slider's range stays until the slider moves.
        UploadFormData outside = model->form();
        // A 500x400 photo gives the slider 460 to 461, so 2000 lies far outside. Setting the form
        // must neither clamp the value nor let the slider write its own position back.
        outside.watermarkSize = 2000;
        model->setForm(outside);
        QCOMPARE(model->form().watermarkSize, 2000.0);
        QCOMPARE(form->sizeRange().lower, 460.0);
        // A slider emits valueChanged only when its value really changes. Going to 0 first makes
        // sure the step to the maximum is a change, even if the slider was already resting there.
        form->sizeSlider()->setValue(0);
        form->sizeSlider()->setValue(form->sizeSlider()->maximum());
        QCOMPARE(model->form().watermarkSize, 461.0);
        form->colorPicker()->setCurrentIndex(1);
        QCOMPARE(model->form().watermarkColorHex, QStringLiteral("#FFFFFF"));
    }

    void hotOffSuppressesTheProposal() {
        auto window = startedWindow();
        MacUploadModel* model = window->model();
        MacUploadForm* form = window->form();
        UploadFormData data = model->form();
        data.registrationNumber = QStringLiteral("B-6543");
        model->setForm(data);
        // The reasons appear only while the photo is marked hot.
        QVERIFY(form->reasonToggle(UploadHotReason::NotInGallery)->isHidden());
        form->hotToggle()->click();
        QVERIFY(model->form().isHot);
        QVERIFY(!form->reasonToggle(UploadHotReason::NotInGallery)->isHidden());
        // Turning hot on suppresses nothing. Only turning it off again, below, records that the
        // member declined, and the check afterwards expects an entry.
        QVERIFY(model->suppressedHot().isEmpty());
        form->reasonToggle(UploadHotReason::LiveryChanged)->click();
        form->hotToggle()->click();
        QVERIFY(!model->form().isHot);
        QVERIFY(!model->suppressedHot().isEmpty());
        // The reasons are hidden, not cleared.
        QCOMPARE(model->form().selectedHotReasons, QSet<UploadHotReason>{UploadHotReason::LiveryChanged});
    }

    void returnInTheRegistrationLooksItUp() {
        server->setReply(
            "GET", QStringLiteral("api/registration_database.php"),
            ScriptedReply::json(R"({"success":true,"result":{"registration_number":"B-6543",)"
                                R"("airline":"中国国际航空","aircraft_model":"Airbus A330-343"}})"));
        auto window = startedWindow();
        QLineEdit* registration = window->form()->field(QStringLiteral("注册号"));
        QTest::keyClicks(registration, QStringLiteral("B-6543"));
        // Typing alone fills in the number; the Return key is what asks the server. The airline
        // comes back with the reply, so it is polled.
        QTest::keyClick(registration, Qt::Key_Return);
        QTRY_COMPARE(window->model()->form().airline, QStringLiteral("中国国际航空"));
    }

    // With the server gone the start-up's loads (the re-upload's photo, the quota) fail one after
    // the other: the window shows no error text of its own and one "提示" alert, not one per load.
    void serverDownAtStartShowsOneAlert_data() {
        QTest::addColumn<std::optional<qint64>>("reupload");
        QTest::newRow("upload") << std::optional<qint64>();
        QTest::newRow("re-upload") << std::optional<qint64>(42);
    }
    void serverDownAtStartShowsOneAlert() {
        QFETCH(std::optional<qint64>, reupload);
        // Every request is cut off without a reply, including the quota that init() scripted.
        server->setHandler([](const RecordedRequest&) { return ScriptedReply::dropped(); });
        MacUploadWindow window(reupload);
        QSignalSpy started(&window, &MacUploadWindow::startupFinished);
        window.show();
        // The signal may already have been recorded while the window was being shown, and wait()
        // would not count it then.
        QVERIFY(started.wait(kHangMs) || !started.isEmpty());
        QVERIFY(window.model()->message().has_value());
        const QList<QMessageBox*> shown = visibleMessageBoxes();
        // Counts the boxes on screen after all start-up loads have failed. The re-upload row has
        // one more failing load than the plain upload and must still end with a single box.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.constFirst()->windowTitle(), QStringLiteral("提示"));
        QCOMPARE(shown.constFirst()->text(), *window.model()->message());
    }

    // A photo reader whose module is missing says so in one line of the window, in the interface
    // language, however many photos are imported; with both readers there, no line shows.
    void missingReaderSaidOnce_data() {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("english");
        const QString recognition = QString::fromLatin1(kTextRecognitionModuleName);
        const QString exif = QString::fromLatin1(kExifModuleName);
        QTest::newRow("both there") << QStringList() << QString() << QString();
        QTest::newRow("no recognition") << QStringList{recognition} << QStringLiteral("注册号识别不可用")
                                        << QStringLiteral("Registration recognition is unavailable");
        QTest::newRow("no EXIF") << QStringList{exif} << QStringLiteral("EXIF 读取不可用")
                                 << QStringLiteral("EXIF reading is unavailable");
        QTest::newRow("neither") << QStringList{recognition, exif}
                                 << QStringLiteral("注册号识别和 EXIF 读取不可用")
                                 << QStringLiteral(
                                        "Registration recognition and EXIF reading are unavailable");
    }
    void missingReaderSaidOnce() {
        QFETCH(QStringList, hidden);
        QFETCH(QString, line);
        QFETCH(QString, english);
        // A module folder with links to the built modules that are not hidden.
        QTemporaryDir modules;
        QVERIFY(modules.isValid());
        for (const char* module : {kTextRecognitionModuleName, kExifModuleName}) {
            const QString name = QString::fromLatin1(module);
            const QString file = QStringLiteral("lib%1.so").arg(name);
            // ignoreMessage also works as a check: the test fails if the expected warning is not
            // logged. It has to be registered before the window starts and looks for the modules.
            if (hidden.contains(name))
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QStringLiteral("module %1 is missing").arg(name)));
            else
                QVERIFY(QFile::link(QDir(FeatureModule::directory()).filePath(file), modules.filePath(file)));
        }
        // Set only after the loop, because the links are made from the folder that directory()
        // named until now.
        FeatureModule::setDirectory(modules.path());
        auto window = startedWindow();
        MacUploadModel* model = window->model();
        // Two imports, so that a notice added for each photo would show up as a second label.
        for (const QString& photo : {QStringLiteral("reader-1.jpg"), QStringLiteral("reader-2.jpg")}) {
            QVERIFY(window->acceptDroppedURLs({QUrl::fromLocalFile(writeImage(photo, QSize(320, 240)))}));
            QTRY_VERIFY(!model->importing());
            QVERIFY(model->source());
        }
        // The temporary module folder disappears when the test returns, so the setting must not go
        // on pointing at it.
        FeatureModule::setDirectory({});
        // One line, not an alert per import.
        QVERIFY(!model->message());
        const QList<QLabel*> notices = window->findChildren<QLabel*>(QStringLiteral("uploadReaderNotice"));
        // The label exists even when both readers are there. It is then empty and hidden, which
        // the next checks cover.
        QCOMPARE(notices.size(), 1);
        QLabel* notice = notices.first();
        QCOMPARE(notice->text(), line);
        QCOMPARE(notice->isHidden(), line.isEmpty());
        QCOMPARE(notice->textFormat(), Qt::PlainText);
        // The notice is already set when the language changes, so the existing label has to be
        // translated in place. With both readers there it stays empty.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window.get(), &change);
        QCOMPARE(notice->text(), english);
    }

    // The counterpart of a member change: a window opened without a member has nobody's work to
    // save, so a later sign-in must not dismiss it.
    void windowOpenedSignedOutStaysOnSignIn() {
        MacSession::shared().expire();
        WindowHookRecorder hooks;
        MacUploadWindow window(std::nullopt);
        signInAs(7);
        QVERIFY(hooks.dismissed().isEmpty());
    }
};

// The test class is defined in this source file, so its moc output has to be included below the
// class for the slots to be found and linked.
SKYVANE_TEST_MAIN(MacUploadWindowTest)
#include "tst_macuploadwindow.moc"
