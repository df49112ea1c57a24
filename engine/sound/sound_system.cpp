#include "engine/sound/sound_system.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/sound/sound_native_system.h"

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

} // namespace

sSound::sSound(uint32_t nativeArg0, uint32_t nativeArg1, const uint32_t* config, platform::audio::AudioBackend backend)
{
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
    driverReset();
    if (mpNativeSystem) {
        mpNativeSystem->rebuildOutputMatrix(mOutputGain);
        mpNativeSystem->initialise();
    }
}

sSound::~sSound()
{
    shutdown();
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
    const float linear = isDb ? (value <= -96.0f ? 0.0f : std::pow(10.0f, value * 0.05f)) : value;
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
    mSeHandleNum = std::min(value, 128u);
}

void sSound::setStreamVoiceNum(uint32_t value)
{
    mStreamHandleNum = std::min(value, 8u);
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
    mTotalMasterVolume = 1.0f;
    std::fill(std::begin(mCategoryVolume), std::end(mCategoryVolume), 1.0f);
    mLFEMasterVolume = 1.0f;
    for (uint32_t i = 0; i < kListenerNum; ++i) {
        mListenerMatrix[i] = KxMatrix44();
        mSpeakerPanner.setListener(i, mListenerMatrix[i]);
    }
    mListenerActiveMask = 1;
    mDopplerMasterScaler = 1.0f;
    mSonicSpeed = 340029.0f;
    for (RecentRequest& record : mRecentRequest) {
        record = RecentRequest{};
    }
    mRecentCursor = 0;
}

void sSound::reset()
{
    ScopedLock guard(*this);
    std::lock_guard update(mUpdateLock);
    driverReset();
}

void sSound::move()
{
    std::lock_guard update(mUpdateLock);
    ++mFrameCount;
}

void sSound::shutdown()
{
    if (mIsShutDown) {
        return;
    }
    if (mpNativeSystem) {
        mpNativeSystem->shutdownEngine();
    }
    mIsShutDown = true;
}

bool sSound::restartEngine()
{
    std::lock_guard update(mUpdateLock);
    if (!mpNativeSystem) {
        return false;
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
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sSound::getListenerActive<0>, &sSound::setListenerActive<0>>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Mute"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sSound::getListenerActive<1>, &sSound::setListenerActive<1>>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Mute"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sSound::getListenerActive<2>, &sSound::setListenerActive<2>>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sSound::getInert, &sSound::setInert>(this, "Mute"));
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
    ScopedLock guard(*this);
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
    ScopedLock guard(*this);
    mRecentRequest[mRecentCursor] = {object, static_cast<uint16_t>(number), static_cast<uint16_t>(value)};
    mRecentCursor = (mRecentCursor + 1) % kRecentRequestNum;
}

void sSound::forgetRecentPick(const void* object, uint32_t number)
{
    ScopedLock guard(*this);
    for (RecentRequest& record : mRecentRequest)
        if (record.mpObject == object && record.mNumber == static_cast<uint16_t>(number))
            record.mpObject = nullptr;
}

uint32_t sSound::findStreamHandle(const cResource*, int32_t, int32_t)
{
    return 0;
}
