// Voice recording and playback with Qt Multimedia (the GStreamer back end on Linux).

#include "community/VoiceModule.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>
#include <QtPlugin>

namespace skyvane {

namespace {

// Records the default microphone to an MPEG-4 AAC file and plays recordings from memory, behind a
// plugin object the host loads through the module interface. The plugin checks device and encoder,
// then hands the caller an object that is already recording or playing. That object owns its Qt
// Multimedia parts, and destroying it ends the work. The plugin keeps no list of them, so a
// recording and a playback share no state here.
class QtVoiceRecording final : public VoiceModuleRecording {
public:
    QtVoiceRecording() : input_(new QAudioInput()), recorder_(new QMediaRecorder()) {}

    // Binds the session and starts; false when the recorder refuses at once.
    bool start(const QAudioDevice& device, const QMediaFormat& format, const QString& path, qint64 maxMs) {
        input_->setDevice(device);
        session_.setAudioInput(input_.get());
        session_.setRecorder(recorder_.get());
        recorder_->setMediaFormat(format);
        recorder_->setAudioChannelCount(1);
        recorder_->setAudioSampleRate(44100);
        recorder_->setQuality(QMediaRecorder::NormalQuality);
        recorder_->setEncodingMode(QMediaRecorder::ConstantQualityEncoding);
        recorder_->setOutputLocation(QUrl::fromLocalFile(path));
        // Connected before record(), so an error raised inside that call already sets failed_ when
        // start() returns its result.
        QObject::connect(recorder_.get(), &QMediaRecorder::errorOccurred, recorder_.get(),
                         [this] { failed_ = true; });
        // The cap: the recorder stops writing by itself once a minute is on file.
        QPointer<QMediaRecorder> recorder = recorder_.get();
        // The cap acts on the recorder's duration reports: with maxMs 60000, a report of 59900
        // passes and one of 60000 or more stops it, so the file can run slightly over.
        QObject::connect(recorder_.get(), &QMediaRecorder::durationChanged, recorder_.get(),
                         [recorder, maxMs](qint64 ms) {
                             if (recorder && ms >= maxMs)
                                 recorder->stop();
                         });
        recorder_->record();
        return !failed_ && recorder_->error() == QMediaRecorder::NoError;
    }

    // Only asks for the stop; the file may still be being finished on return, so callers wait
    // until isStopped() is true.
    void stop() override { recorder_->stop(); }
    bool isStopped() const override { return recorder_->recorderState() == QMediaRecorder::StoppedState; }

    ~QtVoiceRecording() override {
        recorder_->stop();
        // The session holds plain pointers, and recorder_ and input_, declared after it, are
        // destroyed before it: both are detached first.
        session_.setRecorder(nullptr);
        session_.setAudioInput(nullptr);
    }

private:
    QMediaCaptureSession session_;
    std::unique_ptr<QAudioInput> input_;
    std::unique_ptr<QMediaRecorder> recorder_;
    bool failed_ = false;
};

// Plays a recording held in memory: nothing of it is written to disk.
class QtVoicePlayback final : public VoiceModulePlayback {
public:
    QtVoicePlayback(QByteArray recording, std::function<void()> failed)
        : output_(QMediaDevices::defaultAudioOutput()) {
        player_.setAudioOutput(&output_);
        // QBuffer takes new data only while closed, so this precedes open().
        buffer_.setData(recording);
        buffer_.open(QIODevice::ReadOnly);
        // `failed` must hold a callable: an empty std::function would throw when invoked.
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [failed = std::move(failed)] { failed(); });
        // The data comes from the buffer; the URL is only a name that hints at the format.
        player_.setSourceDevice(&buffer_, QUrl(QStringLiteral("voice.m4a")));
        player_.play();
    }

    ~QtVoicePlayback() override { player_.stop(); }

private:
    QAudioOutput output_;
    QBuffer buffer_;
    QMediaPlayer player_; // last: it goes first, before the buffer it reads
};

} // namespace

// Stateless: each call asks for the current default device, so one plugged in later is found.
class QtVoiceModule final : public QObject, public VoiceModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.skyvane.VoiceModule/1")
    Q_INTERFACES(skyvane::VoiceModule)
public:
    bool hasInput() const override { return !QMediaDevices::defaultAudioInput().isNull(); }
    bool hasOutput() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }

    std::unique_ptr<VoiceModuleRecording> record(const QString& path, qint64 maxMs) override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return nullptr;
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        if (!format.isSupported(QMediaFormat::Encode))
            return nullptr;
        auto recording = std::make_unique<QtVoiceRecording>();
        // On refusal the unique_ptr destroys the recording, whose destructor stops and detaches
        // the recorder.
        if (!recording->start(device, format, path, maxMs))
            return nullptr;
        return recording;
    }

    std::unique_ptr<VoiceModulePlayback> play(QByteArray recording, std::function<void()> failed) override {
        return std::make_unique<QtVoicePlayback>(std::move(recording), std::move(failed));
    }
};

} // namespace skyvane

#include "QtVoiceModule.moc"
