#include "engine/sound/sound_system.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/model/model.h"
#include "engine/sound/sound_counted_slot.h"
#include "engine/sound/sound_curve_set.h"
#include "engine/sound/sound_directional_set.h"
#include "engine/sound/sound_eq_fade.h"
#include "engine/sound/sound_eq_table.h"
#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_reverb_fade.h"
#include "engine/sound/sound_reverb_table.h"
#include "engine/sound/sound_stream_request.h"
#include "engine/sound/sound_thread.h"
#include "engine/sound/sound_voice.h"

KX_DTI_DEFINE(sSound, cSystem, 0, 0)

sSound* sSound::mpInstance = nullptr;

namespace {

constexpr float kDegreesToRadians = 0.0174533f;

bool frontInRange(float degrees)
{
    return degrees >= 0.0f && degrees < 89.9f;
}

bool rearInRange(float degrees)
{
    return degrees >= 90.0f && degrees < 179.9f;
}

constexpr uint32_t kDefaultSeEntryNum = 128;
constexpr uint32_t kDefaultStreamEntryNum = 32;

enum RequestKind : int32_t {
    KIND_START = 1,
    KIND_STOP = 3,
    KIND_PAUSE = 4,
    KIND_RESUME = 5,
    KIND_PARAM = 6,
    KIND_FADE = 7
};
enum StartMode : int32_t { START_2D = 0, START_POSITION = 1, START_JOINT = 2 };
constexpr uint32_t kJointWord = 4;
enum StopMode : int32_t { STOP_NOW = 0, STOP_RELEASE = 1, STOP_FADE_OUT = 2 };
enum FadeMode : int32_t { FADE_TO = 0, FADE_OUT_STOP = 4 };
enum ParamCode : int32_t {
    PARAM_POSITION = 0,
    PARAM_ATTACK = 1,
    PARAM_VOLUME = 2,
    PARAM_REVERB_SEND = 5,
    PARAM_PAN = 8,
    PARAM_PITCH_ADD = 11,
    PARAM_USER_VALUE = 15,
    PARAM_ORIENTATION = 24,
    PARAM_STREAM_START = 26,
    PARAM_LOCAL_OFFSET = 30,
    PARAM_REQUEST_GAINS = 38,
    PARAM_LFE = 40,
    PARAM_STREAM_EFFECT_ROUTE = 48,
};
constexpr int32_t kNoSubKind = -1;

// Five payload words filled from floats and integers.
struct Payload {
    uint32_t word[SoundRequestEntry::kPayloadWords] = {};

    Payload() = default;
    Payload(std::initializer_list<float> values)
    {
        uint32_t i = 0;
        for (float v : values) {
            word[i++] = std::bit_cast<uint32_t>(v);
        }
    }
    static Payload ofInts(std::initializer_list<int32_t> values)
    {
        Payload p;
        uint32_t i = 0;
        for (int32_t v : values) {
            p.word[i++] = uint32_t(v);
        }
        return p;
    }
};

SoundRequestEntry makeRequest(cResource* resource, int32_t number, intptr_t owner, const void* payload,
                              uint8_t followLinks, int32_t kind, int32_t subKind, SoundRequestCallback callback,
                              uintptr_t callbackArg, int32_t extra)
{
    SoundRequestEntry record;
    record.resource = resource;
    record.requestNo = number;
    record.owner = owner;
    record.kind = kind;
    record.subKind = subKind;
    if (payload) {
        std::memcpy(record.payload, payload, sizeof(record.payload));
    }
    record.callback = callback;
    record.callbackArg = callbackArg;
    record.followLinks = followLinks;
    record.extra = extra;
    return record;
}

Payload positionPayload(const KxVector3& v)
{
    return Payload{v.x, v.y, v.z};
}

} // namespace

float sSound::dbToLinear(float db)
{
    return db <= -96.0f ? 0.0f : std::pow(10.0f, db * 0.05f);
}

sSound::sSound(uint32_t nativeArg0, uint32_t nativeArg1, const uint32_t* config, platform::audio::AudioBackend backend)
{
    mSeRing.resize(kDefaultSeEntryNum);
    mStreamRing.resize(kDefaultStreamEntryNum);
    for (uint32_t i = 0; i < kSeHandleNum; ++i) {
        mSeHandle[i].mIndex = i;
    }
    for (uint32_t i = 0; i < kStreamHandleNum; ++i) {
        mStreamHandle[i].mIndex = i;
    }
    for (uint32_t i = 0; i < kReverbFadeNum; ++i) {
        mReverbFade[i] = std::make_unique<cSoundReverbFade>(i);
    }
    for (auto& fade : mEqFade) {
        fade = std::make_unique<cSoundEQFade>();
    }
    if (mpInstance != nullptr) {
        return; // a second system stays inert
    }
    mPitchCentsA = 1200.0f * std::log2(0.8604253239f);
    mPitchCentsB = 1200.0f * std::log2(0.003361036421f);
    mpInstance = this;
    mReverbChannelNum = config && config[0] == 1 ? 2 : 1;
    mOutputChannelNum = config && config[1] == 8 ? 8 : 6;
    sendAngles();

    NativeSystemXAudio2::Config native;
    native.outputChannels = mOutputChannelNum;
    native.reverbChannels = mReverbChannelNum;
    native.backend = backend;
    native.compressor = &mCompressor;
    native.limiter = &mLimiter;
    // Without a back end the system runs silent.
    mpNativeSystem.reset(new (std::nothrow) NativeSystemXAudio2(native));
    if (mpNativeSystem) {
        mpNativeSystem->configure(0, nativeArg0);
        mpNativeSystem->configure(1, nativeArg1);
    }
    std::fill(std::begin(mOutputGain), std::end(mOutputGain), std::pow(10.0f, -3.0f / 20.0f));
    for (uint32_t i = 0; i < kSeHandleNum; ++i) {
        mSeVoice[i] = std::make_unique<cSoundSeVoice>(mpNativeSystem.get());
    }
    mPcmVoice = std::make_unique<cSoundPcmVoice>(mpNativeSystem.get());
    for (uint32_t i = 0; i < kStreamHandleNum; ++i) {
        mStreamVoice[i] = std::make_unique<cSoundStreamVoice>(mpNativeSystem.get());
        mStreamHandle[i].mpVoice = mStreamVoice[i].get();
    }
    driverReset();
    if (mpNativeSystem) {
        mpNativeSystem->rebuildOutputMatrix(mOutputGain);
        mpNativeSystem->initialise();
    }
    mTimer.last = clockMs();
    mpUpdateThread = std::make_unique<cSoundUpdateThread>(*this);
    mpLoadThread = std::make_unique<cSoundLoadThread>(*this);
    mpUpdateThread->resume();
    mpLoadThread->resume();
}

