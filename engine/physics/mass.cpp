#include "engine/physics/mass.h"

#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE(nPhysics::Mass, KxObject, 0, 0)

namespace nPhysics {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kFourPi = 12.566371f;
constexpr float kOneThird = 1.0f / 3.0f;
// Densities are given per 1000 units of volume.
constexpr float kDensityScale = 0.001f;

float inverseOf(float m)
{
    return m == 0.0f ? 0.0f : 1.0f / m;
}

float sphereVolumeTimes(float r, float density)
{
    return r * kFourPi * r * r * kOneThird * density;
}

float cylinderVolumeTimes(float length, float r, float density)
{
    return length * (r * r) * kPi * density;
}

} // namespace

void Mass::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mMass", mMass));
    list->addProperty(P::member<P::TYPE_F32>(this, "mInverseMass", mInverseMass));
}

void Mass::set(float m)
{
    mMass = m;
    mInverseMass = inverseOf(m);
}

void Mass::add(float m)
{
    mMass += m;
    mInverseMass = inverseOf(mMass);
}

float Mass::calcSphere(const KxGeomSphere& shape, float density)
{
    return sphereVolumeTimes(shape.mSphere.r, density) * kDensityScale;
}

float Mass::calcCapsule(const KxGeomCapsule& shape, float density)
{
    const KxCapsule& c = shape.mCapsule;
    const float length = (c.p0 - c.p1).length();
    return (cylinderVolumeTimes(length, c.r, density) + sphereVolumeTimes(c.r, density)) * kDensityScale;
}

float Mass::calcCylinder(const KxGeomCylinder& shape, float density)
{
    const KxCylinder& c = shape.mCylinder;
    return cylinderVolumeTimes((c.p0 - c.p1).length(), c.r, density) * kDensityScale;
}

float Mass::calcBox(const KxGeomOBB& shape, float density)
{
    const KxVector3& e = shape.mOBB.extent;
    return (2.0f * e.x) * (2.0f * e.y) * (2.0f * e.z) * density * kDensityScale;
}

} // namespace nPhysics
