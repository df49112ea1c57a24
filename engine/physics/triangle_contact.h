#pragma once

#include <cstdint>

#include "engine/math/vector.h"
#include "engine/physics/contact_point.h"
#include "engine/physics/shape.h"

// Contacts of spheres and capsules with the static world's triangles, which
// honour each triangle's edge flags: an edge or corner region whose bit
// (1 << region) is clear makes no contact at a slant.
namespace nPhysics {

// Regions of a point over a triangle (a, b, c).
enum TriangleRegion : uint32_t {
    REGION_FACE = 0,
    REGION_EDGE_AB = 1,
    REGION_EDGE_AC = 2,
    REGION_VERTEX_A = 3,
    REGION_EDGE_BC = 4,
    REGION_VERTEX_B = 5,
    REGION_VERTEX_C = 6,
};

uint32_t classifyTriangleRegion(const KxVector3& p, const KxVector3& a, const KxVector3& b, const KxVector3& c);

// First the body shape, second the triangle; the normal points from the
// triangle toward the shape.
bool sphereTriangle(const Shape& sphere, const Shape& triangle, ContactPoint* out);
bool capsuleTriangle(const Shape& capsule, const Shape& triangle, ContactPoint* out);
// The contact between a segment and a triangle: row 0 the segment's point,
// row 1 the triangle's, the normal toward the segment, the distance between
// them (0 where the segment meets the triangle). False for none.
bool segmentTriangle(const KxVector3& p0, const KxVector3& p1, const Shape& triangle, ContactPoint* out);

} // namespace nPhysics
