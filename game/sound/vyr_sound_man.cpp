#include "game/sound/vyr_sound_man.h"

KX_DTI_DEFINE(sVyrSoundMan, cSystem, 0, 0)

sVyrSoundMan* sVyrSoundMan::mpInstance = nullptr;

sVyrSoundMan::sVyrSoundMan()
{
    mpInstance = this;
}

sVyrSoundMan::~sVyrSoundMan()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
