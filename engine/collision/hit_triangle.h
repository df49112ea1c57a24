#pragma once
#include <cmath>

#include "engine/collision/sbc_info.h"
#include "engine/math/primitives.h"

// The small conversions the world queries' callbacks share.
namespace nCollision {

inline KxVector3 toVector3(const KxVector4& v)
{
    return {v.x, v.y, v.z};
}

// The hit's triangle as stored (a part's in its own frame).
inline KxTriangle hitTriangle(const sCollision::SbcInfo& hit)
{
    KxVector4 a, b, c;
    hit.getTriangle(&a, &b, &c);
    return {toVector3(a), toVector3(b), toVector3(c)};
}

// The triangle's plane from its corners: unit normal (p1 - p0) x (p2 - p0).
inline KxPlane trianglePlane(const KxTriangle& t)
{
    const KxVector3 n = (t.p1 - t.p0).cross(t.p2 - t.p0).getNormalized();
    return {n.x, n.y, n.z, -n.dot(t.p0)};
}

// Grows box to hold the sphere of radius r around p.
inline void growBox(KxAABB& box, const KxVector3& p, float r)
{
    box.minpos = {std::fmin(box.minpos.x, p.x - r), std::fmin(box.minpos.y, p.y - r), std::fmin(box.minpos.z, p.z - r)};
    box.maxpos = {std::fmax(box.maxpos.x, p.x + r), std::fmax(box.maxpos.y, p.y + r), std::fmax(box.maxpos.z, p.z + r)};
}

} // namespace nCollision
