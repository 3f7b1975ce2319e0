#pragma once

#include "community/VoiceCapture.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace skyvane {

inline constexpr qint64 kVoiceRecordingMaxMs = 60'000;

struct VoiceClip {
    QByteArray bytes;
    double durationSeconds = 0; // 0 to 60
};

// The private folder recordings are written to: "skyvane-voice" under XDG_RUNTIME_DIR, else under
// the cache location, mode 0700. Created when missing; none when it cannot be made private.
std::optional<QString> voiceRecordingDirectory();

// Records one voice message at a time for a chat. A recording lives in a private file only
// between start and stop: stop reads it into memory and deletes it. Main thread only.
class MacVoiceRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
public:
    explicit MacVoiceRecorder(std::unique_ptr<VoiceCapture> capture = {}, QObject* parent = nullptr);
    ~MacVoiceRecorder() override;

    bool recording() const { return recording_; }
    // The file of the running recording, for tests.
    const std::optional<QString>& file() const { return file_; }

    // Starts a recording of at most 60 seconds, discarding one still held. Throws APIError::server
    // with "没有可用的麦克风" when there is no input and "录音失败" when the recorder does not start;
    // nothing changes then.
    QCoro::Task<void> start();
    // Ends the recording and hands back its bytes and its length, measured from the start on the
    // shared clock and clamped to 0-60 s. Throws "录音失败" without a recording.
    QCoro::Task<VoiceClip> stop();
    // Stops and forgets any recording and deletes its file. Never throws.
    void reset();

Q_SIGNALS:
    void recordingChanged(bool recording);

private:
    void setRecording(bool recording);
    void deleteFile();

    // Shared with a stop that is still finishing the file when the recorder goes away.
    std::shared_ptr<VoiceCapture> capture_;
    bool recording_ = false;
    std::optional<QString> file_;
    std::optional<qint64> startedMs_; // on the shared clock's monotonic scale
};

} // namespace skyvane
