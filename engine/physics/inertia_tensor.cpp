#include "engine/physics/inertia_tensor.h"

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/physics/system.h"

KX_DTI_DEFINE(nPhysics::InertiaTensor, KxObject, 0, 0)

namespace nPhysics {

namespace {

constexpr float kOneTwelfth = 0.083333336f;
// Shapes shorter than this have no length of their own for inertia.
constexpr float kMinAxisLength = 0.001f;
constexpr KxVector4 kLastRow{0.0f, 0.0f, 0.0f, 1.0f};

KxMatrix44 zeroMatrix()
{
    KxMatrix44 z;
    for (auto& row : z.m)
        for (float& v : row)
            v = 0.0f;
    return z;
}

KxMatrix44 transposed(const KxMatrix44& a)
{
    KxMatrix44 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = a.m[c][r];
    return t;
}

// Rᵀ·X·R with both last rows taken as (0, 0, 0, 1).
KxMatrix44 rotated(KxMatrix44 x, KxMatrix44 r)
{
    x.setRow(3, kLastRow);
    r.setRow(3, kLastRow);
    return transposed(r) * x * r;
}

KxMatrix44 rotationOf(const KxQuaternion& q)
{
    KxMatrix44 r;
    r.setQuaternion(q);
    return r;
}

KxMatrix44 diagonal(float d0, float d1, float d2)
{
    KxMatrix44 t = zeroMatrix();
    t.m[0][0] = d0;
    t.m[1][1] = d1;
    t.m[2][2] = d2;
    t.setRow(3, kLastRow);
    return t;
}

// The unit direction of p0 − p1, left unnormalised when shorter than FLT_EPSILON.
KxVector3 axisDirection(const KxVector3& p0, const KxVector3& p1)
{
    return (p0 - p1).getNormalized();
}

float inertiaScale()
{
    return System::mpInstance ? System::mpInstance->getInertiaScale() : 1.0f;
}

} // namespace

InertiaTensor::InertiaTensor()
    : mLocal(zeroMatrix()), mLocalInverse(zeroMatrix()), mWorld(zeroMatrix()), mWorldInverse(zeroMatrix())
{}

void InertiaTensor::set(const KxMatrix44& m)
{
    mLocal = m;
    refresh();
}

void InertiaTensor::add(const KxMatrix44& m)
{
    const float scale = inertiaScale();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            mLocal.m[r][c] += m.m[r][c] * scale;
    refresh();
}

void InertiaTensor::refresh()
{
    mLocal.setRow(3, kLastRow);
    mLocalInverse = mLocal.getInverse();
    setRotation(KxQuaternion::IDENTITY);
}

void InertiaTensor::setRotation(const KxQuaternion& q)
{
    const KxMatrix44 r = rotationOf(q);
    mWorld = rotated(mLocal, r);
    mWorldInverse = rotated(mLocalInverse, r);
}

KxQuaternion InertiaTensor::shortestArcFromY(const KxVector3& b)
{
    const KxVector3 a(0.0f, 1.0f, 0.0f);
    const float k = a.dot(b);
    if (k < -0.999f) {
        // Opposite directions: a half turn about a × (1, 0, 0).
        const KxVector3 axis = a.cross(KxVector3(1.0f, 0.0f, 0.0f));
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    const float s = std::sqrt((1.0f + k) * 2.0f);
    const KxVector3 v = a.cross(b) * (1.0f / s);
    return {v.x, v.y, v.z, s * 0.5f};
}

void InertiaTensor::shiftParallelAxis(KxMatrix44& t, const KxVector3& c, float m)
{
    t.m[0][0] += (c.y * c.y + c.z * c.z) * m;
    t.m[1][1] += (c.x * c.x + c.z * c.z) * m;
    t.m[2][2] += (c.x * c.x + c.y * c.y) * m;
    const float xy = c.x * c.y * m, xz = c.x * c.z * m, yz = c.y * c.z * m;
    t.m[0][1] -= xy;
    t.m[1][0] -= xy;
    t.m[0][2] -= xz;
    t.m[2][0] -= xz;
    t.m[1][2] -= yz;
    t.m[2][1] -= yz;
}

KxMatrix44 InertiaTensor::calcSphere(const KxGeomSphere& shape, float m)
{
    const KxSphere& s = shape.mSphere;
    const float d = 0.4f * m * s.r * s.r;
    KxMatrix44 t = diagonal(d, d, d);
    shiftParallelAxis(t, s.getPos(), m);
    return t;
}

KxMatrix44 InertiaTensor::calcBox(const KxGeomOBB& shape, float m)
{
    const KxOBB& box = shape.mOBB;
    const float lx = 2.0f * box.extent.x, ly = 2.0f * box.extent.y, lz = 2.0f * box.extent.z;
    const KxMatrix44 local = diagonal((lz * lz + ly * ly) * m * kOneTwelfth, (lx * lx + lz * lz) * m * kOneTwelfth,
                                      (lx * lx + ly * ly) * m * kOneTwelfth);
    KxMatrix44 t = rotated(local, box.coord);
    shiftParallelAxis(t, box.coord.getRow(3).getVector3(), m);
    t.setRow(3, kLastRow);
    return t;
}

KxMatrix44 InertiaTensor::calcCylinder(const KxGeomCylinder& shape, float m)
{
    const KxCylinder& c = shape.mCylinder;
    const float length = (c.p0 - c.p1).length();
    if (length <= kMinAxisLength)
        return zeroMatrix();
    const float across = (length * length / 12.0f + c.r * c.r / 4.0f) * m;
    KxMatrix44 t = rotated(diagonal(across, 0.5f * m * c.r * c.r, across),
                           rotationOf(shortestArcFromY(axisDirection(c.p0, c.p1))));
    shiftParallelAxis(t, (c.p0 + c.p1) * 0.5f, m);
    t.setRow(3, kLastRow);
    return t;
}

KxMatrix44 InertiaTensor::calcCapsule(const KxGeomCapsule& shape, float m)
{
    const KxCapsule& c = shape.mCapsule;
    const float length = (c.p0 - c.p1).length();
    // Mass shares in the proportion of the volumes; a capsule of no size at
    // all is a point mass.
    const float denominator = 4.0f * c.r + 3.0f * length;
    const float w = denominator > 0.0f ? 1.0f / denominator : 0.0f;
    const float ms = 4.0f * c.r * w * m;
    const float mc = 3.0f * length * w * m;

    const float capsOffset = ms * length * length * 0.25f;
    const float sphere = 0.4f * ms * c.r * c.r;
    KxMatrix44 t = diagonal(sphere + capsOffset, sphere, sphere + capsOffset);
    KxVector3 centre = c.p0;
    if (length > kMinAxisLength) {
        const float across = (length * length / 12.0f + c.r * c.r / 4.0f) * mc;
        t.m[0][0] += across;
        t.m[2][2] += across;
        t.m[1][1] += 0.5f * c.r * c.r * mc;
        t = rotated(t, rotationOf(shortestArcFromY(axisDirection(c.p0, c.p1))));
        centre = (c.p0 + c.p1) * 0.5f;
    }
    shiftParallelAxis(t, centre, m);
    t.setRow(3, kLastRow);
    return t;
}

} // namespace nPhysics
