#pragma once
#include <cstdint>
#include <memory>

#include "engine/framework/unit.h"
#include "engine/render/movie_player.h"
#include "platform/film/film_reader.h"

class cDraw;
class cMovieAudio;
class rMovie;
class rRenderTargetTexture;
namespace nDraw {
class Texture;
}

// The film unit: plays a film into a render-target texture. Game code sets
// the film and the target and sends "Play", "Pause", "Stop", "Seek" and
// "ShutDown"; the move step runs the unit's state machine over its one
// player's state, takes due pictures and uploads them into one of three
// sets of plane textures; the draw step records the "Movie" branch into the
// target. Main thread only; the player's lock covers what the decoding
// thread shares.
class uMovie : public cUnit {
    KX_DTI_DECLARE(uMovie)

public:
    enum Status : uint32_t {
        STATUS_IDLE = 0,
        STATUS_LOAD = 1,
        STATUS_OPENING = 2,
        STATUS_READY = 3,
        STATUS_PLAYING = 4,
        STATUS_PAUSING = 5,
        STATUS_PAUSED = 6,
        STATUS_STOPPING = 7,
        STATUS_STOPPED = 8,
        STATUS_SHUTTING_DOWN = 9,
        STATUS_SEEKING = 10,
        STATUS_SEEKED = 11,
    };

    static constexpr uint32_t kTextureSets = 3;
    static constexpr uint32_t kFetchesPerUpdate = 8;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Single-channel 8-bit planes, lockable with discard.
    static constexpr uint32_t kPlaneFormat = 18;
    static constexpr uint32_t kPlaneUsage = 1;
    static constexpr uint32_t kLockDiscard = 3;

    using ReaderFactory = std::unique_ptr<platform::film::Reader> (*)();

    uMovie();
    ~uMovie() override;

    void registerProperties(KxPropertyList* list) override;
    void move() override;
    void draw(cDraw* list) override;

    // Accepted in states 0, 3 and 8 only.
    void setMovie(rMovie* movie);
    rMovie* getMovie() const { return mpMovie; }
    void setRenderTarget(rRenderTargetTexture* target);
    rRenderTargetTexture* getRenderTarget() const { return mpRenderTarget; }
    void setLoop(bool loop) { mLoop = loop; }
    void setAudioEnable(bool enable) { mAudioEnable = enable; }
    void setClear(bool clear) { mClear = clear; }
    void setVolume(uint32_t volume);
    uint32_t getVolume() const { return mVolume; }
    uint32_t getCategory() const { return mCategory; }
    void setCategory(uint32_t category) { mCategory = category; }

    // Events.
    void play();
    void pause();
    void stop();
    void seek();
    void shutDown();

    // Where players come from: the film audio stream (may be null), the
    // reader and the millisecond clock (null: the platform's).
    void setAudio(cMovieAudio* audio) { mpAudio = audio; }
    void setReaderFactory(ReaderFactory factory) { mReaderFactory = factory; }
    void setClock(cMoviePlayer::Clock clock) { mClock = clock; }

    uint32_t getStatus() const { return mStatus; }
    uint32_t getPlayerStatus() const;
    bool getDelaySound() const { return mbDelaySound; }
    uint32_t getDrawFrame() const { return mDrawFrame; }
    uint32_t getCurrentSet() const { return mCurrentSet; }
    bool isPictureReady() const { return mbPictureReady; }
    bool isDelayVideo() const { return mDelayVideo; }
    uint32_t getVideoWidth() const { return mVideoWidth; }
    uint32_t getVideoHeight() const { return mVideoHeight; }
    cMoviePlayer* getPlayer() const { return mpPlayer.get(); }
    // Plane 0 Y, 1 U, 2 V of a set.
    nDraw::Texture* getPlane(uint32_t set, uint32_t plane) const { return mpPlanes[set][plane]; }

    uint32_t mPresentationMode = 0;
    float mSeekTime = 0.0f;

private:
    uint32_t now() const;
    void beginLoad();
    void waitOpen();
    void stepPlaying();
    void updateVideo();
    bool filmEnded();
    void createPlayer();
    void destroyPlayer();
    void createTextures();
    void releaseTextures();
    void fillTarget(cDraw* list);
    // The current set's planes through the film technique over the whole
    // target; nothing when the package has no film technique.
    void drawPicture(cDraw* list);
    void setMovieObject(KxObject* object);
    KxObject* getMovieObject() const;
    void setRenderTargetObject(KxObject* object);
    KxObject* getRenderTargetObject() const;
    void setPlayerStatus(uint32_t) {}
    void setDelaySound(bool) {}

    bool mLoop = false;
    bool mAudioEnable = true;
    bool mClear = true;
    uint32_t mDrawFrame = kNone;
    uint32_t mStatus = STATUS_IDLE;
    uint32_t mVolume = 127;
    uint32_t mCategory = 1;
    rMovie* mpMovie = nullptr;
    rMovie* mpPendingMovie = nullptr;
    rRenderTargetTexture* mpRenderTarget = nullptr;
    std::unique_ptr<cMoviePlayer> mpPlayer;
    uint32_t mVideoWidth = 0;
    uint32_t mVideoHeight = 0;
    float mVideoFrameRate = 0.0f;
    float mClipDuration = 0.0f;
    uint32_t mAudioChannels = 0;
    uint32_t mAudioSampleRate = 0;
    uint32_t mAudioBitsPerSample = 0;
    nDraw::Texture* mpPlanes[kTextureSets][3] = {};
    uint32_t mFetchTime = kNone;
    int32_t mPictureDelay = -1;
    uint32_t mPauseTime = 0;
    uint8_t* mpBuffers[3] = {};
    uint32_t mCurrentSet = 0;
    bool mbPictureReady = false;
    bool mbPictureWaiting = false;
    bool mDelayVideo = false;
    bool mbDelaySound = false;
    cMovieAudio* mpAudio = nullptr;
    ReaderFactory mReaderFactory;
    cMoviePlayer::Clock mClock = nullptr;
};
