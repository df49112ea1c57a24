#include "engine/math/collision/triangle_box_feature.h"

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/box_plane_contact.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/triangle_crossing.h"

namespace KxCollision {

bool contactTriangleAABBFeature(const KxTriangle& triangle, const KxAABB& box, KxContactInfo* triangleInfo,
                                KxContactInfo* boxInfo)
{
    const KxVector3 n = calcTriangleNormal(triangle);
    const KxPlane plane{n.x, n.y, n.z, -n.dot(triangle.p0)};
    KxContactInfo boxSide, planeSide; // new records hold the reset state
    contactAABBPlane(box, plane, &boxSide, &planeSide, false);

    KxContactInfo feature; // the triangle's values; its flag is set below
    const uint32_t region = classifyTrianglePoint(triangle, planeSide.point);
    if (region == 0) {
        feature = planeSide;
    } else if (isTriangleEdgeRegion(region)) {
        const KxLineSegment edge = getTriangleRegionEdge(triangle, region);
        boxSide.reset();
        float along = 0.0f;
        contactAABBSegment(box, edge, &boxSide, &along);
        const KxVector3 point = edge.p0 + getSegmentAxis(edge.p0, edge.p1).dir * along;
        feature.set(point, -boxSide.normal, boxSide.depth, boxSide.travelled, false);
    } else {
        const KxVector3& vertex = getTriangleRegionVertex(triangle, region);
        boxSide.reset();
        contactAABBPoint(box, vertex, &boxSide);
        feature.set(vertex, -boxSide.normal, boxSide.depth, boxSide.travelled, false);
    }

    const bool hit = feature.depth == 0.0f;
    if (triangleInfo) {
        triangleInfo->set(feature.point, feature.normal, feature.depth, feature.travelled, hit);
    }
    if (boxInfo)
        boxInfo->set(boxSide.point, boxSide.normal, boxSide.depth, boxSide.travelled, hit);
    return hit;
}

} // namespace KxCollision
