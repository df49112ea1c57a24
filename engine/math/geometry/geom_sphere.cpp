#include "engine/math/geometry/geom_sphere.h"

#include <cfloat>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/pushout_xz.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/sphere_sweep.h"
#include "engine/math/collision/sweep_both.h"
#include "engine/math/collision/triangle_point.h"

KX_DTI_DEFINE(KxGeomSphere, KxGeomConvex, 0, 0)

using namespace KxCollision;

KxGeomSphere::KxGeomSphere() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::SPHERE)) {}

KxGeomSphere::KxGeomSphere(const KxSphere& sphere) : KxGeomSphere()
{
    mSphere = sphere;
}

KxGeomSphere::KxGeomSphere(const KxVector3& centre, float radius) : KxGeomSphere()
{
    mSphere = {centre.x, centre.y, centre.z, radius};
}

KxGeomSphere* KxGeomSphere::createInstance()
{
    return static_cast<KxGeomSphere*>(DTI().createInstance());
}

void KxGeomSphere::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeomConvex::registerProperties(list);
    list->addProperty(P::initMember(this, P::TYPE_FLOAT3, "mSphere.pos", &mSphere.x, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSphere.r", mSphere.r, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_SPHERE>(this, "mSphere", mSphere));
}

void KxGeomSphere::read(KxStreamReader* reader)
{
    KxGeometryStream::readFloats(reader, &mSphere.x, 4);
}

void KxGeomSphere::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writeFloats(writer, &mSphere.x, 4);
}

void KxGeomSphere::getAABB(KxVector3* min, KxVector3* max) const
{
    const KxVector3 r{mSphere.r, mSphere.r, mSphere.r};
    *min = mSphere.getPos() - r;
    *max = mSphere.getPos() + r;
}

KxVector4 KxGeomSphere::getBoundingSphere() const
{
    return {mSphere.x, mSphere.y, mSphere.z, mSphere.r};
}

bool KxGeomSphere::isDegenerate() const
{
    return mSphere.r < FLT_EPSILON;
}

void KxGeomSphere::transform(const KxGeometry& source, const KxMatrix44& m)
{
    const KxSphere& s = static_cast<const KxGeomSphere&>(source).mSphere;
    const KxVector3 pos = m.transformPoint(s.getPos());
    // The largest row length covers a non-uniform scale.
    mSphere = {pos.x, pos.y, pos.z, s.r * getOBBRadiusScale(m)};
}

void KxGeomSphere::copy(const KxGeometry& source)
{
    mSphere = static_cast<const KxGeomSphere&>(source).mSphere;
}

bool KxGeomSphere::testCylinder(const KxCylinder& partner) const
{
    return testCylinderSphere(partner, mSphere);
}
bool KxGeomSphere::testTriangle(const KxTriangle& partner) const
{
    return testTriangleSphere(partner, mSphere);
}
bool KxGeomSphere::testPlaneXZ(const KxPlaneXZ& partner) const
{
    return mSphere.r >= std::fabs(mSphere.y + partner.d);
}
bool KxGeomSphere::testPlane(const KxPlane& partner) const
{
    return mSphere.r >= std::fabs(partner.calcDistance(mSphere.getPos()));
}
bool KxGeomSphere::testOBB(const KxOBB& partner) const
{
    return testSphereOBB(mSphere, partner);
}
bool KxGeomSphere::testAABB(const KxAABB& partner) const
{
    return testAABBSphere(partner, mSphere);
}
bool KxGeomSphere::testCapsule(const KxCapsule& partner) const
{
    return testCapsuleSphere(partner, mSphere);
}
bool KxGeomSphere::testSphere(const KxSphere& partner) const
{
    return testSphereSphere(mSphere, partner);
}
bool KxGeomSphere::testLineSegment(const KxLineSegment& partner) const
{
    return testSphereSegment(partner, mSphere);
}
bool KxGeomSphere::testRay(const KxRay& partner) const
{
    return testSphereRay(partner, mSphere);
}
bool KxGeomSphere::testLine(const KxLine& partner) const
{
    return testSphereLine(partner, mSphere);
}
bool KxGeomSphere::testPoint(const KxVector3& point) const
{
    return testSpherePoint(mSphere, point);
}

