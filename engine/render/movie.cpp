#include "engine/render/movie.h"

#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/math/matrix44.h"
#include "engine/render/draw.h"
#include "engine/render/movie_resource.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "platform/clock.h"
#include "platform/film/film_reader_av.h"

KX_DTI_DEFINE(uMovie, cUnit, 0, 0)

namespace {

constexpr uint32_t kPlaneY = 0;
constexpr uint32_t kPlaneU = 1;
constexpr uint32_t kPlaneV = 2;
constexpr uint16_t kAttrReadOnly = 3;
constexpr uint16_t kAttrEvent = 0xA;
constexpr uint16_t kAttrSeekTime = 2;
constexpr uint16_t kAttrReadOnlyAccessor = 0x3;
constexpr uint32_t kClearAll = 15;
constexpr float kFarClip = 100.0f;
// The package objects the picture is drawn with: a technique turning the
// Y, U and V planes into colour, and x, y, u, v vertices.
constexpr const char* kFilmTechnique = "TMovie";
constexpr const char* kPlaneTextures[3] = {"TexMovieY", "TexMovieU", "TexMovieV"};
constexpr const char* kFilmLayout = "VertexScreenQuad";

uint32_t platformClock()
{
    return platform::milliseconds();
}

} // namespace

uMovie::uMovie() : mReaderFactory(&platform::film::createAvReader)
{
    // Read back as "mTransMode".
    mDrawMode = 1;
}

uMovie::~uMovie()
{
    destroyPlayer();
    if (mpPendingMovie)
        mpPendingMovie->release();
    if (mpRenderTarget)
        mpRenderTarget->release();
}

void uMovie::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mPresentationMode", mPresentationMode));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mLoop", mLoop));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mAudioEnable", mAudioEnable));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mClear", mClear));
    list->addProperty(KxProperty(this, "Movie", "resource", P::getter<P::TYPE_CLASSREF, &uMovie::getMovieObject>(),
                                 P::setter<P::TYPE_CLASSREF, &uMovie::setMovieObject>(), 0, nullptr, nullptr));
    list->addProperty(KxProperty(this, "mpRenderTarget", "resource",
                                 P::getter<P::TYPE_CLASSREF, &uMovie::getRenderTargetObject>(),
                                 P::setter<P::TYPE_CLASSREF, &uMovie::setRenderTargetObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVideoWidth", mVideoWidth, kAttrReadOnly));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVideoHeight", mVideoHeight, kAttrReadOnly));
    list->addProperty(P::member<P::TYPE_F32>(this, "mVideoFrameRate", mVideoFrameRate, kAttrReadOnly));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAudioChannels", mAudioChannels, kAttrReadOnly));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAudioSampleRate", mAudioSampleRate, kAttrReadOnly));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAudioBitsPerSample", mAudioBitsPerSample, kAttrReadOnly));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDrawFrame", mDrawFrame, kAttrReadOnly));
    list->addProperty(P::member<P::TYPE_F32>(this, "mClipDuration", mClipDuration, kAttrReadOnly));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStatus", mStatus, kAttrReadOnly));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Play", P::eventFunction<&uMovie::play>(), 0, kAttrEvent));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Pause", P::eventFunction<&uMovie::pause>(), 0, kAttrEvent));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Stop", P::eventFunction<&uMovie::stop>(), 0, kAttrEvent));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "ShutDown", P::eventFunction<&uMovie::shutDown>(), 0, kAttrEvent));
    list->addProperty(P::accessor<P::TYPE_U32, &uMovie::getVolume, &uMovie::setVolume>(this, "Volume"));
    list->addProperty(P::accessor<P::TYPE_U32, &uMovie::getCategory, &uMovie::setCategory>(this, "Category"));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Seek", P::eventFunction<&uMovie::seek>(), 0, kAttrEvent));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSeekTime", mSeekTime, kAttrSeekTime));
    list->addProperty(P::accessor<P::TYPE_U32, &uMovie::getPlayerStatus, &uMovie::setPlayerStatus>(
        this, "PlayerStatus", kAttrReadOnlyAccessor));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDelayVideo", mDelayVideo, kAttrReadOnly));
    list->addProperty(P::accessor<P::TYPE_BOOL, &uMovie::getDelaySound, &uMovie::setDelaySound>(this, "DelaySound",
                                                                                                kAttrReadOnlyAccessor));
}

