#include "engine/render/shadow.h"

#include "engine/render/scene_system.h"

KX_DTI_DEFINE(uShadow, cUnit, 0, 0)

uShadow::uShadow()
{
    sScene::join(this);
}

uShadow::~uShadow()
{
    sScene::leave(this);
}

void uShadow::getSceneOrder(uint32_t* outCategory, uint32_t* outOrder)
{
    *outCategory = sScene::CATEGORY_SHADOW;
    *outOrder = 0;
}

bool uShadow::isCovering(const KxSphere&)
{
    return true;
}

void uShadow::bindSlot(cDraw*, uint32_t) {}

void uShadow::bindGroup(cDraw*) {}

// The shadow kinds own the slot parameters; until they exist a slot holds
// nothing to reset.
void uShadow::clearSlot(cDraw*, uint32_t) {}

void uShadow::setupView(uint32_t) {}
