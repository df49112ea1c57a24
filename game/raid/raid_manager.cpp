#include "game/raid/raid_manager.h"

#include <algorithm>
#include <iterator>

KX_DTI_DEFINE(sRaidManager, cSystem, 0, 0)

sRaidManager* sRaidManager::mpInstance = nullptr;

sRaidManager::sRaidManager()
{
    mpInstance = this;
}

sRaidManager::~sRaidManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sRaidManager::setLocalFlag(bool on, int32_t)
{
    mLocalFlag = on;
}

void sRaidManager::takePendingBlock()
{
    std::copy(std::begin(mPendingBlock), std::end(mPendingBlock), mCurrentBlock);
}