bool KxGeomSphere::contactTriangle(const KxTriangle& partner, KxContactInfo* out) const
{
    return contactTriangleSphere(partner, mSphere, nullptr, out);
}
bool KxGeomSphere::contactPlaneXZ(const KxPlaneXZ& partner, KxContactInfo* out) const
{
    return contactSpherePlaneXZ(mSphere, partner, out, nullptr);
}
bool KxGeomSphere::contactPlane(const KxPlane& partner, KxContactInfo* out) const
{
    return contactSpherePlane(mSphere, partner, out, nullptr);
}
bool KxGeomSphere::contactOBB(const KxOBB& partner, KxContactInfo* out) const
{
    return contactOBBSphere(partner, mSphere, nullptr, out);
}
bool KxGeomSphere::contactAABB(const KxAABB& partner, KxContactInfo* out) const
{
    return contactSphereAABB(mSphere, partner, out, nullptr);
}
bool KxGeomSphere::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return contactCapsuleSphere(partner, mSphere, nullptr, out);
}
bool KxGeomSphere::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return contactSphereSphere(mSphere, partner, out, nullptr);
}
bool KxGeomSphere::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    return contactSphereSegment(mSphere, partner, out, nullptr);
}
bool KxGeomSphere::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    return contactSphereRay(mSphere, partner, out, nullptr);
}
bool KxGeomSphere::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    return contactSphereLine(mSphere, partner, out, nullptr);
}
bool KxGeomSphere::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    return contactSpherePoint(mSphere, point, out);
}

bool KxGeomSphere::pushOutXZOBB(const KxOBB& partner, KxContactInfo* out) const
{
    return pushOutXZOBBSphere(partner, mSphere, nullptr, out);
}
bool KxGeomSphere::pushOutXZAABB(const KxAABB& partner, KxContactInfo* out) const
{
    return pushOutXZAABBSphere(partner, mSphere, nullptr, out);
}
bool KxGeomSphere::pushOutXZCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return pushOutXZCapsuleSphere(partner, mSphere, nullptr, out);
}
bool KxGeomSphere::pushOutXZSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return pushOutXZSphereSphere(mSphere, partner, out, nullptr);
}

bool KxGeomSphere::sweepTriangle(const KxTriangle& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepSphereTriangle(mSphere, partner, move, nullptr, out, nullptr);
}
bool KxGeomSphere::sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepSpherePlaneXZ(mSphere, partner, move, nullptr, out, nullptr);
}
bool KxGeomSphere::sweepPlane(const KxPlane& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepSpherePlane(mSphere, partner, move, nullptr, out, nullptr);
}
bool KxGeomSphere::sweepOBB(const KxOBB& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepSphereOBB(mSphere, partner, move, nullptr, out, nullptr);
}
bool KxGeomSphere::sweepAABB(const KxAABB& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepSphereAABB(mSphere, partner, move, nullptr, out, nullptr);
}
bool KxGeomSphere::sweepCapsule(const KxCapsule& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepSphereCapsule(mSphere, partner, move, nullptr, out, nullptr);
}
bool KxGeomSphere::sweepSphere(const KxSphere& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepSphereSphere(mSphere, partner, move, nullptr, out, nullptr);
}

bool KxGeomSphere::sweepBothCapsule(const KxCapsule& partner, const KxVector3& move, const KxVector3& partnerMove,
                                    KxContactInfo* out, KxContactInfo* partnerOut) const
{
    return sweepBothSphereCapsule(mSphere, partner, move, partnerMove, nullptr, out, partnerOut);
}
bool KxGeomSphere::sweepBothSphere(const KxSphere& partner, const KxVector3& move, const KxVector3& partnerMove,
                                   KxContactInfo* out, KxContactInfo* partnerOut) const
{
    return sweepBothSphereSphere(mSphere, partner, move, partnerMove, nullptr, out, partnerOut);
}

KxVector3 KxGeomSphere::getSupport(const KxVector3& dir) const
{
    return mSphere.getPos() + dir * mSphere.r;
}

KxVector3 KxGeomSphere::getCenter() const
{
    return mSphere.getPos();
}

void KxGeomSphere::scale(float factor)
{
    mSphere = {mSphere.x * factor, mSphere.y * factor, mSphere.z * factor, mSphere.r * factor};
}

void KxGeomSphere::translate(const KxVector3& offset)
{
    mSphere.x += offset.x;
    mSphere.y += offset.y;
    mSphere.z += offset.z;
}
