#include "engine/render/movie_player.h"

#include <cstdio>
#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/object/dti.h"
#include "engine/render/movie_audio.h"
#include "engine/render/movie_resource.h"
#include "engine/render/render_system.h"
#include "platform/clock.h"
#include "platform/thread.h"

using namespace nFilmResult;
using platform::film::MediaKind;
using platform::film::MediaSubtype;
using platform::film::MediaType;
using platform::film::Sample;

namespace {

uint32_t systemMilliseconds()
{
    return platform::milliseconds();
}

} // namespace

cMoviePlayer::cMoviePlayer(std::unique_ptr<platform::film::Reader> reader, rMovie* movie, cMovieAudio* audio, bool loop,
                           bool audioEnable, Clock clock)
    : mbLoop(loop), mbAudioEnable(audioEnable), mpMovie(movie), mpReader(std::move(reader)), mpAudio(audio),
      mClock(clock ? clock : systemMilliseconds)
{
    if (mpMovie)
        mpMovie->addRef();
    mpStream = new cMovieStream;
    mpThread = std::make_unique<cMoviePlayerThread>(this);
    mpThread->setPriority(1);
}

cMoviePlayer::~cMoviePlayer()
{
    if (mbThreadStarted) {
        shutDown();
        uint32_t waited = 0;
        while (getState() != STATE_CLOSED) {
            KxThread::sleep(10);
            waited += 10;
            if (waited == kCloseWarnMs)
                std::fprintf(stderr, "film player: still waiting for the decoding thread to close\n");
        }
    }
    mpThread.reset();
    close();
}

bool cMoviePlayer::startDecoding()
{
    requestOpen();
    mbThreadStarted = mpThread->resume();
    if (!mbThreadStarted)
        close();
    return mbThreadStarted;
}

cMoviePlayerThread::cMoviePlayerThread(cMoviePlayer* player)
    : KxThread(kStackSize, 0, "uMovie::PlayerThread"), mpPlayer(player)
{}

cMoviePlayerThread::~cMoviePlayerThread()
{
    join();
}

void cMoviePlayerThread::run(uint32_t)
{
    while (!isEnding()) {
        mpPlayer->step();
        sleep(1);
    }
}

void cMoviePlayer::requestOpen()
{
    mLock.enter();
    if (mState == STATE_CONSTRUCTED)
        mState = STATE_OPEN_REQUESTED;
    mLock.leave();
}

uint32_t cMoviePlayer::getState()
{
    mLock.enter();
    const uint32_t state = mState;
    mLock.leave();
    return state;
}

uint32_t cMoviePlayer::getQueued()
{
    mLock.enter();
    const uint32_t n = mWrite - mRead;
    mLock.leave();
    return n;
}

bool cMoviePlayer::isEndOfData()
{
    mLock.enter();
    const bool end = mbEndOfData;
    mLock.leave();
    return end;
}

bool cMoviePlayer::isAudioStarted()
{
    mLock.enter();
    const bool started = mbAudioStarted;
    mLock.leave();
    return started;
}

bool cMoviePlayer::hasPlayedToEnd(uint32_t now)
{
    mLock.enter();
    const bool ended = mState == STATE_PLAYING && mbEndOfData && now - mClockBase >= mLastSampleEnd;
    mLock.leave();
    return ended;
}

bool cMoviePlayer::isAudioDry()
{
    // Fewer than one buffer queued.
    return hasAudio() && mpAudio->canPush(this, 1);
}

uint32_t cMoviePlayer::getClockBase()
{
    mLock.enter();
    const uint32_t base = mClockBase;
    mLock.leave();
    return base;
}

uint32_t cMoviePlayer::getLoopOffset()
{
    mLock.enter();
    const uint32_t offset = mLoopOffset;
    mLock.leave();
    return offset;
}

uint32_t cMoviePlayer::getQueuedTime(uint32_t n)
{
    mLock.enter();
    const uint32_t time = mRing[(mRead + n) % kRingSize].time;
    mLock.leave();
    return time;
}

