// Game-facing accessors of sSound on a handle holder: user values, the
// settings a start callback may still change, listener gains, stop.
#include <mutex>

#include "engine/sound/sound_source.h"
#include "engine/sound/sound_system.h"

namespace {

constexpr uint32_t kReverbGroupMask = 7;

} // namespace

int32_t sSound::getUserValue(void* holder, uint32_t index)
{
    std::lock_guard update(mUpdateLock);
    const cSoundHandle* h = fromHolder(holder);
    return h && index < cSoundHandle::kUserValueNum ? h->mUserValue[index] : 0;
}

void sSound::setUserValue(void* holder, uint32_t index, int32_t value)
{
    std::lock_guard update(mUpdateLock);
    cSoundHandle* h = fromHolder(holder);
    if (h && index < cSoundHandle::kUserValueNum) {
        h->mUserValue[index] = value;
    }
}

bool sSound::isLooping(void* holder)
{
    std::lock_guard update(mUpdateLock);
    const cSoundHandle* h = fromHolder(holder);
    return h && h->mpSource && h->mpSource->getLoopStart() != h->mpSource->getLoopEnd();
}

bool sSound::isSeHandle(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h && h->mHandleKind == cSoundHandle::SE_HANDLE;
}

bool sSound::isStreamHandle(void* holder)
{
    const cSoundHandle* h = fromHolder(holder);
    return h && h->mHandleKind == cSoundHandle::STREAM_HANDLE;
}

void sSound::setStartDelay(void* holder, uint32_t ms)
{
    std::lock_guard update(mUpdateLock);
    cSoundHandle* h = fromHolder(holder);
    if (h && h->state == cSoundHandle::FREE && !h->mIsStarted) {
        h->mStartDelayMs = ms;
    }
}

void sSound::setReverbGroup(void* holder, uint32_t group)
{
    std::lock_guard update(mUpdateLock);
    cSoundHandle* h = fromHolder(holder);
    if (h && h->state == cSoundHandle::FREE) {
        h->mReverbGroup = group & kReverbGroupMask;
    }
}

void sSound::setReverbBus(void* holder, int32_t bus)
{
    std::lock_guard update(mUpdateLock);
    cSoundHandle* h = fromHolder(holder);
    if (h && h->state == cSoundHandle::FREE) {
        h->mReverbBus = bus;
    }
}

void sSound::setOutputBus(void* holder, int32_t bus)
{
    std::lock_guard update(mUpdateLock);
    cSoundHandle* h = fromHolder(holder);
    if (h && h->state == cSoundHandle::FREE) {
        h->mOutputBus = bus;
    }
}

void sSound::setListenerGain(void* holder, float gain, int32_t listener, bool isDb)
{
    // The first channel's gain is the listener's gain.
    setListenerChannelGain(holder, gain, 0, listener, isDb);
}

void sSound::setListenerChannelGain(void* holder, float gain, uint32_t channel, int32_t listener, bool isDb)
{
    std::lock_guard update(mUpdateLock);
    cSoundHandle* h = fromHolder(holder);
    if (!h || channel >= cSoundHandle::kChannelGainNum || listener >= int32_t(kListenerNum) || listener < -1) {
        return;
    }
    const float value = isDb ? dbToLinear(gain) : gain;
    const uint32_t mask = listener >= 0           ? 1u << listener
                          : h->mListenerMask != 0 ? h->mListenerMask
                                                  : mListenerActiveMask;
    for (uint32_t k = 0; k < kListenerNum; ++k) {
        if (mask & (1u << k)) {
            h->mListenerChannelGain[k][channel] = value;
        }
    }
    h->mIsChanged = true;
}

void sSound::stopByHandle(void* holder)
{
    std::lock_guard update(mUpdateLock);
    cSoundHandle* h = fromHolder(holder);
    if (!h) {
        return;
    }
    if (h->state == cSoundHandle::FREE) {
        h->command = cSoundHandle::STOP;
    } else if (h->mHandleKind == cSoundHandle::SE_HANDLE) {
        stopSeHandle(static_cast<cSoundSeHandle&>(*h));
    } else {
        h->clear();
    }
}

void sSound::setStartCallback(StartCallback callback, uintptr_t data)
{
    std::lock_guard update(mUpdateLock);
    mpStartCallback = callback;
    mStartCallbackData = data;
}
