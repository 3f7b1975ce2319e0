#pragma once

// The voice module's interface: Qt Multimedia lives in the module (module/QtVoiceModule.cpp), so
// the client loads it only when a voice message is first recorded or played.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace skyvane {

// One recording in progress; destroying it stops the recorder at once.
class VoiceModuleRecording {
public:
    virtual ~VoiceModuleRecording() = default;
    virtual void stop() = 0;
    // Whether the recorder has finished writing the file.
    virtual bool isStopped() const = 0;
};

// One recording playing; destroying it stops the playback.
class VoiceModulePlayback {
public:
    virtual ~VoiceModulePlayback() = default;
};

class VoiceModule {
public:
    virtual ~VoiceModule() = default;
    virtual bool hasInput() const = 0;
    virtual bool hasOutput() const = 0;
    // Starts writing an MPEG-4 AAC recording (mono, 44.1 kHz) to `path`, ending by itself after
    // `maxMs`; null when the recorder does not start or no encoder is available.
    virtual std::unique_ptr<VoiceModuleRecording> record(const QString& path, qint64 maxMs) = 0;
    // Plays the recording from memory; `failed` runs on this thread when playback fails after it
    // started.
    virtual std::unique_ptr<VoiceModulePlayback> play(QByteArray recording, std::function<void()> failed) = 0;
};

inline constexpr char kVoiceModuleName[] = "skyvane_module_voice";

} // namespace skyvane

Q_DECLARE_INTERFACE(skyvane::VoiceModule, "org.skyvane.VoiceModule/1")
