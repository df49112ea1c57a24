#include "engine/math/collision/box_plane_contact.h"

#include <cmath>

namespace KxCollision {

bool contactAABBPlane(const KxAABB& box, const KxPlane& plane, KxContactInfo* boxInfo, KxContactInfo* planeInfo,
                      bool skipCut)
{
    const KxVector3 n = plane.getNormal();
    // The corners furthest along n (P) and against it (Q).
    const KxVector3 far{n.x > 0.0f ? box.maxpos.x : box.minpos.x, n.y > 0.0f ? box.maxpos.y : box.minpos.y,
                        n.z > 0.0f ? box.maxpos.z : box.minpos.z};
    const KxVector3 near{-n.x > 0.0f ? box.maxpos.x : box.minpos.x, -n.y > 0.0f ? box.maxpos.y : box.minpos.y,
                         -n.z > 0.0f ? box.maxpos.z : box.minpos.z};
    const float farHeight = plane.calcDistance(far);
    const float nearHeight = plane.calcDistance(near);
    const bool cuts = !skipCut && ((farHeight > 0.0f && nearHeight < 0.0f) || (farHeight < 0.0f && nearHeight > 0.0f));
    // Cutting, the side holding the larger part wins; clear, the box's side.
    const bool positiveSide = cuts ? !(std::fabs(nearHeight) > std::fabs(farHeight)) : farHeight > 0.0f;
    if (positiveSide) {
        if (boxInfo)
            boxInfo->set(near, -n, nearHeight, 0.0f, cuts);
        if (planeInfo)
            planeInfo->set(near - n * nearHeight, n, nearHeight, 0.0f, cuts);
    } else {
        if (boxInfo)
            boxInfo->set(far, n, -farHeight, 0.0f, cuts);
        if (planeInfo)
            planeInfo->set(far - n * farHeight, -n, -farHeight, 0.0f, cuts);
    }
    return cuts;
}

bool contactAABBPlaneXZ(const KxAABB& box, const KxPlaneXZ& plane, KxContactInfo* boxInfo, KxContactInfo* planeInfo)
{
    return contactAABBPlane(box, {0.0f, 1.0f, 0.0f, plane.d}, boxInfo, planeInfo, false);
}

} // namespace KxCollision
