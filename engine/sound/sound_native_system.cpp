#include "engine/sound/sound_native_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

#include "engine/sound/sound_compressor.h"
#include "engine/sound/sound_native_effects.h"
#include "engine/sound/sound_pitch_shifter.h"

using namespace platform::audio;

KX_DTI_DEFINE(sSound::NativeSystemXAudio2::WinProperty, KxObject, 0, 0)

namespace {

constexpr float kDefaultChannelGain[8] = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kEightChannelReverbGain = 0.8164966f;

enum Gain : uint32_t { Centre, Lfe, SurroundL, SurroundR, EnhanceL, EnhanceR };
enum Speaker : uint32_t { FL, FR, C, LFE, SL, SR, BL, BR };

bool route(AudioVoice* voice, AudioVoice* target)
{
    return voice && target && voice->setOutputVoices(&target, 1);
}

} // namespace

void sSound::NativeSystemXAudio2::WinProperty::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &WinProperty::getEncryption, &WinProperty::setEncryption>(this, "Encryption"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &WinProperty::getCipherKey, &WinProperty::setCipherKey>(this, "CipherKey"));
}

void sSound::NativeSystemXAudio2::WinProperty::setEncryption(bool on)
{
    if (mpOwner) {
        mpOwner->mEncryption = on;
    }
}

void sSound::NativeSystemXAudio2::WinProperty::setCipherKey(uint32_t key)
{
    if (mpOwner) {
        mpOwner->mCipherKey = key;
    }
}

sSound::NativeSystemXAudio2::NativeSystemXAudio2(const Config& config) : mConfig(config)
{
    for (auto& row : mChannelGain) {
        std::copy(std::begin(kDefaultChannelGain), std::end(kDefaultChannelGain), row);
    }
    const float minus3 = std::pow(10.0f, -3.0f / 20.0f);
    std::fill(std::begin(mOutputGains), std::end(mOutputGains), minus3);
}

sSound::NativeSystemXAudio2::~NativeSystemXAudio2()
{
    shutdownEngine();
}

void sSound::NativeSystemXAudio2::buildOutputMatrix(uint32_t internal, uint32_t device, const float gains[6],
                                                    float* outMatrix)
{
    const uint32_t n = internal;
    std::fill_n(outMatrix, device * n, 0.0f);
    auto at = [&](uint32_t d, uint32_t s) -> float& { return outMatrix[d * n + s]; };
    const float c = gains[Centre], l = gains[Lfe], sL = gains[SurroundL], sR = gains[SurroundR];
    const float eL = gains[EnhanceL], eR = gains[EnhanceR];
    if ((internal == 6 || internal == 8) && device == internal) {
        for (uint32_t i = 0; i < n; ++i) {
            at(i, i) = 1.0f;
        }
    } else if (internal == 6 && device == 2) {
        at(0, FL) = 1.0f, at(0, C) = c, at(0, LFE) = l, at(0, SL) = sL;
        at(1, FR) = 1.0f, at(1, C) = c, at(1, LFE) = l, at(1, SR) = sR;
    } else if (internal == 6 && device == 8) {
        for (uint32_t i = 0; i < 4; ++i) {
            at(i, i) = 1.0f;
        }
        // Destinations 4/6 and 5/7 exchanged.
        at(6, SL) = sL, at(7, SR) = sR, at(4, SL) = eL, at(5, SR) = eR;
    } else if (internal == 8 && device == 2) {
        at(0, FL) = 1.0f, at(0, C) = c, at(0, LFE) = l, at(0, SL) = sL, at(0, BL) = eL;
        at(1, FR) = 1.0f, at(1, C) = c, at(1, LFE) = l, at(1, SR) = sR, at(1, BR) = eR;
    } else if (internal == 8 && device == 6) {
        for (uint32_t i = 0; i < 4; ++i) {
            at(i, i) = 1.0f;
        }
        at(4, SL) = sL, at(4, BL) = eL, at(5, SR) = sR, at(5, BR) = eR;
    } else {
        return;
    }
    if (internal == 8) {
        // The 8-channel mix carries its back pair in columns 4-5.
        for (uint32_t d = 0; d < device; ++d) {
            std::swap(at(d, 4), at(d, 6));
            std::swap(at(d, 5), at(d, 7));
        }
    }
}