sSound::~sSound()
{
    shutdown();
    setCurveSet(nullptr);
    setDirectionalSet(nullptr);
    setReverbResource(nullptr);
    setEqResource(nullptr);
    for (cSoundSeHandle& handle : mSeHandle) {
        handle.reset();
        handle.mpVoice = nullptr;
    }
    for (auto& voice : mSeVoice) {
        voice.reset();
    }
    {
        std::lock_guard external(mExternalStreamHandle.mLock);
        mExternalStreamHandle.reset();
        mPcmVoice.reset();
    }
    mpNativeSystem.reset();
    if (mpInstance == this)
        mpInstance = nullptr;
}

float sSound::toDb(float linear)
{
    return linear > 0.0f ? 20.0f * std::log10(linear) : -96.0f;
}

void sSound::setMasterVolume(float& slot, float value, bool isDb)
{
    const float linear = isDb ? dbToLinear(value) : value;
    slot = std::clamp(linear, 0.0f, kMaxMasterVolume);
}

float sSound::getCategoryVolume(uint32_t category) const
{
    return category < kCategoryNum ? mTotalMasterVolume * mCategoryVolume[category] : 0.0f;
}

void sSound::setActive(uint32_t listener, bool on)
{
    if (on) {
        mListenerActiveMask |= 1u << listener;
    } else {
        mListenerActiveMask &= ~(1u << listener);
    }
    if (mListenerActiveMask == 0) {
        mListenerActiveMask = 1; // one listener always hears
    }
}

void sSound::setDopplerMasterScaler(float value)
{
    mDopplerMasterScaler = std::clamp(value, 0.0f, 1.0f);
}

void sSound::sendAngles()
{
    if (mOutputChannelNum != 6 && mOutputChannelNum != 8) {
        return;
    }
    mSpeakerPanner.setAngle0(mFrontAngle * kDegreesToRadians);
    mSpeakerPanner.setAngle1(-mFrontAngle * kDegreesToRadians);
    mSpeakerPanner.setAngle3(mSurroundAngle * kDegreesToRadians);
    mSpeakerPanner.setAngle4(-mSurroundAngle * kDegreesToRadians);
    if (mOutputChannelNum == 8) {
        mSpeakerPanner.setAngle5(mEnhanceAngle * kDegreesToRadians);
        mSpeakerPanner.setAngle6(-mEnhanceAngle * kDegreesToRadians);
    }
}

void sSound::setFront(float degrees)
{
    if (frontInRange(degrees)) {
        mFrontAngle = degrees;
        sendAngles();
    }
}

void sSound::setSurround(float degrees)
{
    if (rearInRange(degrees)) {
        mSurroundAngle = mOutputChannelNum == 8 ? std::min(degrees, mEnhanceAngle) : degrees;
        sendAngles();
    }
}

void sSound::setEnhance(float degrees)
{
    if (rearInRange(degrees)) {
        mEnhanceAngle = std::max(degrees, mSurroundAngle);
        sendAngles();
    }
}

void sSound::setDefaultAngle()
{
    setFront(45.0f);
    setSurround(135.0f);
    if (mOutputChannelNum == 8) {
        setEnhance(150.0f);
    }
}

void sSound::setItuAngle()
{
    setFront(30.0f);
    setSurround(110.0f);
    if (mOutputChannelNum == 8) {
        setEnhance(150.0f);
    }
}

void sSound::applyOutputGains()
{
    if (mpNativeSystem) {
        mpNativeSystem->rebuildOutputMatrix(mOutputGain);
    }
}

void sSound::setCenterGain(float db)
{
    mOutputGain[CenterGain] = soundDbToLinear(db);
    applyOutputGains();
}

void sSound::setLFEGain(float db)
{
    mOutputGain[LFEGain] = soundDbToLinear(db);
    applyOutputGains();
}

void sSound::setSurroundGain(float db)
{
    mOutputGain[SurroundLeft] = mOutputGain[SurroundRight] = soundDbToLinear(db);
    applyOutputGains();
}

void sSound::setEnhanceGain(float db)
{
    mOutputGain[EnhanceLeft] = mOutputGain[EnhanceRight] = soundDbToLinear(db);
    applyOutputGains();
}

void sSound::setDefaultGains()
{
    std::fill(std::begin(mOutputGain), std::end(mOutputGain), soundDbToLinear(-3.0f));
    applyOutputGains();
}

void sSound::setSeVoiceNum(uint32_t value)
{
    std::lock_guard update(mUpdateLock);
    if (value == mSeHandleNum) {
        return;
    }
    for (uint32_t i = 0; i < mSeHandleNum; ++i) {
        stopSeHandle(mSeHandle[i]);
    }
    mSeHandleNum = value == 0 ? 1 : std::min(value, kSeHandleNum);
}

void sSound::setStreamVoiceNum(uint32_t value)
{
    std::lock_guard update(mUpdateLock);
    if (value == mStreamHandleNum) {
        return;
    }
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        std::lock_guard guard(mStreamHandle[i].mHandleLock);
        releaseStreamHandle(mStreamHandle[i]);
    }
    mStreamHandleNum = value == 0 ? 1 : std::min(value, kStreamHandleNum);
}

