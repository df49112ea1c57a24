#include "engine/math/collision/box_triangle_overlap.h"

#include <algorithm>
#include <cmath>

#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/triangle_crossing.h"

namespace KxCollision {

namespace {

// True when the projections a and b of the triangle (centred on the box)
// stay beyond the box's radius on the axis; equality does not separate.
bool separates(float a, float b, float radius)
{
    return std::max(std::min(a, b), -std::max(a, b)) > radius;
}

} // namespace

bool testTriangleAABB(const KxTriangle& triangle, const KxAABB& box)
{
    const KxVector3 c = (box.minpos + box.maxpos) * 0.5f;
    const KxVector3 h = box.maxpos - c;
    const KxVector3 w[3] = {triangle.p0 - c, triangle.p1 - c, triangle.p2 - c};
    const KxVector3 f[3] = {w[1] - w[0], w[2] - w[1], w[0] - w[2]};
    // Per edge, the vertex pair that spans its projections: the edge's two end
    // points project alike, so one of them and the third vertex suffice.
    static constexpr int kPair[3][2] = {{0, 2}, {0, 1}, {1, 2}};

    for (int i = 0; i < 3; ++i) { // X × f = (0, −f.z, f.y)
        const KxVector3& a = w[kPair[i][0]];
        const KxVector3& b = w[kPair[i][1]];
        const float pa = -f[i].z * a.y + f[i].y * a.z;
        const float pb = -f[i].z * b.y + f[i].y * b.z;
        if (separates(pa, pb, std::fabs(f[i].z) * h.y + std::fabs(f[i].y) * h.z))
            return false;
    }
    for (int i = 0; i < 3; ++i) { // Y × f = (f.z, 0, −f.x)
        const KxVector3& a = w[kPair[i][0]];
        const KxVector3& b = w[kPair[i][1]];
        const float pa = f[i].z * a.x - f[i].x * a.z;
        const float pb = f[i].z * b.x - f[i].x * b.z;
        if (separates(pa, pb, std::fabs(f[i].z) * h.x + std::fabs(f[i].x) * h.z))
            return false;
    }
    for (int i = 0; i < 3; ++i) { // Z × f = (−f.y, f.x, 0)
        const KxVector3& a = w[kPair[i][0]];
        const KxVector3& b = w[kPair[i][1]];
        const float pa = -f[i].y * a.x + f[i].x * a.y;
        const float pb = -f[i].y * b.x + f[i].x * b.y;
        if (separates(pa, pb, std::fabs(f[i].y) * h.x + std::fabs(f[i].x) * h.y))
            return false;
    }

    for (int k = 0; k < 3; ++k) {
        const float lo = std::min({triangle.p0[k], triangle.p1[k], triangle.p2[k]});
        const float hi = std::max({triangle.p0[k], triangle.p1[k], triangle.p2[k]});
        if (box.minpos[k] > hi || lo > box.maxpos[k])
            return false;
    }

    const KxVector3 n = calcTriangleNormal(triangle);
    return testAABBPlane(box, {n.x, n.y, n.z, -n.dot(triangle.p0)});
}

bool testTriangleOBB(const KxTriangle& triangle, const KxOBB& box)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxTriangle local{inverse.transformPoint(triangle.p0), inverse.transformPoint(triangle.p1),
                           inverse.transformPoint(triangle.p2)};
    return testTriangleAABB(local, {-box.extent, box.extent});
}

} // namespace KxCollision
