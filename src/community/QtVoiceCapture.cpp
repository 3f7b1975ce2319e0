#include "community/VoiceCapture.h"

#include "community/VoiceModule.h"
#include "net/Clock.h"
#include "ui/FeatureModule.h"

#include <memory>

namespace skyvane {

namespace {

// How long a stop waits for the recorder to finish the file before reading what is there.
constexpr qint64 kVoiceFinishWaitMs = 3000;
constexpr qint64 kVoiceFinishPollMs = 20;

class QtVoiceCapture final : public VoiceCapture {
public:
    // Without the voice module there is no telling; the start then fails as a recorder that does
    // not start.
    bool hasInput() const override {
        const VoiceModule* module = FeatureModule::load<VoiceModule>(kVoiceModuleName);
        return !module || module->hasInput();
    }

    bool start(const QString& path, qint64 maxMs) override {
        abandon();
        VoiceModule* module = FeatureModule::load<VoiceModule>(kVoiceModuleName);
        if (!module)
            return false;
        recording_ = module->record(path, maxMs);
        return recording_ != nullptr;
    }

    QCoro::Task<void> stop() override {
        // Held here, so that an abandon while the file is being finished cannot pull it away.
        const std::shared_ptr<VoiceModuleRecording> recording = recording_;
        if (recording)
            recording->stop();
        const qint64 deadline = Clock::shared().monotonicMs() + kVoiceFinishWaitMs;
        while (recording && recording == recording_ && !recording->isStopped() &&
               Clock::shared().monotonicMs() < deadline) {
            auto waiting = Clock::shared().wait(kVoiceFinishPollMs);
            co_await std::move(waiting);
        }
        if (recording && recording == recording_)
            recording_.reset();
    }

    void abandon() override {
        if (recording_)
            recording_->stop();
        recording_.reset();
    }

    ~QtVoiceCapture() override { abandon(); }

private:
    std::shared_ptr<VoiceModuleRecording> recording_;
};

} // namespace

std::unique_ptr<VoiceCapture> makeQtVoiceCapture() {
    return std::make_unique<QtVoiceCapture>();
}

} // namespace skyvane
