#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Box-space helpers of the oriented-box tests. Those tests carry the other
// shape into the box's own frame through the general inverse of the box
// matrix (KxMatrix44::getInverse, the identity when singular), where the box
// is the axis-aligned box [−extent, +extent], and carry the results back
// through the box matrix itself.
namespace KxCollision {

// The box in its own frame.
inline KxAABB getOBBLocalBox(const KxOBB& box)
{
    return {-box.extent, box.extent};
}

// The oriented box with unit axes that covers the axis-aligned box.
KxOBB makeOBBFromAABB(const KxAABB& box);

// The factor that carries a world radius into box space: the largest length
// of rows 0-2 of the inverse (all four entries). 1 for unit box axes.
float getOBBRadiusScale(const KxMatrix44& inverse);

// A line or ray direction carried into box space and renormalised; one too
// short to normalise (a zero direction) stays as carried.
inline KxVector3 carryDirectionIntoOBB(const KxMatrix44& inverse, const KxVector3& dir)
{
    return inverse.transformVector(dir).getNormalized();
}

// Takes a record written in box space back to the world: the point through
// the box matrix, the normal through its axes rows, renormalised unless
// shorter than FLT_EPSILON. Distance, second value and flag stay in box units.
// Null skips.
void carryRecordOutOfOBB(const KxMatrix44& coord, KxContactInfo* info);

} // namespace KxCollision
