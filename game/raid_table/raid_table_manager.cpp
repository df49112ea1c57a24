#include "game/raid_table/raid_table_manager.h"

KX_DTI_DEFINE(sRaidTableManager, cSystem, 0, 0)

sRaidTableManager* sRaidTableManager::mpInstance = nullptr;

sRaidTableManager::sRaidTableManager(int32_t param) : mParam(param)
{
    mpInstance = this;
}

sRaidTableManager::~sRaidTableManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
