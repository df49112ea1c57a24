#pragma once

#include "engine/math/primitives.h"

// Overlap tests in which one operand is an axis-aligned box or a sphere.
// Touching counts as overlapping throughout.
namespace KxCollision {

// Slab tests of a box against a line, a segment and a ray. entry, when given,
// receives the parameter at which the shape enters the box: unclamped, so
// negative when the origin (or p0) lies inside. Along a segment it is a
// distance from p0; a segment shorter than √FLT_EPSILON is its point p0 and
// reports entry 0.
bool slabAABBLine(const KxAABB& box, const KxLine& line, float* entry);
bool slabAABBSegment(const KxAABB& box, const KxLineSegment& segment, float* entry);
bool slabAABBRay(const KxAABB& box, const KxRay& ray, float* entry);

bool testAABBLine(const KxAABB& box, const KxLine& line);
bool testAABBSegment(const KxAABB& box, const KxLineSegment& segment);
bool testAABBRay(const KxAABB& box, const KxRay& ray);
// Two-sided: a box on either side of the plane is apart from it.
bool testAABBPlane(const KxAABB& box, const KxPlane& plane);
bool testAABBSphere(const KxAABB& box, const KxSphere& sphere);

bool testSphereSphere(const KxSphere& a, const KxSphere& b);
// The thin shape comes first in these three.
bool testSphereLine(const KxLine& line, const KxSphere& sphere);
bool testSphereSegment(const KxLineSegment& segment, const KxSphere& sphere);
bool testSphereRay(const KxRay& ray, const KxSphere& sphere);
// Exact for boxes with unit axes; with scaled axes the radius is carried into
// box space by the largest row length of the inverse box matrix.
bool testSphereOBB(const KxSphere& sphere, const KxOBB& box);
bool testSpherePoint(const KxSphere& sphere, const KxVector3& point);

} // namespace KxCollision
