#include "engine/math/collision/box_box_contact.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"

namespace KxCollision {

namespace {

// The four corners of each face (axis, then minimum and maximum side) as
// corner indices of cornerOfAABBByIndex. Their order decides which corner
// is reported when several qualify and which edges are paired.
constexpr uint8_t kFaceCorners[3][2][4] = {
    {{0, 4, 6, 2}, {1, 5, 7, 3}}, // x−, x+
    {{0, 4, 5, 1}, {2, 6, 7, 3}}, // y−, y+
    {{0, 1, 3, 2}, {6, 7, 5, 4}}, // z−, z+
};

struct Face {
    KxVector3 corner[4];
};

Face faceOf(const KxAABB& box, int axis, int side)
{
    Face face;
    for (int i = 0; i < 4; ++i) {
        face.corner[i] = cornerOfAABBByIndex(box, kFaceCorners[axis][side][i]);
    }
    return face;
}

// Inclusive containment on every axis but skipAxis (−1 tests all three).
bool isWithin(const KxAABB& box, const KxVector3& p, int skipAxis)
{
    for (int k = 0; k < 3; ++k) {
        if (k == skipAxis)
            continue;
        if (!(box.minpos[k] <= p[k] && p[k] <= box.maxpos[k]))
            return false;
    }
    return true;
}

// A point on A's face plane (coordinate plane on axis) at the centre of the
// overlap of the two boxes across that axis. When no corner or edge pair
// names the contact, it still gives points within the overlap of the two
// faces (the boxes overlap across the axis whenever this is asked).
KxVector3 overlapCentre(const KxAABB& a, const KxAABB& b, int axis, float plane)
{
    float c[3];
    for (int k = 0; k < 3; ++k) {
        const float lo = std::fmax(a.minpos[k], b.minpos[k]);
        const float hi = std::fmin(a.maxpos[k], b.maxpos[k]);
        c[k] = k == axis ? plane : (lo + hi) * 0.5f;
    }
    return {c[0], c[1], c[2]};
}

void writeRecords(KxContactInfo* infoA, KxContactInfo* infoB, const KxVector3& pA, const KxVector3& pB,
                  const KxVector3& n, float distance, bool hit)
{
    if (infoA)
        infoA->set(pA, n, distance, 0.0f, hit);
    if (infoB)
        infoB->set(pB, -n, distance, 0.0f, hit);
}

bool overlapContact(const KxAABB& a, const KxAABB& b, KxContactInfo* infoA, KxContactInfo* infoB, bool points)
{
    // Signed gaps with B beyond A's maximum face (p) or minimum face (q).
    float p[3], q[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = b.minpos[k] - a.maxpos[k];
        q[k] = a.minpos[k] - b.maxpos[k];
    }
    const int i1 = pickLargestAxis(p[0], p[1], p[2]);
    const int i2 = pickLargestAxis(q[0], q[1], q[2]);
    const bool maxSide = p[i1] > q[i2];
    const int axis = maxSide ? i1 : i2;
    const float depth = maxSide ? p[i1] : q[i2];
    const KxVector3 n = maxSide ? KxVector3::AXES[axis] : -KxVector3::AXES[axis];
    const int sideA = maxSide ? 1 : 0;

    KxVector3 pA, pB;
    if (points) {
        const Face faceA = faceOf(a, axis, sideA);
        const Face faceB = faceOf(b, axis, 1 - sideA);
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k) {
            if (isWithin(b, faceA.corner[k], -1)) {
                pA = faceA.corner[k];
                pB = pA + n * depth;
                found = true;
            } else if (isWithin(a, faceB.corner[k], -1)) {
                pB = faceB.corner[k];
                pA = pB - n * depth;
                found = true;
            }
        }
        if (!found) {
            pA = overlapCentre(a, b, axis, maxSide ? a.maxpos[axis] : a.minpos[axis]);
            pB = pA + n * depth;
        }
    }
    writeRecords(infoA, infoB, pA, pB, n, depth, true);
    return true;
}

// Disjoint boxes apart along one axis only: the facing faces.
void faceContact(const KxAABB& a, const KxAABB& b, int axis, KxContactInfo* infoA, KxContactInfo* infoB, bool points)
{
    const float gapMax = std::fabs(a.maxpos[axis] - b.minpos[axis]);
    const float gapMin = std::fabs(a.minpos[axis] - b.maxpos[axis]);
    const bool maxSide = gapMin > gapMax;
    const float gap = maxSide ? gapMax : gapMin;
    const KxVector3 n = maxSide ? KxVector3::AXES[axis] : -KxVector3::AXES[axis];
    const int sideA = maxSide ? 1 : 0;

    KxVector3 pA, pB;
    if (points) {
        const Face faceA = faceOf(a, axis, sideA);
        const Face faceB = faceOf(b, axis, 1 - sideA);
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k) {
            if (isWithin(b, faceA.corner[k], axis)) {
                pA = faceA.corner[k];
                pB = pA + n * gap;
                found = true;
            }
        }
        for (int k = 0; k < 4 && !found; ++k) {
            if (isWithin(a, faceB.corner[k], axis)) {
                pB = faceB.corner[k];
                pA = pB - n * gap;
                found = true;
            }
        }
        // The faces cross: an edge of A's face meets a perpendicular edge of B's.
        static constexpr uint8_t kEdgePairs[4][4] = {{0, 1, 0, 3}, {2, 3, 1, 2}, {0, 3, 0, 1}, {1, 2, 2, 3}};
        for (int i = 0; i < 4 && !found; ++i) {
            const uint8_t* e = kEdgePairs[i];
            const KxLineSegment edgeA{faceA.corner[e[0]], faceA.corner[e[1]]};
            const KxLineSegment edgeB{faceB.corner[e[2]], faceB.corner[e[3]]};
            float sA = 0.0f;
            const float distSq = closestSegmentSegment(edgeA, edgeB, &sA, nullptr, kParallelTolerance);
            if (std::fabs(gap * gap - distSq) < FLT_EPSILON) {
                pA = edgeA.p0 + getSegmentAxis(edgeA.p0, edgeA.p1).dir * sA;
                pB = pA + n * gap;
                found = true;
            }
        }
        // Only rounding gets here; any point of the faces' overlap is closest.
        if (!found) {
            pA = overlapCentre(a, b, axis, maxSide ? a.maxpos[axis] : a.minpos[axis]);
            pB = pA + n * gap;
        }
    }
    writeRecords(infoA, infoB, pA, pB, n, gap, false);
}

