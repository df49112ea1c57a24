#include "game/achievement/tree_path_manager.h"

KX_DTI_DEFINE(sTreePathManager, cSystem, 0, 0)

sTreePathManager* sTreePathManager::mpInstance = nullptr;

sTreePathManager::sTreePathManager()
{
    mpInstance = this;
}

sTreePathManager::~sTreePathManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
