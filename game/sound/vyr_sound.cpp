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

void sVyrSound::playSe(int32_t bankKind, int32_t number, KxObject* owner, const KxVector3* position, int32_t, int32_t)
{
    const uint32_t count = mLastSe.count + 1;
    mLastSe = {bankKind, number, owner, position ? *position : KxVector3(), false, count};
}

void sVyrSound::playSeOnUnit(int32_t bankKind, int32_t number, KxObject* unit, int32_t, int32_t)
{
    const uint32_t count = mLastSe.count + 1;
    mLastSe = {bankKind, number, unit, KxVector3(), true, count};
}
