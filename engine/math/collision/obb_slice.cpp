#include "engine/math/collision/obb_slice.h"

#include <cfloat>

#include "engine/math/collision/plane_crossing.h"

namespace KxCollision {

namespace {

// Corner index: bit 0 the sign along axis 0, bit 1 along axis 1, bit 2 along
// axis 2 (set: +extent).
constexpr uint8_t kEdgeCorners[12][2] = {
    {0, 2}, {1, 3}, {4, 6}, {5, 7}, // along axis 1
    {0, 4}, {1, 5}, {3, 7}, {2, 6}, // along axis 2
    {0, 1}, {2, 3}, {4, 5}, {6, 7}, // along axis 0
};

// Four edges per face: −axis1, +axis1, −axis2, +axis2, −axis0, +axis0.
constexpr uint8_t kFaceEdges[6][4] = {
    {8, 5, 10, 4}, {9, 6, 11, 7}, {8, 1, 9, 0}, {10, 3, 11, 2}, {0, 7, 2, 4}, {1, 6, 3, 5},
};

// The order in which a face's pairs of edges are tried.
constexpr uint8_t kEdgePairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

} // namespace

uint32_t sliceOBBByPlane(const KxOBB& box, const KxPlane& plane, KxLineSegment (&segments)[6])
{
    const KxVector3 centre = box.coord.getRow(3).getVector3();
    KxVector3 half[3];
    for (int k = 0; k < 3; ++k)
        half[k] = box.coord.getRow(k).getVector3() * box.extent[k];
    KxVector3 corners[8];
    for (int c = 0; c < 8; ++c) {
        corners[c] = centre;
        for (int k = 0; k < 3; ++k)
            corners[c] += (c >> k) & 1 ? half[k] : half[k] * -1.0f;
    }

    bool crossed[12];
    KxVector3 crossing[12];
    for (int e = 0; e < 12; ++e) {
        const KxLineSegment edge{corners[kEdgeCorners[e][0]], corners[kEdgeCorners[e][1]]};
        float t = 0.0f;
        crossed[e] = paramSegmentPlane(edge, plane, &t, FLT_EPSILON);
        if (crossed[e]) {
            const KxVector3 d = edge.p1 - edge.p0;
            const float length = d.length();
            crossing[e] = edge.p0 + KxVector3{d.x / length, d.y / length, d.z / length} * t;
        }
    }

    uint32_t count = 0;
    for (const auto& face : kFaceEdges) {
        for (const auto& pair : kEdgePairs) {
            const int first = face[pair[0]];
            const int second = face[pair[1]];
            if (crossed[first] && crossed[second]) {
                segments[count++] = {crossing[first], crossing[second]};
                break;
            }
        }
    }
    return count;
}

} // namespace KxCollision