bool sSound::NativeSystemXAudio2::initialise()
{
    std::lock_guard guard(mLock);
    mEngine = std::make_unique<AudioEngine>(mConfig.backend, mConfig.nullDeviceChannels);
    mIsReady = false;
    if (!mEngine->isReady()) {
        return false;
    }
    mDeviceChannelNum = mEngine->getDeviceChannels();
    mMasterEffect = std::make_unique<cSoundMasterEffect>(mConfig.compressor, mConfig.limiter);
    mpMasteringVoice = mEngine->createMasterVoice(mDeviceChannelNum);
    mIsReady = mpMasteringVoice != nullptr;
    if (!mIsReady) {
        return false;
    }
    mpMasteringVoice->setEffect(mMasterEffect.get());
    const uint32_t c = mConfig.outputChannels;
    mpFinalMix = mEngine->createSubmixVoice(c, 4);
    mpEqMix = mEngine->createSubmixVoice(c, 3);
    route(mpEqMix, mpFinalMix);
    mEqEffect = std::make_unique<cSoundEqEffect>();
    mpEqMix->setEffect(mEqEffect.get());
    for (uint32_t i = 0; i < kZoneNum; ++i) {
        mpZoneMix[i] = mEngine->createSubmixVoice(c, 2);
        route(mpZoneMix[i], mpEqMix);
        mZoneEqEffect[i] = std::make_unique<cSoundEqEffect>();
        mpZoneMix[i]->setEffect(mZoneEqEffect[i].get());
    }
    createReverbSlot(0);
    for (uint32_t s = 0; s < kSlotNum; ++s) {
        setReverbParameters(s, SoundReverbParameters{});
    }
    rebuildOutputMatrix(mOutputGains);
    mEngine->startEngine();
    return true;
}

bool sSound::NativeSystemXAudio2::createReverbSlot(uint32_t slot)
{
    std::lock_guard guard(mLock);
    if (!mIsReady || slot >= kSlotNum) {
        return false;
    }
    if (mReverbState[slot] == 0) {
        return true;
    }
    const uint32_t r = mConfig.reverbChannels;
    if (!mReverb[slot]) {
        mReverb[slot] = std::make_unique<cSoundReverb>();
    }
    mpReverbMix[slot] = mEngine->createSubmixVoice(r, 2);
    if (!mpReverbMix[slot]) {
        return false;
    }
    mpReverbMix[slot]->setEffect(mReverb[slot].get());
    route(mpReverbMix[slot], mpEqMix);
    for (uint32_t j = 0; j < kReverbInputNum; ++j) {
        mpReverbInput[slot][j] = mEngine->createSubmixVoice(r, 1);
        mReverbInputEqEffect[slot][j] = std::make_unique<cSoundEqEffect>();
        mpReverbInput[slot][j]->setEffect(mReverbInputEqEffect[slot][j].get());
        route(mpReverbInput[slot][j], mpReverbMix[slot]);
    }
    mReverbState[slot] = 0;
    rebuildReverbMatrix(slot);
    return true;
}

void sSound::NativeSystemXAudio2::setReverbParameters(uint32_t slot, const SoundReverbParameters& parameters)
{
    std::lock_guard guard(mLock);
    if (slot >= kSlotNum) {
        return;
    }
    if (!mReverb[slot]) {
        mReverb[slot] = std::make_unique<cSoundReverb>();
    }
    mReverb[slot]->setParameters(parameters);
}

void sSound::NativeSystemXAudio2::rebuildReverbMatrix(uint32_t slot)
{
    std::lock_guard guard(mLock);
    if (slot >= kSlotNum || !mpReverbMix[slot] || !mpEqMix) {
        return;
    }
    const uint32_t c = mConfig.outputChannels, r = mConfig.reverbChannels;
    const float g = c == 6 ? 1.0f : kEightChannelReverbGain;
    float matrix[8 * 2] = {};
    for (uint32_t out = 0; out < c; ++out) {
        matrix[out * r + out % r] = mChannelGain[slot][out] * g;
    }
    mpReverbMix[slot]->setOutputMatrix(mpEqMix, matrix);
}

void sSound::NativeSystemXAudio2::setReverbChannel(uint32_t slot, uint32_t channel, bool on)
{
    std::lock_guard guard(mLock);
    if (slot >= kSlotNum || channel >= 8 || channel == 2 || channel == 3) {
        return;
    }
    mChannelGain[slot][channel] = on ? 1.0f : 0.0f;
    rebuildReverbMatrix(slot);
}

bool sSound::NativeSystemXAudio2::isChannelEnabled(uint32_t slot, uint32_t channel) const
{
    std::lock_guard guard(mLock);
    return slot < kSlotNum && channel < 8 && mChannelGain[slot][channel] != 0.0f;
}

void sSound::NativeSystemXAudio2::rebuildOutputMatrix(const float gains[6])
{
    std::lock_guard guard(mLock);
    std::copy_n(gains, 6, mOutputGains);
    if (!mpFinalMix || !mpMasteringVoice) {
        return;
    }
    float matrix[8 * 8];
    buildOutputMatrix(mConfig.outputChannels, mDeviceChannelNum, gains, matrix);
    mpFinalMix->setOutputMatrix(mpMasteringVoice, matrix);
}

