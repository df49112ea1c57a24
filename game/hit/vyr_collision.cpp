#include "game/hit/vyr_collision.h"

KX_DTI_DEFINE(sVyrCollision, sCollision, 0, 0)

sVyrCollision::sVyrCollision(const cSystemInitializeParam* param) : sCollision(param)
{
    enableLock();
}

bool sVyrCollision::testAttribute(uint32_t mask, const uint32_t* attribute) const
{
    const uint32_t common = mask & *attribute & kAttributeBits;
    return common != 0 || (mask & kAttributeInvert) != 0;
}
