#include "game/achievement/manage_search_enemy.h"

#include "game/game_systems/system_factory.h"

KX_DTI_DEFINE(sManageSearchEnemy, cSystem, 0, 0)

sManageSearchEnemy* sManageSearchEnemy::mpInstance = nullptr;

sManageSearchEnemy::sManageSearchEnemy()
{
    mpInstance = this;
}

sManageSearchEnemy::~sManageSearchEnemy()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

sManageSearchEnemy* sManageSearchEnemy::createInstance()
{
    if (!mpInstance)
        nSystemFactory::create<sManageSearchEnemy>();
    return mpInstance;
}

void sManageSearchEnemy::releaseInstance()
{
    delete mpInstance;
}
