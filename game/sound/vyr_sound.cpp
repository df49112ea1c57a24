#include "game/sound/vyr_sound.h"

KX_DTI_DEFINE(sVyrSound, cSystem, 0, 0)

sVyrSound* sVyrSound::mpInstance = nullptr;

sVyrSound::sVyrSound()
{
    mpInstance = this;
}

sVyrSound::~sVyrSound()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sVyrSound::setMixState(int32_t state, float fadeStep)
{
    mMixState = state;
    mMixFadeStep = fadeStep;
}

void sVyrSound::resetMusicState() {}
