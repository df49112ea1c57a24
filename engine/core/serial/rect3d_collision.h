#pragma once
#include "engine/core/property/property_value.h"
#include "engine/math/vector.h"

// Reading and rebuilding the "rect3d_collision" value: a rectangle in space
// kept with its corners, plane, edges, edge lengths and unit edges so that
// collision code needs no arithmetic to use it. The text formats store only
// the normal, the centre and the two sizes and rebuild the rest.
class KxRect3dCollision {
public:
    using Record = KxPropertyValue::Rect3dCollision;

    struct Size {
        float x;
        float y;
    };

    // The two lengths stored after the edges: first edge, then second.
    static Size getSize(const Record& r) { return {r.size[0], r.size[1]}; }
    // p0 + (e1 + e2) / 2.
    static KxVector3 getCenter(const Record& r);
    // The plane's normal.
    static KxVector3 getNormal(const Record& r) { return r.plane.getVector3(); }
    // The rectangle with this normal and centre: the rotation that turns +Y
    // onto the normal turns +X and +Z into its half edges of sizeX / 2 and
    // sizeY / 2. The unused words are zero, and a side of length 0 has a
    // zero unit edge.
    static Record build(const KxVector3& normal, const KxVector3& center, float sizeX, float sizeY);
};