uint32_t uMovie::now() const
{
    return mClock ? mClock() : platformClock();
}

uint32_t uMovie::getPlayerStatus() const
{
    return mpPlayer ? mpPlayer->getState() : 0;
}

void uMovie::setMovie(rMovie* movie)
{
    if (mStatus != STATUS_IDLE && mStatus != STATUS_READY && mStatus != STATUS_STOPPED)
        return;
    if (movie)
        movie->addRef();
    if (mpPendingMovie)
        mpPendingMovie->release();
    mpPendingMovie = movie;
    mStatus = STATUS_LOAD;
}

void uMovie::setMovieObject(KxObject* object)
{
    setMovie(object && object->getDTI()->isKindOf(&rMovie::DTI()) ? static_cast<rMovie*>(object) : nullptr);
}

KxObject* uMovie::getMovieObject() const
{
    return mpMovie;
}

void uMovie::setRenderTarget(rRenderTargetTexture* target)
{
    if (target)
        target->addRef();
    if (mpRenderTarget)
        mpRenderTarget->release();
    mpRenderTarget = target;
}

void uMovie::setRenderTargetObject(KxObject* object)
{
    setRenderTarget(object && object->getDTI()->isKindOf(&rRenderTargetTexture::DTI())
                        ? static_cast<rRenderTargetTexture*>(object)
                        : nullptr);
}

KxObject* uMovie::getRenderTargetObject() const
{
    return mpRenderTarget;
}

void uMovie::setVolume(uint32_t volume)
{
    mVolume = volume;
    if (mpPlayer)
        mpPlayer->setVolume(volume);
}

void uMovie::play()
{
    if (!mpMovie)
        return;
    if (mStatus == STATUS_READY || mStatus == STATUS_STOPPED || mStatus == STATUS_SEEKED) {
        mPictureDelay = -1;
        mDrawFrame = 0;
        mFetchTime = now();
        mbPictureReady = false;
        mbPictureWaiting = false;
        mDelayVideo = false;
        mbDelaySound = false;
        mStatus = STATUS_PLAYING;
    } else if (mStatus == STATUS_PAUSED) {
        mStatus = STATUS_PLAYING;
        mPictureDelay -= int32_t(now() - mPauseTime);
    }
}

void uMovie::pause()
{
    // Only a playing player pauses: before it plays (its state 3) the unit
    // would wait in state 5 for good, so such a Pause is ignored.
    if (!mpMovie || mStatus != STATUS_PLAYING || getPlayerStatus() != cMoviePlayer::STATE_PLAYING)
        return;
    mStatus = STATUS_PAUSING;
    mpPlayer->pause();
    mPauseTime = now();
}

void uMovie::stop()
{
    if (!mpMovie || (mStatus != STATUS_PLAYING && mStatus != STATUS_PAUSED))
        return;
    mStatus = STATUS_STOPPING;
    mpPlayer->stop();
}

void uMovie::seek()
{
    if (!mpMovie)
        return;
    switch (mStatus) {
        case STATUS_READY:
        case STATUS_PLAYING:
        case STATUS_PAUSED:
        case STATUS_STOPPED:
        case STATUS_SEEKED:
            mStatus = STATUS_SEEKING;
            mpPlayer->seek(mSeekTime);
            break;
        default:
            break;
    }
}

void uMovie::shutDown()
{
    if (!mpMovie || mStatus == STATUS_IDLE || mStatus == STATUS_SHUTTING_DOWN)
        return;
    mStatus = STATUS_SHUTTING_DOWN;
    if (mpPlayer)
        mpPlayer->shutDown();
}