int32_t sSound::NativeSystemXAudio2::getReverbState(uint32_t slot) const
{
    std::lock_guard guard(mLock);
    return slot < kSlotNum ? mReverbState[slot] : -1;
}

bool sSound::NativeSystemXAudio2::getReverbParameters(uint32_t kind, uint32_t index, ParameterRecord& out)
{
    std::lock_guard guard(mLock);
    if (kind == 0) {
        if (index >= kSlotNum || mReverbState[index] != 0) {
            return false;
        }
        out.reverb = mReverb[index]->getParameters();
        out.fixedWords[0] = out.reverb.earlyReflectionScaler;
        out.fixedWords[1] = out.reverb.lfReference;
        out.fixedWords[2] = out.reverb.roomLF;
        return true;
    }
    if (kind != 1 || index > 8) {
        return false;
    }
    cSoundEqEffect* effect = getEqEffect(index);
    if (!effect) {
        return false;
    }
    std::lock_guard eqGuard(effect->lock());
    const cSoundMultiBandEQ& eq = effect->getEq();
    out.bandMask = eq.getBandMask();
    for (uint32_t b = 0; b < 4; ++b) {
        out.frequency[b] = eq.getBandFreq(b);
        out.gain[b] = eq.getBandGain(b);
        out.q[b] = eq.getBandQ(b);
    }
    return true;
}

cSoundEqEffect* sSound::NativeSystemXAudio2::getEqEffect(uint32_t index) const
{
    return index < 4   ? mZoneEqEffect[index].get()
           : index < 8 ? mReverbInputEqEffect[0][index - 4].get()
                       : mEqEffect.get();
}

void sSound::NativeSystemXAudio2::applyEffectParameters(const SoundEffectBlock& block)
{
    std::lock_guard guard(mLock);
    if (block.kind == SoundEffectBlock::Eq) {
        cSoundEqEffect* effect = block.index >= 0 && block.index <= 8 ? getEqEffect(uint32_t(block.index)) : nullptr;
        if (!effect) {
            return;
        }
        const SoundEqValues& v = block.eq;
        std::lock_guard eqGuard(effect->lock());
        cSoundMultiBandEQ& eq = effect->getEq();
        eq.setEnable(v.enable != 0);
        eq.setLowBand((v.enable & 1) != 0, v.lowType, v.band[0], v.band[1], v.band[2]);
        eq.setMidLowBand((v.enable & 2) != 0, v.band[3], v.band[4], v.band[5]);
        eq.setMidHighBand((v.enable & 4) != 0, v.band[6], v.band[7], v.band[8]);
        eq.setHighBand((v.enable & 8) != 0, v.highType, v.band[9], v.band[10], v.band[11]);
        return;
    }
    if (block.kind != SoundEffectBlock::Reverb || block.index < 0 || block.index >= int32_t(kSlotNum)) {
        return;
    }
    const uint32_t slot = uint32_t(block.index);
    if (mIsReady && mReverbState[slot] != 0) {
        createReverbSlot(slot);
    }
    const SoundI3DL2Parameters& r = block.reverb;
    SoundReverbParameters parameters;
    parameters.room = float(r.room);
    parameters.roomHF = float(r.roomHF);
    parameters.decayTime = r.decayTime;
    parameters.decayHFRatio = r.decayHFRatio;
    parameters.reflections = float(r.reflections);
    parameters.reflectionsDelay = r.reflectionsDelay;
    parameters.reverb = float(r.reverb);
    parameters.reverbDelay = r.reverbDelay;
    parameters.diffusion = r.diffusion;
    parameters.density = r.density;
    parameters.hfReference = r.hfReference;
    parameters.level = block.outputLevel;
    parameters.earlyReflectionScaler = r.earlyReflectionScaler;
    parameters.lfReference = r.lfReference;
    parameters.roomLF = r.roomLF;
    setReverbParameters(slot, parameters);
}

AudioSubmixVoice* sSound::NativeSystemXAudio2::getReverbTarget(uint32_t group, int32_t bus) const
{
    std::lock_guard guard(mLock);
    if (group >= kSlotNum || bus < -1 || bus >= int32_t(kReverbInputNum)) {
        return nullptr;
    }
    return bus < 0 ? mpReverbMix[group] : mpReverbInput[group][bus];
}

float sSound::NativeSystemXAudio2::getSilentDetectThreshold() const
{
    const float linear = mSilentDetectThreshold.load();
    return linear == 0.0f ? -96.0f : 20.0f * std::log10(linear);
}

