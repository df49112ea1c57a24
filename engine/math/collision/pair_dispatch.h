#pragma once

#include "engine/math/collision/box_box_contact.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/box_plane_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/overlap_line.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_point.h"
#include "engine/math/primitives.h"

// Routing of a shape's pair operations to the KxCollision tests: testPair and
// contactPair take the asking shape's record first and the other shape's
// second. A test shared by two shapes has one operand order, so both orders
// of a pair reach the same test with the same operands and agree. A contact
// fills only the asking shape's record. Pairs that are not served answer
// false and leave the record untouched. Pairs whose tests are still to be
// built have no overload yet, so a call to one does not compile.
namespace KxCollision {

// Overlap.

// The thin shapes among themselves and against points use this threshold.
inline bool testPair(const KxLine& own, const KxLine& other)
{
    return testLineLine(own, other, kThinTouch);
}
inline bool testPair(const KxLine& own, const KxLineSegment& other)
{
    return testLineWithSegment(own, other, kThinTouch);
}
inline bool testPair(const KxLine& own, const KxRay& other)
{
    return testLineRay(own, other, kThinTouch);
}
inline bool testPair(const KxLine& own, const KxVector3& other)
{
    return testLinePoint(own, other, kThinTouch);
}
inline bool testPair(const KxLineSegment& own, const KxLineSegment& other)
{
    return testSegmentSegment(own, other, kThinTouch);
}
inline bool testPair(const KxLineSegment& own, const KxLine& other)
{
    return testSegmentLine(own, other, kThinTouch);
}
inline bool testPair(const KxLineSegment& own, const KxRay& other)
{
    return testSegmentRay(own, other, kThinTouch);
}
inline bool testPair(const KxLineSegment& own, const KxVector3& other)
{
    return testSegmentPoint(own, other, kThinTouch);
}
inline bool testPair(const KxRay& own, const KxRay& other)
{
    return testRayRay(own, other, kThinTouch);
}
inline bool testPair(const KxRay& own, const KxLine& other)
{
    return testRayLine(own, other, kThinTouch);
}
inline bool testPair(const KxRay& own, const KxLineSegment& other)
{
    return testRaySegment(own, other, kThinTouch);
}
inline bool testPair(const KxRay& own, const KxVector3& other)
{
    return testRayPoint(own, other, kThinTouch);
}

inline bool testPair(const KxLine& own, const KxPlane& other)
{
    return testLinePlane(own, other);
}
inline bool testPair(const KxLineSegment& own, const KxPlane& other)
{
    return testSegmentPlane(own, other);
}
inline bool testPair(const KxRay& own, const KxPlane& other)
{
    return testRayPlane(own, other);
}

inline bool testPair(const KxAABB& own, const KxLine& other)
{
    return testAABBLine(own, other);
}
inline bool testPair(const KxLine& own, const KxAABB& other)
{
    return testAABBLine(other, own);
}
inline bool testPair(const KxAABB& own, const KxLineSegment& other)
{
    return testAABBSegment(own, other);
}
inline bool testPair(const KxLineSegment& own, const KxAABB& other)
{
    return testAABBSegment(other, own);
}
inline bool testPair(const KxAABB& own, const KxRay& other)
{
    return testAABBRay(own, other);
}
inline bool testPair(const KxRay& own, const KxAABB& other)
{
    return testAABBRay(other, own);
}
inline bool testPair(const KxAABB& own, const KxPlane& other)
{
    return testAABBPlane(own, other);
}
inline bool testPair(const KxAABB& own, const KxSphere& other)
{
    return testAABBSphere(own, other);
}
inline bool testPair(const KxSphere& own, const KxAABB& other)
{
    return testAABBSphere(other, own);
}

inline bool testPair(const KxSphere& own, const KxSphere& other)
{
    return testSphereSphere(own, other);
}
inline bool testPair(const KxSphere& own, const KxLine& other)
{
    return testSphereLine(other, own);
}
inline bool testPair(const KxLine& own, const KxSphere& other)
{
    return testSphereLine(own, other);
}
inline bool testPair(const KxSphere& own, const KxLineSegment& other)
{
    return testSphereSegment(other, own);
}
inline bool testPair(const KxLineSegment& own, const KxSphere& other)
{
    return testSphereSegment(own, other);
}
inline bool testPair(const KxSphere& own, const KxRay& other)
{
    return testSphereRay(other, own);
}
inline bool testPair(const KxRay& own, const KxSphere& other)
{
    return testSphereRay(own, other);
}
inline bool testPair(const KxSphere& own, const KxOBB& other)
{
    return testSphereOBB(own, other);
}
inline bool testPair(const KxOBB& own, const KxSphere& other)
{
    return testSphereOBB(other, own);
}
inline bool testPair(const KxSphere& own, const KxVector3& other)
{
    return testSpherePoint(own, other);
}

inline bool testPair(const KxCapsule& own, const KxCapsule& other)
{
    return testCapsuleCapsule(own, other);
}
inline bool testPair(const KxCapsule& own, const KxAABB& other)
{
    return testCapsuleAABB(own, other);
}
inline bool testPair(const KxAABB& own, const KxCapsule& other)
{
    return testCapsuleAABB(other, own);
}
inline bool testPair(const KxCapsule& own, const KxLine& other)
{
    return testCapsuleLine(own, other);
}
inline bool testPair(const KxLine& own, const KxCapsule& other)
{
    return testCapsuleLine(other, own);
}
inline bool testPair(const KxCapsule& own, const KxLineSegment& other)
{
    return testCapsuleSegment(own, other);
}
inline bool testPair(const KxLineSegment& own, const KxCapsule& other)
{
    return testCapsuleSegment(other, own);
}
inline bool testPair(const KxCapsule& own, const KxRay& other)
{
    return testCapsuleRay(own, other);
}
inline bool testPair(const KxRay& own, const KxCapsule& other)
{
    return testCapsuleRay(other, own);
}
inline bool testPair(const KxCapsule& own, const KxSphere& other)
{
    return testCapsuleSphere(own, other);
}
inline bool testPair(const KxSphere& own, const KxCapsule& other)
{
    return testCapsuleSphere(other, own);
}
// The plane's own operations answer false; only the capsule's reaches the test.
inline bool testPair(const KxCapsule& own, const KxPlane& other)
{
    return testCapsulePlane(own, other);
}
inline bool testPair(const KxCapsule& own, const KxVector3& other)
{
    return testCapsulePoint(own, other);
}

inline bool testPair(const KxTriangle& own, const KxSphere& other)
{
    return testTriangleSphere(own, other);
}
inline bool testPair(const KxSphere& own, const KxTriangle& other)
{
    return testTriangleSphere(other, own);
}
inline bool testPair(const KxTriangle& own, const KxCapsule& other)
{
    return testTriangleCapsule(own, other);
}
inline bool testPair(const KxCapsule& own, const KxTriangle& other)
{
    return testTriangleCapsule(other, own);
}
// A point within the touch tolerance of the triangle's plane, inside its edges.
inline bool testPair(const KxTriangle& own, const KxVector3& other)
{
    return testTrianglePoint(own, other, true, kTriangleTouch);
}

inline bool testPair(const KxRayY& own, const KxPlane& other)
{
    return testRayYPlane(own, other);
}
inline bool testPair(const KxRayY& own, const KxTriangle& other)
{
    return testRayYTriangle(own, other);
}

// Unserved overlaps: the planes' own operations, the horizontal plane for
// every shape but the sphere, the planes for the triangle, and the vertical
// ray against anything but a triangle, a plane or a box.
template <class Other>
bool testPair(const KxPlane&, const Other&)
{
    return false;
}
template <class Other>
bool testPair(const KxPlaneXZ&, const Other&)
{
    return false;
}
inline bool testPair(const KxLine&, const KxPlaneXZ&)
{
    return false;
}
inline bool testPair(const KxLineSegment&, const KxPlaneXZ&)
{
    return false;
}
inline bool testPair(const KxRay&, const KxPlaneXZ&)
{
    return false;
}
inline bool testPair(const KxCapsule&, const KxPlaneXZ&)
{
    return false;
}
inline bool testPair(const KxAABB&, const KxPlaneXZ&)
{
    return false;
}
inline bool testPair(const KxOBB&, const KxPlaneXZ&)
{
    return false;
}
inline bool testPair(const KxTriangle&, const KxPlaneXZ&)
{
    return false;
}
inline bool testPair(const KxTriangle&, const KxPlane&)
{
    return false;
}
inline bool testPair(const KxRayY&, const KxPlaneXZ&)
{
    return false;
}
inline bool testPair(const KxRayY&, const KxOBB&)
{
    return false;
}
inline bool testPair(const KxRayY&, const KxCapsule&)
{
    return false;
}
inline bool testPair(const KxRayY&, const KxSphere&)
{
    return false;
}
inline bool testPair(const KxRayY&, const KxLineSegment&)
{
    return false;
}
inline bool testPair(const KxRayY&, const KxRay&)
{
    return false;
}
inline bool testPair(const KxRayY&, const KxLine&)
{
    return false;
}
inline bool testPair(const KxRayY&, const KxVector3&)
{
    return false;
}

// Contact. The thin shapes against thin shapes and points fill their own
// record with point 0, normal 0, distance 0, the closest-point parameter
// along their own shape as the travelled value and the hit flag (squared
// distance below FLT_EPSILON); info may be null.
bool contactPair(const KxLine& own, const KxLine& other, KxContactInfo* info);
bool contactPair(const KxLine& own, const KxLineSegment& other, KxContactInfo* info);
bool contactPair(const KxLine& own, const KxRay& other, KxContactInfo* info);
bool contactPair(const KxLine& own, const KxVector3& other, KxContactInfo* info);
bool contactPair(const KxLineSegment& own, const KxLine& other, KxContactInfo* info);
bool contactPair(const KxLineSegment& own, const KxLineSegment& other, KxContactInfo* info);
bool contactPair(const KxLineSegment& own, const KxRay& other, KxContactInfo* info);
bool contactPair(const KxLineSegment& own, const KxVector3& other, KxContactInfo* info);
bool contactPair(const KxRay& own, const KxLine& other, KxContactInfo* info);
bool contactPair(const KxRay& own, const KxLineSegment& other, KxContactInfo* info);
bool contactPair(const KxRay& own, const KxRay& other, KxContactInfo* info);
bool contactPair(const KxRay& own, const KxVector3& other, KxContactInfo* info);

// Contact of a box, sphere, capsule or triangle: the pair's test with the own
// record in the own operand's position and null in the other's.
inline bool contactPair(const KxAABB& own, const KxVector3& other, KxContactInfo* info)
{
    return contactAABBPoint(own, other, info);
}
inline bool contactPair(const KxAABB& own, const KxLine& other, KxContactInfo* info)
{
    return contactAABBLine(own, other, info, nullptr);
}
inline bool contactPair(const KxAABB& own, const KxRay& other, KxContactInfo* info)
{
    return contactAABBRay(own, other, info, nullptr);
}
inline bool contactPair(const KxAABB& own, const KxLineSegment& other, KxContactInfo* info)
{
    return contactAABBSegment(own, other, info, nullptr);
}
inline bool contactPair(const KxAABB& own, const KxCapsule& other, KxContactInfo* info)
{
    return contactAABBCapsule(own, other, info, nullptr);
}
inline bool contactPair(const KxAABB& own, const KxAABB& other, KxContactInfo* info)
{
    return contactAABBAABB(own, other, info, nullptr, true, true);
}
inline bool contactPair(const KxAABB& own, const KxPlane& other, KxContactInfo* info)
{
    return contactAABBPlane(own, other, info, nullptr, false);
}
inline bool contactPair(const KxAABB& own, const KxPlaneXZ& other, KxContactInfo* info)
{
    return contactAABBPlaneXZ(own, other, info, nullptr);
}
inline bool contactPair(const KxAABB& own, const KxSphere& other, KxContactInfo* info)
{
    return contactSphereAABB(other, own, nullptr, info);
}

inline bool contactPair(const KxSphere& own, const KxSphere& other, KxContactInfo* info)
{
    return contactSphereSphere(own, other, info, nullptr);
}
inline bool contactPair(const KxSphere& own, const KxAABB& other, KxContactInfo* info)
{
    return contactSphereAABB(own, other, info, nullptr);
}
inline bool contactPair(const KxSphere& own, const KxLine& other, KxContactInfo* info)
{
    return contactSphereLine(own, other, info, nullptr);
}
inline bool contactPair(const KxSphere& own, const KxLineSegment& other, KxContactInfo* info)
{
    return contactSphereSegment(own, other, info, nullptr);
}
inline bool contactPair(const KxSphere& own, const KxRay& other, KxContactInfo* info)
{
    return contactSphereRay(own, other, info, nullptr);
}
inline bool contactPair(const KxSphere& own, const KxPlane& other, KxContactInfo* info)
{
    return contactSpherePlane(own, other, info, nullptr);
}
inline bool contactPair(const KxSphere& own, const KxPlaneXZ& other, KxContactInfo* info)
{
    return contactSpherePlaneXZ(own, other, info, nullptr);
}
inline bool contactPair(const KxSphere& own, const KxVector3& other, KxContactInfo* info)
{
    return contactSpherePoint(own, other, info);
}
inline bool contactPair(const KxSphere& own, const KxCapsule& other, KxContactInfo* info)
{
    return contactCapsuleSphere(other, own, nullptr, info);
}
inline bool contactPair(const KxSphere& own, const KxTriangle& other, KxContactInfo* info)
{
    return contactTriangleSphere(other, own, nullptr, info);
}

inline bool contactPair(const KxCapsule& own, const KxCapsule& other, KxContactInfo* info)
{
    return contactCapsuleCapsule(own, other, info, nullptr);
}
inline bool contactPair(const KxCapsule& own, const KxLine& other, KxContactInfo* info)
{
    return contactCapsuleLine(own, other, info, nullptr);
}
inline bool contactPair(const KxCapsule& own, const KxLineSegment& other, KxContactInfo* info)
{
    return contactCapsuleSegment(own, other, info, nullptr);
}
inline bool contactPair(const KxCapsule& own, const KxRay& other, KxContactInfo* info)
{
    return contactCapsuleRay(own, other, info, nullptr);
}
inline bool contactPair(const KxCapsule& own, const KxPlane& other, KxContactInfo* info)
{
    return contactCapsulePlane(own, other, info, nullptr);
}
inline bool contactPair(const KxCapsule& own, const KxSphere& other, KxContactInfo* info)
{
    return contactCapsuleSphere(own, other, info, nullptr);
}
inline bool contactPair(const KxCapsule& own, const KxVector3& other, KxContactInfo* info)
{
    return contactCapsulePoint(own, other, info);
}
inline bool contactPair(const KxCapsule& own, const KxAABB& other, KxContactInfo* info)
{
    return contactAABBCapsule(other, own, nullptr, info);
}

inline bool contactPair(const KxTriangle& own, const KxVector3& other, KxContactInfo* info)
{
    return contactTrianglePoint(own, other, info);
}
inline bool contactPair(const KxTriangle& own, const KxSphere& other, KxContactInfo* info)
{
    return contactTriangleSphere(own, other, info, nullptr);
}

// A line, segment or ray against a box, sphere, capsule or plane: the other
// shape's test measures, and the thin shape's record takes its own nearest
// point, the opposite normal, the same distance and flag, and its parameter
// as the travelled value. The ray against a plane is the ray-plane crossing
// (the plane's normal as stored, the ray parameter as travelled value).
bool contactPair(const KxLine& own, const KxAABB& other, KxContactInfo* info);
bool contactPair(const KxLine& own, const KxSphere& other, KxContactInfo* info);
bool contactPair(const KxLine& own, const KxCapsule& other, KxContactInfo* info);
bool contactPair(const KxRay& own, const KxAABB& other, KxContactInfo* info);
bool contactPair(const KxRay& own, const KxSphere& other, KxContactInfo* info);
bool contactPair(const KxRay& own, const KxCapsule& other, KxContactInfo* info);
bool contactPair(const KxRay& own, const KxPlane& other, KxContactInfo* info);
bool contactPair(const KxLineSegment& own, const KxAABB& other, KxContactInfo* info);
bool contactPair(const KxLineSegment& own, const KxSphere& other, KxContactInfo* info);
bool contactPair(const KxLineSegment& own, const KxCapsule& other, KxContactInfo* info);
// The segment is pushed out of a plane it crosses the shorter way.
bool contactPair(const KxLineSegment& own, const KxPlane& other, KxContactInfo* info);

// Unserved contacts: the planes' and the vertical ray's own operations, the
// horizontal plane for the line, ray, capsule and triangle, and the planes and
// triangles for the triangle.
template <class Other>
bool contactPair(const KxPlane&, const Other&, KxContactInfo*)
{
    return false;
}
template <class Other>
bool contactPair(const KxPlaneXZ&, const Other&, KxContactInfo*)
{
    return false;
}
template <class Other>
bool contactPair(const KxRayY&, const Other&, KxContactInfo*)
{
    return false;
}
inline bool contactPair(const KxLine&, const KxPlaneXZ&, KxContactInfo*)
{
    return false;
}
inline bool contactPair(const KxRay&, const KxPlaneXZ&, KxContactInfo*)
{
    return false;
}
inline bool contactPair(const KxCapsule&, const KxPlaneXZ&, KxContactInfo*)
{
    return false;
}
inline bool contactPair(const KxTriangle&, const KxPlaneXZ&, KxContactInfo*)
{
    return false;
}
inline bool contactPair(const KxTriangle&, const KxPlane&, KxContactInfo*)
{
    return false;
}
inline bool contactPair(const KxTriangle&, const KxTriangle&, KxContactInfo*)
{
    return false;
}

} // namespace KxCollision