void uMovie::move()
{
    const uint32_t player = getPlayerStatus();
    switch (mStatus) {
        case STATUS_LOAD:
            beginLoad();
            break;
        case STATUS_OPENING:
            waitOpen();
            break;
        case STATUS_READY:
        case STATUS_PAUSED:
        case STATUS_STOPPED:
        case STATUS_SHUTTING_DOWN:
        case STATUS_SEEKED:
            if (player == cMoviePlayer::STATE_CLOSED)
                destroyPlayer();
            break;
        case STATUS_PLAYING:
            stepPlaying();
            break;
        case STATUS_PAUSING:
            if (player == cMoviePlayer::STATE_CLOSED)
                destroyPlayer();
            else if (player == cMoviePlayer::STATE_PAUSED)
                mStatus = STATUS_PAUSED;
            break;
        case STATUS_STOPPING:
        case STATUS_SEEKING:
            if (player == cMoviePlayer::STATE_CLOSED) {
                destroyPlayer();
            } else if (player == cMoviePlayer::STATE_READY) {
                mStatus = mStatus == STATUS_STOPPING ? STATUS_STOPPED : STATUS_SEEKED;
                mpPlayer->discardStaleFrames();
            }
            break;
        default:
            break;
    }
}

void uMovie::beginLoad()
{
    destroyPlayer();
    mpMovie = mpPendingMovie;
    mpPendingMovie = nullptr;
    if (mpMovie) {
        createPlayer();
        mStatus = STATUS_OPENING;
    }
}

void uMovie::waitOpen()
{
    const uint32_t player = getPlayerStatus();
    if (player == cMoviePlayer::STATE_CLOSED) {
        destroyPlayer();
    } else if (player == cMoviePlayer::STATE_READY) {
        mStatus = STATUS_READY;
        mVideoWidth = mpPlayer->getWidth();
        mVideoHeight = mpPlayer->getHeight();
        mVideoFrameRate = mpPlayer->getFrameRate();
        mAudioChannels = mpPlayer->getChannels();
        mAudioSampleRate = mpPlayer->getSampleRate();
        mAudioBitsPerSample = mpPlayer->getBitsPerSample();
        mClipDuration = mpPlayer->getDuration();
        createTextures();
        mpPlayer->setVolume(mVolume);
    }
}

void uMovie::stepPlaying()
{
    if (!mbDelaySound && mpPlayer->isAudioEnabled() && mpPlayer->isAudioStarted() && mpPlayer->isAudioDry())
        mbDelaySound = true;
    if (getPlayerStatus() == cMoviePlayer::STATE_CLOSED)
        destroyPlayer();
    else
        updateVideo();
}

void uMovie::updateVideo()
{
    const uint32_t t = now();
    if (mFetchTime != kNone && mPictureDelay >= int32_t(t - mFetchTime))
        return;
    if (mFetchTime != kNone) {
        mCurrentSet = (mCurrentSet + 1) % kTextureSets;
        const uint32_t widths[3] = {mVideoWidth, mVideoWidth / 2, mVideoWidth / 2};
        const uint32_t heights[3] = {mVideoHeight, mVideoHeight / 2, mVideoHeight / 2};
        for (uint32_t p = 0; p < 3; ++p) {
            nDraw::Texture* texture = mpPlanes[mCurrentSet][p];
            // Chroma planes of a one-row film have no rows.
            if (!texture || (p != kPlaneY && mVideoHeight <= 1))
                continue;
            const nDraw::Texture::LockResult locked = texture->lock(0, kLockDiscard);
            if (!locked.bits)
                continue;
            for (uint32_t row = 0; row < heights[p]; ++row) {
                uint8_t* to = locked.bits + size_t(row) * locked.pitch;
                if (mbPictureWaiting)
                    std::memcpy(to, mpBuffers[p] + size_t(row) * widths[p], widths[p]);
                else
                    std::memset(to, 0, widths[p]);
            }
            texture->unlock(0);
        }
        if (mbPictureWaiting) {
            ++mDrawFrame;
            mbPictureReady = true;
        }
    }
    mPictureDelay = -1;
    cMoviePlayer::FrameOut out{0, mpBuffers[kPlaneY], mpBuffers[kPlaneU], mpBuffers[kPlaneV]};
    for (uint32_t attempt = 0; attempt < kFetchesPerUpdate; ++attempt) {
        if (mpPlayer->fetchFrame(out)) {
            mPictureDelay = mPresentationMode == 0 ? out.delay : 0;
            mFetchTime = now();
            mbPictureWaiting = true;
            if (mPictureDelay >= 0)
                break;
            continue;
        }
        if (filmEnded()) {
            mStatus = STATUS_STOPPING;
            mFetchTime = kNone;
            mPictureDelay = -1;
        }
        if (attempt == 0) {
            mFetchTime = kNone;
            mPictureDelay = -1;
        }
        break;
    }
    mDelayVideo = mPictureDelay < 0;
}

