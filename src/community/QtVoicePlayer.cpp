#include "community/VoiceCapture.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace skyvane {

namespace {

// Plays a recording held in memory: nothing of it is written to disk.
class QtVoicePlayer final : public VoicePlayer {
public:
    explicit QtVoicePlayer(QObject* parent) : VoicePlayer(parent) {}

    bool hasOutput() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }

    void play(QByteArray recording) override {
        stop();
        output_ = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
        player_ = new QMediaPlayer(this);
        player_->setAudioOutput(output_);
        buffer_ = new QBuffer(this);
        buffer_->setData(recording);
        buffer_->open(QIODevice::ReadOnly);
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] { Q_EMIT failed(); });
        player_->setSourceDevice(buffer_, QUrl(QStringLiteral("voice.m4a")));
        player_->play();
    }

    void stop() override {
        if (player_)
            player_->stop();
        delete player_;
        delete output_;
        delete buffer_;
        player_ = nullptr;
        output_ = nullptr;
        buffer_ = nullptr;
    }

    ~QtVoicePlayer() override { stop(); }

private:
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    QBuffer* buffer_ = nullptr;
};

} // namespace

VoicePlayer* makeQtVoicePlayer(QObject* parent) {
    return new QtVoicePlayer(parent);
}

} // namespace skyvane
