#pragma once
// Shapes and a counting leaf context shared by the static collision fuzz
// targets: every query form must run over whatever a reader accepted.
#include <cstdint>
#include <cstdlib>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/leaf_query.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"

namespace static_mesh_fuzz {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Counter : cLeafQueryContext {
    uint32_t calls = 0;
    int32_t onLeaf(void*, uint32_t, void*)
    {
        ++calls;
        return calls & 1;
    }
    int32_t onCell(int32_t, int32_t, uint32_t, void*, void*)
    {
        ++calls;
        return 1;
    }
    static Callback leaf() { return static_cast<Callback>(&Counter::onLeaf); }
    static CellCallback cell() { return static_cast<CellCallback>(&Counter::onCell); }
};

// A box, a segment, a ray and a vertical ray across a wide region.
struct Shapes {
    KxGeomAABB box{{-1e4f, -1e4f, -1e4f}, {1e4f, 1e4f, 1e4f}};
    KxGeomLineSegment segment;
    KxGeomRay ray;
    KxGeomRayY rayY;
    Shapes()
    {
        segment.mLineSegment = {{-1e3f, 0.5f, -7e2f}, {1e3f, 0.25f, 9e2f}};
        ray.mRay = {{-1e3f, 0.5f, -1e3f}, KxVector3{1, 0.001f, 1}.getNormalized()};
        rayY.mRayY = {0.5f, 1e3f, 0.5f, -1};
    }
    const KxGeometry* all[4] = {&box, &segment, &ray, &rayY};
};

// The traversal stacks exist for the whole run.
inline void ensureStacks()
{
    static const bool made = [] {
        cBVHCollision::createStacks();
        return true;
    }();
    (void)made;
}

} // namespace static_mesh_fuzz
