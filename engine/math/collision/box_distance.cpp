#include "engine/math/collision/box_distance.h"

#include <cfloat>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/overlap_box_sphere.h"

namespace KxCollision {

namespace {

// The twelve edges as (from, to) corners.
constexpr uint8_t kEdgeCorners[kAABBEdgeCount][2] = {
    {6, 7}, {7, 5}, {5, 4}, {4, 6}, // z = max: y1 x-edge, x1 y-edge, y0 x-edge, x0 y-edge
    {2, 3}, {3, 1}, {1, 0}, {0, 2}, // z = min, in the same order
    {2, 6}, {3, 7}, {1, 5}, {0, 4}, // the z edges
};

// The two-bit outcode of the region beside each edge: its two faces.
constexpr uint32_t kEdgeRegions[kAABBEdgeCount] = {40, 34, 36, 33, 24, 18, 20, 17, 9, 10, 6, 5};

// The four edges of each face, faces in outcode bit order.
constexpr uint8_t kFaceEdges[6][4] = {
    {3, 7, 8, 11}, {1, 5, 9, 10}, {2, 6, 10, 11}, {0, 4, 8, 9}, {4, 5, 6, 7}, {0, 1, 2, 3},
};

// An outcode split per axis: side −1 not coded, 0 the minimum, 1 the maximum.
struct Region {
    bool valid;
    uint32_t axes; // number of coded axes
    int side[3];
};

Region decode(uint32_t code)
{
    Region region{code < 64, 0, {-1, -1, -1}};
    for (int i = 0; i < 3; ++i) {
        const uint32_t bits = (code >> (2 * i)) & 3u;
        if (bits == 3u)
            region.valid = false;
        if (bits != 0u) {
            region.side[i] = bits == 2u ? 1 : 0;
            ++region.axes;
        }
    }
    return region;
}

// Corner index with the coded axes taken from the region and the others from `rest`.
uint32_t cornerOf(const Region& region, uint32_t rest)
{
    uint32_t corner = 0;
    for (int i = 0; i < 3; ++i) {
        const int side = region.side[i] >= 0 ? region.side[i] : int((rest >> i) & 1u);
        if (side)
            corner |= 1u << i;
    }
    return corner;
}

bool isOneBit(uint32_t code)
{
    return code != 0 && (code & (code - 1)) == 0;
}

// Distance from p to the plane of the face named by a one-bit code, positive outside.
float faceGap(const KxAABB& box, uint32_t code, const KxVector3& p)
{
    switch (code) {
        case 1:
            return box.minpos.x - p.x;
        case 2:
            return p.x - box.maxpos.x;
        case 4:
            return box.minpos.y - p.y;
        case 8:
            return p.y - box.maxpos.y;
        case 16:
            return box.minpos.z - p.z;
        default:
            return p.z - box.maxpos.z;
    }
}

const KxAABB kOriginBox{KxVector3::ZERO, KxVector3::ZERO};

} // namespace

KxVector3 cornerOfAABBByIndex(const KxAABB& box, uint32_t corner)
{
    return {(corner & 1) ? box.maxpos.x : box.minpos.x, (corner & 2) ? box.maxpos.y : box.minpos.y,
            (corner & 4) ? box.maxpos.z : box.minpos.z};
}

uint32_t outcodeAABB(const KxAABB& box, const KxVector3& point)
{
    uint32_t code = 0;
    if (point.x < box.minpos.x) {
        code |= 1;
    } else if (point.x > box.maxpos.x) {
        code |= 2;
    }
    if (point.y < box.minpos.y) {
        code |= 4;
    } else if (point.y > box.maxpos.y) {
        code |= 8;
    }
    if (point.z < box.minpos.z) {
        code |= 16;
    } else if (point.z > box.maxpos.z) {
        code |= 32;
    }
    return code;
}

void edgeMaskOfAABB(uint32_t faceBits, uint8_t (&mask)[kAABBEdgeCount])
{
    const uint8_t all = faceBits == 0 ? 1 : 0;
    for (uint8_t& byte : mask)
        byte = all;
    for (uint32_t face = 0; face < 6; ++face) {
        if (faceBits & (1u << face)) {
            for (const uint8_t edge : kFaceEdges[face])
                mask[edge] = 1;
        }
    }
}

bool edgeOfAABBByIndex(const KxAABB& box, const uint8_t (&mask)[kAABBEdgeCount], uint32_t index, KxLineSegment* edge)
{
    if (index >= kAABBEdgeCount || mask[index] == 0)
        return false;
    *edge = {cornerOfAABBByIndex(box, kEdgeCorners[index][0]), cornerOfAABBByIndex(box, kEdgeCorners[index][1])};
    return true;
}

bool edgeOfAABB(const KxAABB& box, uint32_t code, KxLineSegment* edge)
{
    const Region region = decode(code);
    if (!region.valid || region.axes != 2)
        return false;
    *edge = {cornerOfAABBByIndex(box, cornerOf(region, 0u)), cornerOfAABBByIndex(box, cornerOf(region, 7u))};
    return true;
}

bool cornerOfAABB(const KxAABB& box, uint32_t code, KxVector3* corner)
{
    const Region region = decode(code);
    if (!region.valid || region.axes != 3)
        return false;
    *corner = cornerOfAABBByIndex(box, cornerOf(region, 0u));
    return true;
}

bool faceCornersOfAABB(const KxAABB& box, uint32_t code, KxVector3 (&corners)[4])
{
    const Region region = decode(code);
    if (!region.valid || region.axes != 1)
        return false;
    int axis = 0;
    while (region.side[axis] < 0)
        ++axis;
    // Cycle over the two other axes j, k: (j0, k0), (j0, k1), (j1, k1), (j1, k0).
    const uint32_t j = 1u << ((axis + 1) % 3);
    const uint32_t k = 1u << ((axis + 2) % 3);
    const uint32_t rest[4] = {0u, k, j | k, j};
    for (int n = 0; n < 4; ++n)
        corners[n] = cornerOfAABBByIndex(box, cornerOf(region, rest[n]));
    return true;
}

bool boxFaceOfRegion(const KxAABB& box, uint32_t code, KxVector3* a, KxVector3* b, KxVector3* c, KxVector3* d)
{
    KxVector3 corners[4];
    if (!faceCornersOfAABB(box, code, corners))
        return false;
    *a = corners[0];
    *b = corners[1];
    *c = corners[3];
    *d = corners[2];
    return true;
}

uint32_t nearFeaturesOfAABB(const KxAABB& box, uint32_t code, KxLineSegment (&features)[4])
{
    const Region region = decode(code);
    if (!region.valid)
        return 0;
    switch (region.axes) {
        case 1: {
            KxVector3 corners[4];
            faceCornersOfAABB(box, code, corners);
            for (int n = 0; n < 4; ++n)
                features[n] = {corners[n], corners[(n + 1) % 4]};
            return 4;
        }
        case 2:
            edgeOfAABB(box, code, &features[0]);
            return 1;
        case 3: {
            const uint32_t corner = cornerOf(region, 0u);
            for (uint32_t axis = 0; axis < 3; ++axis) {
                features[axis] = {cornerOfAABBByIndex(box, corner), cornerOfAABBByIndex(box, corner ^ (1u << axis))};
            }
            return 3;
        }
        default:
            return 0;
    }
}

float distSqAABBEdgesLine(const KxAABB& box, const KxLine& line, uint32_t faceBits, float* param)
{
    uint8_t mask[kAABBEdgeCount];
    edgeMaskOfAABB(faceBits, mask);
    float best = FLT_MAX;
    for (uint32_t i = 0; i < kAABBEdgeCount; ++i) {
        KxLineSegment edge;
        if (!edgeOfAABBByIndex(box, mask, i, &edge))
            continue;
        float t;
        const float distSq = closestSegmentLine(edge, line, nullptr, &t, kParallelTolerance);
        if (best > distSq) {
            best = distSq;
            if (param)
                *param = t;
        }
    }
    return best;
}

float distSqAABBEdgesRay(const KxAABB& box, const KxRay& ray, uint32_t faceBits, float* param)
{
    uint8_t mask[kAABBEdgeCount];
    edgeMaskOfAABB(faceBits, mask);
    float best = FLT_MAX;
    for (uint32_t i = 0; i < kAABBEdgeCount; ++i) {
        KxLineSegment edge;
        if (!edgeOfAABBByIndex(box, mask, i, &edge))
            continue;
        float t;
        const float distSq = closestRaySegment(ray, edge, &t, nullptr, kParallelTolerance);
        if (best > distSq) {
            best = distSq;
            if (param)
                *param = t;
        }
    }
    return best;
}

float distSqAABBLine(const KxAABB& box, const KxLine& line, float* param)
{
    float entry;
    if (slabAABBLine(box, line, &entry)) {
        if (param)
            *param = entry;
        return 0.0f;
    }
    // Both faces of every axis the line moves along.
    const uint32_t faceBits = outcodeAABB(kOriginBox, -line.dir) | outcodeAABB(kOriginBox, line.dir);
    return distSqAABBEdgesLine(box, line, faceBits, param);
}

float distSqAABBRay(const KxAABB& box, const KxRay& ray, float* param)
{
    float entry;
    if (slabAABBRay(box, ray, &entry)) {
        if (param)
            *param = entry;
        return 0.0f;
    }
    float best = FLT_MAX;
    const uint32_t code = outcodeAABB(box, ray.from);
    if (isOneBit(code)) {
        const float gap = faceGap(box, code, ray.from);
        best = gap * gap;
    }
    const float edges = distSqAABBEdgesRay(box, ray, code | outcodeAABB(kOriginBox, ray.dir), param);
    if (best > edges)
        return edges;
    if (param)
        *param = 0.0f;
    return best;
}

float distSqAABBSegment(const KxAABB& box, const KxLineSegment& segment, float* position)
{
    float entry;
    if (slabAABBSegment(box, segment, &entry)) {
        if (position)
            *position = entry;
        return 0.0f;
    }
    const float length = getSegmentAxis(segment.p0, segment.p1).length;
    const uint32_t code0 = outcodeAABB(box, segment.p0);
    const uint32_t code1 = outcodeAABB(box, segment.p1);
    float s = 0.0f;
    if (code0 == code1) {
        const Region region = decode(code0);
        if (!region.valid || region.axes == 0)
            return 0.0f; // cannot happen outside the box
        float distSq;
        if (region.axes == 1) {
            const float gap0 = faceGap(box, code0, segment.p0);
            const float gap1 = faceGap(box, code1, segment.p1);
            if (gap1 > gap0) {
                s = 0.0f;
                distSq = gap0 * gap0;
            } else {
                s = length;
                distSq = gap1 * gap1;
            }
        } else if (region.axes == 2) {
            KxLineSegment edge;
            edgeOfAABB(box, code0, &edge);
            distSq = closestSegmentSegment(segment, edge, &s, nullptr, kParallelTolerance);
        } else {
            KxVector3 corner;
            cornerOfAABB(box, code0, &corner);
            distSq = distSqPointSegment(segment, corner, &s);
        }
        if (position)
            *position = s;
        return distSq;
    }

    // An end in front of one face measures its gap; FLT_MAX stands for none.
    const float gap0 = isOneBit(code0) ? faceGap(box, code0, segment.p0) : FLT_MAX;
    const float gap1 = isOneBit(code1) ? faceGap(box, code1, segment.p1) : FLT_MAX;
    float best;
    if (gap1 > gap0) {
        best = gap0 * gap0;
        s = 0.0f;
    } else {
        best = gap1 == FLT_MAX ? FLT_MAX : gap1 * gap1;
        s = length;
    }
    // A coordinate beyond a face somewhere along the segment is beyond it at
    // one end, so every region the segment passes is named by bits of
    // code0 | code1. Its nearest point lies on a face (the end gaps above, or
    // where it leaves the face's region onto an edge's) or on an edge whose
    // two faces are both named; those edges are all measured. The edges around
    // the ends' regions alone can miss it: the segment may pass closest to an
    // edge whose region lies between them.
    const uint32_t named = code0 | code1;
    uint8_t mask[kAABBEdgeCount];
    for (uint32_t i = 0; i < kAABBEdgeCount; ++i) {
        mask[i] = (kEdgeRegions[i] & named) == kEdgeRegions[i] ? 1 : 0;
    }
    for (uint32_t i = 0; i < kAABBEdgeCount; ++i) {
        KxLineSegment edge;
        if (!edgeOfAABBByIndex(box, mask, i, &edge))
            continue;
        float edgeS;
        const float distSq = closestSegmentSegment(segment, edge, &edgeS, nullptr, kParallelTolerance);
        if (!(distSq >= best)) {
            best = distSq;
            s = edgeS;
        }
    }
    if (position)
        *position = s;
    return best;
}

} // namespace KxCollision