bool uMovie::filmEnded()
{
    if (!mpPlayer->hasPlayedToEnd(now()))
        return false;
    mpPlayer->stop();
    return true;
}

void uMovie::createPlayer()
{
    mpPlayer = std::make_unique<cMoviePlayer>(mReaderFactory(), mpMovie, mpAudio, mLoop, mAudioEnable, mClock);
    mpPlayer->startDecoding();
}

void uMovie::destroyPlayer()
{
    // The player shuts its decoding down and waits for the close.
    mpPlayer.reset();
    if (mpMovie)
        mpMovie->release();
    mpMovie = nullptr;
    mStatus = STATUS_IDLE;
    mVideoWidth = mVideoHeight = 0;
    mVideoFrameRate = mClipDuration = 0.0f;
    mAudioChannels = mAudioSampleRate = mAudioBitsPerSample = 0;
    mDrawFrame = kNone;
    releaseTextures();
}

void uMovie::createTextures()
{
    for (auto& set : mpPlanes) {
        set[kPlaneY] =
            new nDraw::Texture(mVideoWidth, mVideoHeight, 1, 1, kPlaneFormat, kPlaneUsage, 0, nullptr, 0, nullptr, 0);
        for (uint32_t p : {kPlaneU, kPlaneV})
            set[p] = new nDraw::Texture(mVideoWidth / 2, mVideoHeight / 2, 1, 1, kPlaneFormat, kPlaneUsage, 0, nullptr,
                                        0, nullptr, 0);
    }
    KxAllocator* allocator = DTI().getAllocator();
    const size_t area = size_t(mVideoWidth) * mVideoHeight;
    mpBuffers[kPlaneY] = static_cast<uint8_t*>(allocator->allocate(area ? area : 1, 16));
    for (uint32_t p : {kPlaneU, kPlaneV})
        mpBuffers[p] = static_cast<uint8_t*>(allocator->allocate(area / 4 ? area / 4 : 1, 16));
}

void uMovie::releaseTextures()
{
    for (auto& set : mpPlanes) {
        for (nDraw::Texture*& texture : set) {
            if (texture)
                texture->release();
            texture = nullptr;
        }
    }
    KxAllocator* allocator = DTI().getAllocator();
    for (uint8_t*& buffer : mpBuffers) {
        if (buffer)
            allocator->free(buffer);
        buffer = nullptr;
    }
}

void uMovie::draw(cDraw* list)
{
    if (!mpRenderTarget || !mpRenderTarget->getTexture())
        return;
    nDraw::Texture* target = mpRenderTarget->getTexture();
    list->setScenePass(0);
    list->setPriority(1);
    if (!list->beginBranch(1, "Movie"))
        return;
    const KxMatrix44 identity;
    list->setCamera(identity, identity, {0, 0, int32_t(target->getWidth()), int32_t(target->getHeight())}, kFarClip);
    list->setScenePass(1);
    list->setPriority(1);
    list->setRenderTarget(target->getRenderTargetView(0), nullptr, 0);
    if (mpMovie && mStatus == STATUS_PLAYING) {
        if (mbPictureReady) {
            fillTarget(list);
            drawPicture(list);
        }
    } else if (mStatus != STATUS_PAUSING && mStatus != STATUS_PAUSED && mClear) {
        fillTarget(list);
    }
    list->endBranch();
}

void uMovie::drawPicture(cDraw* list)
{
    const sShader2* shaders = sShader2::mpInstance;
    const uint32_t technique = shaders ? shaders->findObjectByName(kFilmTechnique) : 0;
    if (!technique)
        return;
    for (uint32_t plane = 0; plane < 3; ++plane)
        if (const uint32_t code = shaders->findObjectByName(kPlaneTextures[plane]))
            sScene::bindTexture(list, code, mpPlanes[mCurrentSet][plane], code & ~sShader2::kIndexMask);
    list->setSamplerWord(0, shaders->findObjectByName(kFilmLayout));
    list->setTechniqueId(technique);
    const float quad[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, 1, 1, 0}, {1, -1, 1, 1}};
    list->drawStrip(quad, 4, sizeof(quad[0]));
}

void uMovie::fillTarget(cDraw* list)
{
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    list->clear(kClearAll, black, 1.0f, 0);
}