float sSound::getStreamSilentDetectThreshold() const
{
    return mpNativeSystem ? mpNativeSystem->getSilentDetectThreshold() : -96.0f;
}

void sSound::setStreamSilentDetectThreshold(float db)
{
    if (mpNativeSystem) {
        mpNativeSystem->setSilentDetectThreshold(db);
    }
}

void sSound::driverReset()
{
    {
        std::lock_guard hooks(mHookLock);
        std::fill(std::begin(mUpdateHook), std::end(mUpdateHook), UpdateHook{});
    }
    mTotalMasterVolume = 1.0f;
    std::fill(std::begin(mCategoryVolume), std::end(mCategoryVolume), 1.0f);
    mLFEMasterVolume = 1.0f;
    for (uint32_t i = 0; i < kListenerNum; ++i) {
        setListenerMatrix(KxMatrix44(), i);
    }
    setCurveSet(nullptr);
    setDirectionalSet(nullptr);
    for (auto& fade : mReverbFade) {
        fade->reset();
    }
    for (auto& fade : mEqFade) {
        fade->reset();
    }
    mListenerActiveMask = 1;
    mDopplerMasterScaler = 1.0f;
    mSonicSpeed = 340029.0f;
    std::lock_guard recent(mRecentLock);
    for (RecentRequest& record : mRecentRequest) {
        record = RecentRequest{};
    }
    mRecentCursor = 0;
}

void sSound::reset()
{
    ScopedLock guard(*this);
    std::lock_guard update(mUpdateLock);
    stopAll();
    driverReset();
}

void sSound::stopAll()
{
    std::lock_guard update(mUpdateLock);
    clearSeRequests();
    clearStreamRequests();
    for (cSoundSeHandle& handle : mSeHandle) {
        stopSeHandle(handle);
    }
    for (cSoundStreamHandle& handle : mStreamHandle) {
        // Stopped, flushed, decoder reset and released at once.
        std::lock_guard guard(handle.mHandleLock);
        releaseStreamHandle(handle);
    }
    setCurveSet(nullptr);
}

void sSound::move()
{
    if (sMain::mpInstance && sMain::mpInstance->getFps() > 0.0f) {
        mFrameMs = 1000.0f / sMain::mpInstance->getFps() * sMain::mpInstance->getDeltaTime();
    }
    std::lock_guard update(mUpdateLock);
    // A pending "Skip" step keeps sound running.
    const bool gamePaused = sMain::mpInstance && sMain::mpInstance->isPaused();
    if (gamePaused != mIsPaused) {
        mIsPaused = gamePaused;
        setGamePause(mSeHandle, mSeHandleNum);
        setGamePause(mStreamHandle, mStreamHandleNum);
    }
    if (!mIsPaused) {
        mSeRing.commit();
        mStreamRing.commit();
        dropDeadModels(mSeRing);
        dropDeadModels(mStreamRing);
        callHandleCallbacks(mSeHandle, mSeHolder, mSeHandleNum);
        for (uint32_t i = 0; i < mSeHandleNum; ++i) {
            if (mSeHandle[i].state != cSoundHandle::FREE || mSeHandle[i].command == cSoundHandle::START) {
                spatialPass(mSeHandle[i]);
            }
        }
        callHandleCallbacks(mStreamHandle, mStreamHolder, mStreamHandleNum);
        for (auto& fade : mReverbFade) {
            fade->step(mpReverb, mFrameMs, mpNativeSystem.get());
        }
        for (auto& fade : mEqFade) {
            fade->step(mpEQ, mFrameMs, mpNativeSystem.get());
        }
    } else {
        clearSeRequests();
        clearStreamRequests();
    }
    ++mFrameCount;
}

void sSound::pushSeRequest(cResource* resource, int32_t number, intptr_t owner, const void* payload,
                           uint8_t followLinks, int32_t kind, int32_t subKind, SoundRequestCallback callback,
                           uintptr_t callbackArg, int32_t extra)
{
    mSeRing.append(
        makeRequest(resource, number, owner, payload, followLinks, kind, subKind, callback, callbackArg, extra));
}

void sSound::pushStreamRequest(cResource* resource, int32_t number, intptr_t owner, const void* payload,
                               uint8_t followLinks, int32_t kind, int32_t subKind, SoundRequestCallback callback,
                               uintptr_t callbackArg, int32_t extra)
{
    mStreamRing.append(
        makeRequest(resource, number, owner, payload, followLinks, kind, subKind, callback, callbackArg, extra));
}

void sSound::requestSe(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                       SoundRequestCallback callback, uintptr_t callbackArg)
{
    const Payload p = positionPayload(position);
    pushSeRequest(resource, number, owner, p.word, 0, KIND_START, START_POSITION, callback, callbackArg, 0);
}

void sSound::requestSe2D(cResource* resource, int32_t number, intptr_t owner, SoundRequestCallback callback,
                         uintptr_t callbackArg)
{
    pushSeRequest(resource, number, owner, nullptr, 0, KIND_START, START_2D, callback, callbackArg, 0);
}

void sSound::requestSeOriented(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                               const KxQuaternion& orientation, SoundRequestCallback callback, uintptr_t callbackArg)
{
    requestSe(resource, number, owner, position, callback, callbackArg);
    const Payload q{orientation.x, orientation.y, orientation.z, orientation.w};
    pushSeRequest(resource, number, owner, q.word, 1, KIND_PARAM, PARAM_ORIENTATION, nullptr, 0, 0);
}

void sSound::stopSe(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    pushSeRequest(resource, number, owner, nullptr, followLinks, KIND_STOP, STOP_NOW, nullptr, 0, 0);
}

void sSound::releaseSe(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    pushSeRequest(resource, number, owner, nullptr, followLinks, KIND_STOP, STOP_RELEASE, nullptr, 0, 0);
}

void sSound::fadeOutSe(cResource* resource, int32_t number, intptr_t owner, uint32_t fadeMs, bool followLinks)
{
    const Payload p = Payload::ofInts({int32_t(fadeMs)});
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_STOP, STOP_FADE_OUT, nullptr, 0, 0);
}

