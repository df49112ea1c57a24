#include "engine/sound/sound_movie_audio.h"

#include "engine/sound/sound_system.h"

namespace {

intptr_t producerId(const void* owner)
{
    return reinterpret_cast<intptr_t>(owner);
}

} // namespace

bool cSoundMovieAudio::open(const void* owner, uint32_t bitsPerSample)
{
    return mSound.openPcmStream(producerId(owner), int32_t(bitsPerSample));
}

void cSoundMovieAudio::setChannels(const void* owner, uint32_t channels)
{
    mSound.setPcmStreamChannels(producerId(owner), int32_t(channels));
}

void cSoundMovieAudio::setVolume(const void* owner, float gain)
{
    mSound.setPcmStreamVolume(producerId(owner), gain, false);
}

void cSoundMovieAudio::start(const void* owner)
{
    mSound.startPcmStream(producerId(owner));
}

void cSoundMovieAudio::stop(const void* owner)
{
    mSound.closePcmStream(producerId(owner));
}

bool cSoundMovieAudio::push(const void* owner, const void* data, uint32_t bytes)
{
    return mSound.pushPcmStream(producerId(owner), data, bytes);
}

bool cSoundMovieAudio::canPush(const void* owner, uint32_t n)
{
    return mSound.canPushPcmStream(producerId(owner), n);
}

void cSoundMovieAudio::padSilence(const void* owner)
{
    mSound.padExternalStream(producerId(owner));
}
