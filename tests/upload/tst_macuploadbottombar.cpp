/*
 * Checks the upload window's bottom bar on two levels. Tables feed plain inputs to uploadBarState
 * and compare the state it returns, while the other tests run a MacUploadWindow against a
 * FakeServer and a draft store on disk. Before a test or data row starts, init() puts back the
 * scripted replies, the language, member 7, the draft folders and the clock. A window test sets up
 * what differs, waits for start-up, presses the bar's buttons, then waits on the model, the
 * request log or the files. Where a test edits draft files itself, it first awaits a call to the
 * store, which works in order, so that earlier saves are finished.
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
#include "support/WindowHookRecorder.h"
#include "ui/MacErrorView.h"
#include "upload/MacDraftStore.h"
#include "upload/MacDraftsSheet.h"
#include "upload/MacUploadBottomBar.h"
#include "upload/MacUploadForm.h"
#include "upload/MacUploadModel.h"
#include "upload/MacUploadWindow.h"
#include "upload/UploadTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <optional>

#include <unistd.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Window tests expect these numbers as "本周剩余 4 次" and "重置卡 2 张". barQuota has 3 remaining instead,
// so the two sources cannot be mistaken for each other in a failure message.
const QByteArray kBarQuotaWithCards =
    R"({"success":true,"quota":{"limit":10,"remaining":4,"used":6,"can_upload":true,"reset_cards":2,)"
    R"("next_reset_at":"2026-05-04T00:00:00+08:00"}})";
const QByteArray kBarUploadAccepted = R"({"success":true,"message":"ok","photo_id":99})";

// Builds on member(id) and sets the current terms revision, so that no test here signs in a member
// with an absent or older one.
User barMember(qint64 id) {
    User user = member(id);
    user.appTermsRevision = QString::fromLatin1(kCurrentTermsRevision);
    return user;
}

// Filled in far enough that the submit button comes on once a photo is there too. The title is a
// parameter because the draft tests tell records apart by it.
UploadFormData barSubmittableForm(const QString& title = QStringLiteral("晨光")) {
    UploadFormData form;
    form.title = title;
    form.registrationNumber = QStringLiteral("B-6543");
    form.airline = QStringLiteral("中国国际航空");
    form.airport = QStringLiteral("ZBAA");
    form.aircraftType = QStringLiteral("A330");
    form.aircraftStatus = QStringLiteral("在役");
    form.selectedPhotoTypes = {UploadPhotoType::Normal};
    return form;
}

// A sky graded from dark to light: a photo without histogram issues.
QImage barGradientPhoto(const QSize& size) {
    // QImage does not initialise its pixels, so the fill below has to cover the whole rectangle or
    // random values would end up in the photo.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // Start and end share y = 0, so the brightness changes from left to right and each column has
    // a single colour.
    QLinearGradient sky(0, 0, size.width(), 0);
    sky.setColorAt(0, QColor(30, 40, 60));
    sky.setColorAt(1, QColor(200, 215, 230));
    painter.fillRect(image.rect(), sky);
    return image;
}

// Fixes the counts at 3 left of 10 and varies the rest. An absent value stays distinct from false
// or 0, and the quota table passes both kinds.
UploadQuotaStatus barQuota(std::optional<bool> unlimited, std::optional<qint64> cards,
                           std::optional<QString> nextReset = std::nullopt) {
    UploadQuotaStatus quota;
    quota.limit = 10;
    quota.remaining = 3;
    quota.used = 7;
    quota.canUpload = true;
    quota.unlimited = unlimited;
    quota.resetCards = cards;
    quota.nextResetAt = std::move(nextReset);
    return quota;
}

// Reads the recovery file directly instead of asking the store, so a test sees what has really
// reached the disk for that member.
std::optional<MacDraftRecord> barStoredRecovery(qint64 owner) {
    QFile file(MacDraftStore::rootFolder() + u'/' + QString::number(owner) +
               QStringLiteral("/recovery.json"));
    // A missing file is an ordinary answer here: callers poll until the autosave has written it.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeDraftRecord(file.readAll());
}

// Names the flags that are on, so a failed comparison shows words instead of booleans. The order
// is fixed by the code below, and expected lists must follow it because QStringList compares by
// position. The reset card is left out and compared separately.
QStringList barVisibleFlags(const MacUploadBarState& s) {
    QStringList on;
    if (s.cancelEnabled)
        on << "cancel";
    if (s.progressVisible)
        on << "progress";
    if (s.retryVisible)
        on << "retry";
    if (s.draftsEnabled)
        on << "drafts";
    if (s.submitEnabled)
        on << "submit";
    return on;
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot of the same
// name ending in _data. Helpers therefore stay above the slots section, or they would be run as
// tests themselves.
class MacUploadBottomBarTest : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Lives as long as the test object, so photos are shared by path between tests: each
    // readyWindow() writes the same "ready.jpg" again.
    QTemporaryDir files;
    // Kept as a member so that a test can move time on with advance() after init() has installed
    // it.
    std::shared_ptr<ManualClock> clock;

    // Member 7 gets the token "tok-7", so tokens differ from member to member.
    void signInAs(qint64 id) { signInLocally(barMember(id), QStringLiteral("tok-%1").arg(id)); }

    // Returns only after start-up has finished, when the quota is loaded and a recovery prompt, if
    // there is one, is up. It ends with qFatal because QVERIFY returns without a value and cannot
    // be used in a function that returns a window.
    std::unique_ptr<MacUploadWindow> startedWindow() {
        auto window = std::make_unique<MacUploadWindow>(std::nullopt);
        QSignalSpy started(window.get(), &MacUploadWindow::startupFinished);
        // wait() counts only a signal that arrives while it runs. The second condition accepts one
        // the spy had already recorded, which would otherwise be taken for a hang.
        if (!started.wait(kHangMs) && started.isEmpty())
            qFatal("start-up did not finish");
        return window;
    }

    // The default of 800 x 600 is the size that later tests compare with source()->image.size().
    QString writePhoto(const QString& name, const QSize& size = QSize(800, 600)) {
        const QString path = files.filePath(name);
        barGradientPhoto(size).save(path, "JPEG", 92);
        return path;
    }

    // A started window of member 7 with a submittable form and an imported photo.
    std::unique_ptr<MacUploadWindow> readyWindow() {
        auto window = startedWindow();
        window->model()->setForm(barSubmittableForm());
        if (!window->acceptDroppedURLs({QUrl::fromLocalFile(writePhoto(QStringLiteral("ready.jpg")))}))
            qFatal("drop refused");
        // An accepted drop only begins the import. Both conditions are needed: submit stays off
        // while an import runs, even if a photo is already present.
        if (!QTest::qWaitFor(
                [&] { return window->model()->source().has_value() && !window->model()->importing(); },
                kHangMs))
            qFatal("photo not imported");
        return window;
    }

private Q_SLOTS:
    // Runs once, before the first init(). The memory backend has to be in place before init()
    // signs anyone in, so that the test tokens go there.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        QVERIFY(files.isValid());
    }
    // Runs before each test and each data row, so a reply, language or draft left behind by one
    // does not reach the next. Replies set later in a test replace these defaults.
    void init() {
        server->clearRequests();
        server->setHandler({});
        server->setReply("GET", QStringLiteral("api/upload_quota.php"),
                         ScriptedReply::json(kBarQuotaWithCards));
        server->setReply("GET", QStringLiteral("api/gallery.php"),
                         ScriptedReply::json(R"({"success":true,"photos":[],"total":0})"));
        server->setReply("POST", QStringLiteral("api/upload.php"), ScriptedReply::json(kBarUploadAccepted));
        // Most expected texts are Chinese. A test that switched to English and then failed returns
        // before it switches back, so the language is set again here.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
        signInAs(7);
        clearDraftFolders();
        // Starts from the real time and is then moved by the tests through advance(), which lets
        // them cross the 15 minute limit without waiting.
        clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
        Clock::setShared(clock);
    }
    // Qt Test calls this after a failed test as well, so the manual clock does not stay installed.
    void cleanup() { Clock::setShared(nullptr); }

    // MARK: - Enabled state

    void enabledState_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("importing");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<bool>("guard");
        QTest::addColumn<QStringList>("on");
        const QStringList idle{"cancel", "drafts", "submit"};
        QTest::newRow("ready") << false << false << false << true << false << idle;
        QTest::newRow("no photo") << false << false << false << false << false
                                  << QStringList{"cancel", "drafts"};
        // An import leaves cancel as the one flag that is on. The next row shows that a photo
        // already present does not bring submit or drafts back.
        QTest::newRow("importing") << false << true << false << false << false << QStringList{"cancel"};
        QTest::newRow("importing a second photo")
            << false << true << false << true << false << QStringList{"cancel"};
        // While busy even cancel is off. The next row adds the guard and expects the same list, so
        // busy takes precedence and retry stays hidden until the upload has ended.
        QTest::newRow("busy") << true << false << false << true << false << QStringList{"progress"};
        QTest::newRow("busy while the guard is set")
            << true << false << false << true << true << QStringList{"progress"};
        // The photo is still present, yet submit is off, so a finished upload cannot be sent a
        // second time.
        QTest::newRow("succeeded") << false << false << true << true << false
                                   << QStringList{"cancel", "drafts"};
        // The guard exchanges submit for retry. The next row shows that this does not depend on a
        // photo.
        QTest::newRow("guard") << false << false << false << true << true
                               << QStringList{"cancel", "retry", "drafts"};
        QTest::newRow("guard without photo")
            << false << false << false << false << true << QStringList{"cancel", "retry", "drafts"};
    }
    void enabledState() {
        QFETCH(bool, busy);
        QFETCH(bool, importing);
        QFETCH(bool, succeeded);
        QFETCH(bool, photo);
        QFETCH(bool, guard);
        QFETCH(QStringList, on);
        MacUploadBarInputs in;
        in.busy = busy;
        in.importing = importing;
        in.succeeded = succeeded;
        in.hasPhoto = photo;
        in.uncertainSubmission = guard;
        // A limited quota with two cards rules out the other reasons for a disabled card button,
        // so the last check below depends on busy.
        in.quota = barQuota(false, 2);
        const MacUploadBarState state = uploadBarState(in);
        QCOMPARE(barVisibleFlags(state), on);
        // The reset card follows busy alone.
        QCOMPARE(state.resetCardEnabled, !busy);
    }

    void quotaCard_data() {
        QTest::addColumn<std::optional<UploadQuotaStatus>>("quota");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("resetLine");
        QTest::addColumn<QString>("cardTitle");
        QTest::addColumn<bool>("cardEnabled");
        QTest::newRow("none loaded") << std::optional<UploadQuotaStatus>() << false << QString() << false
                                     << QString() << false;
        // An absent unlimited flag counts as limited, so the remaining count is shown.
        QTest::newRow("remaining, two cards, reset time")
            << std::optional(barQuota(std::nullopt, 2, QStringLiteral("2026-05-04T00:00:00+08:00"))) << true
            << QStringLiteral("本周剩余 3 次") << true << QStringLiteral("重置卡 2 张") << true;
        // The cards are still counted in the title, but the button is off because there is no
        // limit to reset.
        QTest::newRow("unlimited with cards: shown, disabled")
            << std::optional(barQuota(true, 2)) << true << QStringLiteral("本周上传无限制") << false
            << QStringLiteral("重置卡 2 张") << false;
        // Zero cards hide the button here, and an absent count does the same in the next row.
        QTest::newRow("no cards") << std::optional(barQuota(false, 0)) << true
                                  << QStringLiteral("本周剩余 3 次") << false << QString() << false;
        // This time has a space where the first row has "T" and lacks the offset "+08:00". It is
        // not accepted, so the reset line is left out while the rest of the quota still shows.
        QTest::newRow("unreadable reset time")
            << std::optional(barQuota(false, std::nullopt, QStringLiteral("2026-05-04 00:00:00"))) << true
            << QStringLiteral("本周剩余 3 次") << false << QString() << false;
    }
    void quotaCard() {
        QFETCH(std::optional<UploadQuotaStatus>, quota);
        QFETCH(bool, visible);
        QFETCH(QString, line);
        QFETCH(bool, resetLine);
        QFETCH(QString, cardTitle);
        QFETCH(bool, cardEnabled);
        MacUploadBarInputs in;
        in.quota = quota;
        const MacUploadBarState state = uploadBarState(in);
        QCOMPARE(state.quotaVisible, visible);
        QCOMPARE(state.quotaLine, line);
        QCOMPARE(state.resetLine.has_value(), resetLine);
        // Only the prefix is compared, so the row does not depend on how the moment after it is
        // written in the local time zone.
        if (resetLine)
            QVERIFY(state.resetLine->startsWith(QStringLiteral("下次重置 ")));
        // An empty title in the table doubles as "no card button", which saves a column.
        QCOMPARE(state.resetCardVisible, !cardTitle.isEmpty());
        QCOMPARE(state.resetCardTitle, cardTitle);
        QCOMPARE(state.resetCardEnabled, cardEnabled);
    }

    // The language is read on each call: inputs prepared earlier give English text and later
    // Chinese text without being rebuilt.
    void titlesInEveryLanguage() {
        MacUploadBarInputs in;
        in.reupload = true;
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QCOMPARE(uploadBarState(in).submitTitle, QStringLiteral("Re-upload"));
        in.quota = barQuota(true, 3);
        QCOMPARE(uploadBarState(in).quotaLine, QStringLiteral("Unlimited uploads this week"));
        QCOMPARE(uploadBarState(in).resetCardTitle, QStringLiteral("3 reset cards"));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
        in.reupload = false;
        QCOMPARE(uploadBarState(in).submitTitle, QStringLiteral("上传照片"));
    }

    // The widgets follow the model through a real upload: nothing, importing, ready, sending,
    // done.
    void barFollowsAnUpload() {
        // The delay of 600 ms keeps the upload running long enough for the checks made while busy.
        // The lambda is called on the spot because the delay has to be set on a finished reply.
        server->setReply("POST", QStringLiteral("api/upload.php"), [] {
            ScriptedReply slow = ScriptedReply::json(kBarUploadAccepted);
            slow.delayMs = 600;
            return slow;
        }());
        auto window = startedWindow();
        MacUploadBottomBar* bar = window->bottomBar();
        QVERIFY(bar);
        QVERIFY(!bar->quotaLine()->isHidden());
        QCOMPARE(bar->quotaLine()->text(), QStringLiteral("本周剩余 4 次"));
        QCOMPARE(bar->resetCardButton()->text(), QStringLiteral("重置卡 2 张"));
        QVERIFY(!bar->submitButton()->isEnabled());
        QCOMPARE(bar->submitButton()->text(), QStringLiteral("上传照片"));

        window->model()->setForm(barSubmittableForm());
        QVERIFY(window->acceptDroppedURLs({QUrl::fromLocalFile(writePhoto(QStringLiteral("flow.jpg")))}));
        // Nothing is awaited between the drop and these checks, so they see the import still under
        // way. The submit button then comes on by itself when the import ends.
        QVERIFY(!bar->draftButton()->isEnabled());
        QVERIFY(!bar->submitButton()->isEnabled());
        QTRY_VERIFY(bar->submitButton()->isEnabled());
        QVERIFY(bar->progressBar()->isHidden());

        bar->submitButton()->click();
        // The submission exists as soon as the click returns, whereas busy is waited for below.
        // The second press therefore falls into the gap before the model turns busy.
        QVERIFY(window->model()->hasSubmission());
        // A second press while the task runs starts nothing.
        bar->submit();
        QTRY_VERIFY(window->model()->busy());
        QVERIFY(!bar->progressBar()->isHidden());
        QVERIFY(!bar->stopButton()->isHidden());
        QCOMPARE(bar->stopButton()->text(), QStringLiteral("取消上传"));
        // Equal minimum and maximum fix the width at 90, so the bar cannot grow or shrink with the
        // layout.
        QCOMPARE(bar->progressBar()->maximumWidth(), 90);
        QCOMPARE(bar->progressBar()->minimumWidth(), 90);
        QVERIFY(!bar->cancelButton()->isEnabled());
        QVERIFY(!bar->resetCardButton()->isEnabled());
        QVERIFY(!bar->draftButton()->isEnabled());
        QVERIFY(!window->form()->isEnabled());
        // No draft replaces the form and the guard of an upload under way.
        QVERIFY(!window->draftsAction()->isEnabled());

        // The message and the end of busy are awaited separately, since one may be visible before
        // the other.
        QTRY_COMPARE(window->model()->message().value_or(QString()), QStringLiteral("上传成功"));
        QTRY_VERIFY(!window->model()->busy());
        // One request in the log shows that the second press sent nothing.
        QCOMPARE(server->requestsTo(QStringLiteral("api/upload.php")).size(), 1);
        QVERIFY(bar->progressBar()->isHidden());
        // Same outcome as the "succeeded" row of the table: submit stays off, drafts come back.
        QVERIFY(!bar->submitButton()->isEnabled());
        QVERIFY(bar->draftButton()->isEnabled());
        QVERIFY(window->draftsAction()->isEnabled());
        QVERIFY(window->messageAlert());
        QCOMPARE(window->messageAlert()->text(), QStringLiteral("上传成功"));
    }

    // An upload whose reply never came: the permission to retry, granted only by confirming.
    void retryPermissionAfterAnUnconfirmedUpload() {
        // The connection ends without an answer, so the model cannot tell whether the photo was
        // stored and sets the guard.
        server->setReply("POST", QStringLiteral("api/upload.php"), ScriptedReply::dropped());
        auto window = readyWindow();
        MacUploadBottomBar* bar = window->bottomBar();
        QVERIFY(bar->retryButton()->isHidden());
        bar->submitButton()->click();
        // The guard alone is not enough to wait for: it can be set while the model is still busy,
        // and retry is hidden until then.
        QTRY_VERIFY(window->model()->uncertainSubmission() && !window->model()->busy());
        QVERIFY(!bar->retryButton()->isHidden());
        QVERIFY(!bar->submitButton()->isEnabled());

        // Dismissing leaves the guard.
        bar->retryButton()->click();
        QVERIFY(bar->retryConfirmation());
        QCOMPARE(bar->retryConfirmation()->windowTitle(),
                 QStringLiteral("确认已检查我的照片且没有重复提交？"));
        bar->retryConfirmation()
            ->findChild<QPushButton*>(QStringLiteral("retryConfirmationDismiss"))
            ->click();
        QVERIFY(window->model()->uncertainSubmission());

        bar->retryButton()->click();
        // The first box was dismissed, so the button is looked up again in the box opened by the
        // second press.
        auto* allow =
            bar->retryConfirmation()->findChild<QPushButton*>(QStringLiteral("retryConfirmationAction"));
        QCOMPARE(allow->text(), QStringLiteral("允许重试"));
        allow->click();
        // Checked without waiting: confirming clears the guard and updates the bar before the
        // click returns.
        QVERIFY(!window->model()->uncertainSubmission());
        QVERIFY(bar->retryButton()->isHidden());
        QVERIFY(bar->submitButton()->isEnabled());
    }

    void stopCancelsTheRunningUpload() {
        ScriptedReply slow = ScriptedReply::json(kBarUploadAccepted);
        // Five seconds leave room to press stop before the answer can arrive.
        slow.delayMs = 5000;
        server->setReply("POST", QStringLiteral("api/upload.php"), slow);
        auto window = readyWindow();
        MacUploadBottomBar* bar = window->bottomBar();
        bar->submitButton()->click();
        // Waits for the server to have the request, not just for busy. A stop before the request
        // had left would be a different case with a known outcome.
        QTRY_VERIFY(!server->requestsTo(QStringLiteral("api/upload.php")).isEmpty());
        bar->stopButton()->click();
        // The request had left: the outcome is unknown, so the guard stays.
        QTRY_VERIFY(!window->model()->busy());
        QCOMPARE(window->model()->message().value_or(QString()),
                 QStringLiteral("上传结果尚未确认，请先检查我的照片，避免重复提交。"));
        QVERIFY(!bar->retryButton()->isHidden());
    }

    void cancelSavesThenCloses() {
        // Declared before the window, so it is destroyed after it and can still record the
        // dismissal.
        WindowHookRecorder hooks;
        auto window = startedWindow();
        window->model()->setForm(barSubmittableForm(QStringLiteral("half done")));
        QCOMPARE(window->bottomBar()->cancelShortcut()->key(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(window->bottomBar()->submitShortcut()->key(), QKeySequence(Qt::CTRL | Qt::Key_Return));
        window->bottomBar()->cancelButton()->click();
        QTRY_COMPARE(hooks.dismissed(), QStringList{QStringLiteral("upload:")});
        // Closed only after the write came back: the record is on disk already.
        QCOMPARE(barStoredRecovery(7)->form.title, QStringLiteral("half done"));
    }

    // A form without a photo is enough to save, in line with the "no photo" row. The draft is read
    // back through the store to show that the message stands for a real record.
    void saveDraftReportsSaved() {
        auto window = startedWindow();
        window->model()->setForm(barSubmittableForm(QStringLiteral("draft one")));
        window->bottomBar()->draftButton()->click();
        QTRY_COMPARE(window->model()->message().value_or(QString()), QStringLiteral("已保存"));
        const auto drafts = await(MacDraftStore::shared().list(7));
        QCOMPARE(drafts.value->size(), 1);
        QCOMPARE(drafts.value->constFirst().form.title, QStringLiteral("draft one"));
    }

    // MARK: - Reset card

    void resetCardFlow_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        // Tells whether the quota is fetched again. It also gives an empty message its meaning:
        // with a reload no alert is expected, without one an alert is expected whose wording is
        // left open.
        QTest::addColumn<bool>("reloads");
        QTest::newRow("accepted") << ScriptedReply::json(R"({"success":true,"message":"ok"})") << QString()
                                  << true;
        QTest::newRow("refused with a message")
            << ScriptedReply::json(R"({"success":false,"message":"没有可用的重置卡"})")
            << QStringLiteral("没有可用的重置卡") << false;
        QTest::newRow("refused without a message")
            << ScriptedReply::json(R"({"success":false})") << QStringLiteral("请求失败") << false;
        // "success" is a string where a boolean is expected, so the reply fails to decode instead
        // of counting as a refusal.
        QTest::newRow("undecodable") << ScriptedReply::json(R"({"success":"yes"})") << QString() << false;
    }
    void resetCardFlow() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        QFETCH(bool, reloads);
        server->setReply("POST", QStringLiteral("api/upload_quota.php"), reply);
        auto window = startedWindow();
        MacUploadBottomBar* bar = window->bottomBar();
        // Drops the quota request made during start-up, so that the count at the end covers only
        // reloads caused by the card.
        server->clearRequests();
        QSignalSpy finished(bar, &MacUploadBottomBar::resetCardFinished);

        QStringList ids;
        QStringList shown;
        // Two rounds show that the button works again after each outcome and that the request id
        // is not reused.
        for (int press = 0; press < 2; ++press) {
            bar->resetCardButton()->click();
            QMessageBox* box = bar->resetCardConfirmation();
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("使用一张重置卡？"));
            QVERIFY(box->text().contains(
                QStringLiteral("仅重置你的上传次数，下一次重置时间将改为使用时刻的七天后。")));
            box->findChild<QPushButton*>(QStringLiteral("resetCardConfirmationAction"))->click();
            // The spy keeps its count between rounds, so the first press waits for 1 and the
            // second for 2.
            QTRY_COMPARE(finished.count(), press + 1);
            const RecordedRequest* post = nullptr;
            // The log is not cleared between presses. The loop runs to the end and keeps the last
            // match, which is the request of the current press.
            for (const RecordedRequest& request : server->requests())
                if (request.method == "POST" && request.path == u"api/upload_quota.php")
                    post = &request;
            QVERIFY(post);
            QCOMPARE(post->header("Content-Type"), QByteArray("application/json"));
            const nlohmann::json body = nlohmann::json::parse(post->body.toStdString());
            // The exact size makes a further field in the body fail the test.
            QCOMPARE(body.size(), std::size_t(2));
            QCOMPARE(body.at("action").get<std::string>(), std::string("use_reset_card"));
            const QString id = QString::fromStdString(body.at("request_id").get<std::string>());
            // Upper-case hexadecimal in groups of 8-4-4-4-12. QUuid writes lower case, so an id
            // that was not converted would fail here.
            static const QRegularExpression upperUuid(
                QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
            QVERIFY2(upperUuid.match(id).hasMatch(), qPrintable(id));
            ids << id;
            // The alert is given a moment to appear instead of being required, because the
            // accepted row expects none.
            QTest::qWait(20);
            if (QMessageBox* alert = window->messageAlert()) {
                shown << alert->text();
                // Closed before the next round, so that each round collects its own alert.
                alert->findChild<QPushButton*>()->click();
            }
        }
        // Every press is its own use.
        QVERIFY(ids[0] != ids[1]);

        qsizetype gets = 0;
        for (const RecordedRequest& request : server->requestsTo(QStringLiteral("api/upload_quota.php")))
            gets += request.method == "GET" ? 1 : 0;
        // Two accepted presses give two fetches. A refused or unreadable reply gives none.
        QCOMPARE(gets, reloads ? 2 : 0);
        if (reloads)
            QVERIFY(shown.isEmpty());
        else if (!message.isEmpty())
            QCOMPARE(shown, (QStringList{message, message}));
        else
            QCOMPARE(shown.size(), 2); // the request routine's own text for an unreadable reply
        // The quota on show stays as it was after a failure.
        QCOMPARE(window->model()->quota()->remaining, 4);
    }

    void dismissingTheResetCardSendsNothing() {
        auto window = startedWindow();
        server->clearRequests();
        window->bottomBar()->resetCardButton()->click();
        window->bottomBar()
            ->resetCardConfirmation()
            ->findChild<QPushButton*>(QStringLiteral("resetCardConfirmationDismiss"))
            ->click();
        // A request that should not happen cannot be waited for, so a wrong one gets 100 ms to
        // show up. The check below goes by path and would catch a reload as well as a use of the
        // card.
        QTest::qWait(100);
        QVERIFY(server->requestsTo(QStringLiteral("api/upload_quota.php")).isEmpty());
    }

    // MARK: - Drafts

    void draftRows() {
        MacDraftRecord older;
        older.id = QUuid::createUuid();
        older.ownerID = 7;
        // Late in the evening on purpose: in a zone behind UTC, 23:30 is already March 2 in UTC.
        // The expected "2026年3月1日" therefore needs the local date.
        older.date = QDateTime(QDate(2026, 3, 1), QTime(23, 30));
        older.form.title = QStringLiteral("<b>Dawn</b>");
        MacDraftRecord newer = older;
        // Drafts are stored under their id, so the copy needs a new one or it would overwrite the
        // first record.
        newer.id = QUuid::createUuid();
        newer.date = QDateTime(QDate(2026, 4, 2), QTime(8, 0));
        newer.form.title.clear();
        // Written oldest first, while the sheet is expected to show the newest first, so the order
        // of the rows cannot come from the order of writing.
        for (const MacDraftRecord& record : {older, newer})
            QVERIFY(!awaitVoid(MacDraftStore::shared().write(record, false)));

        auto window = startedWindow();
        window->draftsAction()->trigger();
        QTRY_VERIFY(window->draftsSheet());
        MacDraftsSheet* sheet = window->draftsSheet();
        QCOMPARE(sheet->size(), QSize(520, 440));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->list()->count(), 2);
        const auto cellText = [&](int row, const char* name) {
            return sheet->list()
                ->itemWidget(sheet->list()->item(row))
                ->findChild<QLabel*>(QString::fromLatin1(name));
        };
        QCOMPARE(cellText(0, "draftTitle")->text(), QStringLiteral("草稿"));
        QCOMPARE(cellText(1, "draftTitle")->text(), QStringLiteral("<b>Dawn</b>"));
        // A QLabel left to detect the format would show this title in bold and lose the tags.
        // Plain text keeps them as typed.
        QCOMPARE(cellText(1, "draftTitle")->textFormat(), Qt::PlainText);
        QCOMPARE(cellText(1, "draftDate")->text(), QStringLiteral("2026年3月1日"));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QCOMPARE(draftRowDate(older.date), QStringLiteral("March 1, 2026"));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));

        sheet->closeButton()->click();
        QTRY_VERIFY(!window->draftsSheet());
    }

    // A drafts folder the client refuses still holds the member's drafts: the sheet says the
    // drafts could not be read, in the interface language, and never shows an empty list. A
    // private folder on a read-only file system is read as usual.
    void refusedDraftsFolderSaysSo_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("listed");
        QTest::newRow("a link") << QStringLiteral("link") << false;
        QTest::newRow("another user's") << QStringLiteral("theirs") << false;
        // A read-only file system refuses a change of permissions, so the open folder cannot be
        // tightened before it is read. The next row shows that the mount alone is no reason to
        // refuse.
        QTest::newRow("left open on a read-only file system") << QStringLiteral("open, read-only") << false;
        QTest::newRow("private on a read-only file system") << QStringLiteral("read-only") << true;
    }
    void refusedDraftsFolderSaysSo() {
        QFETCH(QString, folder);
        QFETCH(bool, listed);
        // Making a link needs no special rights, so that row runs for any user. The others are
        // skipped unless the test runs as root.
        if (folder != u"link" && ::getuid() != 0)
            QSKIP("only root can give a folder to another user or mount a file system");
        MacDraftRecord saved;
        saved.id = QUuid::createUuid();
        saved.ownerID = 7;
        saved.date = QDateTime::currentDateTime();
        saved.form.title = QStringLiteral("saved before");
        QVERIFY(!awaitVoid(MacDraftStore::shared().write(saved, false)));
        const QString member = MacDraftStore::rootFolder() + QStringLiteral("/7");
        const QString elsewhere = MacDraftStore::rootFolder() + QStringLiteral("/elsewhere");
        // The real folder moves aside and a link takes its name. The drafts could still be reached
        // through it, so an error here comes from refusing the link and not from a missing folder.
        if (folder == u"link") {
            QVERIFY(
                QDir(MacDraftStore::rootFolder()).rename(QStringLiteral("7"), QStringLiteral("elsewhere")));
            QVERIFY(QFile::link(elsewhere, member));
        } else if (folder == u"theirs") {
            // Anything but 0 will do: this row runs as root, so the folder now belongs to someone
            // else.
            QCOMPARE(::chown(QFile::encodeName(member).constData(), 65534, 65534), 0);
        } else if (folder == u"open, read-only") {
            // Mode 705: everyone outside the owner and group may list and enter the folder.
            QVERIFY(QFile::setPermissions(member, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
        }
        // An optional, so that the mount can be ended by hand further down, before the last check.
        std::optional<ReadOnlyMount> readOnly;
        // Matches both read-only rows. The mount comes last because the draft and the permissions
        // can no longer be changed once it is in place.
        if (folder.endsWith(u"read-only")) {
            readOnly.emplace(MacDraftStore::rootFolder());
            if (!readOnly->mounted())
                QSKIP("this process may not mount a read-only file system");
        }
        auto window = startedWindow();
        window->draftsAction()->trigger();
        QTRY_VERIFY(window->draftsSheet());
        MacDraftsSheet* sheet = window->draftsSheet();
        // The sheet fills after it opens, so the test waits for the outcome its row expects and
        // then checks that the other view is hidden.
        QTRY_VERIFY(listed ? sheet->list()->count() == 1 : sheet->failureView()->isVisible());
        QCOMPARE(sheet->list()->isVisible(), listed);
        QCOMPARE(sheet->failureView()->isVisible(), !listed);
        if (!listed) {
            QCOMPARE(sheet->failureView()->message(), QStringLiteral("草稿读写失败"));
            Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
            // sendEvent delivers directly, so the sheet has handled the language change when the
            // call returns and no wait is needed.
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(sheet, &change);
            QCOMPARE(sheet->failureView()->message(), localizedText(QStringLiteral("草稿读写失败")));
            // Without this, a missing translation would go unnoticed if the lookup handed back the
            // Chinese text, since the comparison above uses the same lookup.
            QVERIFY(sheet->failureView()->message() != QStringLiteral("草稿读写失败"));
        }
        if (folder == u"link") {
            // Put right, the drafts are back at "重试".
            QVERIFY(QFile::remove(member));
            // Removing the link left the folder behind it untouched, and that folder now gets its
            // old name back with the draft inside.
            QVERIFY(
                QDir(MacDraftStore::rootFolder()).rename(QStringLiteral("elsewhere"), QStringLiteral("7")));
            sheet->failureView()->retryButton()->click();
            QTRY_COMPARE(sheet->list()->count(), 1);
            QVERIFY(sheet->list()->isVisible());
            QVERIFY(!sheet->failureView()->isVisible());
        }
        // The window's last save goes to the store before the file system is writable again.
        window.reset();
        (void)await(MacDraftStore::shared().list(0));
        readOnly.reset();
        // In every row the draft is still there, so refusing a folder does not delete what is in
        // it. Files are named by the id in upper case without braces.
        QVERIFY(QFileInfo::exists(member + u'/' + saved.id.toString(QUuid::WithoutBraces).toUpper() +
                                  QStringLiteral(".json")));
    }

    void openingADraftChecksItsOwner() {
        MacDraftRecord mine;
        mine.id = QUuid::createUuid();
        mine.ownerID = 7;
        mine.date = QDateTime::currentDateTime();
        mine.form = barSubmittableForm(QStringLiteral("mine"));
        QVERIFY(!awaitVoid(MacDraftStore::shared().write(mine, false)));
        auto window = startedWindow();
        window->draftsAction()->trigger();
        QTRY_VERIFY(window->draftsSheet());
        MacDraftsSheet* sheet = window->draftsSheet();

        // A row of someone else (a list made before a switch of member): nothing, the sheet stays.
        MacDraftRecord foreign = mine;
        // The copy keeps the id of the member's own draft, so the owner is the one thing that can
        // make the sheet turn the row down.
        foreign.ownerID = 8;
        sheet->setDrafts({foreign, mine});
        sheet->openRow(0);
        QVERIFY(sheet->isVisible());
        // Gives a wrongly opened draft time to reach the form before the title is checked.
        QTest::qWait(50);
        QCOMPARE(window->model()->form().title, QString());

        QSignalSpy chosen(sheet, &MacDraftsSheet::draftChosen);
        sheet->openRow(1);
        sheet->openRow(1); // a click that also activates the row
        // The second call on the same row is ignored, so a click that also activates the row opens
        // the draft once.
        QCOMPARE(chosen.count(), 1);
        QTRY_VERIFY(!window->draftsSheet());
        QTRY_COMPARE(window->model()->form().title, QStringLiteral("mine"));
        QCOMPARE(window->model()->draftID(), mine.id);
    }

    void aStoredDraftOfAnotherOwnerIsRefused() {
        // The file lies in member 7's folder but names member 8: reading it is refused.
        MacDraftRecord planted;
        planted.id = QUuid::createUuid();
        planted.ownerID = 8;
        planted.date = QDateTime::currentDateTime();
        planted.form.title = QStringLiteral("planted");
        const auto folder = await(MacDraftStore::shared().directory(7));
        // The file is written past the store but under the name the store would use, so the lookup
        // by id finds it.
        QFile file(*folder.value + u'/' + planted.id.toString(QUuid::WithoutBraces).toUpper() +
                   QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodeDraftRecord(planted));
        file.close();
        auto window = startedWindow();
        MacDraftRecord row = planted;
        // The row claims member 7, so a check of the row alone would let it pass. Only the owner
        // inside the file gives it away.
        row.ownerID = 7;
        // The call itself ends without an error: the refusal reaches the member as a message in
        // the window, and the form stays empty.
        QVERIFY(!awaitVoid(openStoredDraft(window->model(), row)));
        QTRY_VERIFY(window->messageAlert());
        QCOMPARE(window->messageAlert()->text(), QStringLiteral("登录已过期，请重新登录"));
        QCOMPARE(window->model()->form().title, QString());
    }

    // MARK: - Reliability

    // A client killed while a photo and form are open leaves the last autosave behind: the next
    // window of the member offers exactly that back, within the 15 minutes.
    void killedClientOffersItsWorkBack() {
        auto window = readyWindow();
        QVERIFY(window->model()->source());
        clock->advance(1000);
        // Waits for the photo data and not merely for the file, since a record may also hold just
        // the form.
        QTRY_VERIFY(barStoredRecovery(7) && barStoredRecovery(7)->data);
        const QString path = MacDraftStore::rootFolder() + QStringLiteral("/7/recovery.json");
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray leftBehind = written.readAll();
        written.close();
        // The kill: nothing after the autosave reaches the disk.
        window.reset();
        (void)await(MacDraftStore::shared().list(7)); // the store works in order: the close save is done
        QFile restore(path);
        // Closing the window above may have saved again, so the copied autosave is put back over
        // whatever is there now.
        QVERIFY(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
        restore.write(leftBehind);
        restore.close();

        // With the record 14 minutes old, it is still inside the limit and is offered.
        clock->advance(14 * 60 * 1000);
        auto next = startedWindow();
        QVERIFY(next->recoveryPrompt());
        QVERIFY(next->recoveryPrompt()->text().startsWith(QStringLiteral("恢复未提交内容？")));
        next->recoveryPrompt()->findChild<QPushButton*>(QStringLiteral("recoveryKeepButton"))->click();
        QTRY_VERIFY(next->model()->source().has_value());
        // Compared with the bytes left on disk, not with the form typed earlier, so this shows
        // that the record itself was restored.
        QCOMPARE(next->model()->form(), decodeDraftRecord(leftBehind).form);
        QCOMPARE(next->model()->source()->image.size(), QSize(800, 600));
        QVERIFY(next->bottomBar()->submitButton()->isEnabled());
        // The close save of this window has to finish before the file is written again, or it
        // could replace the old record with a fresh one.
        next.reset();
        (void)await(MacDraftStore::shared().list(7));

        // Past the 15 minutes the record is gone.
        QFile again(path);
        QVERIFY(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
        again.write(leftBehind);
        again.close();
        // 14 + 1 = 15 minutes since the autosave: at the limit itself the record is no longer
        // offered.
        clock->advance(60 * 1000);
        auto late = startedWindow();
        QVERIFY(!late->recoveryPrompt());
    }

    // An empty message means that the wording is left open. The alert must still have some text.
    void badFilesChangeNothingButTheMessage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no image") << "text" << QStringLiteral("图片数据无效，无法保存");
        QTest::newRow("too large") << "large"
                                   << QStringLiteral("无法读取照片，请选择不超过 50MB 的有效图片。");
        QTest::newRow("vanished draft") << "vanished" << QString();
    }
    void badFilesChangeNothingButTheMessage() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        auto window = readyWindow();
        MacUploadModel* model = window->model();
        // Taken before the bad file arrives. The revision would also reveal a photo replaced by
        // one of the same size, which the size check at the end cannot.
        const UploadFormData formBefore = model->form();
        const QUuid revisionBefore = model->sourceRevision();
        const QUuid draftBefore = model->draftID();

        if (kind == u"vanished") {
            MacDraftRecord gone;
            gone.id = QUuid::createUuid();
            gone.ownerID = 7;
            gone.date = QDateTime::currentDateTime();
            gone.form.title = QStringLiteral("gone");
            QVERIFY(!awaitVoid(MacDraftStore::shared().write(gone, false)));
            // The sheet is opened while the file still exists, so its row stays in the list after
            // the file is removed below.
            window->draftsAction()->trigger();
            QTRY_VERIFY(window->draftsSheet());
            const auto folder = await(MacDraftStore::shared().directory(7));
            QVERIFY(QFile::remove(*folder.value + u'/' + gone.id.toString(QUuid::WithoutBraces).toUpper() +
                                  QStringLiteral(".json")));
            window->draftsSheet()->openRow(0);
            QTRY_VERIFY(!window->draftsSheet());
        } else {
            // Both kinds carry a photo's name, so the failure has to come from the content or the
            // size and not from the extension.
            const QString path = files.filePath(kind + QStringLiteral(".jpg"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The large file is 50 x 1024 x 1024 + 1 = 52,428,801 bytes, one byte over the limit
            // named in the message.
            if (kind == u"text")
                file.write("just words, no picture\n");
            else
                QVERIFY(file.resize(qint64(50) * 1024 * 1024 + 1));
            file.close();
            // The drop is accepted all the same: the problem comes to light during the import and
            // is reported through the alert.
            QVERIFY(window->acceptDroppedURLs({QUrl::fromLocalFile(path)}));
        }
        QTRY_VERIFY(window->messageAlert());
        QCOMPARE(window->messageAlert()->windowTitle(), QStringLiteral("提示"));
        if (!message.isEmpty())
            QCOMPARE(window->messageAlert()->text(), message);
        else
            QVERIFY(!window->messageAlert()->text().isEmpty());
        // The alert may come before the import has ended, so the comparisons wait until nothing
        // can change the model any more.
        QTRY_VERIFY(!model->importing());
        QCOMPARE(model->form(), formBefore);
        QCOMPARE(model->sourceRevision(), revisionBefore);
        QCOMPARE(model->draftID(), draftBefore);
        QCOMPARE(model->source()->image.size(), QSize(800, 600));
        QVERIFY(!model->uncertainSubmission());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc code is included below, where the
// complete class is visible.
SKYVANE_TEST_MAIN(MacUploadBottomBarTest)
#include "tst_macuploadbottombar.moc"
