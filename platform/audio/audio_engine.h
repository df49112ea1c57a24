#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audio {

constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kMinSampleRate = 1000;
// Frames of one mixing pass.
constexpr uint32_t kQuantumFrames = 480;
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxSends = 2;
constexpr uint32_t kStageNum = 5;
constexpr float kMaxFrequencyRatio = 2.0f;
// A loop count that never runs out.
constexpr uint32_t kLoopInfinite = 255;

enum class SampleFormat : uint32_t { Pcm, MsAdpcm };

// What a source voice plays: PCM of 16, 24 or 32 bits with up to eight
// channels, or MS-ADPCM mono or stereo in blocks of 70 bytes per channel.
struct WaveFormat {
    SampleFormat format = SampleFormat::Pcm;
    uint32_t channels = 1;
    uint32_t bitsPerSample = 16;
    // Frames per second of the data, up to the mix rate; the voice steps
    // through it by the frequency ratio times this over the mix rate.
    uint32_t sampleRate = kSampleRate;
    // Bytes of one MS-ADPCM block for all channels; 0 takes 70 per channel.
    uint32_t adpcmBlockAlign = 0;

    bool isValid() const;
    // Bytes of one frame (PCM) or one block (MS-ADPCM).
    uint32_t blockAlign() const;
    // Frames of one block: 1 for PCM, 128 for MS-ADPCM.
    uint32_t framesPerBlock() const;
};

// One buffer of a source voice's queue. Ranges are in frames; a play
// length of 0 plays to the end of the data, a loop length of 0 loops to
// the end of the play range. The data must stay alive until its
// buffer-end callback.
struct AudioBuffer {
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    uint32_t playBegin = 0;
    uint32_t playLength = 0;
    uint32_t loopBegin = 0;
    uint32_t loopLength = 0;
    uint32_t loopCount = 0;
    bool endOfStream = false;
    void* context = nullptr;
};

// An effect in place on interleaved f32 frames. valid says whether the
// input holds sound; an effect with a tail may set it to produce output
// from silence. Runs on the audio thread; parameter blocks handed over
// from other threads must be taken at the start of the next pass.
class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    virtual void process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid) = 0;
};

class AudioVoice;
class AudioEngine;

// Where a voice sends: a submix of a later stage or the master voice.
// The matrix is destination-major: entry [d * sourceChannels + s].
struct AudioSendState {
    AudioVoice* target = nullptr;
    float matrix[kMaxChannels * kMaxChannels] = {};
    // Gains of the last pass, the start of the next ramp.
    float applied[kMaxChannels * kMaxChannels] = {};
    bool started = false;
};

// Common part of source, submix and master voices. Every operation takes
// the engine's lock, so changes land between two passes.
class AudioVoice {
public:
    virtual ~AudioVoice() = default;

    uint32_t getChannels() const { return mChannels; }
    void setVolume(float volume);
    float getVolume() const;
    // Sends to up to two targets; each gets the default matrix (identity,
    // or an even down/up mix) until one is set. False for more than two
    // targets, the master as a source's only choice excluded, or a target
    // of the same or an earlier stage.
    bool setOutputVoices(AudioVoice* const* targets, uint32_t count);
    // Destination-major levels of this voice's channels in the target's.
    bool setOutputMatrix(AudioVoice* target, const float* matrix);
    bool getOutputMatrix(AudioVoice* target, float* outMatrix) const;
    // Only effect; the engine does not own it.
    void setEffect(AudioEffect* effect);
    // Submix stage 0-4; sources come before stage 0, the master after 4.
    int32_t getStage() const { return mOrder - 1; }

protected:
    friend class AudioEngine;
    AudioVoice(AudioEngine& engine, uint32_t channels, int32_t order);
    void mixInto(const float* frames);
    void setDefaultMatrix(AudioSendState& send);

    AudioEngine& mEngine;
    uint32_t mChannels;
    int32_t mOrder;
    float mVolume = 1.0f;
    AudioEffect* mpEffect = nullptr;
    AudioSendState mSends[kMaxSends];
    uint32_t mSendCount = 0;
    // Input of submix and master voices for the pass running.
    std::vector<float> mInput;
    bool mInputValid = false;
};

// Buffer-end and stream-end notices, on the audio thread under the
// engine's lock (a callback may submit the next buffer).
class AudioVoiceCallback {
public:
    virtual ~AudioVoiceCallback() = default;
    virtual void onBufferEnd(void* context) = 0;
    virtual void onStreamEnd() {}
};

struct SourceVoiceState {
    uint32_t buffersQueued = 0;
    // Frames played since the start or the last end-of-stream buffer.
    uint64_t samplesPlayed = 0;
    void* currentContext = nullptr;
};

