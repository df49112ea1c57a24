#include "engine/sound/sound_voice.h"

#include <algorithm>

using namespace platform::audio;

cSoundVoice::cSoundVoice(sSound::NativeSystemXAudio2* native) : mpNative(native) {}

cSoundVoice::~cSoundVoice()
{
    releaseSourceVoice();
}

void cSoundVoice::reset()
{
    std::fill(std::begin(matrix), std::end(matrix), 0.0f);
    mpOutput = nullptr;
    mpReverb = nullptr;
    reverbLevel = 0.0f;
    channelCount = 0;
    frequencyRatio = 1.0f;
    reverbGroup = 0;
    outputBus = -1;
    reverbBus = -1;
    filter = SoundFilterParameters{};
}

bool cSoundVoice::createSourceVoice(const WaveFormat& format)
{
    releaseSourceVoice();
    if (!mpNative || !mpNative->isReady()) {
        return false;
    }
    mpSourceVoice = mpNative->getEngine()->createSourceVoice(format);
    if (mpSourceVoice) {
        mpSourceVoice->setCallback(this);
    }
    return mpSourceVoice != nullptr;
}

void cSoundVoice::releaseSourceVoice()
{
    if (mpSourceVoice && mpNative && mpNative->getEngine()) {
        mpNative->getEngine()->destroyVoice(mpSourceVoice);
    }
    mpSourceVoice = nullptr;
}

bool cSoundVoice::route()
{
    if (!mpSourceVoice || !mpNative) {
        return false;
    }
    mpOutput = outputBus < 0 ? static_cast<AudioVoice*>(mpNative->getEqMix())
               : outputBus < int32_t(sSound::NativeSystemXAudio2::kZoneNum)
                   ? static_cast<AudioVoice*>(mpNative->getZoneMix(uint32_t(outputBus)))
                   : nullptr;
    mpReverb = mpNative->getReverbTarget(reverbGroup, reverbBus);
    if (!mpOutput) {
        return false;
    }
    AudioVoice* targets[2] = {mpOutput, mpReverb};
    return mpSourceVoice->setOutputVoices(targets, mpReverb ? 2 : 1);
}

void cSoundVoice::copyMatrix(const float* gains, uint32_t speakers, bool perChannel)
{
    std::fill(std::begin(matrix), std::end(matrix), 0.0f);
    const uint32_t outputs = std::min(speakers, 8u);
    if (perChannel) {
        const uint32_t channels = uint32_t(std::clamp(channelCount, 0, 8));
        for (uint32_t s = 0; s < channels; ++s) {
            for (uint32_t d = 0; d < outputs; ++d) {
                matrix[d * channels + s] = gains[s * 8 + d];
            }
        }
        return;
    }
    switch (channelCount) {
        case 1:
            std::copy_n(gains, outputs, matrix);
            break;
        case 2:
            matrix[0 * 2 + 0] = gains[0];
            matrix[1 * 2 + 1] = gains[1];
            matrix[3 * 2 + 0] = gains[3];
            matrix[3 * 2 + 1] = gains[3];
            break;
        case 6:
            for (uint32_t i = 0; i < 6 && i < outputs; ++i) {
                matrix[i * 6 + i] = gains[i];
            }
            if (outputs == 8) {
                matrix[6 * 6 + 4] = gains[6];
                matrix[7 * 6 + 5] = gains[7];
            }
            break;
        default:
            break;
    }
}

void cSoundVoice::applyOutputMatrix()
{
    if (!mpSourceVoice || !mpOutput) {
        return;
    }
    mpSourceVoice->setOutputMatrix(mpOutput, matrix);
    if (mpReverb) {
        const uint32_t src = mpSourceVoice->getChannels(), dst = mpReverb->getChannels();
        float send[kMatrixSize] = {};
        for (uint32_t s = 0; s < src; ++s) {
            send[(s % dst) * src + s] = reverbLevel;
        }
        mpSourceVoice->setOutputMatrix(mpReverb, send);
    }
}

void cSoundVoice::applyFrequencyRatio()
{
    if (mpSourceVoice) {
        mpSourceVoice->setFrequencyRatio(frequencyRatio);
    }
}

