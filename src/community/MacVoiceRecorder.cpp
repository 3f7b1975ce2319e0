/*
 * Records a voice message through a VoiceCapture into a uniquely named file in a private folder
 * and returns it as bytes in memory. start() clears any earlier recording, creates the file and
 * fills file_ and startedMs_ before raising recording_; stop() needs all three, waits for the
 * capture to finish, reads the file and clears them through reset(). The path in file_ also
 * identifies the recording, so a stop() resumed after its wait can tell whether it is still the
 * current one.
 */
#include "community/MacVoiceRecorder.h"

#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace skyvane {

namespace {

// Removes recordings that a killed process left behind, once per process.
void sweepVoiceLeftovers(const QString& directory) {
    static bool swept = false;
    if (swept)
        return;
    swept = true;
    QDir dir(directory);
    const QStringList names =
        dir.entryList({QStringLiteral("skyvane-voice-*.m4a")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        QFile::remove(dir.filePath(name));
}

} // namespace

std::optional<QString> voiceRecordingDirectory() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return std::nullopt;
    const QString path = QDir(base).filePath(QStringLiteral("skyvane-voice"));
    // A folder someone else made, or a link, is not ours to record into.
    if (!makeOwnerOnlyFolder(path))
        return std::nullopt;
    return path;
}

// A null capture, the default, is replaced by the Qt one, so the methods use capture_ without a
// check.
MacVoiceRecorder::MacVoiceRecorder(std::unique_ptr<VoiceCapture> capture, QObject* parent)
    : QObject(parent), capture_(capture ? std::move(capture) : makeQtVoiceCapture()) {}

MacVoiceRecorder::~MacVoiceRecorder() {
    reset();
}

QCoro::Task<void> MacVoiceRecorder::start() {
    if (!capture_->hasInput())
        throw APIError::server(localizedText(QStringLiteral("没有可用的麦克风")));
    reset();
    const std::optional<QString> directory = voiceRecordingDirectory();
    if (!directory)
        throw APIError::server(localizedText(QStringLiteral("录音失败")));
    // Must run before the new file is created, because the sweep's name pattern would match that
    // file too.
    sweepVoiceLeftovers(*directory);
    const QString path =
        QDir(*directory)
            .filePath(QStringLiteral("skyvane-voice-%1.m4a")
                          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    // The file exists, owner-only, before the recorder opens it.
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw APIError::server(localizedText(QStringLiteral("录音失败")));
        file.setPermissions(kOwnerOnlyFile);
    }
    if (!capture_->start(path, kVoiceRecordingMaxMs)) {
        // file_ is not set yet, so reset() could not find this file later; it has to be removed
        // here.
        QFile::remove(path);
        throw APIError::server(localizedText(QStringLiteral("录音失败")));
    }
    file_ = path;
    startedMs_ = Clock::shared().monotonicMs();
    setRecording(true);
    co_return;
}

QCoro::Task<VoiceClip> MacVoiceRecorder::stop() {
    if (!recording_ || !file_ || !startedMs_)
        throw APIError::server(localizedText(QStringLiteral("录音失败")));
    // Taken before the wait below, so the time spent finishing the file does not count as recorded
    // sound.
    const qint64 elapsedMs = Clock::shared().monotonicMs() - *startedMs_;
    const QString path = *file_;
    // Lowered before the wait: a second stop() then throws at once, and a reset() in the meantime
    // deletes the file without abandoning the capture.
    setRecording(false);
    const std::shared_ptr<VoiceCapture> capture = capture_;
    // The recorder may be destroyed during the wait, so no member may be touched afterwards until
    // self has been checked.
    QPointer<MacVoiceRecorder> self(this);
    auto stopping = capture->stop();
    co_await std::move(stopping);
    // The chat went away, or a reset took the recording, while the file was being finished.
    if (!self)
        throw CancelledError();
    if (file_ != path) {
        throw APIError::server(localizedText(QStringLiteral("录音失败")));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reset();
        throw APIError::server(localizedText(QStringLiteral("录音失败")));
    }
    VoiceClip clip;
    clip.bytes = file.readAll();
    file.close();
    // An elapsed time of 2500 ms gives 2.5 s, and 61250 ms gives 60 s.
    clip.durationSeconds = std::clamp(double(elapsedMs) / 1000.0, 0.0, double(kVoiceRecordingMaxMs) / 1000.0);
    reset();
    co_return clip;
}

void MacVoiceRecorder::reset() {
    if (recording_)
        capture_->abandon();
    setRecording(false);
    startedMs_.reset();
    deleteFile();
}

void MacVoiceRecorder::deleteFile() {
    if (!file_)
        return;
    QFile::remove(*file_);
    file_.reset();
}

void MacVoiceRecorder::setRecording(bool recording) {
    if (recording_ == recording)
        return;
    recording_ = recording;
    Q_EMIT recordingChanged(recording);
}

} // namespace skyvane
