#include "game/info/info_man.h"

#include "game/game_systems/game_man.h"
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

void sInfoMan::setStartPosIdx(int32_t n)
{
    ScopedLock hold(*this);
    mGameInfo.mTempData.mBase.mStartPosIdx = n;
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

void sInfoMan::applyOptionsToGameMan()
{
    sGameMan* game = sGameMan::mpInstance;
    if (!game)
        return;
    for (uint32_t player = 0; player < 2; ++player) {
        const cSystemInfo::Options& o = mSystemInfo.mOptions[player];
        game->setAtkButton(player, o.mAtkButton, true);
        game->setReadyButtonReverse(player, o.mReadyButtonReverse, true);
        game->setVibration(player, o.mVibration, true);
        game->setCamSpeed(player, o.mCamSpeed, true);
        game->setAimSpeed(player, o.mAimSpeed, true);
        game->setCamReverse(player, o.mCamReverse, true);
        game->setAimReverse(player, o.mAimReverse, true);
        game->setCamSpeedUp(player, o.mCamSpeedUp, true);
        game->setAimSpeedUp(player, o.mAimSpeedUp, true);
        game->setCamVibration(player, o.mCamVibration, true);
        game->setAutoReload(player, o.mAutoReload, true);
        game->setAimAssist(player, o.mAimAssist, true);
    }
}
