#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Moving tests of an axis-aligned box against a plane, a horizontal plane and
// a triangle. Frame as the sphere tests (sphere_sweep.h): (box, partner,
// displacement, travelled out, box record, partner record) -> true when the
// box touches the partner on its motion or at the start (the static contact,
// travelled 0). The box's record holds the normal into the partner and the
// travelled distance. Every output may be null.
namespace KxCollision {

// The box's support along the plane normal as a sphere finds the distance;
// the contact comes from the box moved to 0.001 short of it.
bool sweepAABBPlane(const KxAABB& box, const KxPlane& plane, const KxVector3& move, float* travelled,
                    KxContactInfo* boxInfo, KxContactInfo* planeInfo);
bool sweepAABBPlaneXZ(const KxAABB& box, const KxPlaneXZ& plane, const KxVector3& move, float* travelled,
                      KxContactInfo* boxInfo, KxContactInfo* planeInfo);

// A GJK cast built with (hitDistanceSq, 64, 0.001, simplexTolerance); the
// box's moving operation passes 0.0001 and 0.001. A cast that finds the two
// touching at the start without a separating normal answers the static
// contact's points and normals at travelled 0.
bool sweepAABBTriangle(const KxAABB& box, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                       KxContactInfo* boxInfo, KxContactInfo* triangleInfo, float hitDistanceSq,
                       float simplexTolerance);

} // namespace KxCollision
