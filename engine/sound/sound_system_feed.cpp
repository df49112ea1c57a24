// The stream feed: the load thread's step over the stream handles, the
// stream's stop, update and release on the update thread, and the submit
// step between them. The two threads meet on each handle's lock.
#include <algorithm>
#include <cmath>

#include "engine/sound/sound_counted_slot.h"
#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "engine/sound/sound_stream_request.h"
#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"

namespace {

cSoundStreamVoice* streamVoiceOf(cSoundStreamHandle& h)
{
    return static_cast<cSoundStreamVoice*>(h.mpVoice);
}

bool isActive(uint32_t state)
{
    return state == cSoundHandle::PLAYING || state == cSoundHandle::PAUSED || state == cSoundHandle::PREPARING;
}

// Where decoding begins: the start sample inside the source, or the loop
// start for a looping source entered past its loop end.
uint32_t resolveStart(const rSoundSource& source, uint32_t startSample)
{
    if (!source.hasLoop() || int64_t(startSample) < int64_t(source.getLoopEnd())) {
        return startSample < source.getSamples() ? startSample : 0;
    }
    return uint32_t(std::max(source.getLoopStart(), 0));
}

// The start sample: the marker of the start point when one is set (a
// marker that cannot be found starts at 0), else the start position.
uint32_t startPointSample(const cSoundHandle& h, const rSoundSource& source)
{
    if (h.mStartPointValue == -1) {
        return uint32_t(std::max(h.mStreamStartSample, 0));
    }
    const uint32_t value = uint32_t(h.mStartPointValue);
    uint32_t index = rSoundSource::kNoMarker;
    switch (h.mStartPointUnit) {
        case 0:
            index = source.findMarkerById(value);
            break;
        case 1:
            index = source.findNextMarker(value);
            break;
        case 2:
            index = value;
            break;
        default:
            break;
    }
    return source.getMarkerPosition(index);
}

} // namespace

bool sSound::isEngineRunning() const
{
    const platform::audio::AudioEngine* engine = mpNativeSystem ? mpNativeSystem->getEngine() : nullptr;
    return mpNativeSystem && mpNativeSystem->isReady() && engine && engine->isRunning() && !engine->hadCriticalError();
}

void sSound::feedStreams()
{
    for (cSoundStreamHandle& h : mStreamHandle) {
        feedStream(h);
    }
    releaseEndedSources();
}

void sSound::releaseEndedSources()
{
    std::vector<rSoundStreamRequest*> tables;
    {
        std::lock_guard guard(mEndedLock);
        tables.swap(mEndedTables);
    }
    if (tables.empty()) {
        return;
    }
    ScopedLock system(*this);
    // Handle states hold still while the tables ask what plays.
    std::lock_guard update(mUpdateLock);
    for (rSoundStreamRequest* table : tables) {
        table->releaseUnusedSources();
        table->release();
    }
}

