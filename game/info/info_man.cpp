#include "game/info/info_man.h"

#include "game/game_systems/vyr_main.h"

KX_DTI_DEFINE(sInfoMan, cSystem, 0, 0)

sInfoMan* sInfoMan::mpInstance = nullptr;

sInfoMan::sInfoMan()
{
    mpInstance = this;
}

sInfoMan::~sInfoMan()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sInfoMan::raiseSceNo(uint32_t n)
{
    ScopedLock hold(*this);
    if (mGameInfo.mTempData.mBase.mSceNo < n)
        mGameInfo.mTempData.mBase.mSceNo = n;
}

int32_t sInfoMan::getRegion()
{
    KxObject* main = sMain::mpInstance ? sMain::mpInstance->castTo(&sVyrMain::DTI()) : nullptr;
    return main ? cMarketRegion::regionCode(static_cast<sVyrMain*>(main)->getMarketRegion().getWord()) : 0;
}

void sInfoMan::noteJoin(int32_t player)
{
    ScopedLock hold(*this);
    mJoinNotice = player;
}
