#include "game/achievement/demo_sound_prepare.h"

KX_DTI_DEFINE(sDemoSoundPrepare, cSystem, 0, 0)

sDemoSoundPrepare* sDemoSoundPrepare::mpInstance = nullptr;

sDemoSoundPrepare::sDemoSoundPrepare()
{
    mpInstance = this;
}

sDemoSoundPrepare::~sDemoSoundPrepare()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
