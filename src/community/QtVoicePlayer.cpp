/*
 * Plays one recording at a time through the voice module and keeps the playback in playback_ until
 * the next play(), a stop() or destruction. A module that does not load and a failure callback
 * from the module both surface as failed().
 */
#include "community/VoiceCapture.h"

#include "community/VoiceModule.h"
#include "ui/FeatureModule.h"

#include <QPointer>

namespace skyvane {

namespace {

class QtVoicePlayer final : public VoicePlayer {
public:
    explicit QtVoicePlayer(QObject* parent) : VoicePlayer(parent) {}

    // Without the voice module playing fails as an undecodable recording does, not as a missing
    // device.
    bool hasOutput() const override {
        const VoiceModule* module = FeatureModule::load<VoiceModule>(kVoiceModuleName);
        return !module || module->hasOutput();
    }

    void play(QByteArray recording) override {
        stop();
        VoiceModule* module = FeatureModule::load<VoiceModule>(kVoiceModuleName);
        if (!module) {
            // Emitted before play() returns, so the signal must be connected beforehand.
            Q_EMIT failed();
            return;
        }
        // The guarded pointer turns a callback that arrives after the player's destruction into a
        // no-op.
        QPointer<QtVoicePlayer> self(this);
        playback_ = module->play(std::move(recording), [self] {
            if (self)
                Q_EMIT self->failed();
        });
    }

    void stop() override { playback_.reset(); }

    ~QtVoicePlayer() override { stop(); }

private:
    std::unique_ptr<VoiceModulePlayback> playback_;
};

} // namespace

VoicePlayer* makeQtVoicePlayer(QObject* parent) {
    return new QtVoicePlayer(parent);
}

} // namespace skyvane
