#include "game/fsm/fsm_manager.h"

KX_DTI_DEFINE(sFSMManager, cSystem, 0, 0)

sFSMManager* sFSMManager::mpInstance = nullptr;

sFSMManager::sFSMManager()
{
    mpInstance = this;
}

sFSMManager::~sFSMManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
