#include "engine/render/tone_map_control.h"

#include "engine/render/scene_system.h"

KX_DTI_DEFINE(uToneMapControl, cUnit, 0, 0)

uToneMapControl::uToneMapControl()
{
    sScene::join(this);
}

uToneMapControl::~uToneMapControl()
{
    sScene::leave(this);
}

void uToneMapControl::getSceneOrder(uint32_t* outCategory, uint32_t* outOrder)
{
    *outCategory = sScene::CATEGORY_TONE_MAP;
    *outOrder = 0;
}

void uToneMapControl::setupDraw(cDraw*) {}