void sSound::NativeSystemXAudio2::setSilentDetectThreshold(float db)
{
    mSilentDetectThreshold = db <= -96.0f ? 0.0f : std::pow(10.0f, db * 0.05f);
}

bool sSound::NativeSystemXAudio2::enableAuxUnits(bool enable)
{
    std::lock_guard guard(mLock);
    for (uint32_t i = 0; i < kSlotNum; ++i) {
        if (!mAuxUnit[i]) {
            mAuxUnit[i] = std::make_unique<cSoundPitchShifter>(i);
            mAuxEffect[i] = std::make_unique<cSoundAuxEffect>(mAuxUnit[i].get());
        }
        if (mIsReady && !mpAuxMix[i]) {
            mpAuxMix[i] = mEngine->createSubmixVoice(1, 0);
            if (mpAuxMix[i]) {
                mpAuxMix[i]->setEffect(mAuxEffect[i].get());
            }
        }
    }
    mAuxEnabled = enable;
    return enable;
}

void sSound::NativeSystemXAudio2::releaseAuxUnits()
{
    std::lock_guard guard(mLock);
    for (uint32_t i = 0; i < kSlotNum; ++i) {
        if (mpAuxMix[i] && mEngine) {
            mEngine->destroyVoice(mpAuxMix[i]);
        }
        mpAuxMix[i] = nullptr;
        mAuxEffect[i].reset();
        mAuxUnit[i].reset();
        mAuxInUse[i] = false;
    }
    mAuxEnabled = false;
    mAuxRequestField = -1;
}

int32_t sSound::NativeSystemXAudio2::assignAuxUnit(const cSoundStreamHandle& stream)
{
    std::lock_guard guard(mLock);
    int32_t value = int32_t(stream.mAuxValue);
    if (value == 0 && mAuxRequestField != -1 && stream.mpStreamRequest) {
        value = stream.mpStreamRequest->getUserField(uint32_t(mAuxRequestField));
    }
    if (!mAuxEnabled || value == 0) {
        return -1;
    }
    for (uint32_t i = 0; i < kSlotNum; ++i) {
        if (mAuxUnit[i] && !mAuxInUse[i] && !mAuxUnit[i]->isStarted()) {
            mAuxInUse[i] = true;
            mAuxUnit[i]->setPitch(value);
            return int32_t(i);
        }
    }
    return -1;
}

void sSound::NativeSystemXAudio2::freeAuxUnit(int32_t index)
{
    std::lock_guard guard(mLock);
    if (index >= 0 && index < int32_t(kSlotNum)) {
        mAuxInUse[index] = false;
    }
}

bool sSound::NativeSystemXAudio2::attachAuxSource(uint32_t index, const rSoundSource::Period* periods,
                                                  uint32_t periodCount, uint32_t loopStart, uint32_t loopEnd,
                                                  uint32_t startPosition)
{
    std::lock_guard guard(mLock);
    return index < kSlotNum && mAuxUnit[index] &&
           mAuxUnit[index]->attachSource(periods, periodCount, loopStart, loopEnd, startPosition);
}

bool sSound::NativeSystemXAudio2::isPeriodicMonoSource(const rSoundSource* source)
{
    return source == nullptr ||
           (source->getChannels() == 1 && source->getPeriodNum() > 0 && source->getPeriod(0) != nullptr);
}

cSoundPitchShifter* sSound::NativeSystemXAudio2::getAuxUnit(uint32_t index) const
{
    std::lock_guard guard(mLock);
    return index < kSlotNum ? mAuxUnit[index].get() : nullptr;
}

AudioSubmixVoice* sSound::NativeSystemXAudio2::getAuxMix(uint32_t index) const
{
    std::lock_guard guard(mLock);
    return index < kSlotNum ? mpAuxMix[index] : nullptr;
}

void sSound::NativeSystemXAudio2::shutdownEngine()
{
    std::lock_guard guard(mLock);
    if (!mEngine) {
        return;
    }
    mEngine->stopEngine();
    // The engine owns its voices; the effects outlive the engine's thread.
    mEngine.reset();
    mpMasteringVoice = nullptr;
    mpFinalMix = nullptr;
    mpEqMix = nullptr;
    std::fill(std::begin(mpZoneMix), std::end(mpZoneMix), nullptr);
    std::fill(std::begin(mpReverbMix), std::end(mpReverbMix), nullptr);
    std::fill(std::begin(mpAuxMix), std::end(mpAuxMix), nullptr);
    for (auto& inputs : mpReverbInput) {
        std::fill(std::begin(inputs), std::end(inputs), nullptr);
    }
    std::fill(std::begin(mReverbState), std::end(mReverbState), -1);
    mIsReady = false;
}
