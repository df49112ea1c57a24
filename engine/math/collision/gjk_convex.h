#pragma once

#include "engine/math/collision/epa.h"
#include "engine/math/collision/gjk.h"

// The solvers over shape objects: any two KxGeomConvex shapes through their
// own support points (KxCollisionGjk::contactConvex, sweepConvex,
// sweepBothConvex, castConvex; KxCollisionEpa::initConvex, solveConvex). The
// shape dispatchers take this path when the partner is a convex hull.
namespace KxCollisionConvex {

// The solver parameters of the convex-hull path: touching below this squared
// distance of the margin-enlarged shapes, at most this many passes, and the
// penetration and simplex tolerances.
inline constexpr float kHitDistanceSq = 0.002f;
inline constexpr uint32_t kMaxIterations = 64;
inline constexpr float kEpaTolerance = 0.001f;
inline constexpr float kSimplexTolerance = 0.001f;

inline KxCollisionGjk makeSolver()
{
    return KxCollisionGjk(kHitDistanceSq, kMaxIterations, kEpaTolerance, kSimplexTolerance);
}

} // namespace KxCollisionConvex
