#pragma once

#include "engine/math/primitives.h"

// Overlap tests of a solid cylinder with flat end discs against other shapes;
// the cylinder is always the first operand. Positions along the axis are
// lengths from p0. The p1 end takes the end-disc tests from 0.001 short of p1
// on, the p0 end only beyond p0. The disc tests are strict: a line, segment or
// ray crossing an end plane exactly on the rim does not overlap.
namespace KxCollision {

// Axial band at the p1 end within which a nearest axis point counts as the end.
inline constexpr float kCylinderEndBand = 0.001f;

// A cylinder's axis as unit direction and length. An axis shorter than
// FLT_EPSILON has no direction of its own: the cylinder is then the disc of
// radius r about p0 facing X (the contact tests' default normal), so no test
// divides by its length.
struct CylinderAxis {
    KxVector3 dir;
    float length;
};
CylinderAxis getCylinderAxis(const KxCylinder& cylinder);

// The part of v normal to the unit axis u.
inline KxVector3 getRadialPart(const KxVector3& v, const KxVector3& u)
{
    return v - u * u.dot(v);
}

// The plane of the end disc about centre, facing along the axis direction.
inline KxPlane getCylinderEndPlane(const KxVector3& dir, const KxVector3& centre)
{
    return {dir.x, dir.y, dir.z, -dir.dot(centre)};
}

// Runs the convex solver on the two cylinders, which has them touch a little
// before they meet: within its margin, and 0.002 on the squared separation.
bool testCylinderCylinder(const KxCylinder& a, const KxCylinder& b);
// The end regions are judged by the radius of the end disc that points at the
// box's nearest point.
bool testCylinderAABB(const KxCylinder& cylinder, const KxAABB& box);
// Exact: the capsule overlaps when some point of its axis lies within its
// radius of the cylinder.
bool testCylinderCapsule(const KxCylinder& cylinder, const KxCapsule& capsule);
bool testCylinderLine(const KxCylinder& cylinder, const KxLine& line);
bool testCylinderSegment(const KxCylinder& cylinder, const KxLineSegment& segment);
bool testCylinderRay(const KxCylinder& cylinder, const KxRay& ray);
// Two-sided and strict: the axis must reach the plane, or the rim of the end
// nearer the plane must pass beyond it.
bool testCylinderPlane(const KxCylinder& cylinder, const KxPlane& plane);
bool testCylinderSphere(const KxCylinder& cylinder, const KxSphere& sphere);
// The end planes and the side surface count as inside.
bool testCylinderPoint(const KxCylinder& cylinder, const KxVector3& point);

} // namespace KxCollision
