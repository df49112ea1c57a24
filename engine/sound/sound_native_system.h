#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/core/object/object.h"
#include "engine/sound/sound_effect_parameters.h"
#include "engine/sound/sound_multi_band_eq.h"
#include "engine/sound/sound_reverb.h"
#include "engine/sound/sound_source.h"
#include "engine/sound/sound_system.h"
#include "platform/audio/audio_engine.h"

class cSoundAuxEffect;
class cSoundEqEffect;
class cSoundPitchShifter;
class cSoundMasterEffect;
class cSoundCompressor;
class cSoundLimiter;

// The sound system's back end on our mixer: a fixed graph of submixes
// (zones -> EQ -> final mix -> master, reverb inputs -> reverb slots -> EQ)
// with our equalisers, dynamics and reverb, the output matrix from the
// internal mix to the device, and the reverb slots' bookkeeping. Owned by
// sSound; mLock is held around every change of the graph and its matrices.
class sSound::NativeSystemXAudio2 {
public:
    static constexpr uint32_t kSlotNum = 4;
    static constexpr uint32_t kZoneNum = 4;
    static constexpr uint32_t kReverbInputNum = 4;

    // The two platform settings the game's sound system writes through the
    // property "NativeSystemWindows"; nothing in the sound engine reads them.
    class WinProperty : public KxObject {
        KX_DTI_DECLARE(WinProperty)

    public:
        explicit WinProperty(NativeSystemXAudio2* owner = nullptr) : mpOwner(owner) {}
        void registerProperties(KxPropertyList* list) override;
        bool getEncryption() const { return mpOwner && mpOwner->mEncryption; }
        void setEncryption(bool on);
        uint32_t getCipherKey() const { return mpOwner ? mpOwner->mCipherKey : 0; }
        void setCipherKey(uint32_t key);

    private:
        NativeSystemXAudio2* mpOwner;
    };

    struct Config {
        uint32_t outputChannels = 6; // internal mix, 6 or 8
        uint32_t reverbChannels = 1; // 1 or 2
        platform::audio::AudioBackend backend = platform::audio::AudioBackend::Automatic;
        uint32_t nullDeviceChannels = 2;
        cSoundCompressor* compressor = nullptr;
        cSoundLimiter* limiter = nullptr;
    };

    // What getReverbParameters reports: a reverb slot's record with three
    // fixed words, or one equaliser's bands.
    struct ParameterRecord {
        SoundReverbParameters reverb;
        float fixedWords[3] = {100.0f, 20000.0f, -400.0f};
        uint32_t bandMask = 0;
        float frequency[4] = {};
        float gain[4] = {};
        float q[4] = {};
    };

    explicit NativeSystemXAudio2(const Config& config);
    ~NativeSystemXAudio2();

    // Slot 11: the engine and the voice graph; false (and silent) when no
    // device opens.
    bool initialise();
    // Slot 12: every voice and the engine go.
    void shutdownEngine();
    // Slot 15.
    uint32_t getSlot15Value() const { return 100; }
    // Slot 16: configuration hook, ignored.
    void configure(uint32_t, uint32_t) {}
    // Slot 17: an EQ block sets the bands of equaliser 0-8 (as slot 18
    // numbers them); a reverb block for slot 0-3 creates the slot when the
    // engine runs and it is missing, then stores the parameters and level.
    // Other kinds and indices change nothing.
    void applyEffectParameters(const SoundEffectBlock& block);
    // Slot 18: kind 0 a reverb slot 0-3 that exists; kind 1 an equaliser
    // (0-3 zones, 4-7 reverb slot 0's inputs, 8 the EQ submix).
    bool getReverbParameters(uint32_t kind, uint32_t index, ParameterRecord& out);
    // Slot 19: -1 not created (or slot above 3), 0 created.
    int32_t getReverbState(uint32_t slot) const;
    // Slot 20.
    uint32_t getCapability() const { return 1; }
    // Slot 24: channels 0, 1, 4-7 of a reverb slot's output; then the
    // slot's matrix is rebuilt. Centre and LFE are never switched.
    void setReverbChannel(uint32_t slot, uint32_t channel, bool on);
    // Slot 25.
    bool isChannelEnabled(uint32_t slot, uint32_t channel) const;
    // Slot 26: gains = centre, LFE, surround L/R, enhance L/R (linear).
    void rebuildOutputMatrix(const float gains[6]);
    // Slot 27.
    uint32_t getDeviceChannelNum() const { return mDeviceChannelNum; }
    // Slots 38/39: the audibility threshold, dB at the interface.
    float getSilentDetectThreshold() const;
    void setSilentDetectThreshold(float db);

    // Creates reverb slot s (1-3 on demand; 0 at initialisation).
    bool createReverbSlot(uint32_t slot);
    void setReverbParameters(uint32_t slot, const SoundReverbParameters& parameters);
    void rebuildReverbMatrix(uint32_t slot);