// Disjoint boxes apart along two axes (edges, overlapping along axis m) or
// three (corners, m = −1): the closest points of the nearest edges or corners.
void featureContact(const KxAABB& a, const KxAABB& b, int m, KxContactInfo* infoA, KxContactInfo* infoB, bool points)
{
    const KxVector3 d = (b.minpos + b.maxpos) * 0.5f - (a.minpos + a.maxpos) * 0.5f;
    KxVector3 pA, pB;
    if (m < 0) {
        pA = {d.x > 0.0f ? a.maxpos.x : a.minpos.x, d.y > 0.0f ? a.maxpos.y : a.minpos.y,
              d.z > 0.0f ? a.maxpos.z : a.minpos.z};
        pB = {d.x < 0.0f ? b.maxpos.x : b.minpos.x, d.y < 0.0f ? b.maxpos.y : b.minpos.y,
              d.z < 0.0f ? b.maxpos.z : b.minpos.z};
    } else {
        // The edges along m on the sides that face each other.
        float startA[3], endA[3], startB[3], endB[3];
        for (int k = 0; k < 3; ++k) {
            if (k == m) {
                startA[k] = a.minpos[k], endA[k] = a.maxpos[k];
                startB[k] = b.minpos[k], endB[k] = b.maxpos[k];
            } else if (d[k] < 0.0f) {
                startA[k] = endA[k] = a.minpos[k];
                startB[k] = endB[k] = b.maxpos[k];
            } else {
                startA[k] = endA[k] = a.maxpos[k];
                startB[k] = endB[k] = b.minpos[k];
            }
        }
        const KxLineSegment edgeA{{startA[0], startA[1], startA[2]}, {endA[0], endA[1], endA[2]}};
        const KxLineSegment edgeB{{startB[0], startB[1], startB[2]}, {endB[0], endB[1], endB[2]}};
        const bool shortA = isDegenerateSegment(edgeA.p0, edgeA.p1);
        const bool shortB = isDegenerateSegment(edgeB.p0, edgeB.p1);
        KxVector3 offset;
        float position;
        if (shortA && shortB) {
            pA = edgeA.p0;
            pB = edgeB.p0;
        } else if (shortA) {
            pA = edgeA.p0;
            closestPointSegment(edgeB, pA, &offset, &pB, &position);
        } else if (shortB) {
            closestPointSegment(edgeA, edgeB.p1, &offset, &pA, &position);
            pB = edgeB.p0;
        } else {
            float sA = 0.0f, sB = 0.0f;
            closestSegmentSegment(edgeA, edgeB, &sA, &sB, kParallelTolerance);
            pA = edgeA.p0 + getSegmentAxis(edgeA.p0, edgeA.p1).dir * sA;
            pB = edgeB.p0 + getSegmentAxis(edgeB.p0, edgeB.p1).dir * sB;
        }
    }
    const KxVector3 v = pB - pA;
    const float distance = v.length();
    const KxVector3 n = v.getNormalized();
    if (!points)
        pA = pB = KxVector3::ZERO;
    writeRecords(infoA, infoB, pA, pB, n, distance, false);
}

} // namespace

bool contactAABBAABB(const KxAABB& a, const KxAABB& b, KxContactInfo* infoA, KxContactInfo* infoB, bool points,
                     bool separate)
{
    int overlapping = 0;
    int separated = -1;
    int shared = -1;
    for (int k = 0; k < 3; ++k) {
        if (b.minpos[k] <= a.maxpos[k] && a.minpos[k] <= b.maxpos[k]) {
            ++overlapping;
            shared = k;
        } else {
            separated = k;
        }
    }
    if (overlapping == 3)
        return overlapContact(a, b, infoA, infoB, points);
    if (!separate)
        return false;
    if (overlapping == 2) {
        faceContact(a, b, separated, infoA, infoB, points);
    } else {
        featureContact(a, b, overlapping == 1 ? shared : -1, infoA, infoB, points);
    }
    return false;
}

} // namespace KxCollision
