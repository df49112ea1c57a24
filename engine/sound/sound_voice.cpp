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
    AudioVoice* sender = mpSourceVoice;
    if (AudioVoice* aux = getAuxMix()) {
        if (!mpSourceVoice->setOutputVoices(&aux, 1)) {
            return false;
        }
        sender = aux;
    }
    AudioVoice* targets[2] = {mpOutput, mpReverb};
    return sender->setOutputVoices(targets, mpReverb ? 2 : 1);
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
    // Through an auxiliary unit its submix carries the levels; the source
    // feeds the unit at unit gain.
    AudioVoice* aux = getAuxMix();
    AudioVoice* sender = aux ? aux : mpSourceVoice;
    sender->setOutputMatrix(mpOutput, matrix);
    if (mpReverb) {
        const uint32_t src = sender->getChannels(), dst = mpReverb->getChannels();
        float send[kMatrixSize] = {};
        for (uint32_t s = 0; s < src; ++s) {
            send[(s % dst) * src + s] = reverbLevel;
        }
        sender->setOutputMatrix(mpReverb, send);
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

cSoundStreamVoice::~cSoundStreamVoice()
{
    resetDecoder();
}

void cSoundStreamVoice::reset()
{
    cSoundVoice::reset();
    resetDecoder();
    mDecodeIndex = 0;
    mDecodePosition = 0;
    mDecodedBlocks = 0;
    mDecodeStarted = false;
    mEndReached = false;
    mLastPlayed = 0;
    mLastCompleted = 0;
    mLastTotal = 0;
    std::fill(mBlock.begin(), mBlock.end(), uint8_t(0));
    std::fill(std::begin(mSlotSamples), std::end(mSlotSamples), 0u);
    mSubmitIndex = 0;
    mCompleteIndex = 0;
    mSamplesCompleted = 0;
    // Before the count lock: the audio thread takes that one under the
    // mixer's lock, which the native system's lock ranks above.
    freeAuxUnit();
    std::lock_guard guard(mCountLock);
    mCompletedBuffers = 0;
    mFreeCount = kSlotNum;
    mReadyCount = 0;
}

void cSoundStreamVoice::assignAuxUnit(const cSoundStreamHandle& stream, const rSoundSource* source)
{
    freeAuxUnit();
    if (!mpNative) {
        return;
    }
    auxIndex = mpNative->assignAuxUnit(stream);
    if (auxIndex >= 0 && !sSound::NativeSystemXAudio2::isPeriodicMonoSource(source)) {
        freeAuxUnit();
    }
}

void cSoundStreamVoice::freeAuxUnit()
{
    if (auxIndex >= 0 && mpNative) {
        mpNative->freeAuxUnit(auxIndex);
    }
    auxIndex = -1;
}

AudioVoice* cSoundStreamVoice::getAuxMix() const
{
    return auxIndex >= 0 && mpNative ? mpNative->getAuxMix(uint32_t(auxIndex)) : nullptr;
}

bool cSoundStreamVoice::openDecoder(rSoundSourceOggVorbis* source)
{
    resetDecoder();
    if (!source) {
        return false;
    }
    ScopedSourceLock guard(*source);
    if (!source->openDecoder(&mDecoder)) {
        return false;
    }
    mpStreamSource = source;
    return true;
}

void cSoundStreamVoice::resetDecoder()
{
    if (!mpStreamSource) {
        return;
    }
    ScopedSourceLock guard(*mpStreamSource);
    mpStreamSource->closeDecoder(&mDecoder);
    mpStreamSource = nullptr;
}

int32_t cSoundStreamVoice::decodeBlock()
{
    rSoundSourceOggVorbis* source = mpStreamSource;
    if (!source || mEndReached) {
        return 0;
    }
    const uint32_t length = source->getSamples();
    if (!source->hasLoop() && mDecodePosition >= length) {
        return 0;
    }
    const uint32_t i = mDecodeIndex;
    rSoundSourceOggVorbis::DecodeBlock block{getSlot(i), mDecodePosition, 0, kSlotBytes, &mDecoder};
    {
        ScopedSourceLock guard(*source);
        source->decode(&block);
    }
    mDecodeIndex = (i + 1) & (kSlotNum - 1);
    if (block.mDecoded == 0) {
        return -1;
    }
    mSlotSamples[i] = block.mDecoded;
    mDecodePosition = block.mPosition;
    ++mDecodedBlocks;
    if (!source->hasLoop() && mDecodePosition >= length) {
        mEndReached = true;
    }
    return 1;
}

bool cSoundStreamVoice::prefill(uint32_t start)
{
    rSoundSourceOggVorbis* source = mpStreamSource;
    if (!source) {
        return false;
    }
    mDecodePosition = start;
    {
        ScopedSourceLock guard(*source);
        if (start != 0 && !source->seekDecoder(&mDecoder, start)) {
            return false;
        }
    }
    for (uint32_t n = 0; n < kSlotNum; ++n) {
        const int32_t got = decodeBlock();
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        {
            std::lock_guard guard(mCountLock);
            --mFreeCount;
        }
        submitNextBuffer(false);
        if (mEndReached) {
            break;
        }
    }
    if (auxIndex >= 0) {
        const bool looped = source->hasLoop() && source->getLoopStart() >= 0 && source->getLoopEnd() > 0;
        if (!mpNative->attachAuxSource(uint32_t(auxIndex), source->getPeriod(0), source->getPeriodNum(),
                                       looped ? uint32_t(source->getLoopStart()) : 0,
                                       looped ? uint32_t(source->getLoopEnd()) : 0, start)) {
            freeAuxUnit();
            route();
            applyOutputMatrix();
        }
    }
    mDecodeStarted.store(true, std::memory_order_release);
    return true;
}

bool cSoundStreamVoice::decodeFree()
{
    if (!isDecodeStarted()) {
        return true;
    }
    uint32_t wanted;
    {
        std::lock_guard guard(mCountLock);
        wanted = mFreeCount;
    }
    uint32_t decoded = 0;
    bool ok = true;
    while (decoded < wanted) {
        const int32_t got = decodeBlock();
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ++decoded;
    }
    std::lock_guard guard(mCountLock);
    mReadyCount += decoded;
    mFreeCount -= decoded;
    return ok;
}

void cSoundStreamVoice::submitReady(bool startIfIdle)
{
    if (!mpSourceVoice || !isDecodeStarted()) {
        return;
    }
    uint32_t ready;
    {
        std::lock_guard guard(mCountLock);
        ready = mReadyCount;
    }
    uint32_t submitted = 0;
    while (submitted < ready && submitNextBuffer(startIfIdle)) {
        ++submitted;
    }
    std::lock_guard guard(mCountLock);
    mReadyCount -= submitted;
}

uint64_t cSoundStreamVoice::trackPlayPosition(uint32_t* position)
{
    if (!mpSourceVoice) {
        return 0;
    }
    const uint64_t played = mpSourceVoice->getState().samplesPlayed;
    uint64_t completed = mSamplesCompleted.load();
    // The voice's count restarts after each finished buffer; while it has
    // not restarted, a buffer that just came back is still in `played`.
    if (played >= mLastPlayed) {
        completed = std::min(completed, mLastCompleted);
    }
    const uint64_t total = played + completed;
    const uint64_t advance = total > mLastTotal ? total - mLastTotal : 0;
    if (advance > 0) {
        uint64_t next = *position + advance;
        const int32_t loopEnd = mpStreamSource ? mpStreamSource->getLoopEnd() : -1;
        if (loopEnd > 0 && next >= uint64_t(loopEnd)) {
            next = next % uint32_t(loopEnd) + uint32_t(std::max(mpStreamSource->getLoopStart(), 0));
        }
        *position = uint32_t(next);
    }
    mLastPlayed = played;
    mLastCompleted = completed;
    mLastTotal = total;
    return advance;
}

bool cSoundStreamVoice::isStreamFinished() const
{
    if (!mEndReached) {
        return false;
    }
    {
        std::lock_guard guard(mCountLock);
        if (mReadyCount != 0) {
            return false;
        }
    }
    return isFinished();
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

bool cSoundStreamVoice::submitNextBuffer(bool startIfIdle)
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
    if (wasIdle && startIfIdle) {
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
    ++mFreeCount;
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
