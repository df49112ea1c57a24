#include "game/achievement/path_manager.h"

KX_DTI_DEFINE(sPathManager, cSystem, 0, 0)

sPathManager* sPathManager::mpInstance = nullptr;

sPathManager::sPathManager()
{
    mpInstance = this;
}

sPathManager::~sPathManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
