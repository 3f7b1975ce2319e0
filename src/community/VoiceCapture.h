#pragma once

// What the voice recorder needs of the platform: an audio input that writes one AAC recording to a
// file, and a player for a downloaded recording. The Qt Multimedia forms live in
// QtVoiceCapture.cpp and QtVoicePlayer.cpp; tests hand the recorder and the chat fakes.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace skyvane {

class VoiceCapture {
public:
    virtual ~VoiceCapture() = default;
    // Whether the system offers a default audio input at all (none, or hidden by a sandbox).
    virtual bool hasInput() const = 0;
    // Starts writing an MPEG-4 AAC recording (mono, 44.1 kHz) to `path`, ending by itself after
    // `maxMs`. False when the recorder does not start or no encoder is available.
    virtual bool start(const QString& path, qint64 maxMs) = 0;
    // Stops and waits, for a bounded time, until the file has been finished. Never throws.
    virtual QCoro::Task<void> stop() = 0;
    // Stops at once without waiting for the file.
    virtual void abandon() = 0;
};

// Makes the Qt Multimedia capture (the GStreamer back end on Linux).
std::unique_ptr<VoiceCapture> makeQtVoiceCapture();

class VoicePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the system offers an audio output device.
    virtual bool hasOutput() const = 0;
    // Plays the recording from the start, replacing whatever played before.
    virtual void play(QByteArray recording) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // Playback failed after it started (an undecodable file, a lost device).
    void failed();
};

// Makes the Qt Multimedia player.
VoicePlayer* makeQtVoicePlayer(QObject* parent);

} // namespace skyvane
