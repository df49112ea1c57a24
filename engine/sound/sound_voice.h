#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/sound/sound_level_meter.h"
#include "engine/sound/sound_native_effects.h"
#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "engine/sound/sound_voice_filter.h"
#include "platform/audio/audio_engine.h"

// The voice objects between the sound handles and the mixer: routing, the
// output matrix, frequency ratio, reverb level and filter of one playing
// sound. Owned by the driver (one per handle); driven by the update thread
// under the sound system's update lock. Handles fill the public fields.
class cSoundVoice : public platform::audio::AudioVoiceCallback {
public:
    static constexpr uint32_t kMatrixSize = 64;

    explicit cSoundVoice(sSound::NativeSystemXAudio2* native);
    ~cSoundVoice() override;

    // Slot 1: matrix, destinations, ratio, buses and filter back to rest.
    virtual void reset();
    // Sends to the main mix (outputBus -1) or zone bus outputBus, and to the
    // reverb slot reverbGroup: its submix for reverbBus -1, else its input
    // reverbBus. False without a source voice or a destination.
    bool route();
    // Slot 43: spreads a handle's eight output gains over the source
    // channels (destination-major, `speakers` outputs): mono feeds every
    // output, stereo its two fronts and both to the LFE, six channels each
    // to its own output with the rear pair also to outputs 6 and 7.
    // With a speaker set each source channel has its own eight gains.
    void copyMatrix(const float* gains, uint32_t speakers, bool perChannel);
    // Slot 17: the matrix towards the output, reverbLevel towards the reverb.
    void applyOutputMatrix();
    // Ignored without a source voice.
    void applyFrequencyRatio();
    // Hands the filter settings to the filter effect when they changed;
    // ignored without a source voice.
    void updateFilter();
    void start();
    void stop();
    void stopAndFlush();
    // Slot 22: no source voice, or nothing queued.
    virtual bool isFinished() const;
    // Slot 3: gives the source voice back to the engine.
    void releaseSourceVoice();

    void onBufferEnd(void*) override {}

    platform::audio::AudioSourceVoice* getSourceVoice() const { return mpSourceVoice; }
    platform::audio::AudioVoice* getOutputDestination() const { return mpOutput; }
    platform::audio::AudioVoice* getReverbDestination() const { return mpReverb; }
    const cSoundVoiceFilter& getFilter() const { return mFilter; }

    int32_t channelCount = 0;
    float matrix[kMatrixSize] = {};
    float reverbLevel = 0.0f;
    float frequencyRatio = 1.0f;
    uint32_t reverbGroup = 0;
    int32_t outputBus = -1;
    int32_t reverbBus = -1;
    SoundFilterParameters filter;

protected:
    // Makes the source voice for the format (one at a time).
    bool createSourceVoice(const platform::audio::WaveFormat& format);
    // The submix the source voice feeds in place of the destinations (an
    // auxiliary unit's), or null.
    virtual platform::audio::AudioVoice* getAuxMix() const { return nullptr; }

    sSound::NativeSystemXAudio2* mpNative;
    platform::audio::AudioSourceVoice* mpSourceVoice = nullptr;
    platform::audio::AudioVoice* mpOutput = nullptr;
    platform::audio::AudioVoice* mpReverb = nullptr;
    cSoundVoiceFilter mFilter;
};

// Plays one whole in-memory wave of a sound effect.
class cSoundSeVoice : public cSoundVoice {
public:
    using cSoundVoice::cSoundVoice;

    // Slot 29: one buffer over the whole data; a loop (start != end) loops
    // for ever, else the buffer ends the stream. The filter effect goes in
    // front. False when not ready, for another channel count than 1, 2 or
    // 6, or when the mixer refuses the data.
    bool playWave(const uint8_t* data, uint32_t bytes, const platform::audio::WaveFormat& format, uint32_t loopStart,
                  uint32_t loopEnd);
    const platform::audio::AudioBuffer& getSubmitted() const { return mSubmitted; }

private:
    platform::audio::AudioBuffer mSubmitted;
};

// Plays a stream from four decode slots of 128 KiB that the load thread
// fills; each slot is queued as its own end-of-stream buffer, and the
// audio thread's buffer ends free them. Carries the level meter that tells
// whether the stream is audible.
class cSoundStreamVoice : public cSoundVoice {
public:
    static constexpr uint32_t kSlotNum = 4;
    static constexpr uint32_t kSlotBytes = 0x20000;

    explicit cSoundStreamVoice(sSound::NativeSystemXAudio2* native);
    ~cSoundStreamVoice() override;

    // Also closes the decoder and empties the slots.
    void reset() override;
    // Bind's auxiliary side, before prepare: a unit for the stream from the
    // native system, kept only for a mono source with a period table.
    void assignAuxUnit(const cSoundStreamHandle& stream, const rSoundSource* source);
    // 16-bit PCM of 1, 2 or 6 channels; the level effect measures it. With
    // an auxiliary unit the voice feeds the unit's submix, routed in its
    // place.
    bool prepare(uint32_t channels);
    // The load thread's slot i to fill, and its sample count.
    uint8_t* getSlot(uint32_t i) { return mBlock.data() + size_t(i) * kSlotBytes; }
    void setSlotSamples(uint32_t i, uint32_t samples) { mSlotSamples[i] = samples; }
    // Queues the next slot; starts the voice when nothing was queued before
    // and `startIfIdle`.
    bool submitNextBuffer(bool startIfIdle = true);