void cSoundVoice::updateFilter()
{
    if (mpSourceVoice) {
        mFilter.setParameters(filter);
    }
}

void cSoundVoice::start()
{
    if (mpSourceVoice) {
        mpSourceVoice->start();
    }
}

void cSoundVoice::stop()
{
    if (mpSourceVoice) {
        mpSourceVoice->stop();
    }
}

void cSoundVoice::stopAndFlush()
{
    if (mpSourceVoice) {
        mpSourceVoice->stop();
        mpSourceVoice->flush();
    }
}

bool cSoundVoice::isFinished() const
{
    return !mpSourceVoice || mpSourceVoice->getState().buffersQueued == 0;
}

bool cSoundSeVoice::playWave(const uint8_t* data, uint32_t bytes, const WaveFormat& format, uint32_t loopStart,
                             uint32_t loopEnd)
{
    if (format.channels != 1 && format.channels != 2 && format.channels != 6) {
        return false;
    }
    if (!createSourceVoice(format)) {
        return false;
    }
    channelCount = int32_t(format.channels);
    AudioBuffer buffer{data, bytes};
    if (loopStart != loopEnd) {
        buffer.loopBegin = loopStart;
        buffer.loopLength = loopEnd - loopStart;
        buffer.loopCount = kLoopInfinite;
    } else {
        buffer.endOfStream = true;
    }
    mSubmitted = buffer;
    route();
    mFilter.reset(format.channels);
    mpSourceVoice->setEffect(&mFilter);
    return mpSourceVoice->submitBuffer(buffer);
}

cSoundStreamVoice::cSoundStreamVoice(sSound::NativeSystemXAudio2* native)
    : cSoundVoice(native), mBlock(size_t(kSlotNum) * kSlotBytes, 0)
{}

void cSoundStreamVoice::reset()
{
    cSoundVoice::reset();
    std::fill(mBlock.begin(), mBlock.end(), uint8_t(0));
    std::fill(std::begin(mSlotSamples), std::end(mSlotSamples), 0u);
    mSubmitIndex = 0;
    mCompleteIndex = 0;
    mSamplesCompleted = 0;
    std::lock_guard guard(mCountLock);
    mCompletedBuffers = 0;
    auxIndex = -1;
}

bool cSoundStreamVoice::prepare(uint32_t channels)
{
    if (channels != 1 && channels != 2 && channels != 6) {
        return false;
    }
    if (!createSourceVoice({SampleFormat::Pcm, channels, 16})) {
        return false;
    }
    channelCount = int32_t(channels);
    mpSourceVoice->setEffect(&mLevelEffect);
    return route();
}

bool cSoundStreamVoice::submitNextBuffer()
{
    if (!mpSourceVoice) {
        return false;
    }
    const uint32_t i = mSubmitIndex;
    AudioBuffer buffer{getSlot(i), uint32_t(channelCount) * mSlotSamples[i] * 2};
    buffer.endOfStream = true;
    buffer.context = this;
    const bool wasIdle = mpSourceVoice->getState().buffersQueued == 0;
    if (!mpSourceVoice->submitBuffer(buffer)) {
        return false;
    }
    // A voice that had run dry (or never ran) starts with this buffer.
    if (wasIdle) {
        mpSourceVoice->start();
        ++mStartCount;
    }
    mSubmitIndex = (i + 1) & (kSlotNum - 1);
    return true;
}

void cSoundStreamVoice::onBufferEnd(void*)
{
    mSamplesCompleted += mSlotSamples[mCompleteIndex];
    mCompleteIndex = (mCompleteIndex + 1) & (kSlotNum - 1);
    std::lock_guard guard(mCountLock);
    ++mCompletedBuffers;
}

uint32_t cSoundStreamVoice::getCompletedBuffers() const
{
    std::lock_guard guard(mCountLock);
    return mCompletedBuffers;
}

void cSoundStreamVoice::setMetering(bool on)
{
    mMeter.setMode(on, uint32_t(channelCount));
}

