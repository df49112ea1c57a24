#include "game/achievement/bright_zone.h"

KX_DTI_DEFINE(sBrightZone, cSystem, 0, 0)

sBrightZone* sBrightZone::mpInstance = nullptr;

sBrightZone::sBrightZone()
{
    mpInstance = this;
}

sBrightZone::~sBrightZone()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
