#include "game/achievement/sky_manager.h"

KX_DTI_DEFINE(sSkyManager, cSystem, 0, 0)

sSkyManager* sSkyManager::mpInstance = nullptr;

sSkyManager::sSkyManager()
{
    mpInstance = this;
}

sSkyManager::~sSkyManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
