#include "game/game_systems/vyr_main.h"

#include "engine/framework/area_system.h"
#include "engine/framework/unit_system.h"

KX_DTI_DEFINE(sVyrMain, sMain, 0, 0)

sVyrMain::sVyrMain()
{
    setMaxFps(getFps());
    mpUnit = new sUnit(kUnitLineCount, kUnitGroupCount);
    if (mpUnit)
        mpUnit->mDrawCommandCacheEnable = false;
    mpArea = new sArea;
}

sVyrMain::~sVyrMain()
{
    delete mpArea;
    delete mpUnit;
}

void sVyrMain::move()
{
    sMain::move();
    if (mpArea)
        mpArea->move();
    if (!mpUnit)
        return;
    mpUnit->move();
    mpUnit->moveAllVariant();
    mpUnit->moveAllWithPost();
}
