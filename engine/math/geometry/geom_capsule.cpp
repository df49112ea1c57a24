#include "engine/math/geometry/geom_capsule.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/capsule_sweep.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/pushout_xz.h"
#include "engine/math/collision/sweep_both.h"
#include "engine/math/collision/triangle_contact.h"
#include "engine/math/collision/triangle_point.h"

KX_DTI_DEFINE(KxGeomCapsule, KxGeomConvex, 0, 0)

using namespace KxCollision;

KxGeomCapsule::KxGeomCapsule() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::CAPSULE)) {}

KxGeomCapsule::KxGeomCapsule(const KxVector3& p0, const KxVector3& p1, float radius) : KxGeomCapsule()
{
    mCapsule = {p0, p1, radius};
}

KxGeomCapsule* KxGeomCapsule::createInstance()
{
    return static_cast<KxGeomCapsule*>(DTI().createInstance());
}

void KxGeomCapsule::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeomConvex::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCapsule.p0", mCapsule.p0, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCapsule.p1", mCapsule.p1, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mCapsule.r", mCapsule.r, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_CAPSULE>(this, "mCapsule", mCapsule));
}

void KxGeomCapsule::read(KxStreamReader* reader)
{
    KxGeometryStream::readPair(reader, mCapsule.p0, mCapsule.p1);
    KxGeometryStream::readFloats(reader, &mCapsule.r, 1);
}

void KxGeomCapsule::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writePair(writer, mCapsule.p0, mCapsule.p1);
    KxGeometryStream::writeFloats(writer, &mCapsule.r, 1);
}

void KxGeomCapsule::getAABB(KxVector3* min, KxVector3* max) const
{
    const KxAABB box = calcCapsuleAABB(mCapsule);
    *min = box.minpos;
    *max = box.maxpos;
}

KxVector4 KxGeomCapsule::getBoundingSphere() const
{
    const KxVector3 half = (mCapsule.p1 - mCapsule.p0) * 0.5f;
    return {mCapsule.p0 + half, half.length() + mCapsule.r};
}

void KxGeomCapsule::transform(const KxGeometry& source, const KxMatrix44& m)
{
    const KxCapsule& s = static_cast<const KxGeomCapsule&>(source).mCapsule;
    mCapsule = {m.transformPoint(s.p0), m.transformPoint(s.p1), s.r * getOBBRadiusScale(m)};
}

void KxGeomCapsule::copy(const KxGeometry& source)
{
    mCapsule = static_cast<const KxGeomCapsule&>(source).mCapsule;
}

bool KxGeomCapsule::testCylinder(const KxCylinder& partner) const
{
    return testCylinderCapsule(partner, mCapsule);
}
bool KxGeomCapsule::testTriangle(const KxTriangle& partner) const
{
    return testTriangleCapsule(partner, mCapsule);
}
bool KxGeomCapsule::testPlane(const KxPlane& partner) const
{
    return testCapsulePlane(mCapsule, partner);
}
bool KxGeomCapsule::testOBB(const KxOBB& partner) const
{
    return testCapsuleOBB(mCapsule, partner);
}
bool KxGeomCapsule::testAABB(const KxAABB& partner) const
{
    return testCapsuleAABB(mCapsule, partner);
}
bool KxGeomCapsule::testCapsule(const KxCapsule& partner) const
{
    return testCapsuleCapsule(mCapsule, partner);
}
bool KxGeomCapsule::testSphere(const KxSphere& partner) const
{
    return testCapsuleSphere(mCapsule, partner);
}
bool KxGeomCapsule::testLineSegment(const KxLineSegment& partner) const
{
    return testCapsuleSegment(mCapsule, partner);
}
bool KxGeomCapsule::testRay(const KxRay& partner) const
{
    return testCapsuleRay(mCapsule, partner);
}
bool KxGeomCapsule::testLine(const KxLine& partner) const
{
    return testCapsuleLine(mCapsule, partner);
}
bool KxGeomCapsule::testPoint(const KxVector3& point) const
{
    return testCapsulePoint(mCapsule, point);
}

bool KxGeomCapsule::contactTriangle(const KxTriangle& partner, KxContactInfo* out) const
{
    return contactTriangleCapsule(partner, mCapsule, nullptr, out);
}
bool KxGeomCapsule::contactPlane(const KxPlane& partner, KxContactInfo* out) const
{
    return contactCapsulePlane(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::contactOBB(const KxOBB& partner, KxContactInfo* out) const
{
    return contactOBBCapsule(partner, mCapsule, nullptr, out);
}
bool KxGeomCapsule::contactAABB(const KxAABB& partner, KxContactInfo* out) const
{
    return contactAABBCapsule(partner, mCapsule, nullptr, out);
}
bool KxGeomCapsule::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return contactCapsuleCapsule(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return contactCapsuleSphere(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    return contactCapsuleSegment(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    return contactCapsuleRay(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    return contactCapsuleLine(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    return contactCapsulePoint(mCapsule, point, out);
}

bool KxGeomCapsule::pushOutXZOBB(const KxOBB& partner, KxContactInfo* out) const
{
    return pushOutXZCapsuleOBB(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::pushOutXZAABB(const KxAABB& partner, KxContactInfo* out) const
{
    return pushOutXZCapsuleAABB(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::pushOutXZCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return pushOutXZCapsuleCapsule(mCapsule, partner, out, nullptr);
}
bool KxGeomCapsule::pushOutXZSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return pushOutXZCapsuleSphere(mCapsule, partner, out, nullptr);
}

bool KxGeomCapsule::sweepTriangle(const KxTriangle& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepCapsuleTriangle(mCapsule, partner, move, nullptr, out, nullptr);
}
bool KxGeomCapsule::sweepOBB(const KxOBB& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepCapsuleOBB(mCapsule, partner, move, nullptr, out, nullptr);
}
bool KxGeomCapsule::sweepAABB(const KxAABB& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepCapsuleAABB(mCapsule, partner, move, nullptr, out, nullptr);
}
bool KxGeomCapsule::sweepCapsule(const KxCapsule& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepCapsuleCapsule(mCapsule, partner, move, nullptr, out, nullptr);
}
bool KxGeomCapsule::sweepSphere(const KxSphere& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepCapsuleSphere(mCapsule, partner, move, nullptr, out, nullptr);
}

bool KxGeomCapsule::sweepBothCapsule(const KxCapsule& partner, const KxVector3& move, const KxVector3& partnerMove,
                                     KxContactInfo* out, KxContactInfo* partnerOut) const
{
    return sweepBothCapsuleCapsule(mCapsule, partner, move, partnerMove, nullptr, out, partnerOut);
}
bool KxGeomCapsule::sweepBothSphere(const KxSphere& partner, const KxVector3& move, const KxVector3& partnerMove,
                                    KxContactInfo* out, KxContactInfo* partnerOut) const
{
    return sweepBothCapsuleSphere(mCapsule, partner, move, partnerMove, nullptr, out, partnerOut);
}

KxVector3 KxGeomCapsule::getSupport(const KxVector3& dir) const
{
    return KxCollisionGjk::supportOf(mCapsule, dir);
}

KxVector3 KxGeomCapsule::getCenter() const
{
    return mCapsule.p0 + (mCapsule.p1 - mCapsule.p0) * 0.5f;
}

void KxGeomCapsule::scale(float factor)
{
    mCapsule = {mCapsule.p0 * factor, mCapsule.p1 * factor, mCapsule.r * factor};
}

void KxGeomCapsule::translate(const KxVector3& offset)
{
    mCapsule.p0 += offset;
    mCapsule.p1 += offset;
}
