/*
 * Tests the voice recorder from start to finished clip, mostly with a fake capture and a clock
 * that moves only when told to, so durations are exact. Each test starts a recorder, ends it by
 * stop(), reset() or a forced failure, and checks the clip, the idle state and that the temporary
 * file is gone. The last tests use the real Qt audio layer instead and adapt to the devices of the
 * machine.
 */
#include "support/TestMain.h"

#include "CommunityTestSupport.h"
#include "community/MacVoiceRecorder.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "support/Await.h"
#include "ui/FeatureModule.h"

#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace skyvane;
using namespace skyvane::test;

class TestVoiceRecorder : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> clock;
    // Shared with the fake capture that the recorder owns. Through it a test can make the capture
    // fail and can count its calls.
    std::shared_ptr<FakeCaptureState> state;

    // Creates a new state each time, so the counters start afresh and `state` belongs to the
    // latest recorder only.
    std::unique_ptr<MacVoiceRecorder> makeRecorder() {
        state = std::make_shared<FakeCaptureState>();
        return std::make_unique<MacVoiceRecorder>(std::make_unique<FakeVoiceCapture>(state));
    }

private Q_SLOTS:
    // Qt Multimedia reads this variable when it loads its back end, so it has to be set before any
    // test touches a media class.
    void initTestCase() { qputenv("QT_MEDIA_BACKEND", "gstreamer"); }

    void init() {
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
    }
    void cleanup() { Clock::setShared(nullptr); }

    // Start, stop, and the private file that lives only in between.
    void lifecycle() {
        auto recorder = makeRecorder();
        QVERIFY(!awaitVoid(recorder->start()));
        QVERIFY(recorder->recording());
        const QString first = *recorder->file();
        QVERIFY(QFileInfo(first).fileName().startsWith(u"skyvane-voice-"));
        QVERIFY(first.endsWith(u".m4a"));
        QCOMPARE(QFileInfo(first).absolutePath(), voiceRecordingDirectory().value_or(QString()));
        QCOMPARE(QFileInfo(first).absoluteDir().dirName(), QStringLiteral("skyvane-voice"));
        // The mask keeps the owner, group and other bits and drops the 0x0700 bits, which Qt uses
        // for the current user. What remains must be owner read and write only, that is mode 0600;
        // the folder, checked next, is 0700.
        QCOMPARE(QFileInfo(first).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFileInfo(QFileInfo(first).absolutePath()).permissions() & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // A second start discards the first recording and its file.
        QVERIFY(!awaitVoid(recorder->start()));
        QVERIFY(!QFileInfo::exists(first));
        const QString second = *recorder->file();
        QVERIFY(second != first);

        // 4500 ms on the manual clock must give a clip of exactly 4.5 seconds.
        clock->advance(4'500);
        const auto clip = await(recorder->stop());
        QVERIFY(clip.value);
        QCOMPARE(clip.value->bytes, QByteArray("AAC0END"));
        QCOMPARE(clip.value->durationSeconds, 4.5);
        QVERIFY(!recorder->recording());
        QVERIFY(!QFileInfo::exists(second));
        // Two recordings were started but only one was stopped: the second start discards the
        // first without going through a normal stop.
        QCOMPARE(state->stops, 1);
    }

    void durationClamp_data() {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<double>("seconds");
        QTest::newRow("at once") << qint64(0) << 0.0;
        // A clip is never reported as longer than 60 seconds, so 75 seconds on the clock come out
        // as 60.0.
        QTest::newRow("late stop") << qint64(75'000) << 60.0;
    }
    void durationClamp() {
        QFETCH(qint64, elapsedMs);
        QFETCH(double, seconds);
        auto recorder = makeRecorder();
        QVERIFY(!awaitVoid(recorder->start()));
        clock->advance(elapsedMs);
        const auto clip = await(recorder->stop());
        QVERIFY(clip.value);
        QCOMPARE(clip.value->durationSeconds, seconds);
    }

    void failures() {
        // One recorder goes through all the failures in turn, so each must leave it idle and able
        // to start again.
        auto recorder = makeRecorder();
        // Stop without a recording.
        QCOMPARE(errorText(await(recorder->stop()).error), QStringLiteral("录音失败"));

        state->hasInput = false;
        QCOMPARE(errorText(awaitVoid(recorder->start())), QStringLiteral("没有可用的麦克风"));
        QVERIFY(!recorder->recording());
        // The missing microphone is noticed before the capture is started at all.
        QCOMPARE(state->starts, 0);

        state->hasInput = true;
        state->startFails = true;
        QCOMPARE(errorText(awaitVoid(recorder->start())), QStringLiteral("录音失败"));
        QVERIFY(!recorder->recording());
        // The capture failed after it had been given a path, so whatever was created there must be
        // removed too.
        QVERIFY(!QFileInfo::exists(state->lastPath));

        // The file vanished under the recording: the state returns to idle.
        state->startFails = false;
        QVERIFY(!awaitVoid(recorder->start()));
        QFile::remove(*recorder->file());
        state->lastPath = QStringLiteral("/nonexistent/skyvane-voice-x.m4a");
        QCOMPARE(errorText(await(recorder->stop()).error), QStringLiteral("录音失败"));
        QVERIFY(!recorder->recording());
        QVERIFY(!recorder->file());

        // Reset on an idle recorder changes nothing.
        recorder->reset();
        QVERIFY(!recorder->recording());
    }

    void resetDeletesFile() {
        auto recorder = makeRecorder();
        QVERIFY(!awaitVoid(recorder->start()));
        const QString path = *recorder->file();
        recorder->reset();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!recorder->recording());
        // Resetting an active recording abandons the capture instead of stopping it, as no clip is
        // wanted.
        QCOMPARE(state->abandons, 1);
    }

    // The media back end must encode AAC into MPEG-4, or the first recording would fail.
    void backendEncodesAAC() {
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        QVERIFY2(format.isSupported(QMediaFormat::Encode),
                 "install gstreamer1.0-plugins-good and gstreamer1.0-libav");
    }

    // The real capture and player, as far as this machine has devices.
    void realAudioLayer() {
        MacVoiceRecorder recorder; // the Qt capture
        if (QMediaDevices::defaultAudioInput().isNull()) {
            QCOMPARE(errorText(awaitVoid(recorder.start())), QStringLiteral("没有可用的麦克风"));
            QVERIFY(!recorder.recording());
        } else {
            // Drops the manual clock, which would stand still while real sound is being recorded.
            Clock::setShared(nullptr);
            QVERIFY(!awaitVoid(recorder.start()));
            QTest::qWait(1500);
            const auto clip = await(recorder.stop());
            QVERIFY(clip.value);
            QVERIFY(clip.value->bytes.size() > 0);
        }
        std::unique_ptr<VoicePlayer> player(makeQtVoicePlayer(nullptr));
        QCOMPARE(player->hasOutput(), !QMediaDevices::defaultAudioOutput().isNull());
    }

    // Without the voice module the recorder fails as one that does not start, playing fails as an
    // undecodable recording, and no file is left behind.
    void withoutVoiceModule() {
        QTemporaryDir empty;
        FeatureModule::setDirectory(empty.path());
        // Has to be registered before the warning is printed. Qt Test also fails the test if the
        // message never comes, so this checks that the missing module is reported.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("skyvane_module_voice is missing")));
        {
            MacVoiceRecorder recorder;
            QCOMPARE(errorText(awaitVoid(recorder.start())), QStringLiteral("录音失败"));
            QVERIFY(!recorder.recording());
            QVERIFY(!recorder.file());
            const std::optional<QString> folder = voiceRecordingDirectory();
            QVERIFY(folder);
            // The folder may exist, but the failed start must not leave a recording in it.
            QVERIFY(QDir(*folder).entryList(QDir::Files).isEmpty());
        }
        std::unique_ptr<VoicePlayer> player(makeQtVoicePlayer(nullptr));
        // Without the module the player still claims an output, so that play() is reached and can
        // report the failure itself.
        QVERIFY(player->hasOutput());
        QSignalSpy failed(player.get(), &VoicePlayer::failed);
        player->play(QByteArray("recording"));
        // Checked right after play() with no event loop in between, so the signal has to be
        // emitted during the call.
        QCOMPARE(failed.count(), 1);
        // Stops pointing at the empty folder, which is deleted when this function ends.
        FeatureModule::setDirectory({});
    }
};

SKYVANE_TEST_MAIN(TestVoiceRecorder)
#include "tst_voicerecorder.moc"
