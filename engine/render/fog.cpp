#include "engine/render/fog.h"

#include "engine/render/scene_system.h"

KX_DTI_DEFINE(uFog, cUnit, 0, 0)

uFog::uFog()
{
    sScene::join(this);
}

uFog::~uFog()
{
    sScene::leave(this);
}

void uFog::getSceneOrder(uint32_t* outCategory, uint32_t* outOrder)
{
    *outCategory = sScene::CATEGORY_FOG;
    *outOrder = 0;
}

void uFog::setupDraw(cDraw*) {}
