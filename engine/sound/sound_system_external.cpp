// The external PCM stream: one producer at a time feeds the driver's PCM
// voice through its ring.
#include <algorithm>

#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"

bool sSound::isPcmHolder(intptr_t id) const
{
    return mExternalStreamHandle.owner == id && mExternalStreamHandle.mpVoice != nullptr;
}

bool sSound::openPcmStream(intptr_t id, int32_t bitsPerSample)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    cSoundExternalHandle& h = mExternalStreamHandle;
    if (h.state != cSoundHandle::FREE || !mPcmVoice) {
        return false;
    }
    h.reset();
    mPcmVoice->reset();
    h.mpVoice = mPcmVoice.get();
    h.owner = id;
    if (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32) {
        h.bitsPerSample = bitsPerSample;
    }
    mPcmVoice->bitsPerSample = h.bitsPerSample;
    return true;
}

void sSound::setPcmStreamChannels(intptr_t id, int32_t channels)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    if (isPcmHolder(id)) {
        mExternalStreamHandle.mChannelCount = channels;
        mPcmVoice->channelCount = channels;
    }
}

void sSound::setPcmStreamVolume(intptr_t id, float value, bool isDb)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    if (isPcmHolder(id)) {
        mExternalStreamHandle.mVolume = isDb ? dbToLinear(value) : value;
    }
}

void sSound::startPcmStream(intptr_t id)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    cSoundExternalHandle& h = mExternalStreamHandle;
    if (!isPcmHolder(id) || h.state != cSoundHandle::FREE || !mpNativeSystem || !mpNativeSystem->isReady()) {
        return;
    }
    mPcmVoice->bitsPerSample = h.bitsPerSample;
    h.state = cSoundHandle::PLAYING;
    if (mPcmVoice->startFeed()) {
        updatePcmMatrix();
        mPcmVoice->start();
    }
}

bool sSound::pushPcmStream(intptr_t id, const void* data, uint32_t bytes)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    return isPcmHolder(id) && mPcmVoice->push(static_cast<const uint8_t*>(data), bytes);
}

bool sSound::canPushPcmStream(intptr_t id, uint32_t n)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    if (mExternalStreamHandle.owner != id) {
        return true;
    }
    if (!mpNativeSystem || !mpNativeSystem->isReady() || !mExternalStreamHandle.mpVoice) {
        return false;
    }
    return !mPcmVoice->hasFeed() || mPcmVoice->getQueuedBuffers() < n;
}

bool sSound::isPcmStreamPlaying(intptr_t id)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    return isPcmHolder(id) && mPcmVoice->getQueuedBuffers() > 0;
}

bool sSound::isUserStreamState(intptr_t id, uint32_t state)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    if (!isPcmHolder(id))
        return true;
    return state == kUserStreamPlaying && mPcmVoice->getQueuedBuffers() > 0;
}

void sSound::pausePcmStream(intptr_t id)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    if (isPcmHolder(id) && mExternalStreamHandle.state == cSoundHandle::PLAYING) {
        mExternalStreamHandle.state = cSoundHandle::PAUSED;
    }
}

void sSound::resumePcmStream(intptr_t id)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    if (isPcmHolder(id) && mExternalStreamHandle.state == cSoundHandle::PAUSED) {
        mExternalStreamHandle.state = cSoundHandle::PLAYING;
    }
}

void sSound::closePcmStream(intptr_t id)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    if (isPcmHolder(id)) {
        closePcmStreamLocked();
    }
}

void sSound::closePcmStreamLocked()
{
    if (mPcmVoice) {
        mPcmVoice->reset();
    }
    mExternalStreamHandle.reset();
}

void sSound::padExternalStream(intptr_t id)
{
    std::lock_guard guard(mExternalStreamHandle.mLock);
    if (isPcmHolder(id)) {
        mPcmVoice->fillSilenceAhead();
    }
}

void sSound::updatePcmMatrix()
{
    const cSoundExternalHandle& h = mExternalStreamHandle;
    if (h.state == cSoundHandle::FREE || !mPcmVoice) {
        return;
    }
    const float v = h.mVolume;
    float gains[8] = {};
    switch (h.mChannelCount) {
        case 1:
            gains[2] = v;
            break;
        case 2:
            gains[0] = gains[1] = v;
            break;
        case 6:
            std::fill_n(gains, 6, v);
            if (mOutputChannelNum == 8 && mIs51SourceDiffuse) {
                for (uint32_t i = 0; i < 4; ++i) {
                    gains[4 + i] = kExtraSpeakerGain[i] * v;
                }
            }
            break;
        default:
            break;
    }
    mPcmVoice->copyMatrix(gains, mOutputChannelNum, false);
    mPcmVoice->applyOutputMatrix();
}
