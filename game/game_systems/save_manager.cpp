#include "game/game_systems/save_manager.h"

KX_DTI_DEFINE(sSaveManager, cSystem, 0, 0)

sSaveManager* sSaveManager::mpInstance = nullptr;

sSaveManager::sSaveManager()
{
    mpInstance = this;
}

sSaveManager::~sSaveManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
