#include "engine/math/collision/obb_space.h"

#include <cmath>

namespace KxCollision {

KxOBB makeOBBFromAABB(const KxAABB& box)
{
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    KxOBB obb;
    obb.coord = KxMatrix44::IDENTITY;
    obb.coord.setRow(3, {centre, 1.0f});
    obb.extent = box.maxpos - centre;
    return obb;
}

float getOBBRadiusScale(const KxMatrix44& inverse)
{
    float scaleSq = 0.0f;
    for (int row = 0; row < 3; ++row) {
        const float rowSq = inverse.getRow(row).lengthSq();
        if (rowSq > scaleSq)
            scaleSq = rowSq;
    }
    return std::sqrt(scaleSq);
}

void carryRecordOutOfOBB(const KxMatrix44& coord, KxContactInfo* info)
{
    if (!info)
        return;
    info->point = coord.transformPoint(info->point);
    info->normal = coord.transformVector(info->normal).getNormalized();
}

} // namespace KxCollision
