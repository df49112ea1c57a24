#pragma once

#include "engine/math/collision/collision.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/overlap_line.h"
#include "engine/math/collision/plane_crossing.h"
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
inline bool testPair(const KxLine& own, const KxLine& other) {
  return testLineLine(own, other, kThinTouch);
}
inline bool testPair(const KxLine& own, const KxLineSegment& other) {
  return testLineWithSegment(own, other, kThinTouch);
}
inline bool testPair(const KxLine& own, const KxRay& other) {
  return testLineRay(own, other, kThinTouch);
}
inline bool testPair(const KxLine& own, const KxVector3& other) {
  return testLinePoint(own, other, kThinTouch);
}
inline bool testPair(const KxLineSegment& own, const KxLineSegment& other) {
  return testSegmentSegment(own, other, kThinTouch);
}
inline bool testPair(const KxLineSegment& own, const KxLine& other) {
  return testSegmentLine(own, other, kThinTouch);
}
inline bool testPair(const KxLineSegment& own, const KxRay& other) {
  return testSegmentRay(own, other, kThinTouch);
}
inline bool testPair(const KxLineSegment& own, const KxVector3& other) {
  return testSegmentPoint(own, other, kThinTouch);
}
inline bool testPair(const KxRay& own, const KxRay& other) {
  return testRayRay(own, other, kThinTouch);
}
inline bool testPair(const KxRay& own, const KxLine& other) {
  return testRayLine(own, other, kThinTouch);
}
inline bool testPair(const KxRay& own, const KxLineSegment& other) {
  return testRaySegment(own, other, kThinTouch);
}
inline bool testPair(const KxRay& own, const KxVector3& other) {
  return testRayPoint(own, other, kThinTouch);
}

inline bool testPair(const KxLine& own, const KxPlane& other) { return testLinePlane(own, other); }
inline bool testPair(const KxLineSegment& own, const KxPlane& other) {
  return testSegmentPlane(own, other);
}
inline bool testPair(const KxRay& own, const KxPlane& other) { return testRayPlane(own, other); }

inline bool testPair(const KxAABB& own, const KxLine& other) { return testAABBLine(own, other); }
inline bool testPair(const KxLine& own, const KxAABB& other) { return testAABBLine(other, own); }
inline bool testPair(const KxAABB& own, const KxLineSegment& other) {
  return testAABBSegment(own, other);
}
inline bool testPair(const KxLineSegment& own, const KxAABB& other) {
  return testAABBSegment(other, own);
}
inline bool testPair(const KxAABB& own, const KxRay& other) { return testAABBRay(own, other); }
inline bool testPair(const KxRay& own, const KxAABB& other) { return testAABBRay(other, own); }
inline bool testPair(const KxAABB& own, const KxPlane& other) { return testAABBPlane(own, other); }
inline bool testPair(const KxAABB& own, const KxSphere& other) {
  return testAABBSphere(own, other);
}
inline bool testPair(const KxSphere& own, const KxAABB& other) {
  return testAABBSphere(other, own);
}

inline bool testPair(const KxSphere& own, const KxSphere& other) {
  return testSphereSphere(own, other);
}
inline bool testPair(const KxSphere& own, const KxLine& other) {
  return testSphereLine(other, own);
}
inline bool testPair(const KxLine& own, const KxSphere& other) {
  return testSphereLine(own, other);
}
inline bool testPair(const KxSphere& own, const KxLineSegment& other) {
  return testSphereSegment(other, own);
}
inline bool testPair(const KxLineSegment& own, const KxSphere& other) {
  return testSphereSegment(own, other);
}
inline bool testPair(const KxSphere& own, const KxRay& other) { return testSphereRay(other, own); }
inline bool testPair(const KxRay& own, const KxSphere& other) { return testSphereRay(own, other); }
inline bool testPair(const KxSphere& own, const KxOBB& other) { return testSphereOBB(own, other); }
inline bool testPair(const KxOBB& own, const KxSphere& other) { return testSphereOBB(other, own); }
inline bool testPair(const KxSphere& own, const KxVector3& other) {
  return testSpherePoint(own, other);
}