    // Where a voice's reverb send goes: slot `group`'s submix for bus -1,
    // its input `bus` for 0-3; null when the slot does not exist.
    platform::audio::AudioSubmixVoice* getReverbTarget(uint32_t group, int32_t bus) const;

    // Slot 29: creates the four pitch shifters and their mono submixes where
    // missing; stores and returns the flag.
    bool enableAuxUnits(bool enable);
    // Slots 30/31: the units go (their submixes first); disabled, no field.
    void releaseAuxUnits();
    // Slot 33: the stream's auxiliary value (its parameter, else the
    // designated user field of its request) in cents; when not 0 the first
    // unit that exists, is free and not started, shifted by it; -1 when
    // none, no value or disabled.
    int32_t assignAuxUnit(const cSoundStreamHandle& stream);
    void freeAuxUnit(int32_t index);
    // Slot 34: false without period data.
    bool attachAuxSource(uint32_t index, const rSoundSource::Period* periods, uint32_t periodCount, uint32_t loopStart,
                         uint32_t loopEnd, uint32_t startPosition);
    // Slot 32: whether a source can go through an auxiliary unit: a null
    // source, or one channel with a period table.
    static bool isPeriodicMonoSource(const rSoundSource* source);
    // Slot 37: null outside 0-3 or when not created.
    cSoundPitchShifter* getAuxUnit(uint32_t index) const;
    platform::audio::AudioSubmixVoice* getAuxMix(uint32_t index) const;
    void setAuxRequestField(int32_t field) { mAuxRequestField = field; }
    int32_t getAuxRequestField() const { return mAuxRequestField; }

    WinProperty& getWinProperty() { return mWinProperty; }

    bool isReady() const { return mIsReady; }
    bool hadCriticalError() const { return mEngine && mEngine->hadCriticalError(); }
    platform::audio::AudioEngine* getEngine() const { return mEngine.get(); }
    platform::audio::AudioSubmixVoice* getFinalMix() const { return mpFinalMix; }
    platform::audio::AudioSubmixVoice* getEqMix() const { return mpEqMix; }
    platform::audio::AudioSubmixVoice* getZoneMix(uint32_t i) const { return mpZoneMix[i]; }
    platform::audio::AudioSubmixVoice* getReverbMix(uint32_t s) const { return mpReverbMix[s]; }
    platform::audio::AudioSubmixVoice* getReverbInput(uint32_t s, uint32_t j) const { return mpReverbInput[s][j]; }
    platform::audio::AudioMasterVoice* getMasteringVoice() const { return mpMasteringVoice; }
    // Destination-major (device x internal) levels of the final mix.
    static void buildOutputMatrix(uint32_t internal, uint32_t device, const float gains[6], float* outMatrix);

private:
    cSoundEqEffect* getEqEffect(uint32_t index) const;

    Config mConfig;
    std::unique_ptr<platform::audio::AudioEngine> mEngine;
    platform::audio::AudioMasterVoice* mpMasteringVoice = nullptr;
    uint32_t mDeviceChannelNum = 2;
    platform::audio::AudioSubmixVoice* mpFinalMix = nullptr;
    platform::audio::AudioSubmixVoice* mpEqMix = nullptr;
    platform::audio::AudioSubmixVoice* mpZoneMix[kZoneNum] = {};
    platform::audio::AudioSubmixVoice* mpReverbInput[kSlotNum][kReverbInputNum] = {};
    platform::audio::AudioSubmixVoice* mpReverbMix[kSlotNum] = {};
    std::unique_ptr<cSoundMasterEffect> mMasterEffect;
    std::unique_ptr<cSoundEqEffect> mEqEffect;
    std::unique_ptr<cSoundEqEffect> mZoneEqEffect[kZoneNum];
    std::unique_ptr<cSoundEqEffect> mReverbInputEqEffect[kSlotNum][kReverbInputNum];
    std::unique_ptr<cSoundReverb> mReverb[kSlotNum];
    std::unique_ptr<cSoundPitchShifter> mAuxUnit[kSlotNum];
    std::unique_ptr<cSoundAuxEffect> mAuxEffect[kSlotNum];
    platform::audio::AudioSubmixVoice* mpAuxMix[kSlotNum] = {};
    bool mAuxInUse[kSlotNum] = {};
    bool mAuxEnabled = false;
    int32_t mAuxRequestField = -1;
    int32_t mReverbState[kSlotNum] = {-1, -1, -1, -1};
    float mChannelGain[kSlotNum][8];
    float mOutputGains[6] = {};
    bool mIsReady = false;
    // Linear; 0 reads as -96 dB. Set by the game thread, read by the sound threads.
    std::atomic<float> mSilentDetectThreshold = 0.0f;
    // Held around every change of the graph, its routes and matrices.
    mutable std::recursive_mutex mLock;
    uint32_t mCipherKey = 0;
    bool mEncryption = false;
    WinProperty mWinProperty{this};
};
