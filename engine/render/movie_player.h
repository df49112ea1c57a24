#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/io/thread.h"
#include "engine/render/movie_stream.h"
#include "platform/critical_section.h"
#include "platform/film/film_reader.h"

class rMovie;
class cMovieAudio;
class cMoviePlayer;

// The decoding thread: one player pass a millisecond until ended.
class cMoviePlayerThread : public KxThread {
public:
    static constexpr uint32_t kStackSize = 16 * 1024;

    explicit cMoviePlayerThread(cMoviePlayer* player);
    ~cMoviePlayerThread() override;
    void run(uint32_t argument) override;

private:
    cMoviePlayer* mpPlayer;
};

// Decodes one film into a ring of 16 pictures and hands its audio to the
// film audio stream, keeping the playback clock. The decoding side (step)
// runs on the player's own thread; everything else on the main thread.
// One lock guards the state, clock, counters and requests; a ring slot is
// filled outside it and published by advancing the write counter.
class cMoviePlayer {
public:
    enum State : uint32_t {
        STATE_CONSTRUCTED = 0,
        STATE_OPEN_REQUESTED = 1,
        STATE_PREROLLING = 2,
        STATE_READY = 3,
        STATE_PLAYING = 4,
        STATE_PAUSING = 5,
        STATE_PAUSED = 6,
        STATE_CLOSE_REQUESTED = 8,
        STATE_CLOSED = 9,
    };

    static constexpr uint32_t kRingSize = 16;
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
    static constexpr uint32_t kAudioQueue = 8;
    static constexpr uint32_t kAudioRate = 48000;
    // A close taking longer than this is worth a line in the log.
    static constexpr uint32_t kCloseWarnMs = 5000;

    using Clock = uint32_t (*)();

    // The caller's picture: three planes of width × height and a quarter
    // of that each, and the delay until it is due (negative when late).
    struct FrameOut {
        int32_t delay = 0;
        uint8_t* y = nullptr;
        uint8_t* u = nullptr;
        uint8_t* v = nullptr;
    };

    // The reader is owned; audio (may be null) and the film outlive the
    // player. A null clock is the platform's millisecond clock.
    cMoviePlayer(std::unique_ptr<platform::film::Reader> reader, rMovie* movie, cMovieAudio* audio, bool loop,
                 bool audioEnable, Clock clock = nullptr);
    // Shuts the decoding down and waits for it before freeing anything.
    ~cMoviePlayer();
    cMoviePlayer(const cMoviePlayer&) = delete;
    cMoviePlayer& operator=(const cMoviePlayer&) = delete;

    // Main thread.
    void requestOpen();
    // Requests the open and starts the decoding thread; false when the
    // thread could not start.
    bool startDecoding();
    bool fetchFrame(FrameOut& out);
    void pause();
    void stop();
    void seek(float seconds);
    void shutDown();
    void discardStaleFrames();
    void setVolume(uint32_t volume);

    // One pass of the decoding thread: open, one decoding step or close,
    // by state.
    void step();
    // Releases everything; state 9. The caller holds the lock when
    // another thread may run.
    void close();

    uint32_t getState();
    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    float getFrameRate() const { return mFrameRate; }
    float getDuration() const { return mDuration; }
    uint32_t getChannels() const { return mChannels; }
    uint32_t getSampleRate() const { return mSampleRate; }
    uint32_t getBitsPerSample() const { return mBitsPerSample; }
    uint32_t getVideoStream() const { return mVideoStream; }
    uint32_t getAudioStream() const { return mAudioStream; }
    // Pictures in the ring.
    uint32_t getQueued();
    bool isAudioEnabled() const { return mbAudioEnable; }
    bool isAudioStarted();
    // Playing with the data ended and its last sample's end reached at now.
    bool hasPlayedToEnd(uint32_t now);
    // The film audio stream has nothing queued (the audio ran dry).
    bool isAudioDry();
    bool isEndOfData();
    uint32_t getClockBase();
    uint32_t getLoopOffset();
    // The time of the picture at the ring's read end plus n.
    uint32_t getQueuedTime(uint32_t n);
    bool isQueuedValid(uint32_t n);

private:
    struct Slot {
        uint8_t* y = nullptr;
        uint8_t* u = nullptr;
        uint8_t* v = nullptr;
        uint8_t valid = 0;
        uint32_t time = 0;
    };

    void open();
    bool openReader();
    bool setupOutputs();
    void configureOutput(uint32_t output, const platform::film::MediaType& current);
    bool selectOutputFormat(uint32_t output, const platform::film::MediaType& type);
    void readStep();
    void deliverSample(const platform::film::Sample& sample, uint32_t timeMs);
    void rewindForLoop();
    void prepareSeek();
    void stopAudio();
    void prepareAudio();
    void closeLocked();
    void freeRing();
    bool hasAudio() const { return mAudioStream != kAbsent && mpAudio; }
    float gain() const { return float(mVolume) / 127.0f; }

    bool mbLoop;
    bool mbAudioEnable;
    rMovie* mpMovie;
    uint32_t mVolume = 127;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    float mFrameRate = 0.0f;
    uint32_t mChannels = 0;
    uint32_t mSampleRate = 0;
    uint32_t mBitsPerSample = 0;
    float mDuration = 0.0f;
    uint32_t mState = STATE_CONSTRUCTED;
    platform::CriticalSection mLock;
    uint32_t mClockBase = 0;
    uint32_t mPauseTime = 0;
    bool mbEndOfData = false;
    uint32_t mLastSampleEnd = 0;
    cMovieStream* mpStream = nullptr;
    Slot mRing[kRingSize];
    uint32_t mRead = 0;
    uint32_t mWrite = 0;
    bool mbAudioStarted = false;
    uint32_t mFirstAudioTime = kAbsent;
    uint32_t mVideoStream = kAbsent;
    uint32_t mAudioStream = kAbsent;
    uint32_t mLoopOffset = 0;
    std::unique_ptr<platform::film::Reader> mpReader;
    uint32_t mVideoOutput = kAbsent;
    uint32_t mAudioOutput = kAbsent;
    bool mbSeekPending = false;
    float mSeekTime = 0.0f;
    bool mbAudioDrop = false;
    uint32_t mWantedChannels = 0;
    cMovieAudio* mpAudio;
    Clock mClock;
    std::unique_ptr<cMoviePlayerThread> mpThread;
    bool mbThreadStarted = false;
};
