#include "engine/render/grass_wind.h"

#include "engine/render/scene_system.h"

KX_DTI_DEFINE(uGrassWind, cUnit, 0, 0)

uGrassWind::uGrassWind(Shape shape) : mShape(shape)
{
    sScene::join(this);
}

uGrassWind::~uGrassWind()
{
    sScene::leave(this, &mTreeHandle);
}

void uGrassWind::getSceneOrder(uint32_t* outCategory, uint32_t* outOrder)
{
    *outCategory = isDirectionWind() ? sScene::CATEGORY_WIND_DIRECTION : sScene::CATEGORY_WIND;
    *outOrder = 255 - (mPriority & 0xFF);
}

SceneTreeHandle* uGrassWind::getTreeHandle()
{
    return (isPointWind() || isLineWind()) ? &mTreeHandle : nullptr;
}

KxAABB uGrassWind::getBounds()
{
    return {};
}

float uGrassWind::getValue(uint32_t)
{
    return 0.0f;
}

KxVector4 uGrassWind::getVectorB()
{
    return {};
}

KxVector4 uGrassWind::getVectorC()
{
    return {};
}

KxVector4 uGrassWind::getForce(const KxVector3&)
{
    return {};
}