bool cMoviePlayer::isQueuedValid(uint32_t n)
{
    mLock.enter();
    const bool valid = mRing[(mRead + n) % kRingSize].valid != 0;
    mLock.leave();
    return valid;
}

void cMoviePlayer::step()
{
    const uint32_t state = getState();
    if (state == STATE_OPEN_REQUESTED) {
        open();
    } else if (state == STATE_PREROLLING || state == STATE_PLAYING || state == STATE_PAUSING) {
        readStep();
    } else if (state == STATE_CLOSE_REQUESTED) {
        mLock.enter();
        closeLocked();
        mLock.leave();
    }
}

void cMoviePlayer::open()
{
    const uint8_t* data = mpMovie ? mpMovie->getData() : nullptr;
    bool ok = true;
    if (data) {
        mpStream->setMemory(data, mpMovie->getDataSize());
    } else {
        const char* path = mpMovie ? mpMovie->getFilePath() : nullptr;
        ok = path && mpStream->openFile(path);
    }
    if (ok)
        ok = openReader();
    mLock.enter();
    if (!ok)
        closeLocked();
    else if (mState == STATE_OPEN_REQUESTED)
        mState = STATE_PREROLLING;
    mLock.leave();
}

bool cMoviePlayer::openReader()
{
    // A picture without area has nothing to show or upload, and one larger
    // than the device's largest texture cannot be uploaded.
    if (!mpReader || failed(mpReader->open(mpStream)) || !setupOutputs() || mWidth == 0 || mHeight == 0)
        return false;
    const uint32_t maxSide = sRender::mpInstance ? sRender::mpInstance->getMaxTextureSize() : 0;
    if (maxSide != 0 && (mWidth > maxSide || mHeight > maxSide))
        return false;
    uint64_t duration = 0;
    mDuration = failed(mpReader->getDuration(&duration)) ? 0.0f : float(double(duration) * 1e-7);
    mpReader->setReadStreamSamples(uint16_t(mVideoStream), false);
    if (mAudioStream != kAbsent)
        mpReader->setReadStreamSamples(uint16_t(mAudioStream), false);
    const uint32_t area = mWidth * mHeight;
    KxAllocator* allocator = rMovie::DTI().getAllocator();
    for (Slot& slot : mRing) {
        slot.y = static_cast<uint8_t*>(allocator->allocate(area, 16));
        slot.u = static_cast<uint8_t*>(allocator->allocate(area / 4 ? area / 4 : 1, 16));
        slot.v = static_cast<uint8_t*>(allocator->allocate(area / 4 ? area / 4 : 1, 16));
        if (!slot.y || !slot.u || !slot.v)
            return false;
        slot.valid = 0;
        slot.time = 0;
    }
    mSeekTime = 0.0f;
    mLock.enter();
    mbAudioStarted = false;
    mFirstAudioTime = kAbsent;
    prepareSeek();
    mLock.leave();
    return true;
}

