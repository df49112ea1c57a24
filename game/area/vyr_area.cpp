#include "game/area/vyr_area.h"

#include "game/area/game_area.h"

KX_DTI_DEFINE(sVyrArea, sArea, 0, 0)

aGame* sVyrArea::getGameArea()
{
    cArea* top = sArea::mpInstance ? sArea::mpInstance->getArea(0) : nullptr;
    return top && top->isKindOf(&aGame::DTI()) ? static_cast<aGame*>(top) : nullptr;
}

int32_t sVyrArea::getRequestValue()
{
    KxObject* areas = sArea::mpInstance ? sArea::mpInstance->castTo(&sVyrArea::DTI()) : nullptr;
    return areas ? static_cast<sVyrArea*>(areas)->mRequestValue : 0;
}