void sSound::feedStream(cSoundStreamHandle& h)
{
    // The update lock too: request handling changes the handle's fields
    // under it alone.
    std::unique_lock update(mUpdateLock);
    std::unique_lock guard(h.mHandleLock);
    cSoundStreamVoice* voice = streamVoiceOf(h);
    if (isEngineRunning() && voice && (h.mErrorFlags & cSoundStreamHandle::kErrorFailed) == 0 && isActive(h.state)) {
        if (!h.mpSource) {
            rSoundStreamRequest* table = h.mpStreamResourceRef;
            rSoundStreamRequest::SourceEntry* entry =
                table && h.mpStreamRequest ? table->getSourceEntry(h.mpStreamRequest) : nullptr;
            if (!entry) {
                h.mErrorFlags |= cSoundStreamHandle::kErrorFailed;
                return;
            }
            // The source comes under the system lock, which ranks above the
            // update and handle locks: let go of them meanwhile, keeping the
            // table.
            const int32_t serial = h.mSerial;
            table->addRef();
            guard.unlock();
            update.unlock();
            rSoundSource* source = nullptr;
            {
                ScopedLock system(*this);
                source = table->getSource(entry);
                if (source) {
                    source->addRef();
                }
            }
            update.lock();
            guard.lock();
            const bool same = h.mSerial == serial && h.mpStreamResourceRef == table && !h.mpSource &&
                              isActive(h.state) && (h.mErrorFlags & cSoundStreamHandle::kErrorFailed) == 0;
            bool attached = false;
            if (same) {
                attached = source && attachStreamSource(h, source);
                if (!attached) {
                    h.mErrorFlags |= cSoundStreamHandle::kErrorFailed;
                }
            }
            if (source) {
                source->release();
            }
            table->release();
            if (!attached) {
                return;
            }
        }
        if (!voice->isDecodeStarted()) {
            auto* source = static_cast<rSoundSourceOggVorbis*>(h.mpSource);
            if (!voice->openDecoder(source)) {
                h.mErrorFlags |= cSoundStreamHandle::kErrorFailed;
                return;
            }
            h.mDecoderOpen = true;
            h.mStartSample = resolveStart(*source, h.mStartSample);
            h.mPlayPosition = h.mStartSample;
            if (!voice->prefill(h.mStartSample)) {
                h.mErrorFlags |= cSoundStreamHandle::kErrorFailed;
                return;
            }
        }
        if (!voice->decodeFree()) {
            h.mErrorFlags |= cSoundStreamHandle::kErrorFailed;
        }
    } else if (h.state == cSoundHandle::STOPPING && !h.mVoiceFlushed) {
        if (voice) {
            voice->stopAndFlush();
        }
        h.mVoiceFlushed = true;
    }
    if (h.mEndState == cSoundStreamHandle::END_RESET_DECODER) {
        if (h.mDecoderOpen && voice) {
            voice->resetDecoder();
        }
        h.mDecoderOpen = false;
        h.mEndState = cSoundStreamHandle::END_RELEASE;
    }
}

bool sSound::attachStreamSource(cSoundStreamHandle& h, rSoundSource* source)
{
    if (!source->isKindOf(&rSoundSourceOggVorbis::DTI())) {
        return false;
    }
    holdCounted(h.mpSource, source);
    h.mStartSample = startPointSample(h, *source);
    h.mPlayPosition = h.mStartSample;
    cSoundStreamVoice* voice = streamVoiceOf(h);
    voice->reset();
    voice->assignAuxUnit(h, source);
    if (!voice->prepare(source->getChannels())) {
        return false;
    }
    // The level meter runs only for streams routed through the effect.
    voice->setMetering(h.mIsEffectRouted);
    h.mChannelCount = int32_t(source->getChannels());
    voice->copyMatrix(h.mMatrix, mOutputChannelNum, h.mpSpeakerSet != nullptr);
    voice->reverbLevel = h.mReverbLevel;
    voice->frequencyRatio = h.mFrequencyRatio;
    voice->filter = h.mFilter;
    voice->applyOutputMatrix();
    voice->applyFrequencyRatio();
    voice->updateFilter();
    h.mVoiceFlushed = false;
    return true;
}

void sSound::stopStreamHandle(cSoundStreamHandle& h)
{
    if (!isActive(h.state)) {
        // Stopped before it began: nothing plays or decodes yet.
        if (h.state == cSoundHandle::FREE) {
            releaseStreamHandle(h);
        }
        return;
    }
    std::fill(std::begin(h.mMatrix), std::end(h.mMatrix), 0.0f);
    if (h.mpVoice) {
        h.mpVoice->stop();
    }
    h.state = cSoundHandle::STOPPING;
}

