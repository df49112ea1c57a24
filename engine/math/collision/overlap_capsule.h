#pragma once

#include "engine/math/primitives.h"

// Overlap tests of a capsule (the points within r of the segment p0-p1)
// against other shapes; the capsule is always the first operand. Touching
// counts as overlapping. A capsule whose squared axis length is below
// FLT_EPSILON is the sphere of centre p0 and radius r.
namespace KxCollision {

bool testCapsuleCapsule(const KxCapsule& a, const KxCapsule& b);
bool testCapsuleAABB(const KxCapsule& capsule, const KxAABB& box);
// The same with the box first.
inline bool testAABBCapsule(const KxAABB& box, const KxCapsule& capsule)
{
    return testCapsuleAABB(capsule, box);
}
bool testCapsuleLine(const KxCapsule& capsule, const KxLine& line);
bool testCapsuleSegment(const KxCapsule& capsule, const KxLineSegment& segment);
// Two-sided: a capsule crossing the plane overlaps whatever its radius.
bool testCapsulePlane(const KxCapsule& capsule, const KxPlane& plane);
bool testCapsuleRay(const KxCapsule& capsule, const KxRay& ray);
bool testCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere);
bool testCapsulePoint(const KxCapsule& capsule, const KxVector3& point);

} // namespace KxCollision
