#pragma once

#include <cstdint>
#include <span>

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Oriented box against oriented box by separating axes: the three face axes
// of each box and the nine cross products of an axis of A with an axis of B.
// The boxes' axes rows are expected to be orthonormal; the frames are reached
// through general inverses all the same.
namespace KxCollision {

// The axis the contact search settles on.
struct OBBAxis {
    // 1-3 A's axes 0-2, 4-6 B's axes 0-2, 7 + 3i + j the cross product of A's
    // axis i with B's axis j.
    uint32_t code = 0;
    // From A towards B (unit for unit box axes).
    KxVector3 normal;
    // Gap between the boxes' projections on it: negative when they overlap.
    float separation = 0.0f;
};

// The contact axis: among the face axes the largest separation (ties to the
// later axis, A's over B's on equal values); an edge axis replaces it only
// when its separation × 1.05 is larger still, and only when it is a unique
// best among the edge axes (exact ties between edge axes leave the face axis).
// Cross products shorter than 1e-3 are no candidates. Returns true when no
// axis separates the boxes.
bool chooseOBBOBBAxis(const KxOBB& a, const KxOBB& b, OBBAxis* axis);

// The separating-axis test behind testOBBOBB and contactOBBOBB. Both records'
// hit flags are cleared first (null records are skipped). With overlapOnly, or
// without contact, it stops at the first separating axis and touches nothing
// else. With contact, both records receive one contact pair on every path:
// the closest points of two edges (edge axis), the deepest incident-face
// corner clipped to the reference face (face axis, overlapping), or the
// incident-face corner nearest the reference box (otherwise, distance ≥ 0).
bool collideOBBOBB(const KxOBB& a, const KxOBB& b, KxContactInfo* infoA, KxContactInfo* infoB, bool overlapOnly,
                   bool contact);

// One Sutherland-Hodgman pass of a convex polygon against the plane (inside:
// n·p + d ≥ 0). The output starts with the input's last point when that one
// is inside; points on the plane stay and add no crossing; distances receives
// each output point's n·p + d (0 for crossings). A convex input of n points
// needs room for n + 1. Returns *outputCount > 0; an output or distances span
// too small for the result gives false with *outputCount 0.
bool clipPolygonByPlane(const KxPlane& plane, std::span<const KxVector3> input, std::span<KxVector3> output,
                        std::span<float> distances, uint32_t* outputCount);

// The contact of two oriented boxes (collideOBBOBB with contact). Either
// record may be null.
bool contactOBBOBB(const KxOBB& a, const KxOBB& b, KxContactInfo* infoA, KxContactInfo* infoB);
// The same with the axis-aligned box as an oriented box of unit axes.
bool contactAABBOBB(const KxAABB& box, const KxOBB& obb, KxContactInfo* boxInfo, KxContactInfo* obbInfo);

} // namespace KxCollision