    // Load side. Opens a decoder over the source (slot 30); the caller holds
    // the counted reference.
    bool openDecoder(rSoundSourceOggVorbis* source);
    // Slot 31: closes the decoder.
    void resetDecoder();
    // Seek and prefill: decodes from `start` into up to four slots and
    // queues each without starting the voice, stopping at the end of a
    // source that does not loop; attaches the source to the auxiliary unit
    // (the stream goes on without one, routed straight, when that fails);
    // then decoding counts as started. False when a read failed.
    bool prefill(uint32_t start);
    // Slot 25: decodes into the free slots; false when a read failed.
    bool decodeFree();
    // Slot 26, update side: queues the decoded slots in order.
    void submitReady(bool startIfIdle);
    // Slot 27: moves `position` on by what played since the last call,
    // wrapping it into the loop; returns the samples played meanwhile.
    uint64_t trackPlayPosition(uint32_t* position);
    bool isDecodeStarted() const { return mDecodeStarted.load(std::memory_order_acquire); }
    // End of the source decoded and nothing left queued.
    bool isStreamFinished() const;
    uint32_t getDecodePosition() const { return mDecodePosition; }
    // Blocks decoded since the reset; the slot of block n is n mod 4.
    uint64_t getDecodedBlocks() const { return mDecodedBlocks; }
    uint32_t getSlotSamples(uint32_t i) const { return mSlotSamples[i & (kSlotNum - 1)]; }
    void onBufferEnd(void* context) override;
    // -1 while fewer samples than the meter's window have played or the
    // meter is off; 0 below the back end's threshold, 1 above.
    int32_t isAudible(uint64_t playedSamples);
    void setMetering(bool on);

    uint64_t getSamplesCompleted() const { return mSamplesCompleted.load(); }
    uint32_t getCompletedBuffers() const;
    uint32_t getStartCount() const { return mStartCount; }
    int32_t auxIndex = -1;

protected:
    platform::audio::AudioVoice* getAuxMix() const override;

private:
    // One block into slot mDecodeIndex: 1 decoded, 0 nothing to decode,
    // -1 a failed read.
    int32_t decodeBlock();
    // The unit back to the native system; auxIndex -1.
    void freeAuxUnit();

    std::vector<uint8_t> mBlock;
    uint32_t mSlotSamples[kSlotNum] = {};
    // Load thread: the source, its decoder, the next slot and position.
    rSoundSourceOggVorbis* mpStreamSource = nullptr;
    rSoundSourceOggVorbis::Decoder mDecoder;
    uint32_t mDecodeIndex = 0;
    uint32_t mDecodePosition = 0;
    uint64_t mDecodedBlocks = 0;
    std::atomic<bool> mDecodeStarted = false;
    std::atomic<bool> mEndReached = false;
    // Under mCountLock: slots free for decoding and decoded, not queued.
    uint32_t mFreeCount = kSlotNum;
    uint32_t mReadyCount = 0;
    // Update thread: the play-position tracking words.
    uint64_t mLastPlayed = 0;
    uint64_t mLastCompleted = 0;
    uint64_t mLastTotal = 0;
    uint32_t mSubmitIndex = 0;
    // Audio thread: the slot completing next and the totals.
    uint32_t mCompleteIndex = 0;
    std::atomic<uint64_t> mSamplesCompleted = 0;
    uint32_t mCompletedBuffers = 0;
    // Guards the completed-buffer counter between the audio thread and the
    // load thread.
    mutable std::mutex mCountLock;
    uint32_t mStartCount = 0;
    cSoundLevelMeter mMeter;
    cSoundLevelEffect mLevelEffect{&mMeter};
};

// Plays PCM pushed from outside through a 384 KiB ring: bytes pushed are
// copied in at the write position and, while the feed runs, queued as one
// buffer (two when they wrap). The driver's single external voice; driven
// under the external stream handle's lock.
class cSoundPcmVoice : public cSoundVoice {
public:
    static constexpr uint32_t kRingBytes = 0x60000;
    static constexpr uint32_t kSilenceBytes = 2880;
    static constexpr uint32_t kFreeThreshold = 98303;

    explicit cSoundPcmVoice(sSound::NativeSystemXAudio2* native);
    ~cSoundPcmVoice() override;

    // Clears the ring and positions, 16 bits, no source voice.
    void reset() override;
    // Keeps the ring 15 ms ahead with zeros while more than about half a
    // second of it lies between the write position and what has played; a
    // write across the end is split. While the feed runs the zeros are
    // queued too.
    void fillSilenceAhead();
    void setPositions(uint32_t write, uint32_t read);
    uint32_t getWritePosition() const { return mWrite; }
    uint32_t getSubmittedPosition() const { return mSubmitted; }
    const std::vector<uint8_t>& getRing() const { return mRing; }

    // Makes the source voice for channelCount channels of bitsPerSample
    // bits at 48 kHz, sends it to the main mix only, queues what was pushed
    // so far from the ring's start and starts it. False when no voice could
    // be made (not ready, a format the mixer refuses).
    bool startFeed();
    // Copies bytes into the ring; while the feed runs, queues them. False
    // (nothing written) for more bytes than the ring holds.
    bool push(const uint8_t* data, uint32_t bytes);
    // Stop, flush and destroy the source voice.
    void stopFeed();
    bool hasFeed() const { return mpSourceVoice != nullptr; }
    uint32_t getQueuedBuffers() const;
    void onBufferEnd(void* context) override;

    int32_t bitsPerSample = 16;

private:
    // Queues the ring from the submitted position to the write position.
    void submitPending();
    bool submitRange(uint32_t begin, uint32_t end);

    std::vector<uint8_t> mRing;
    uint32_t mWrite = 0;
    uint32_t mSubmitted = 0;
    // End of the last buffer played, set on the audio thread.
    std::atomic<uint32_t> mRead = 0;
};
