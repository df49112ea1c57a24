#include "engine/math/geometry/geom_line_swept_sphere.h"

#include "engine/math/collision/sphere_sweep.h"
#include "engine/math/collision/sweep_both.h"

KX_DTI_DEFINE(KxGeomLineSweptSphere, KxGeomCapsule, 0, 0)

using namespace KxCollision;

KxGeomLineSweptSphere::KxGeomLineSweptSphere()
{
    mType = static_cast<uint32_t>(KxGeomType::LINE_SWEPT_SPHERE);
}

KxGeomLineSweptSphere* KxGeomLineSweptSphere::createInstance()
{
    return static_cast<KxGeomLineSweptSphere*>(DTI().createInstance());
}

KxSphere KxGeomLineSweptSphere::startSphere() const
{
    return {mCapsule.p0.x, mCapsule.p0.y, mCapsule.p0.z, mCapsule.r};
}

KxVector3 KxGeomLineSweptSphere::path() const
{
    const KxVector3 d = mCapsule.p1 - mCapsule.p0;
    return {d.x, d.y, d.z};
}

bool KxGeomLineSweptSphere::sweepTriangle(const KxTriangle& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSphereTriangle(startSphere(), partner, path(), nullptr, out, nullptr);
}
bool KxGeomLineSweptSphere::sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSpherePlaneXZ(startSphere(), partner, path(), nullptr, out, nullptr);
}
bool KxGeomLineSweptSphere::sweepPlane(const KxPlane& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSpherePlane(startSphere(), partner, path(), nullptr, out, nullptr);
}
bool KxGeomLineSweptSphere::sweepOBB(const KxOBB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSphereOBB(startSphere(), partner, path(), nullptr, out, nullptr);
}
bool KxGeomLineSweptSphere::sweepAABB(const KxAABB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSphereAABB(startSphere(), partner, path(), nullptr, out, nullptr);
}
bool KxGeomLineSweptSphere::sweepCapsule(const KxCapsule& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSphereCapsule(startSphere(), partner, path(), nullptr, out, nullptr);
}
bool KxGeomLineSweptSphere::sweepSphere(const KxSphere& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSphereSphere(startSphere(), partner, path(), nullptr, out, nullptr);
}

bool KxGeomLineSweptSphere::sweepBothCapsule(const KxCapsule& partner, const KxVector3&, const KxVector3& partnerMove,
                                             KxContactInfo* out, KxContactInfo* partnerOut) const
{
    return sweepBothSphereCapsule(startSphere(), partner, path(), partnerMove, nullptr, out, partnerOut);
}
bool KxGeomLineSweptSphere::sweepBothSphere(const KxSphere& partner, const KxVector3&, const KxVector3& partnerMove,
                                            KxContactInfo* out, KxContactInfo* partnerOut) const
{
    return sweepBothSphereSphere(startSphere(), partner, path(), partnerMove, nullptr, out, partnerOut);
}

void KxGeomLineSweptSphere::registerCapsuleProperties(KxPropertyList* list)
{
    KxGeomCapsule::registerProperties(list);
}
