#include "game/result/vyr_result_manager.h"

KX_DTI_DEFINE(sVyrResultManager, cSystem, 0, 0)

sVyrResultManager* sVyrResultManager::mpInstance = nullptr;

sVyrResultManager::sVyrResultManager()
{
    mpInstance = this;
}

sVyrResultManager::~sVyrResultManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
