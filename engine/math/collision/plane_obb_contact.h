#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contacts of a line, a segment and an oriented box against the general and
// the horizontal plane. Planes are two-sided thin sheets: a shape wholly on
// either side is apart from them. The parameter outputs come before the
// record in the line and segment tests. Every output may be null.
namespace KxCollision {

// Where the line meets the plane (|n·dir| ≥ 0.001), or whether it lies in it
// (parallel, within 0.001). param receives the crossing parameter, 0 when
// parallel. The record holds the crossing (parallel: from, or its projection
// onto the plane when apart, with that distance), the plane normal as stored
// and the parameter as second value; its flag stays 0, only the result tells.
bool contactLinePlane(const KxLine& line, const KxPlane& plane, float* param, KxContactInfo* info);

// The segment against y + d = 0: a segment crossing it is measured at its end
// nearer the plane (negative distance, normal the push back), one with an
// end on it touches (distance the lower end height, at most 0), one apart is
// measured from its nearer end. position receives the distance along the
// segment from p0 of the point concerned.
bool contactSegmentPlaneXZ(const KxLineSegment& segment, const KxPlaneXZ& plane, float* position, KxContactInfo* info);

// The box's extreme corners along ±n decide: a box crossing the plane is
// pushed back to the side holding more of it (the deeper corner along −n on
// a tie), one apart or touching is measured from its nearer corner, no hit.
// The box's record holds that corner, the plane's record its projection.
bool contactOBBPlane(const KxOBB& box, const KxPlane& plane, KxContactInfo* boxInfo, KxContactInfo* planeInfo);
bool contactOBBPlaneXZ(const KxOBB& box, const KxPlaneXZ& plane, KxContactInfo* boxInfo, KxContactInfo* planeInfo);

} // namespace KxCollision
