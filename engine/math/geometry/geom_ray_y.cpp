#include "engine/math/geometry/geom_ray_y.h"

#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/ray_y_sweep.h"

KX_DTI_DEFINE(KxGeomRayY, KxGeometry, 0, 0)

using namespace KxCollision;

KxGeomRayY::KxGeomRayY() : KxGeometry(static_cast<uint32_t>(KxGeomType::RAY_Y)) {}

KxGeomRayY* KxGeomRayY::createInstance()
{
    return static_cast<KxGeomRayY*>(DTI().createInstance());
}

void KxGeomRayY::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeometry::registerProperties(list);
    list->addProperty(P::initMember(this, P::TYPE_FLOAT3, "from", &mRayY.x, 0));
    list->addProperty(P::member<P::TYPE_F32>(this, "dir", mRayY.dir, 0));
}

void KxGeomRayY::read(KxStreamReader* reader)
{
    float values[5];
    KxGeometryStream::readFloats(reader, values, 5);
    mRayY = {values[0], values[1], values[2], values[4]};
}

void KxGeomRayY::write(KxStreamWriter* writer) const
{
    const float values[5] = {mRayY.x, mRayY.y, mRayY.z, mRayY.dir, mRayY.dir};
    KxGeometryStream::writeFloats(writer, values, 5);
}

void KxGeomRayY::copy(const KxGeometry& source)
{
    mRayY = static_cast<const KxGeomRayY&>(source).mRayY;
}

bool KxGeomRayY::testTriangle(const KxTriangle& partner) const
{
    return testRayYTriangle(mRayY, partner);
}
bool KxGeomRayY::testPlane(const KxPlane& partner) const
{
    return testRayYPlane(mRayY, partner);
}

bool KxGeomRayY::testAABB(const KxAABB& partner) const
{
    const KxVector3& lo = partner.minpos;
    const KxVector3& hi = partner.maxpos;
    if (lo.x > mRayY.x || lo.z > mRayY.z || mRayY.x > hi.x || mRayY.z > hi.z)
        return false;
    return mRayY.dir < 0.0f ? lo.y <= mRayY.y : mRayY.y <= hi.y;
}

bool KxGeomRayY::sweepTriangle(const KxTriangle& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayYTriangle(mRayY, partner, nullptr, out, nullptr);
}
bool KxGeomRayY::sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayYPlaneXZ(mRayY, partner, nullptr, out, nullptr);
}

bool KxGeomRayY::sweepPlane(const KxPlane& partner, const KxVector3&, KxContactInfo* out) const
{
    const KxVector3 n = partner.getNormal();
    const float m = mRayY.dir * n.y;
    // Running along the plane.
    if (std::fabs(m) < kPlaneParallelBand)
        return false;
    const KxVector3 from = mRayY.getFrom();
    const float s = partner.calcDistance(from);
    const float t = -(s / m);
    if (t < 0.0f)
        return false;
    if (out) {
        out->set({from.x, from.y + mRayY.dir * t, from.z}, s >= 0.0f ? -n : n, 0.0f, t, true);
    }
    return true;
}

bool KxGeomRayY::sweepOBB(const KxOBB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayYOBB(mRayY, partner, nullptr, out, nullptr);
}
bool KxGeomRayY::sweepAABB(const KxAABB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayYAABB(mRayY, partner, nullptr, out, nullptr);
}
bool KxGeomRayY::sweepCapsule(const KxCapsule& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayYCapsule(mRayY, partner, nullptr, out, nullptr);
}
bool KxGeomRayY::sweepSphere(const KxSphere& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayYSphere(mRayY, partner, nullptr, out, nullptr);
}
