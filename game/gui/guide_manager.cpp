#include "game/gui/guide_manager.h"

KX_DTI_DEFINE(sGuideManager, cSystem, 0, 0)

sGuideManager* sGuideManager::mpInstance = nullptr;

sGuideManager::sGuideManager()
{
    mpInstance = this;
}

sGuideManager::~sGuideManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
