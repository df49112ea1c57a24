#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

namespace KxCollision {

// A segment placed against a plane. height0 and height1 (required) receive
// the signed distances n·p + d of p0 and p1. info (the plane's record; may be
// null) and position (may be null: the distance from p0 along the segment of
// the point concerned) describe:
// - a segment parallel to the plane (|n·u| < 0.001): p0, a hit only when it
//   lies in the plane (point p0, normal n, distance 0); otherwise p0's
//   projection, the normal towards it, its distance;
// - ends strictly on opposite sides without crossing: the end nearer the
//   plane (the one below on a tie), its projection, the normal pointing away
//   from its side (the shorter way out) and minus its distance; a hit;
// - otherwise the crossing within the segment (its point, n, the lower end's
//   signed distance; a hit), or else the end nearer the plane's crossing,
//   measured like a parallel segment's p0.
// Returns the record's hit flag. A segment too short for a direction counts
// as parallel.
bool contactPlaneSegment(const KxPlane& plane, const KxLineSegment& segment, float* height0, float* height1,
                         KxContactInfo* info, float* position, bool crossing);

} // namespace KxCollision