void sSound::pauseSe(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    pushSeRequest(resource, number, owner, nullptr, followLinks, KIND_PAUSE, kNoSubKind, nullptr, 0, 0);
}

void sSound::resumeSe(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    pushSeRequest(resource, number, owner, nullptr, followLinks, KIND_RESUME, kNoSubKind, nullptr, 0, 0);
}

void sSound::setSePosition(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                           bool followLinks)
{
    const Payload p = positionPayload(position);
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_POSITION, nullptr, 0, 0);
}

void sSound::setSeVolume(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks, bool isDb)
{
    const Payload p{isDb ? dbToLinear(value) : value};
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_VOLUME, nullptr, 0, 0);
}

void sSound::setSeReverbSend(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks,
                             bool isDb)
{
    const Payload p{isDb ? dbToLinear(value) : value};
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_REVERB_SEND, nullptr, 0, 0);
}

void sSound::setSeLfeLevel(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks,
                           bool isDb)
{
    const Payload p{isDb ? dbToLinear(value) : value};
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_LFE, nullptr, 0, 0);
}

void sSound::setSePan(cResource* resource, int32_t number, intptr_t owner, int32_t pan, bool followLinks)
{
    const Payload p = Payload::ofInts({pan});
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_PAN, nullptr, 0, 0);
}

void sSound::addSePitch(cResource* resource, int32_t number, intptr_t owner, int32_t cents, bool followLinks)
{
    const Payload p = Payload::ofInts({cents});
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_PITCH_ADD, nullptr, 0, 0);
}

void sSound::setSeLocalOffset(cResource* resource, int32_t number, intptr_t owner, const KxVector4& offset,
                              bool followLinks)
{
    const Payload p{offset.x, offset.y, offset.z, offset.w};
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_LOCAL_OFFSET, nullptr, 0, 0);
}

void sSound::setSeRequestVolume(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks)
{
    // The same value for the request volume, reverb send and LFE level.
    const Payload p{value, value, value};
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_REQUEST_GAINS, nullptr, 0, 0);
}

void sSound::setSeUserValue(cResource* resource, int32_t number, intptr_t owner, uint32_t index, int32_t value,
                            bool followLinks)
{
    const Payload p = Payload::ofInts({int32_t(index), value});
    pushSeRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_USER_VALUE, nullptr, 0, 0);
}

void sSound::requestStream(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                           SoundRequestCallback callback, uintptr_t callbackArg)
{
    const Payload p = positionPayload(position);
    pushStreamRequest(resource, number, owner, p.word, 0, KIND_START, START_POSITION, callback, callbackArg, 0);
}

void sSound::requestStream2D(cResource* resource, int32_t number, intptr_t owner, SoundRequestCallback callback,
                             uintptr_t callbackArg)
{
    pushStreamRequest(resource, number, owner, nullptr, 0, KIND_START, START_2D, callback, callbackArg, 0);
}

void sSound::stopStream(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    pushStreamRequest(resource, number, owner, nullptr, followLinks, KIND_STOP, STOP_NOW, nullptr, 0, 0);
}

void sSound::pauseStream(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    pushStreamRequest(resource, number, owner, nullptr, followLinks, KIND_PAUSE, kNoSubKind, nullptr, 0, 0);
}

void sSound::postStreamKind5(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    pushStreamRequest(resource, number, owner, nullptr, followLinks, KIND_RESUME, kNoSubKind, nullptr, 0, 0);
}

void sSound::fadeStream(cResource* resource, int32_t number, intptr_t owner, uint32_t fadeMs, float volume,
                        float reverb, float lfe, bool followLinks, bool isDb)
{
    Payload p{0.0f, isDb ? dbToLinear(volume) : volume, isDb ? dbToLinear(reverb) : reverb,
              isDb ? dbToLinear(lfe) : lfe};
    p.word[0] = fadeMs;
    pushStreamRequest(resource, number, owner, p.word, followLinks, KIND_FADE, FADE_TO, nullptr, 0, 0);
}

void sSound::setStreamValue(cResource* resource, int32_t number, intptr_t owner, uint32_t fadeMs, bool followLinks)
{
    const Payload p = Payload::ofInts({int32_t(fadeMs)});
    pushStreamRequest(resource, number, owner, p.word, followLinks, KIND_FADE, FADE_OUT_STOP, nullptr, 0, 0);
}

void sSound::setStreamPosition(cResource* resource, int32_t number, intptr_t owner, const KxVector3& position,
                               bool followLinks)
{
    const Payload p = positionPayload(position);
    pushStreamRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_POSITION, nullptr, 0, 0);
}

void sSound::setStreamVolume(cResource* resource, int32_t number, intptr_t owner, float value, bool followLinks,
                             bool isDb)
{
    const Payload p{isDb ? dbToLinear(value) : value};
    pushStreamRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_VOLUME, nullptr, 0, 0);
}

void sSound::setStreamPan(cResource* resource, int32_t number, intptr_t owner, int32_t pan, bool followLinks)
{
    const Payload p = Payload::ofInts({pan});
    pushStreamRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_PAN, nullptr, 0, 0);
}

void sSound::setStreamStartOffset(cResource* resource, int32_t number, intptr_t owner, int32_t startSample,
                                  bool followLinks)
{
    const Payload p = Payload::ofInts({startSample});
    pushStreamRequest(resource, number, owner, p.word, followLinks, KIND_PARAM, PARAM_STREAM_START, nullptr, 0, 0);
}

void sSound::setStreamEffectRoute(cResource* resource, int32_t number, intptr_t owner, bool on)
{
    const Payload p = Payload::ofInts({on ? 1 : 0});
    pushStreamRequest(resource, number, owner, p.word, 0, KIND_PARAM, PARAM_STREAM_EFFECT_ROUTE, nullptr, 0, 0);
}

