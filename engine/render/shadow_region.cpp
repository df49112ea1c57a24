#include "engine/render/shadow_region.h"

#include "engine/render/scene_system.h"

KX_DTI_DEFINE(uShadowRegion, cUnit, 0, 0)

uShadowRegion::uShadowRegion()
{
    sScene::join(this);
}

uShadowRegion::~uShadowRegion()
{
    sScene::leave(this);
}

void uShadowRegion::getSceneOrder(uint32_t* outCategory, uint32_t* outOrder)
{
    *outCategory = sScene::CATEGORY_SHADOW_REGION;
    *outOrder = 0;
}

float uShadowRegion::getFactor(const KxSphere&)
{
    return 0.0f;
}
