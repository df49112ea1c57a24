#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contact tests whose first shape is a sphere, and the point and ray tests
// against planes. In each record the normal points from that record's shape
// towards the other, the point lies on the shape's surface (or on the plane),
// the distance is the separation (negative when penetrating), the second
// value is 0 and the flag equals the result. Null records skip; so do null
// parameter outputs.
namespace KxCollision {

// Centres closer than √0.001 take the normal (1, 0, 0); touching counts.
bool contactSphereSphere(const KxSphere& a, const KxSphere& b, KxContactInfo* infoA, KxContactInfo* infoB);
bool contactSpherePoint(const KxSphere& sphere, const KxVector3& point, KxContactInfo* info);

// The box contact of the centre (contactAABBPoint) minus the radius; touching counts.
bool contactSphereAABB(const KxSphere& sphere, const KxAABB& box, KxContactInfo* sphereInfo, KxContactInfo* boxInfo);

// Against the nearest point of a line, segment or ray; touching counts. A
// centre on the shape takes the normal (1, 0, 0). param receives the line or
// ray parameter, position the distance along the segment from p0.
bool contactSphereLine(const KxSphere& sphere, const KxLine& line, KxContactInfo* info, float* param);
bool contactSphereSegment(const KxSphere& sphere, const KxLineSegment& segment, KxContactInfo* info, float* position);
bool contactSphereRay(const KxSphere& sphere, const KxRay& ray, KxContactInfo* info, float* param);

// Two-sided: the sphere is measured from the side its centre is on (a centre
// on the plane counts as behind it). Exactly touching is no hit.
bool contactSpherePlane(const KxSphere& sphere, const KxPlane& plane, KxContactInfo* sphereInfo,
                        KxContactInfo* planeInfo);
bool contactSpherePlaneXZ(const KxSphere& sphere, const KxPlaneXZ& plane, KxContactInfo* sphereInfo,
                          KxContactInfo* planeInfo);

// The plane's record of a point: the point projected onto the plane, the
// normal towards the point's side, the distance |n·p + d| (never negative); a
// touch when that is below 0.001.
bool contactPlanePoint(const KxPlane& plane, const KxVector3& point, KxContactInfo* info);
bool contactPlaneXZPoint(const KxPlaneXZ& plane, const KxVector3& point, KxContactInfo* info);

// Where the ray meets the plane: a hit at t ≥ 0 (distance 0), or when it
// lies in the plane (t = 0). No hit leaves t 0 and records the origin's
// projection and its distance. The record's normal is the plane's as stored
// and its second value t.
bool contactRayPlane(const KxRay& ray, const KxPlane& plane, float* param, KxContactInfo* info);

} // namespace KxCollision