inline bool testPair(const KxCapsule& own, const KxCapsule& other) {
  return testCapsuleCapsule(own, other);
}
inline bool testPair(const KxCapsule& own, const KxAABB& other) {
  return testCapsuleAABB(own, other);
}
inline bool testPair(const KxAABB& own, const KxCapsule& other) {
  return testCapsuleAABB(other, own);
}
inline bool testPair(const KxCapsule& own, const KxLine& other) {
  return testCapsuleLine(own, other);
}
inline bool testPair(const KxLine& own, const KxCapsule& other) {
  return testCapsuleLine(other, own);
}
inline bool testPair(const KxCapsule& own, const KxLineSegment& other) {
  return testCapsuleSegment(own, other);
}
inline bool testPair(const KxLineSegment& own, const KxCapsule& other) {
  return testCapsuleSegment(other, own);
}
inline bool testPair(const KxCapsule& own, const KxRay& other) {
  return testCapsuleRay(own, other);
}
inline bool testPair(const KxRay& own, const KxCapsule& other) {
  return testCapsuleRay(other, own);
}
inline bool testPair(const KxCapsule& own, const KxSphere& other) {
  return testCapsuleSphere(own, other);
}
inline bool testPair(const KxSphere& own, const KxCapsule& other) {
  return testCapsuleSphere(other, own);
}
// The plane's own operations answer false; only the capsule's reaches the test.
inline bool testPair(const KxCapsule& own, const KxPlane& other) {
  return testCapsulePlane(own, other);
}
inline bool testPair(const KxCapsule& own, const KxVector3& other) {
  return testCapsulePoint(own, other);
}

inline bool testPair(const KxRayY& own, const KxPlane& other) { return testRayYPlane(own, other); }
inline bool testPair(const KxRayY& own, const KxTriangle& other) {
  return testRayYTriangle(own, other);
}

// Unserved overlaps: the planes' own operations, the horizontal plane for
// every shape but the sphere, the planes for the triangle, and the vertical
// ray against anything but a triangle, a plane or a box.
template <class Other>
bool testPair(const KxPlane&, const Other&) {
  return false;
}
template <class Other>
bool testPair(const KxPlaneXZ&, const Other&) {
  return false;
}
inline bool testPair(const KxLine&, const KxPlaneXZ&) { return false; }
inline bool testPair(const KxLineSegment&, const KxPlaneXZ&) { return false; }
inline bool testPair(const KxRay&, const KxPlaneXZ&) { return false; }
inline bool testPair(const KxCapsule&, const KxPlaneXZ&) { return false; }
inline bool testPair(const KxAABB&, const KxPlaneXZ&) { return false; }
inline bool testPair(const KxOBB&, const KxPlaneXZ&) { return false; }
inline bool testPair(const KxTriangle&, const KxPlaneXZ&) { return false; }
inline bool testPair(const KxTriangle&, const KxPlane&) { return false; }
inline bool testPair(const KxRayY&, const KxPlaneXZ&) { return false; }
inline bool testPair(const KxRayY&, const KxOBB&) { return false; }
inline bool testPair(const KxRayY&, const KxCapsule&) { return false; }
inline bool testPair(const KxRayY&, const KxSphere&) { return false; }
inline bool testPair(const KxRayY&, const KxLineSegment&) { return false; }
inline bool testPair(const KxRayY&, const KxRay&) { return false; }
inline bool testPair(const KxRayY&, const KxLine&) { return false; }
inline bool testPair(const KxRayY&, const KxVector3&) { return false; }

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

// Unserved contacts: the planes' and the vertical ray's own operations, the
// horizontal plane for the line, ray, capsule and triangle, and the planes and
// triangles for the triangle.
template <class Other>
bool contactPair(const KxPlane&, const Other&, KxContactInfo*) {
  return false;
}
template <class Other>
bool contactPair(const KxPlaneXZ&, const Other&, KxContactInfo*) {
  return false;
}
template <class Other>
bool contactPair(const KxRayY&, const Other&, KxContactInfo*) {
  return false;
}
inline bool contactPair(const KxLine&, const KxPlaneXZ&, KxContactInfo*) { return false; }
inline bool contactPair(const KxRay&, const KxPlaneXZ&, KxContactInfo*) { return false; }
inline bool contactPair(const KxCapsule&, const KxPlaneXZ&, KxContactInfo*) { return false; }
inline bool contactPair(const KxTriangle&, const KxPlaneXZ&, KxContactInfo*) { return false; }
inline bool contactPair(const KxTriangle&, const KxPlane&, KxContactInfo*) { return false; }
inline bool contactPair(const KxTriangle&, const KxTriangle&, KxContactInfo*) { return false; }

}  // namespace KxCollision