void sSound::updateStreamHandle(cSoundStreamHandle& h)
{
    cSoundStreamVoice* voice = streamVoiceOf(h);
    // Without a running engine nothing decodes: a stream plays silently
    // from its start delay, and a prepared one is ready at once.
    const bool silent = !isEngineRunning() || !voice;
    if (h.mErrorFlags & cSoundStreamHandle::kErrorFailed) {
        if (h.mEndState == cSoundStreamHandle::END_NONE) {
            h.mEndState = h.mDecoderOpen ? cSoundStreamHandle::END_RESET_DECODER : cSoundStreamHandle::END_RELEASE;
        }
    } else if (h.state == cSoundHandle::PLAYING || h.state == cSoundHandle::PAUSED) {
        if (h.state == cSoundHandle::PLAYING) {
            if (h.mIsStarted && !silent) {
                h.mPlayedSamples += voice->trackPlayPosition(&h.mPlayPosition);
                const int64_t age = int64_t(mSoundTimeMs - h.mStartTimeMs);
                if (voice->isStreamFinished() && age > int64_t(h.mStartDelayMs) + h.mRetriggerGuardMs) {
                    stopStreamHandle(h);
                }
            } else if (!h.mIsStarted && int64_t(mSoundTimeMs - h.mStartTimeMs) >= int64_t(h.mStartDelayMs) &&
                       (silent || voice->isDecodeStarted())) {
                h.mIsStarted = true;
                if (!silent) {
                    voice->start();
                }
            }
        }
        if (h.state != cSoundHandle::STOPPING) {
            const uint32_t elapsed = mSoundTimeMs - h.mLastUpdateMs;
            h.mLastUpdateMs = mSoundTimeMs;
            if (h.state == cSoundHandle::PLAYING) {
                h.stepFade(elapsed);
            }
        }
    } else if (h.state == cSoundHandle::PREPARING) {
        if (silent || voice->isDecodeStarted()) {
            h.state = cSoundHandle::PAUSED;
            h.mPauseTimeMs = clockMs();
            h.mStartTimeMs = mSoundTimeMs;
        }
    }
    if (h.state == cSoundHandle::STOPPING && h.mVoiceFlushed && h.mEndState == cSoundStreamHandle::END_NONE) {
        h.mEndState = cSoundStreamHandle::END_RESET_DECODER;
    }
    if (h.mEndState == cSoundStreamHandle::END_RELEASE) {
        releaseStreamHandle(h);
        return;
    }
    applyStreamParameters(h);
}

void sSound::applyStreamParameters(cSoundStreamHandle& h)
{
    if (h.state != cSoundHandle::PLAYING && h.state != cSoundHandle::PAUSED) {
        return;
    }
    if (!h.mIsChanged && mFrameCountSeen == mFrameCount) {
        return;
    }
    computeHandleGains(h);
    h.mFrequencyRatio = std::exp2((float(h.mDopplerCents) + float(h.mPitchCents)) / 1200.0f);
    h.mIsChanged = false;
    cSoundVoice* voice = h.mpSource ? h.mpVoice : nullptr;
    if (!voice) {
        return;
    }
    applyHandleToVoice(h, *voice);
}

void sSound::releaseStreamHandle(cSoundStreamHandle& h)
{
    if (cSoundStreamVoice* voice = streamVoiceOf(h)) {
        voice->stopAndFlush();
        voice->releaseSourceVoice();
        voice->reset();
    }
    holdCounted(h.mpSource, static_cast<rSoundSource*>(nullptr));
    if (rSoundStreamRequest* table = h.mpStreamResourceRef) {
        std::lock_guard guard(mEndedLock);
        if (std::find(mEndedTables.begin(), mEndedTables.end(), table) == mEndedTables.end()) {
            table->addRef();
            mEndedTables.push_back(table);
        }
    }
    h.reset();
}

void sSound::submitStreams()
{
    for (uint32_t i = 0; i < mStreamHandleNum; ++i) {
        cSoundStreamHandle& h = mStreamHandle[i];
        std::lock_guard guard(h.mHandleLock);
        cSoundStreamVoice* voice = streamVoiceOf(h);
        if (voice && h.mpSource && h.state != cSoundHandle::FREE) {
            voice->submitReady(h.state == cSoundHandle::PLAYING && h.mIsStarted);
        }
    }
}
