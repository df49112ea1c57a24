#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contacts of a triangle with the shapes built on a line. In the triangle's
// record the normal points from the triangle towards the other shape, except
// where a line or ray passes through the face: there it is the way out.
namespace KxCollision {

// The segment contact of the axis (onEdge mode) minus the radius; a hit when
// the axis comes strictly closer than the radius. The capsule's record holds
// its surface point towards the triangle. A capsule whose squared axis length
// is below 0.001 is its sphere at p0.
bool contactTriangleCapsule(const KxTriangle& triangle, const KxCapsule& capsule, KxContactInfo* triangleInfo,
                            KxContactInfo* capsuleInfo);

// contactTriangleSegmentCore without the edge mode; position receives the
// distance from p0 of the segment's contact point. Both outputs may be null.
bool contactTriangleSegment(const KxTriangle& triangle, const KxLineSegment& segment, KxContactInfo* triangleInfo,
                            float* position);

// True when the line crosses the plane inside the face; param receives the
// crossing's parameter (0 for a line parallel to the plane). Inside, the
// record holds the nearest point of the edge opposite the vertex of least
// weight, the normal from the crossing towards it and minus their distance.
// Beside an edge or vertex it holds the line's point nearest that feature,
// the normal towards the feature and the positive distance, no hit. A
// parallel line is answered by contactTrianglePoint at its origin. Both
// outputs may be null.
bool contactTriangleLine(const KxTriangle& triangle, const KxLine& line, KxContactInfo* triangleInfo, float* param);

// As contactTriangleLine for a ray, which may also back out along itself
// when that is shorter than sideways (normal dir as stored, distance −t). A
// ray parallel to the plane or pointing away from it is answered at its origin.
bool contactTriangleRay(const KxTriangle& triangle, const KxRay& ray, KxContactInfo* triangleInfo, float* param);

} // namespace KxCollision