int32_t cSoundStreamVoice::isAudible(uint64_t playedSamples)
{
    const uint32_t window = mMeter.getWindowLength();
    if (window == 0 || playedSamples < window) {
        return -1;
    }
    const float threshold = mpNative ? mpNative->getSilentDetectThreshold() : -96.0f;
    return mMeter.isBelow(threshold) ? 0 : 1;
}

cSoundPcmVoice::cSoundPcmVoice(sSound::NativeSystemXAudio2* native) : cSoundVoice(native), mRing(kRingBytes, 0xAA) {}

cSoundPcmVoice::~cSoundPcmVoice()
{
    stopFeed();
}

void cSoundPcmVoice::reset()
{
    stopFeed();
    cSoundVoice::reset();
    std::fill(mRing.begin(), mRing.end(), uint8_t(0));
    mWrite = 0;
    mSubmitted = 0;
    mRead = 0;
    bitsPerSample = 16;
}

void cSoundPcmVoice::setPositions(uint32_t write, uint32_t read)
{
    mWrite = write % kRingBytes;
    mSubmitted = mWrite;
    mRead = read % kRingBytes;
}

void cSoundPcmVoice::fillSilenceAhead()
{
    // Everything played (read at write) leaves the whole ring unfilled.
    const uint32_t read = mRead;
    const uint32_t free = read == mWrite ? kRingBytes : (read + kRingBytes - mWrite) % kRingBytes;
    if (free <= kFreeThreshold) {
        return;
    }
    const uint32_t first = std::min(kSilenceBytes, kRingBytes - mWrite);
    std::fill_n(mRing.begin() + mWrite, first, uint8_t(0));
    std::fill_n(mRing.begin(), kSilenceBytes - first, uint8_t(0));
    mWrite = (mWrite + kSilenceBytes) % kRingBytes;
    submitPending();
}

bool cSoundPcmVoice::startFeed()
{
    WaveFormat format;
    format.channels = uint32_t(std::max(channelCount, 0));
    format.bitsPerSample = uint32_t(bitsPerSample);
    if (!createSourceVoice(format)) {
        return false;
    }
    mpSourceVoice->stop();
    mpSourceVoice->flush();
    mpOutput = mpNative->getEqMix();
    mpReverb = nullptr;
    AudioVoice* target = mpOutput;
    mpSourceVoice->setOutputVoices(&target, 1);
    // Whatever was pushed before the start plays from the ring's start.
    mSubmitted = 0;
    mRead = 0;
    submitPending();
    return true;
}

bool cSoundPcmVoice::push(const uint8_t* data, uint32_t bytes)
{
    if (!data || bytes > kRingBytes) {
        return false;
    }
    const uint32_t first = std::min(bytes, kRingBytes - mWrite);
    std::copy_n(data, first, mRing.begin() + mWrite);
    std::copy_n(data + first, bytes - first, mRing.begin());
    mWrite = (mWrite + bytes) % kRingBytes;
    submitPending();
    return true;
}

void cSoundPcmVoice::submitPending()
{
    if (!mpSourceVoice || mSubmitted == mWrite) {
        return;
    }
    if (mWrite > mSubmitted) {
        submitRange(mSubmitted, mWrite);
    } else {
        submitRange(mSubmitted, kRingBytes);
        if (mWrite > 0) {
            submitRange(0, mWrite);
        }
    }
    mSubmitted = mWrite;
}

bool cSoundPcmVoice::submitRange(uint32_t begin, uint32_t end)
{
    AudioBuffer buffer{mRing.data() + begin, end - begin};
    buffer.context = reinterpret_cast<void*>(uintptr_t(end % kRingBytes));
    return mpSourceVoice->submitBuffer(buffer);
}

void cSoundPcmVoice::stopFeed()
{
    stopAndFlush();
    releaseSourceVoice();
}

uint32_t cSoundPcmVoice::getQueuedBuffers() const
{
    return mpSourceVoice ? mpSourceVoice->getState().buffersQueued : 0;
}

void cSoundPcmVoice::onBufferEnd(void* context)
{
    mRead = uint32_t(reinterpret_cast<uintptr_t>(context));
}
