#include "engine/math/collision/cylinder_triangle.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/collision/triangle_distance.h"
#include "engine/math/quaternion.h"

namespace KxCollision {

namespace {

// Below this u·Y the shortest-arc rotation loses its precision.
constexpr float kHalfTurnLimit = -0.999f;
// Components below this leave an auxiliary axis far enough from u.
constexpr float kAuxiliaryLimit = 0.01f;
// Half the angle of a half-turn, π/2 rounded to single precision.
constexpr double kHalfTurnAngle = 1.5707963705062866;

// The shortest-arc rotation carrying unit u onto +Y; needs u·Y ≥ −0.999.
KxMatrix44 shortestArcToY(const KxVector3& u)
{
    const KxVector3 y = KxVector3::AXES[1];
    const float s = std::sqrt(2.0f * (1.0f + u.dot(y)));
    const KxVector3 axis = u.cross(y) * (1.0f / s);
    // Near the half-turn limit 1 + u·y keeps few digits; renormalising keeps
    // the matrix a rotation.
    KxVector4 q{axis, s * 0.5f};
    q.normalize();
    KxMatrix44 m;
    m.setQuaternion({q.x, q.y, q.z, q.w});
    return m;
}

} // namespace

KxMatrix44 getCylinderFrame(const KxVector3& u)
{
    if (u.dot(KxVector3::AXES[1]) >= kHalfTurnLimit)
        return shortestArcToY(u);
    const int aux = std::fabs(u.x) < kAuxiliaryLimit ? 0 : (std::fabs(u.y) < kAuxiliaryLimit ? 1 : 2);
    const KxVector3 e = u.cross(KxVector3::AXES[aux]).normalize();
    const float sine = static_cast<float>(std::sin(kHalfTurnAngle));
    const float cosine = static_cast<float>(std::cos(kHalfTurnAngle));
    KxMatrix44 halfTurn;
    halfTurn.setQuaternion({e.x * sine, e.y * sine, e.z * sine, cosine});
    // The half-turn takes u to −u, which is only near +Y unless u is exactly −Y;
    // the short arc from there brings it onto +Y.
    const KxVector3 turned = halfTurn.transformVector(u).getNormalized();
    return halfTurn * shortestArcToY(turned);
}

bool testCylinderTriangle(const KxCylinder& cylinder, const KxTriangle& triangle)
{
    const KxMatrix44 frame = getCylinderFrame(getCylinderAxis(cylinder).dir);
    const KxVector3 a = frame.transformVector(cylinder.p1 - cylinder.p0);
    const KxVector3 t[3] = {frame.transformVector(triangle.p0 - cylinder.p0),
                            frame.transformVector(triangle.p1 - cylinder.p0),
                            frame.transformVector(triangle.p2 - cylinder.p0)};
    const KxTriangle local{t[0], t[1], t[2]};
    // A degenerate triangle is its edges: it has no face to cross.
    const bool hasFace = !isDegenerateTriangle(local);
    if (hasFace && testTriangleSegment(local, {KxVector3::ZERO, a}))
        return true;

    const float rSq = cylinder.r * cylinder.r;
    for (const KxVector3& corner : t) {
        if (corner.x * corner.x + corner.z * corner.z < rSq && 0.0f <= corner.y && corner.y <= a.y) {
            return true;
        }
    }

    const KxCylinder upright{KxVector3::ZERO, a, cylinder.r};
    for (int i = 0; i < 3; ++i) {
        if (testCylinderSegment(upright, {t[i], t[(i + 1) % 3]}))
            return true;
    }

    if (!hasFace)
        return false;
    // A plane slicing the cylinder with every edge outside: the chord between
    // the cylinder's extreme points on either side of the plane crosses it
    // inside the slice, which then lies inside the triangle.
    const KxVector3 n = calcTriangleNormal(local);
    const KxVector3 radial = KxVector3(n.x, 0.0f, n.z).getNormalized() * cylinder.r;
    const KxVector3 top = n.y >= 0.0f ? a : KxVector3::ZERO;
    const KxVector3 bottom = n.y <= 0.0f ? a : KxVector3::ZERO;
    return testTriangleSegment(local, {bottom - radial, top + radial});
}

} // namespace KxCollision
