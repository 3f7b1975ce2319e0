#include "community/VoiceCapture.h"

#include "net/Clock.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

namespace skyvane {

namespace {

// How long a stop waits for the recorder to finish the file before reading what is there.
constexpr qint64 kVoiceFinishWaitMs = 3000;
constexpr qint64 kVoiceFinishPollMs = 20;

class QtVoiceCapture final : public VoiceCapture {
public:
    bool hasInput() const override { return !QMediaDevices::defaultAudioInput().isNull(); }

    bool start(const QString& path, qint64 maxMs) override {
        abandon();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return false;
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        if (!format.isSupported(QMediaFormat::Encode))
            return false;
        input_ = new QAudioInput(device);
        recorder_ = new QMediaRecorder();
        session_ = new QMediaCaptureSession();
        session_->setAudioInput(input_);
        session_->setRecorder(recorder_);
        recorder_->setMediaFormat(format);
        recorder_->setAudioChannelCount(1);
        recorder_->setAudioSampleRate(44100);
        recorder_->setQuality(QMediaRecorder::NormalQuality);
        recorder_->setEncodingMode(QMediaRecorder::ConstantQualityEncoding);
        recorder_->setOutputLocation(QUrl::fromLocalFile(path));
        failed_ = false;
        QObject::connect(recorder_, &QMediaRecorder::errorOccurred, recorder_, [this] { failed_ = true; });
        // The cap: the recorder stops writing by itself once a minute is on file.
        QPointer<QMediaRecorder> recorder = recorder_;
        QObject::connect(recorder_, &QMediaRecorder::durationChanged, recorder_,
                         [recorder, maxMs](qint64 ms) {
                             if (recorder && ms >= maxMs)
                                 recorder->stop();
                         });
        recorder_->record();
        if (failed_ || recorder_->error() != QMediaRecorder::NoError) {
            abandon();
            return false;
        }
        return true;
    }

    QCoro::Task<void> stop() override {
        QPointer<QMediaRecorder> recorder = recorder_;
        if (recorder)
            recorder->stop();
        const qint64 deadline = Clock::shared().monotonicMs() + kVoiceFinishWaitMs;
        while (recorder && recorder->recorderState() != QMediaRecorder::StoppedState &&
               Clock::shared().monotonicMs() < deadline) {
            auto waiting = Clock::shared().wait(kVoiceFinishPollMs);
            co_await std::move(waiting);
        }
        if (recorder == recorder_)
            release();
    }

    void abandon() override {
        if (recorder_)
            recorder_->stop();
        release();
    }

    ~QtVoiceCapture() override { abandon(); }

private:
    void release() {
        delete session_;
        delete recorder_;
        delete input_;
        session_ = nullptr;
        recorder_ = nullptr;
        input_ = nullptr;
    }

    QMediaCaptureSession* session_ = nullptr;
    QMediaRecorder* recorder_ = nullptr;
    QAudioInput* input_ = nullptr;
    bool failed_ = false;
};

} // namespace

std::unique_ptr<VoiceCapture> makeQtVoiceCapture() {
    return std::make_unique<QtVoiceCapture>();
}

} // namespace skyvane
