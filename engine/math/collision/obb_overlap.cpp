#include "engine/math/collision/obb_overlap.h"

#include <cmath>

#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/obb_obb.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/overlap_box_sphere.h"

namespace KxCollision {

bool testOBBCapsule(const KxOBB& box, const KxCapsule& capsule)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxAABB local = getOBBLocalBox(box);
    const KxVector3 p0 = inverse.transformPoint(capsule.p0);
    const KxVector3 p1 = inverse.transformPoint(capsule.p1);
    const float radius = capsule.r * getOBBRadiusScale(inverse);
    const float distSq = isDegenerateSegment(p0, p1) ? distSqPointAABB(local, p0) : distSqAABBSegment(local, {p0, p1});
    return distSq <= radius * radius;
}

bool testCapsuleOBB(const KxCapsule& capsule, const KxOBB& box)
{
    if (isDegenerateSegment(capsule.p0, capsule.p1)) {
        const KxVector3& c = capsule.p0;
        return testSphereOBB({c.x, c.y, c.z, capsule.r}, box);
    }
    return testOBBCapsule(box, capsule);
}

bool testCylinderOBB(const KxCylinder& cylinder, const KxOBB& box)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxCylinder local{inverse.transformPoint(cylinder.p0), inverse.transformPoint(cylinder.p1), cylinder.r};
    return testCylinderAABB(local, getOBBLocalBox(box));
}

bool testOBBLine(const KxOBB& box, const KxLine& line)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxLine local{inverse.transformPoint(line.from), carryDirectionIntoOBB(inverse, line.dir)};
    return slabAABBLine(getOBBLocalBox(box), local, nullptr);
}

bool testOBBSegment(const KxOBB& box, const KxLineSegment& segment)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxLineSegment local{inverse.transformPoint(segment.p0), inverse.transformPoint(segment.p1)};
    return slabAABBSegment(getOBBLocalBox(box), local, nullptr);
}

bool testOBBRay(const KxOBB& box, const KxRay& ray)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxRay local{inverse.transformPoint(ray.from), carryDirectionIntoOBB(inverse, ray.dir)};
    return slabAABBRay(getOBBLocalBox(box), local, nullptr);
}

// The same box-space test as the sphere's own slot.
bool testOBBSphere(const KxOBB& box, const KxSphere& sphere)
{
    return testSphereOBB(sphere, box);
}

bool testOBBPoint(const KxOBB& box, const KxVector3& point)
{
    const KxVector3 q = box.coord.getInverse().transformPoint(point);
    const KxVector3& e = box.extent;
    return -e.x <= q.x && q.x <= e.x && -e.y <= q.y && q.y <= e.y && -e.z <= q.z && q.z <= e.z;
}

bool testOBBPlane(const KxOBB& box, const KxPlane& plane)
{
    const KxVector3 n = plane.getNormal();
    const KxMatrix44& m = box.coord;
    const float centre = plane.calcDistance(m.getRow(3).getVector3());
    const float reach = std::fabs(n.dot(m.getRow(0).getVector3())) * box.extent.x +
                        std::fabs(n.dot(m.getRow(1).getVector3())) * box.extent.y +
                        std::fabs(n.dot(m.getRow(2).getVector3())) * box.extent.z;
    return reach >= std::fabs(centre);
}

bool testOBBOBB(const KxOBB& a, const KxOBB& b)
{
    KxContactInfo scratchA;
    KxContactInfo scratchB;
    scratchA.reset();
    scratchB.reset();
    return collideOBBOBB(a, b, &scratchA, &scratchB, true, false);
}

bool testAABBOBB(const KxAABB& box, const KxOBB& obb)
{
    return testOBBOBB(makeOBBFromAABB(box), obb);
}

bool testOBBAABB(const KxOBB& obb, const KxAABB& box)
{
    return testAABBOBB(box, obb);
}

} // namespace KxCollision