void sSound::shutdown()
{
    if (mIsShutDown) {
        return;
    }
    if (mpUpdateThread) {
        mpUpdateThread->join();
    }
    if (mpLoadThread) {
        mpLoadThread->join();
    }
    {
        std::lock_guard update(mUpdateLock);
        for (cSoundSeHandle& handle : mSeHandle) {
            stopSeHandle(handle);
        }
        for (cSoundStreamHandle& handle : mStreamHandle) {
            std::lock_guard guard(handle.mHandleLock);
            releaseStreamHandle(handle);
        }
        {
            std::lock_guard external(mExternalStreamHandle.mLock);
            closePcmStreamLocked();
        }
        if (mpNativeSystem) {
            mpNativeSystem->shutdownEngine();
        }
        mIsShutDown = true;
    }
    // The load thread is gone: the ended streams' tables are told here.
    releaseEndedSources();
}

bool sSound::restartEngine()
{
    std::lock_guard update(mUpdateLock);
    if (!mpNativeSystem) {
        return false;
    }
    for (cSoundSeHandle& handle : mSeHandle) {
        stopSeHandle(handle);
    }
    for (cSoundStreamHandle& handle : mStreamHandle) {
        std::lock_guard guard(handle.mHandleLock);
        releaseStreamHandle(handle);
    }
    {
        // The engine's voices go with it; the producer opens again.
        std::lock_guard external(mExternalStreamHandle.mLock);
        closePcmStreamLocked();
    }
    mpNativeSystem->shutdownEngine();
    const bool ready = mpNativeSystem->initialise();
    mpNativeSystem->rebuildOutputMatrix(mOutputGain);
    return ready;
}

