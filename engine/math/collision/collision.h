#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Conventions shared by every pair test of KxCollision.
//
// - Tests are stateless free functions taking shape data records, never shape
//   objects. Overlap tests return bool, contact tests return the hit flag and
//   fill one KxContactInfo per shape (either may be null), distance routines
//   return squared distances (FLT_MAX when nothing was measured).
// - A test serving both operand orders of a pair has one fixed operand order;
//   the pair dispatch (pair_dispatch.h) passes the records in that order
//   whichever shape asks, and fills only the asking shape's record.
// - Line and ray directions are taken as stored (expected unit length) and
//   their parameters are in units of dir; segments are normalised inside the
//   tests and their parameters are lengths from p0, never 0-1 fractions.
// - A segment whose squared length is below FLT_EPSILON is its point p0; a
//   degenerate triangle (isDegenerateTriangle) is its three edges, and its
//   barycentric query answers the "none" region.
// - A scratch KxContactInfo handed to another test is reset first
//   (KxContactInfo::reset).
// - Directions are normalised with KxVector3::normalize: divided by their
//   exact length only when it is at least FLT_EPSILON, otherwise kept as they
//   are, so a degenerate case yields a short (possibly zero) vector, never NaN.
// - Volume tests count touching as overlapping (d² ≤ r²); thin shapes against
//   each other compare strictly against a squared-distance threshold.
// - Ties among the three axes go to the later axis: z over y over x.
// - Planes are two-sided thin sheets.
// - Oriented boxes are handled in box space: the box matrix goes through the
//   general inverse (KxMatrix44::getInverse, the identity when singular), the
//   axis-aligned test runs against [−extent, +extent], results come back
//   through the box matrix.

// Bounded rectangles of the rectangle contacts: the general one is the face
// record (corner1 = corner0 + len2·axis2, corner2 = corner0 + len1·axis1),
// the horizontal one the (x, z) corner record with its height.
using KxCollisionRect = KxQuadFace;
using KxCollisionRectXZ = KxRectXZ;

namespace KxCollision {

// Limit on 1 − c² (c the cosine between two directions) at or below which the
// closest-point routines treat two directions as parallel; also the slab
// tests' limit on a direction component.
inline constexpr float kParallelTolerance = 0.001f;
// Open band of n·dir within which a line, segment or ray runs parallel to a plane.
inline constexpr float kPlaneParallelBand = 1e-5f;
// Squared-distance threshold of the thin shapes' overlap and contact operations.
inline constexpr float kThinTouch = FLT_EPSILON;
// Triangle edge tolerance of the segment-triangle distance, on unnormalised
// triple products.
inline constexpr float kTriangleEdgeTolerance = -0.01f;
// n_A·n_B at or above which two planes face the same way.
inline constexpr float kSameOrientationLimit = 0.99999988f;

// True when the segment is too short to have a direction: it is then its point p0.
inline bool isDegenerateSegment(const KxVector3& p0, const KxVector3& p1)
{
    return (p1 - p0).lengthSq() < FLT_EPSILON;
}

// Index (0 x, 1 y, 2 z) of the largest of three values; a tie goes to the
// later axis.
inline int pickLargestAxis(float x, float y, float z)
{
    const int xy = y < x ? 0 : 1;
    return z < (xy == 0 ? x : y) ? xy : 2;
}

// A segment as origin, unit direction and length; a degenerate segment has
// direction 0 and length 0, so the routines built on it measure its point p0.
struct SegmentAxis {
    KxVector3 dir;
    float length;
};

inline SegmentAxis getSegmentAxis(const KxVector3& p0, const KxVector3& p1)
{
    const KxVector3 d = p1 - p0;
    const float lengthSq = d.lengthSq();
    if (lengthSq < FLT_EPSILON)
        return {KxVector3::ZERO, 0.0f};
    const KxVector3 u = d * (1.0f / std::sqrt(lengthSq));
    return {u, u.dot(d)};
}

} // namespace KxCollision