class AudioSourceVoice : public AudioVoice {
public:
    // False when the buffer's data does not fit its format or ranges, or
    // the queue is full (64 buffers). The voice starts when it was
    // started before and had nothing queued.
    bool submitBuffer(const AudioBuffer& buffer);
    void start();
    void stop();
    // Drops every queued buffer but the one playing.
    void flush();
    bool isRunning() const;
    // Clamped to (0, 2].
    void setFrequencyRatio(float ratio);
    float getFrequencyRatio() const;
    SourceVoiceState getState() const;
    const WaveFormat& getFormat() const { return mFormat; }
    void setCallback(AudioVoiceCallback* callback);

private:
    friend class AudioEngine;
    AudioSourceVoice(AudioEngine& engine, const WaveFormat& format);
    // Up to count frames from the queue in order (ranges, loops and buffer
    // ends applied); the rest of outFrames is zero-filled. The frames read.
    uint32_t readFrames(float* outFrames, uint32_t count);
    void decodeRun(uint32_t first, uint32_t count, float* outFrames);
    void interpolate(const float* stage, float* outFrames) const;
    void finishBuffer();
    // One pass of this voice's frames; false when it produced nothing.
    bool render(float* outFrames);

    WaveFormat mFormat;
    std::vector<AudioBuffer> mQueue;
    uint32_t mCursor = 0; // frame within the head buffer
    uint32_t mLoopsDone = 0;
    bool mHeadStarted = false;
    bool mRunning = false;
    float mRatio = 1.0f;
    // Source frames per mixed frame at ratio 1.
    double mRateScale = 1.0;
    double mFraction = 0.0;
    bool mPrimed = false;
    // The two source frames around the read position lead the stage; the
    // flags say whether each came from data or was zero-filled.
    bool mADry = false;
    bool mBDry = false;
    std::vector<float> mStage;
    uint64_t mSamplesPlayed = 0;
    AudioVoiceCallback* mpCallback = nullptr;
    // The MS-ADPCM block decoded last.
    std::vector<int16_t> mBlock;
    const uint8_t* mBlockSource = nullptr;
};

class AudioSubmixVoice : public AudioVoice {
private:
    friend class AudioEngine;
    AudioSubmixVoice(AudioEngine& engine, uint32_t channels, uint32_t stage);
};

class AudioMasterVoice : public AudioVoice {
private:
    friend class AudioEngine;
    AudioMasterVoice(AudioEngine& engine, uint32_t channels);
};

class AudioOutput;

// The output back ends: SDL2, or the null output driven by the caller
// (manual pump), paced in real time on its own thread, or standing for
// "no device". Automatic is SDL when SDL audio opens, else the null output.
enum class AudioBackend : uint32_t { Automatic, Sdl, NullManual, NullRealTime, NoDevice };

// Our mixer: voices, submixes in stages 0-4 feeding later stages, one
// master voice heard through an output. Passes of 480 frames at 48000 Hz;
// gain and matrix changes ramp over one pass.
class AudioEngine {
public:
    // nullDeviceChannels: what the null output reports as its device.
    explicit AudioEngine(AudioBackend backend = AudioBackend::Automatic, uint32_t nullDeviceChannels = 2);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // A device exists (false for "no device": the caller stays silent).
    bool isReady() const { return mOutput != nullptr; }
    bool isRunning() const { return mRunning.load(); }
    void startEngine();
    void stopEngine();
    // Channels of the device as driven: 2, 6 or 8.
    uint32_t getDeviceChannels() const { return mDeviceChannels; }
    bool hadCriticalError() const;
    void setCriticalError() { mCriticalError = true; }

    // Null when not ready, when one exists or the channel count is not the
    // device's.
    AudioMasterVoice* createMasterVoice(uint32_t channels);
    // 1, 2, 6 or 8 channels, stage 0-4; null otherwise or when not ready.
    AudioSubmixVoice* createSubmixVoice(uint32_t channels, uint32_t stage);
    // Null for an invalid format or when not ready.
    AudioSourceVoice* createSourceVoice(const WaveFormat& format);
    void destroyVoice(AudioVoice* voice);

    // Null output with a manual pump: renders n passes on the caller's
    // thread and appends them to the capture.
    void pump(uint32_t quanta);
    // The captured device frames (interleaved), taken out.
    std::vector<float> takeCapture();
    // One pass into device frames; the output back ends call it.
    void renderQuantum(float* outFrames);

    // Held by every voice operation and by the whole pass.
    std::recursive_mutex& lock() { return mLock; }

private:
    friend class AudioVoice;
    bool voiceExists(const AudioVoice* voice) const;

    std::recursive_mutex mLock;
    std::unique_ptr<AudioOutput> mOutput;
    uint32_t mDeviceChannels = 2;
    std::atomic<bool> mRunning = false;
    std::atomic<bool> mCriticalError = false;
    AudioMasterVoice* mpMaster = nullptr;
    std::vector<std::unique_ptr<AudioVoice>> mVoices;
    std::vector<float> mCapture;
    std::vector<float> mScratch;
};

// Device channels as the mixer drives them: 7 as 6, more than 8 as 8,
// fewer than 6 as 2.
uint32_t drivenDeviceChannels(uint32_t reported);

} // namespace platform::audio
