#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contact tests whose first shape is an axis-aligned box, against a point, a
// line, a ray, a segment and a capsule. The point test is the core: the line,
// ray and segment tests answer with it at their point nearest the box. Each
// fills the box's record (null skips it), with the normal from the box
// towards the other shape, and returns the hit flag it writes there.
namespace KxCollision {

// Point against box: false, with info (when given) the box's nearest point,
// the unit normal towards the point and the distance, when the point lies at
// least √FLT_EPSILON outside; otherwise true and info untouched.
bool separateAABBPoint(const KxAABB& box, const KxVector3& point, KxContactInfo* info);

// True when the point lies inside the box or within √FLT_EPSILON of it; the
// record then holds the point projected onto the nearest face (ties to the
// later axis), that face's outward normal and the signed distance (minus the
// depth inside).
bool contactAABBPoint(const KxAABB& box, const KxVector3& point, KxContactInfo* info);

// The point contact at the line's (ray's) point nearest the box, which for a
// line or ray meeting the box is where it enters (behind a ray's origin when
// that lies inside). param, when given, receives its parameter in units of dir.
bool contactAABBLine(const KxAABB& box, const KxLine& line, KxContactInfo* info, float* param);
bool contactAABBRay(const KxAABB& box, const KxRay& ray, KxContactInfo* info, float* param);

// A segment that misses is answered by the point contact at its point nearest
// the box. One that crosses is pushed out by 110 % of its least penetration,
// taken over the axes normal to the segment and a box axis and the box-box
// contact of its bounding box; the record holds the box point nearest the
// pushed segment, the normal along the push and the penetration. position,
// when given, receives the distance from p0 of the segment point concerned.
bool contactAABBSegment(const KxAABB& box, const KxLineSegment& segment, KxContactInfo* info, float* position);

// The segment contact of the capsule's axis, minus the radius: a hit when
// the axis comes closer than the radius. A capsule with a squared axis length
// below 0.001 is its sphere at p0.
bool contactAABBCapsule(const KxAABB& box, const KxCapsule& capsule, KxContactInfo* boxInfo,
                        KxContactInfo* capsuleInfo);

} // namespace KxCollision