bool cMoviePlayer::setupOutputs()
{
    mVideoStream = mAudioStream = mVideoOutput = mAudioOutput = kAbsent;
    uint32_t count = 0;
    if (failed(mpReader->getOutputCount(&count)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        MediaType current;
        if (!failed(mpReader->getOutputProps(i, &current)))
            configureOutput(i, current);
    }
    if (mVideoStream == kAbsent || failed(mpReader->setOutputSetting(mVideoOutput, "VideoSampleDurations", 1)))
        return false;
    return true;
}

void cMoviePlayer::configureOutput(uint32_t output, const MediaType& current)
{
    if (current.kind == MediaKind::Audio) {
        MediaType first;
        if (failed(mpReader->setOutputSetting(output, "EnableDiscreteOutput", 1)) ||
            failed(mpReader->setOutputSetting(output, "SpeakerConfig", 6)) ||
            failed(mpReader->getOutputFormat(output, 0, &first)) || failed(mpReader->setOutputProps(output, first)))
            return;
        mWantedChannels = first.channels;
    } else if (current.kind != MediaKind::Video) {
        return;
    }
    uint32_t formats = 0;
    if (failed(mpReader->getOutputFormatCount(output, &formats)))
        return;
    for (uint32_t f = 0; f < formats; ++f) {
        MediaType type;
        if (!failed(mpReader->getOutputFormat(output, f, &type)) && selectOutputFormat(output, type))
            return;
    }
}

bool cMoviePlayer::selectOutputFormat(uint32_t output, const MediaType& type)
{
    if (type.temporalCompression)
        return false;
    uint16_t stream = 0;
    if (type.kind == MediaKind::Video && type.subtype == MediaSubtype::YV12) {
        if (!failed(mpReader->setOutputProps(output, type))) {
            mWidth = type.width;
            mHeight = type.height;
            mFrameRate = type.timePerFrame ? float(1e7 / double(type.timePerFrame)) : 0.0f;
            mVideoOutput = output;
            if (!failed(mpReader->getStreamNumberForOutput(output, &stream)))
                mVideoStream = stream;
        }
        return true;
    }
    if (type.kind == MediaKind::Audio && type.subtype == MediaSubtype::PCM && type.samplesPerSecond == kAudioRate &&
        type.bitsPerSample >= 16 && type.channels == mWantedChannels) {
        if (!failed(mpReader->setOutputProps(output, type))) {
            mSampleRate = kAudioRate;
            mBitsPerSample = type.bitsPerSample;
            mChannels = type.channels;
            mAudioOutput = output;
            if (!failed(mpReader->getStreamNumberForOutput(output, &stream)))
                mAudioStream = stream;
        }
        return true;
    }
    return false;
}

void cMoviePlayer::readStep()
{
    mLock.enter();
    const uint32_t s = mState;
    const bool endOfData = mbEndOfData;
    mLock.leave();
    if (endOfData) {
        if (mbAudioEnable && mpAudio)
            mpAudio->padSilence(this);
        mLock.enter();
        if (mState == STATE_PREROLLING)
            mState = STATE_READY;
        else if (mState == STATE_PAUSING)
            mState = STATE_PAUSED;
        mLock.leave();
        return;
    }
    if (s != STATE_PREROLLING && s != STATE_PLAYING && s != STATE_PAUSING)
        return;
    mLock.enter();
    const bool seekPending = mbSeekPending;
    const float seekTime = mSeekTime;
    mLock.leave();
    if (seekPending) {
        const uint64_t start = uint64_t(double(seekTime) * 10000000.0);
        const bool ok = !failed(mpReader->setRange(start, 0));
        mLock.enter();
        mbSeekPending = false;
        if (!ok)
            closeLocked();
        mLock.leave();
        if (!ok)
            return;
    }
    mLock.enter();
    const bool ringFull = mWrite - mRead == kRingSize;
    mLock.leave();
    const bool audioReady = !mbAudioEnable || !mpAudio || mpAudio->canPush(this, kAudioQueue);
    if (ringFull || !audioReady) {
        mLock.enter();
        if (s == STATE_PREROLLING && mState == STATE_PREROLLING)
            mState = STATE_READY;
        else if (s == STATE_PAUSING && mState == STATE_PAUSING)
            mState = STATE_PAUSED;
        mLock.leave();
        return;
    }
    Sample sample;
    const uint32_t result = mpReader->getNextSample(&sample);
    if (result == NS_E_NO_MORE_SAMPLES) {
        if (mbLoop) {
            rewindForLoop();
        } else {
            mLock.enter();
            mbEndOfData = true;
            mLock.leave();
        }
        return;
    }
    if (failed(result)) {
        mLock.enter();
        closeLocked();
        mLock.leave();
        return;
    }
    mLock.enter();
    bool drop = false;
    if (mbAudioDrop) {
        if ((sample.flags & (platform::film::kSampleCleanPoint | platform::film::kSampleDiscontinuity)) ||
            sample.stream == mVideoStream)
            mbAudioDrop = false;
        drop = mbAudioDrop;
    }
    mLock.leave();
    if (drop)
        return;
    deliverSample(sample, uint32_t(sample.time / 10000));
    mLock.enter();
    mLastSampleEnd = uint32_t((sample.time + sample.duration) / 10000);
    mLock.leave();
}

void cMoviePlayer::deliverSample(const Sample& sample, uint32_t timeMs)
{
    mLock.enter();
    const uint32_t loopOffset = mLoopOffset;
    const uint32_t write = mWrite;
    mLock.leave();
    if (sample.stream == mVideoStream) {
        Slot& slot = mRing[write % kRingSize];
        const uint64_t area = uint64_t(mWidth) * mHeight;
        // A sample shorter than a whole picture counts as a lost one.
        if (!sample.data || (sample.flags & platform::film::kSampleDataLoss) || sample.length < area + area / 2) {
            slot.valid = 0;
        } else {
            std::memcpy(slot.y, sample.data, size_t(area));
            std::memcpy(slot.v, sample.data + area, size_t(area / 4));
            std::memcpy(slot.u, sample.data + area + area / 4, size_t(area / 4));
            slot.valid = 1;
        }
        slot.time = loopOffset + timeMs;
        mLock.enter();
        ++mWrite;
        mLock.leave();
    } else if (sample.stream == mAudioStream) {
        mLock.enter();
        if (mFirstAudioTime == kAbsent)
            mFirstAudioTime = loopOffset + timeMs;
        mLock.leave();
        if (sample.data && mpAudio)
            mpAudio->push(this, sample.data, sample.length);
    }
}

void cMoviePlayer::rewindForLoop()
{
    if (failed(mpReader->setRange(0, 0))) {
        mLock.enter();
        closeLocked();
        mLock.leave();
        return;
    }
    const uint32_t now = mClock();
    mLock.enter();
    const uint32_t elapsed = now - mClockBase;
    for (Slot& slot : mRing)
        slot.time = slot.time < elapsed ? 0 : slot.time - elapsed;
    // Signed: with the offset ahead of the clock (several passes decoded
    // before play) an unsigned test would restart the times at 0.
    const int64_t next = int64_t(mLastSampleEnd) + mLoopOffset - int64_t(elapsed);
    mLoopOffset = next < 0 ? 0 : uint32_t(next);
    mClockBase = now;
    mbAudioDrop = true;
    mLock.leave();
}

bool cMoviePlayer::fetchFrame(FrameOut& out)
{
    mLock.enter();
    if (mState != STATE_READY && mState != STATE_PLAYING && mState != STATE_PAUSED) {
        mLock.leave();
        return false;
    }
    const uint32_t now = mClock();
    if (mState == STATE_READY) {
        mState = STATE_PLAYING;
        mClockBase = now - uint32_t(int64_t(mSeekTime * 1000.0f));
    } else if (mState == STATE_PAUSED) {
        mState = STATE_PLAYING;
        mClockBase += now - mPauseTime;
    }
    if (hasAudio() && !mbAudioStarted && mFirstAudioTime < now - mClockBase) {
        mpAudio->start(this);
        mbAudioStarted = true;
    }
    if (mRead >= mWrite) {
        mLock.leave();
        return false;
    }
    const Slot& slot = mRing[mRead % kRingSize];
    const uint32_t area = mWidth * mHeight;
    if (slot.valid) {
        std::memcpy(out.y, slot.y, area);
        std::memcpy(out.u, slot.u, area / 4);
        std::memcpy(out.v, slot.v, area / 4);
        out.delay = int32_t(slot.time + mClockBase - now);
    } else {
        std::memset(out.y, 0, area);
        std::memset(out.u, 0, area / 4);
        std::memset(out.v, 0, area / 4);
        out.delay = -1;
    }
    ++mRead;
    mLock.leave();
    return true;
}

void cMoviePlayer::stopAudio()
{
    if (!hasAudio())
        return;
    mpAudio->stop(this);
    mbAudioStarted = false;
    mFirstAudioTime = kAbsent;
}

void cMoviePlayer::prepareAudio()
{
    if (!hasAudio())
        return;
    mpAudio->open(this, mBitsPerSample);
    mpAudio->setChannels(this, mChannels);
    mpAudio->setVolume(this, gain());
}

void cMoviePlayer::pause()
{
    mLock.enter();
    if (mState == STATE_PLAYING) {
        stopAudio();
        prepareAudio();
        mState = STATE_PAUSING;
        mPauseTime = mClock();
    }
    mLock.leave();
}

void cMoviePlayer::stop()
{
    mLock.enter();
    if (mState == STATE_PLAYING || mState == STATE_PAUSED) {
        stopAudio();
        mSeekTime = 0.0f;
        prepareSeek();
    }
    mLock.leave();
}

void cMoviePlayer::seek(float seconds)
{
    mLock.enter();
    if (mState == STATE_READY || mState == STATE_PLAYING || mState == STATE_PAUSED) {
        stopAudio();
        mSeekTime = seconds;
        prepareSeek();
    }
    mLock.leave();
}

void cMoviePlayer::prepareSeek()
{
    mRead = mWrite = 0;
    mLoopOffset = 0;
    mLastSampleEnd = 0;
    mbSeekPending = true;
    prepareAudio();
    mState = STATE_PREROLLING;
    mbEndOfData = false;
}

void cMoviePlayer::shutDown()
{
    mLock.enter();
    // A blocked open or read returns once its source fails.
    if (mpStream)
        mpStream->abort();
    while (mState == STATE_OPEN_REQUESTED) {
        mLock.leave();
        platform::Thread::sleep(1);
        mLock.enter();
    }
    if (mState == STATE_PLAYING || mState == STATE_PAUSING || mState == STATE_PAUSED)
        stopAudio();
    if (mState != STATE_CLOSE_REQUESTED && mState != STATE_CLOSED)
        mState = STATE_CLOSE_REQUESTED;
    mLock.leave();
}

void cMoviePlayer::discardStaleFrames()
{
    mLock.enter();
    if (mState == STATE_READY) {
        uint32_t previous = 0;
        for (uint32_t n = mRead; n < mWrite; ++n) {
            Slot& slot = mRing[n % kRingSize];
            if (!slot.valid)
                continue;
            if (slot.time < previous) {
                for (uint32_t k = 0; k < n; ++k)
                    mRing[k % kRingSize].valid = 0;
                previous = 0;
            } else {
                previous = slot.time;
            }
        }
    }
    mLock.leave();
}

void cMoviePlayer::setVolume(uint32_t volume)
{
    mLock.enter();
    mVolume = volume;
    if (mpAudio)
        mpAudio->setVolume(this, gain());
    mLock.leave();
}

void cMoviePlayer::close()
{
    mLock.enter();
    closeLocked();
    mLock.leave();
}

void cMoviePlayer::freeRing()
{
    KxAllocator* allocator = rMovie::DTI().getAllocator();
    for (Slot& slot : mRing) {
        for (uint8_t** plane : {&slot.y, &slot.u, &slot.v}) {
            if (*plane)
                allocator->free(*plane);
            *plane = nullptr;
        }
        slot.valid = 0;
    }
}

void cMoviePlayer::closeLocked()
{
    if (hasAudio())
        mpAudio->stop(this);
    mpReader.reset();
    if (mpStream)
        mpStream->Release();
    mpStream = nullptr;
    freeRing();
    if (mpMovie)
        mpMovie->release();
    mpMovie = nullptr;
    mWidth = mHeight = 0;
    mFrameRate = 0.0f;
    mChannels = mSampleRate = mBitsPerSample = 0;
    mDuration = 0.0f;
    mState = STATE_CLOSED;
}
