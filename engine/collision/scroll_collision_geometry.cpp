#include "engine/collision/scroll_collision_geometry.h"

KX_DTI_DEFINE(uScrollCollisionGeometry, uScrollCollision, 0, 0)

KxGeometry* uScrollCollisionGeometry::getGeometryForEdit(uint32_t i)
{
    if (i >= mEntryNum)
        return nullptr;
    mbUpdateOnce = true;
    return mpEntries[i].mpShape;
}
