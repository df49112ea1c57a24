#pragma once
// Test-only makers of "geo2" sets and "geog" groups of spheres.
#include <cstdint>
#include <initializer_list>

#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/scroll/geometry2.h"
#include "engine/math/geometry/geom_sphere.h"

namespace geometry_sets {

// A set of unit spheres at the given x (y 2, z 3); each geometry and the
// array carry the parameter objects given (taken over; may be null).
inline rGeometry2* makeSet(std::initializer_list<float> xs, KxObject* arrayParam = nullptr)
{
    auto* array = new rGeometry2::cGeometryArray;
    for (float x : xs) {
        const KxGeomSphere sphere({x, 2, 3}, 1.0f);
        array->createGeometry(&sphere, true);
    }
    array->setAddonObject(arrayParam);
    auto* set = new rGeometry2;
    set->setGeometryArray(array);
    return set;
}

inline void setGeometryParam(rGeometry2& set, uint32_t i, KxObject* param)
{
    static_cast<rGeometry2::cGeometry*>(set.getGeometryArray()->getGeometry(i))->setAddonObject(param);
}

// A group of `count` sets; set i holds i + 1 spheres at x = 10 i, 10 i + 1...
inline void fillGroup(rGeometry2Group& group, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        rGeometry2* set = makeSet({});
        for (uint32_t k = 0; k <= i; ++k) {
            const KxGeomSphere sphere({float(10 * i + k), 2, 3}, 1.0f);
            set->getGeometryArray()->createGeometry(&sphere, true);
        }
        group.addGeometry(set);
    }
}

inline float sphereX(const KxGeometry* shape)
{
    return shape ? static_cast<const KxGeomSphere*>(shape)->mSphere.x : -1.0f;
}

} // namespace geometry_sets