void sSound::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    if (mpNativeSystem) {
        list->addProperty(P::initMember(this, P::TYPE_CLASS, "NativeSystemWindows", &mpNativeSystem->getWinProperty()));
    }
    list->addProperty(P::accessor<P::TYPE_MATRIX44, &sSound::getListeningMatrix<0>, &sSound::setListeningMatrix<0>>(
        this, "ListeningMatrix[0]"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sSound::getListenerActive<0>, &sSound::setListenerActive<0>>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Mute"));
    list->addProperty(P::accessor<P::TYPE_MATRIX44, &sSound::getListeningMatrix<1>, &sSound::setListeningMatrix<1>>(
        this, "ListeningMatrix[1]"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sSound::getListenerActive<1>, &sSound::setListenerActive<1>>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Mute"));
    list->addProperty(P::accessor<P::TYPE_MATRIX44, &sSound::getListeningMatrix<2>, &sSound::setListeningMatrix<2>>(
        this, "ListeningMatrix[2]"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sSound::getListenerActive<2>, &sSound::setListenerActive<2>>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Mute"));
    list->addProperty(P::accessor<P::TYPE_MATRIX44, &sSound::getListeningMatrix<3>, &sSound::setListeningMatrix<3>>(
        this, "ListeningMatrix[3]"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sSound::getListenerActive<3>, &sSound::setListenerActive<3>>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Mute"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &sSound::getTotalMasterVol, &sSound::setTotalMasterVol>(this, "TotalMasterVol"));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getCategoryMasterVol<Se>, &sSound::setCategoryMasterVol<Se>>(
        this, "SeMasterVol"));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getCategoryMasterVol<Bgm>, &sSound::setCategoryMasterVol<Bgm>>(
        this, "BgmMasterVol"));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getCategoryMasterVol<Env>, &sSound::setCategoryMasterVol<Env>>(
        this, "EnvMasterVol"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &sSound::getCategoryMasterVol<Voice>, &sSound::setCategoryMasterVol<Voice>>(
            this, "VoiceMasterVol"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &sSound::getCategoryMasterVol<System>, &sSound::setCategoryMasterVol<System>>(
            this, "SystemMasterVol"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &sSound::getCategoryMasterVol<Event>, &sSound::setCategoryMasterVol<Event>>(
            this, "EventMasterVol"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &sSound::getLFEMasterVol, &sSound::setLFEMasterVol>(this, "LFEMasterVol"));
    list->addProperty(KxProperty(this, "mpCurveSet", "resource",
                                 P::getter<P::TYPE_CLASSREF, &sSound::getCurveSetObject>(),
                                 P::setter<P::TYPE_CLASSREF, &sSound::setCurveSetObject>(), 0, nullptr, nullptr));
    list->addProperty(KxProperty(this, "mpDirectionalSet", "resource",
                                 P::getter<P::TYPE_CLASSREF, &sSound::getDirectionalSetObject>(),
                                 P::setter<P::TYPE_CLASSREF, &sSound::setDirectionalSetObject>(), 0, nullptr, nullptr));
    list->addProperty(KxProperty(this, "Reverb", "resource", P::getter<P::TYPE_CLASSREF, &sSound::getReverbObject>(),
                                 P::setter<P::TYPE_CLASSREF, &sSound::setReverbObject>(), 0, nullptr, nullptr));
    list->addProperty(KxProperty(this, "EQ", "resource", P::getter<P::TYPE_CLASSREF, &sSound::getEqObject>(),
                                 P::setter<P::TYPE_CLASSREF, &sSound::setEqObject>(), 0, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getDopplerMasterScaler, &sSound::setDopplerMasterScaler>(
        this, "DopplerMasterScaler"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSonicSpeed", mSonicSpeed));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getFront, &sSound::setFront>(this, "Front"));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getSurround, &sSound::setSurround>(this, "Surround"));
    if (mOutputChannelNum == 8) {
        list->addProperty(P::accessor<P::TYPE_F32, &sSound::getEnhance, &sSound::setEnhance>(this, "Enhance"));
    }
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Default Angle", P::eventFunction<&sSound::setDefaultAngle>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "ITU-R Angle", P::eventFunction<&sSound::setItuAngle>()));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getCenterGain, &sSound::setCenterGain>(this, "CenterGain"));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getLFEGain, &sSound::setLFEGain>(this, "LFEGain"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &sSound::getSurroundGain, &sSound::setSurroundGain>(this, "SurroundGain"));
    list->addProperty(P::accessor<P::TYPE_F32, &sSound::getEnhanceGain, &sSound::setEnhanceGain>(this, "EnhanceGain"));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "DefaultGains", P::eventFunction<&sSound::setDefaultGains>()));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "SeRequestKill"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "StreamRequestKill"));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "SE All Stop", P::eventFunction<&sSound::stopAllSeNow>()));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Stream All Stop", P::eventFunction<&sSound::stopAllStreamsNow>()));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Dry"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Wet"));
    list->addProperty(P::accessor<P::TYPE_U32, &sSound::getSeLinkMax, &sSound::setSeLinkMax>(this, "SeLinkMax"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sSound::getStreamLinkMax, &sSound::setStreamLinkMax>(this, "StreamLinkMax"));
    list->addProperty(P::accessor<P::TYPE_U32, &sSound::getSeVoiceNum, &sSound::setSeVoiceNum>(this, "SeVoiceNum"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sSound::getStreamVoiceNum, &sSound::setStreamVoiceNum>(this, "StreamVoiceNum"));
    list->addProperty(P::accessor<P::TYPE_U32, &sSound::getSeEntryNum, &sSound::setSeEntryNum>(this, "SeEntryNum"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sSound::getStreamEntryNum, &sSound::setStreamEntryNum>(this, "StreamEntryNum"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getIsStereoLFE, &sSound::setIsStereoLFE>(this, "IsStereoLFE"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getIs51SourceDiffuse, &sSound::setIs51SourceDiffuse>(
        this, "Is51SourceDiffuse"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsPanDepthMinus3dB", mIsPanDepthMinus3dB));
    list->addProperty(
        P::accessor<P::TYPE_F32, &sSound::getStreamSilentDetectThreshold, &sSound::setStreamSilentDetectThreshold>(
            this, "StreamSilentDetectThreshold"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mReverbChannelNum", mReverbChannelNum));
}

int32_t sSound::findRecentPick(const void* object, uint32_t number)
{
    std::lock_guard recent(mRecentLock);
    uint32_t index = mRecentCursor;
    for (uint32_t step = 1; step < kRecentRequestNum; ++step) {
        index = (index + kRecentRequestNum - 1) % kRecentRequestNum;
        const RecentRequest& record = mRecentRequest[index];
        if (!record.mpObject)
            return -1;
        if (record.mpObject == object && record.mNumber == static_cast<uint16_t>(number))
            return record.mValue;
    }
    return -1;
}

void sSound::rememberPick(const void* object, uint32_t number, uint32_t value)
{
    std::lock_guard recent(mRecentLock);
    mRecentRequest[mRecentCursor] = {object, static_cast<uint16_t>(number), static_cast<uint16_t>(value)};
    mRecentCursor = (mRecentCursor + 1) % kRecentRequestNum;
}

void sSound::forgetRecentPick(const void* object, uint32_t number)
{
    std::lock_guard recent(mRecentLock);
    for (RecentRequest& record : mRecentRequest)
        if (record.mpObject == object && record.mNumber == static_cast<uint16_t>(number))
            record.mpObject = nullptr;
}

uint32_t sSound::clockMs() const
{
    platform::Clock& clock = getClock();
    const int64_t counter = clock.counter();
    const int64_t frequency = clock.frequency();
    // Split so the product cannot overflow on a long uptime.
    return uint32_t(counter / frequency * 1000 + counter % frequency * 1000 / frequency);
}

void sSound::setClock(platform::Clock& clock)
{
    std::lock_guard update(mUpdateLock);
    mpClock.store(&clock, std::memory_order_release);
    mTimer.last = clockMs();
}

bool sSound::addUpdateHook(void* object, UpdateHookFunction function)
{
    std::lock_guard hooks(mHookLock);
    if (!object) {
        return false;
    }
    for (UpdateHook& hook : mUpdateHook) {
        if (!hook.object) {
            hook = UpdateHook{object, function};
            return true;
        }
    }
    return false;
}

void sSound::removeUpdateHook(void* object, UpdateHookFunction function)
{
    std::lock_guard hooks(mHookLock);
    for (UpdateHook& hook : mUpdateHook) {
        if (hook.object == object && hook.function == function) {
            hook = UpdateHook{};
        }
    }
}

void sSound::tick()
{
    {
        std::lock_guard hooks(mHookLock);
        for (const UpdateHook& hook : mUpdateHook) {
            if (hook.object && hook.function) {
                hook.function(hook.object);
            }
        }
    }
    // A busy lock means the frame step runs: miss this tick, keep the time.
    std::unique_lock update(mUpdateLock, std::try_to_lock);
    if (!update.owns_lock()) {
        return;
    }
    mTimer.now = clockMs();
    mTimer.delta = mTimer.now - mTimer.last;
    mTimer.last = mTimer.now;
    mSoundTimeMs += mTimer.delta;
    drainRequests(mSeRing, mSeHandle, mSeHandleNum, false);
    drainRequests(mStreamRing, mStreamHandle, mStreamHandleNum, true);
    runSeCommands();
    runStreamCommands();
    submitStreams();
    {
        std::lock_guard external(mExternalStreamHandle.mLock);
        updatePcmMatrix();
    }
    mFrameCountSeen = mFrameCount;
}

bool sSound::setListenerMatrix(const KxMatrix44& m, uint32_t index)
{
    if (index >= kListenerNum) {
        return false;
    }
    mListenerMatrix[index] = m;
    mListenerInverse[index] = m.getInverse();
    mSpeakerPanner.setListener(index, m);
    return true;
}

float sSound::evalDistanceCurve(float distance, uint32_t curveKind, int32_t curveIndex)
{
    if (!mpCurveSet || curveIndex == -1) {
        return 1.0f;
    }
    if (curveKind >= rSoundCurveSet::kKindNum) {
        return 0.0f;
    }
    return mpCurveSet->evaluate(curveKind, uint32_t(curveIndex), distance);
}

float sSound::getDistanceGain(uint32_t curveKind, int32_t curveIndex, const KxVector3& point, uint32_t listener,
                              bool inDecibels)
{
    if (listener >= kListenerNum) {
        return 0.0f;
    }
    const KxMatrix44& m = mListenerMatrix[listener];
    const KxVector3 position(m.m[3][0], m.m[3][1], m.m[3][2]);
    const float gain = evalDistanceCurve((point - position).length(), curveKind, curveIndex);
    return inDecibels ? toDb(gain) : gain;
}

void sSound::setCurveSet(rSoundCurveSet* curveSet)
{
    holdCounted(mpCurveSet, curveSet);
}

void sSound::setDirectionalSet(rSoundDirectionalSet* directionalSet)
{
    holdCounted(mpDirectionalSet, directionalSet);
}

void sSound::setReverbResource(rSoundReverb* table)
{
    holdCounted(mpReverb, table);
}

void sSound::setEqResource(rSoundEQ* table)
{
    holdCounted(mpEQ, table);
}

KxObject* sSound::getReverbObject() const
{
    return mpReverb;
}

KxObject* sSound::getEqObject() const
{
    return mpEQ;
}

void sSound::setReverbObject(KxObject* object)
{
    setReverbResource(object ? static_cast<rSoundReverb*>(object->castTo(&rSoundReverb::DTI())) : nullptr);
}

void sSound::setEqObject(KxObject* object)
{
    setEqResource(object ? static_cast<rSoundEQ*>(object->castTo(&rSoundEQ::DTI())) : nullptr);
}

void sSound::startEqFade(uint32_t presetId, uint32_t lengthMs)
{
    std::lock_guard update(mUpdateLock);
    const rSoundEQ::cEQData* preset = mpEQ ? mpEQ->findPreset(presetId) : nullptr;
    if (preset && preset->mCategory < kEqFadeNum) {
        mEqFade[preset->mCategory]->start(presetId, float(lengthMs));
    }
}

void sSound::startReverbFade(uint32_t presetId, uint32_t slot, uint32_t lengthMs)
{
    std::lock_guard update(mUpdateLock);
    if (mpReverb && slot < kReverbFadeNum) {
        mReverbFade[slot]->start(presetId, float(lengthMs));
    }
}

void sSound::applyEffectParameters(const SoundEffectBlock& block)
{
    if (mpNativeSystem) {
        mpNativeSystem->applyEffectParameters(block);
    }
}

KxObject* sSound::getCurveSetObject() const
{
    return mpCurveSet;
}

KxObject* sSound::getDirectionalSetObject() const
{
    return mpDirectionalSet;
}

void sSound::setCurveSetObject(KxObject* object)
{
    setCurveSet(object ? static_cast<rSoundCurveSet*>(object->castTo(&rSoundCurveSet::DTI())) : nullptr);
}

void sSound::setDirectionalSetObject(KxObject* object)
{
    setDirectionalSet(object ? static_cast<rSoundDirectionalSet*>(object->castTo(&rSoundDirectionalSet::DTI()))
                             : nullptr);
}

void sSound::shiftOrigin(const KxVector3& offset, const KxVector3&)
{
    if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f) {
        return;
    }
    std::lock_guard update(mUpdateLock);
    for (cSoundHandle& handle : mSeHandle) {
        if (handle.mPositionMode == cSoundHandle::FIXED) {
            handle.mPosition = handle.mPosition + offset;
        }
    }
    for (cSoundHandle& handle : mStreamHandle) {
        if (handle.mPositionMode == cSoundHandle::FIXED) {
            handle.mPosition = handle.mPosition + offset;
        }
    }
}

int32_t sSound::findLink(const cResource* resource, int32_t number, bool isStream) const
{
    if (!resource || number < 0) {
        return -1;
    }
    if (isStream) {
        if (!resource->isKindOf(&rSoundStreamRequest::DTI())) {
            return -1;
        }
        const auto* request = static_cast<const rSoundStreamRequest*>(resource)->getRequest(uint32_t(number));
        return request ? request->getS16(rSoundStreamRequest::Request::LINK) : -1;
    }
    if (!resource->isKindOf(&rSoundRequest::DTI())) {
        return -1;
    }
    const auto* request = static_cast<const rSoundRequest*>(resource)->getRequest(uint32_t(number));
    return request ? request->getS16(rSoundRequest::Request::LINK) : -1;
}

template <typename Handle>
void sSound::forEachLinkedMatch(const SoundRequestEntry& record, Handle* handles, uint32_t count, bool isStream,
                                const std::function<void(const SoundRequestEntry&, cSoundHandle&)>& act)
{
    const uint32_t linkMax = isStream ? mStreamLinkMax : mSeLinkMax;
    SoundRequestEntry target = record;
    target.resourceRef = nullptr; // a view: holds no reference of its own
    for (uint32_t links = 0;; ++links) {
        for (uint32_t i = 0; i < count; ++i) {
            if (handles[i].isLive() && handles[i].matches(target)) {
                act(target, handles[i]);
            }
        }
        if (!record.followLinks || links == linkMax) {
            break;
        }
        const int32_t link = findLink(record.resource, target.requestNo, isStream);
        if (link == -1 || link == target.requestNo) {
            break;
        }
        target.requestNo = link;
    }
}

template <typename Handle>
void sSound::drainRequests(cSoundRequestRing& ring, Handle* handles, uint32_t count, bool isStream)
{
    ring.drain([&](const SoundRequestEntry& record) {
        if (record.kind == KIND_START) {
            if (isStream) {
                startStreamRequest(record);
            } else {
                startSeRequest(record);
            }
            return;
        }
        forEachLinkedMatch(
            record, handles, count, isStream,
            [&](const SoundRequestEntry& target, cSoundHandle& handle) { handleRequest(target, handle, isStream); });
    });
}

void sSound::stopSeNow(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    stopNow(resource, number, owner, followLinks, mSeHandle, mSeHandleNum, false);
}

void sSound::stopStreamNow(cResource* resource, int32_t number, intptr_t owner, bool followLinks)
{
    stopNow(resource, number, owner, followLinks, mStreamHandle, mStreamHandleNum, true);
}

template <typename Handle>
void sSound::stopNow(cResource* resource, int32_t number, intptr_t owner, bool followLinks, Handle* handles,
                     uint32_t count, bool isStream)
{
    ScopedLock guard(*this);
    std::lock_guard update(mUpdateLock);
    SoundRequestEntry record;
    record.resource = resource;
    record.requestNo = number;
    record.owner = owner;
    record.followLinks = followLinks;
    forEachLinkedMatch(record, handles, count, isStream, [&](const SoundRequestEntry&, cSoundHandle& handle) {
        if constexpr (std::is_same_v<Handle, cSoundSeHandle>) {
            stopSeHandle(static_cast<cSoundSeHandle&>(handle));
        } else {
            // Stopped, flushed, decoder reset and released here and now.
            auto& stream = static_cast<cSoundStreamHandle&>(handle);
            std::lock_guard guard(stream.mHandleLock);
            releaseStreamHandle(stream);
        }
    });
}

void sSound::handleRequest(const SoundRequestEntry& record, cSoundHandle& handle, bool isStream)
{
    switch (record.kind) {
        case KIND_STOP:
            if (record.subKind == STOP_NOW) {
                handle.command = cSoundHandle::STOP;
            } else if (!isStream && (record.subKind == STOP_RELEASE || record.subKind == STOP_FADE_OUT)) {
                auto& se = static_cast<cSoundSeHandle&>(handle);
                if (se.mIsStarted && se.hasVolumeEnvelope() && se.mVolumeEnvelope.releaseMs != 0) {
                    if (record.subKind == STOP_FADE_OUT) {
                        se.setReleaseLength(record.payload[0]);
                    }
                    se.requestRelease();
                } else {
                    handle.command = cSoundHandle::STOP;
                }
            }
            break;
        case KIND_PAUSE:
            if (handle.state == cSoundHandle::PLAYING) {
                handle.command = cSoundHandle::PAUSE;
            }
            handle.pauseBits |= cSoundHandle::PAUSED_BY_REQUEST;
            break;
        case KIND_RESUME:
            if (handle.state == cSoundHandle::PAUSED || (isStream && handle.state == cSoundHandle::PREPARING)) {
                handle.command = cSoundHandle::RESUME;
            } else if (isStream && handle.command == cSoundHandle::PREPARE) {
                handle.command = cSoundHandle::START;
            }
            handle.pauseBits &= ~uint32_t(cSoundHandle::PAUSED_BY_REQUEST);
            break;
        case KIND_PARAM:
            if (!isStream && record.subKind == PARAM_ATTACK) {
                static_cast<cSoundSeHandle&>(handle).setAttackLength(record.payload[0]);
            }
            handle.applyParameter(record, isStream);
            break;
        case KIND_FADE:
            if (isStream) {
                fadeStreamByRequest(record, static_cast<cSoundStreamHandle&>(handle));
            }
            break;
        default:
            break; // starts walk their chains before this
    }
}

template <typename Handle>
void sSound::setGamePause(Handle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        cSoundHandle& handle = handles[i];
        if (handle.state == cSoundHandle::FREE) {
            continue;
        }
        if (mIsPaused) {
            if (handle.state == cSoundHandle::PLAYING) {
                handle.state = cSoundHandle::PAUSED;
                if (handle.mpVoice) {
                    handle.mpVoice->stop();
                }
                handle.mPauseTimeMs = clockMs();
            }
            handle.pauseBits |= cSoundHandle::PAUSED_BY_GAME;
            continue;
        }
        handle.pauseBits &= ~uint32_t(cSoundHandle::PAUSED_BY_GAME);
        // A sound paused by its own request stays paused.
        if (handle.pauseBits == 0 && handle.state == cSoundHandle::PAUSED) {
            if constexpr (std::is_same_v<Handle, cSoundSeHandle>) {
                resumeSeHandle(handles[i]);
            } else {
                handle.state = cSoundHandle::PLAYING;
            }
        }
    }
}

template <typename Handle>
void sSound::callHandleCallbacks(Handle* handles, cSoundHandle** holders, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const cSoundHandle& handle = handles[i];
        if ((handle.state == cSoundHandle::PLAYING || handle.state == cSoundHandle::PAUSED) && handle.callback) {
            holders[i] = &handles[i];
            handle.callback(&holders[i], handle.callbackArg);
        }
    }
}

SoundRequestEntry sSound::jointStart(cResource* resource, int32_t number, intptr_t owner, uModel* model, int32_t joint,
                                     SoundRequestCallback callback, uintptr_t callbackArg)
{
    Payload p;
    if (model) {
        const KxMatrix44* m = model->getJointMatrix(joint);
        p = Payload{m->m[3][0], m->m[3][1], m->m[3][2]};
    }
    p.word[kJointWord] = uint32_t(joint);
    SoundRequestEntry record =
        makeRequest(resource, number, owner, p.word, 0, KIND_START, START_JOINT, callback, callbackArg, 0);
    record.model = model;
    return record;
}

void sSound::requestSeOnJoint(cResource* resource, int32_t number, intptr_t owner, uModel* model, int32_t joint,
                              SoundRequestCallback callback, uintptr_t callbackArg)
{
    mSeRing.append(jointStart(resource, number, owner, model, joint, callback, callbackArg));
}

void sSound::requestStreamOnJoint(cResource* resource, int32_t number, intptr_t owner, uModel* model, int32_t joint,
                                  SoundRequestCallback callback, uintptr_t callbackArg)
{
    mStreamRing.append(jointStart(resource, number, owner, model, joint, callback, callbackArg));
}

void sSound::dropDeadModels(cSoundRequestRing& ring)
{
    ring.changeCommitted([](SoundRequestEntry& record) {
        if (record.kind == KIND_START && record.subKind == START_JOINT && record.model && !record.model->isActive()) {
            record.model = nullptr;
        }
    });
}
