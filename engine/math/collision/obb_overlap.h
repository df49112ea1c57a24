#pragma once

#include "engine/math/primitives.h"

// Overlap tests of an oriented box. Except for the plane and box pairs they
// work in box space (obb_space.h): the other shape is carried into the box
// frame and tested against [−extent, +extent]; sphere and capsule radii are
// scaled by the largest row length of the inverse box matrix (exact for
// unit and uniformly scaled axes). Touching counts as overlapping.
namespace KxCollision {

// A capsule whose box-space axis is degenerate is its point p0 there.
bool testOBBCapsule(const KxOBB& box, const KxCapsule& capsule);
// As testOBBCapsule, except that a capsule degenerate in world space is
// answered by testSphereOBB on its sphere at p0.
bool testCapsuleOBB(const KxCapsule& capsule, const KxOBB& box);
// The cylinder's ends are carried into box space; its radius is not scaled.
bool testCylinderOBB(const KxCylinder& cylinder, const KxOBB& box);
// Carried line and ray directions are renormalised (a zero one stays zero).
bool testOBBLine(const KxOBB& box, const KxLine& line);
bool testOBBSegment(const KxOBB& box, const KxLineSegment& segment);
bool testOBBRay(const KxOBB& box, const KxRay& ray);
bool testOBBSphere(const KxOBB& box, const KxSphere& sphere);
// Bounds included.
bool testOBBPoint(const KxOBB& box, const KxVector3& point);
// Two-sided, in world space with the axes rows as stored.
bool testOBBPlane(const KxOBB& box, const KxPlane& plane);
// The separating-axis test of collideOBBOBB in overlap mode.
bool testOBBOBB(const KxOBB& a, const KxOBB& b);
// testOBBOBB with the axis-aligned box as an oriented box of unit axes.
bool testAABBOBB(const KxAABB& box, const KxOBB& obb);
bool testOBBAABB(const KxOBB& obb, const KxAABB& box);

} // namespace KxCollision
