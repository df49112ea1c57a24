#pragma once

#include "engine/math/primitives.h"

// Closest-point routines of the collision primitive tests. KxCollision gathers
// the engine's stateless collision routines; other files add to it.
namespace KxCollision {

// Squared distance from point to the segment. position, when given, receives
// the distance along the segment from p0 to the closest point, clamped to
// [0, segment length].
float distSqPointSegment(const KxLineSegment& segment, const KxVector3& point,
                         float* position = nullptr);

// Squared distance between the closest points of two infinite lines (unit
// directions). The lines count as parallel when 1 − (dA·dB)² is at most
// tolerance: then the parameter on A is 0 and the one on B is the projection
// of A's origin onto B. Either parameter output may be null.
float contactLineLine(const KxLine& a, const KxLine& b, float* paramA, float* paramB,
                      float tolerance);

}  // namespace KxCollision
