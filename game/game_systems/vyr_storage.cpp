#include "game/game_systems/vyr_storage.h"

KX_DTI_DEFINE(sVyrStorage, cSystem, 0, 0)

sVyrStorage* sVyrStorage::mpInstance = nullptr;

sVyrStorage::sVyrStorage()
{
    mpInstance = this;
}

sVyrStorage::~sVyrStorage()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
