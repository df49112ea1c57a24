#include "engine/math/geometry/geom_aabb.h"

#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/aabb_sweep.h"
#include "engine/math/collision/box_box_contact.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/box_plane_contact.h"
#include "engine/math/collision/box_sweep.h"
#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/obb_obb.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/pushout_xz.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_box_contact.h"

KX_DTI_DEFINE(KxGeomAABB, KxGeomConvex, 0, 0)

using namespace KxCollision;

namespace {

// Moving-box against triangle: the solver's hit distance and simplex tolerance.
constexpr float kTriangleSweepHitDistanceSq = 0.0001f;
constexpr float kTriangleSweepSimplexTolerance = 0.001f;

} // namespace

KxGeomAABB::KxGeomAABB() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::AABB)) {}

KxGeomAABB::KxGeomAABB(const KxVector3& min, const KxVector3& max) : KxGeomAABB()
{
    mAABB = {min, max};
}

KxGeomAABB* KxGeomAABB::createInstance()
{
    return static_cast<KxGeomAABB*>(DTI().createInstance());
}

void KxGeomAABB::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeomConvex::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mAABB.minpos", mAABB.minpos, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mAABB.maxpos", mAABB.maxpos, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_AABB>(this, "mAABB", mAABB));
}

void KxGeomAABB::read(KxStreamReader* reader)
{
    KxGeometryStream::readPair(reader, mAABB.minpos, mAABB.maxpos);
}

void KxGeomAABB::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writePair(writer, mAABB.minpos, mAABB.maxpos);
}

void KxGeomAABB::getAABB(KxVector3* min, KxVector3* max) const
{
    *min = mAABB.minpos;
    *max = mAABB.maxpos;
}

KxVector4 KxGeomAABB::getBoundingSphere() const
{
    const KxVector3 centre = (mAABB.minpos + mAABB.maxpos) * 0.5f;
    return {centre, (mAABB.maxpos - centre).length()};
}

void KxGeomAABB::transform(const KxGeometry&, const KxMatrix44&) {}

void KxGeomAABB::copy(const KxGeometry& source)
{
    mAABB = static_cast<const KxGeomAABB&>(source).mAABB;
}

bool KxGeomAABB::testCylinder(const KxCylinder& partner) const
{
    return testCylinderAABB(partner, mAABB);
}
bool KxGeomAABB::testTriangle(const KxTriangle& partner) const
{
    return testTriangleAABB(partner, mAABB);
}
bool KxGeomAABB::testPlane(const KxPlane& partner) const
{
    return testAABBPlane(mAABB, partner);
}
bool KxGeomAABB::testOBB(const KxOBB& partner) const
{
    return testAABBOBB(mAABB, partner);
}
bool KxGeomAABB::testAABB(const KxAABB& partner) const
{
    const KxAABB& a = mAABB;
    return a.minpos.x <= partner.maxpos.x && partner.minpos.x <= a.maxpos.x && a.minpos.y <= partner.maxpos.y &&
           partner.minpos.y <= a.maxpos.y && a.minpos.z <= partner.maxpos.z && partner.minpos.z <= a.maxpos.z;
}
bool KxGeomAABB::testCapsule(const KxCapsule& partner) const
{
    return testCapsuleAABB(partner, mAABB);
}
bool KxGeomAABB::testSphere(const KxSphere& partner) const
{
    return testAABBSphere(mAABB, partner);
}
bool KxGeomAABB::testLineSegment(const KxLineSegment& partner) const
{
    return testAABBSegment(mAABB, partner);
}
bool KxGeomAABB::testRay(const KxRay& partner) const
{
    return testAABBRay(mAABB, partner);
}
bool KxGeomAABB::testLine(const KxLine& partner) const
{
    return testAABBLine(mAABB, partner);
}
bool KxGeomAABB::testPoint(const KxVector3& point) const
{
    const KxAABB& a = mAABB;
    return a.minpos.x <= point.x && point.x <= a.maxpos.x && a.minpos.y <= point.y && point.y <= a.maxpos.y &&
           a.minpos.z <= point.z && point.z <= a.maxpos.z;
}

bool KxGeomAABB::contactTriangle(const KxTriangle& partner, KxContactInfo* out) const
{
    return contactTriangleAABB(partner, mAABB, nullptr, out);
}
bool KxGeomAABB::contactPlaneXZ(const KxPlaneXZ& partner, KxContactInfo* out) const
{
    return contactAABBPlaneXZ(mAABB, partner, out, nullptr);
}
bool KxGeomAABB::contactPlane(const KxPlane& partner, KxContactInfo* out) const
{
    return contactAABBPlane(mAABB, partner, out, nullptr, false);
}
bool KxGeomAABB::contactOBB(const KxOBB& partner, KxContactInfo* out) const
{
    return contactAABBOBB(mAABB, partner, out, nullptr);
}
bool KxGeomAABB::contactAABB(const KxAABB& partner, KxContactInfo* out) const
{
    return contactAABBAABB(mAABB, partner, out, nullptr, true, true);
}
bool KxGeomAABB::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return contactAABBCapsule(mAABB, partner, out, nullptr);
}
bool KxGeomAABB::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return contactSphereAABB(partner, mAABB, nullptr, out);
}
bool KxGeomAABB::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    return contactAABBSegment(mAABB, partner, out, nullptr);
}
bool KxGeomAABB::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    return contactAABBRay(mAABB, partner, out, nullptr);
}
bool KxGeomAABB::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    return contactAABBLine(mAABB, partner, out, nullptr);
}
bool KxGeomAABB::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    return contactAABBPoint(mAABB, point, out);
}

bool KxGeomAABB::pushOutXZCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return pushOutXZCapsuleAABB(partner, mAABB, nullptr, out);
}
bool KxGeomAABB::pushOutXZSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return pushOutXZAABBSphere(mAABB, partner, out, nullptr);
}

bool KxGeomAABB::sweepTriangle(const KxTriangle& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepAABBTriangle(mAABB, partner, move, nullptr, out, nullptr, kTriangleSweepHitDistanceSq,
                             kTriangleSweepSimplexTolerance);
}
bool KxGeomAABB::sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepAABBPlaneXZ(mAABB, partner, move, nullptr, out, nullptr);
}
bool KxGeomAABB::sweepPlane(const KxPlane& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepAABBPlane(mAABB, partner, move, nullptr, out, nullptr);
}
bool KxGeomAABB::sweepOBB(const KxOBB& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepAABBOBB(mAABB, partner, move, nullptr, out, nullptr);
}
bool KxGeomAABB::sweepAABB(const KxAABB& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepAABBAABB(mAABB, partner, move, nullptr, out, nullptr);
}
bool KxGeomAABB::sweepCapsule(const KxCapsule& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepAABBCapsule(mAABB, partner, move, nullptr, out, nullptr);
}
bool KxGeomAABB::sweepSphere(const KxSphere& partner, const KxVector3& move, KxContactInfo* out) const
{
    return sweepAABBSphere(mAABB, partner, move, nullptr, out, nullptr);
}

KxVector3 KxGeomAABB::getSupport(const KxVector3& dir) const
{
    return KxCollisionGjk::supportOf(mAABB, dir);
}

KxVector3 KxGeomAABB::getCenter() const
{
    return (mAABB.minpos + mAABB.maxpos) * 0.5f;
}

void KxGeomAABB::scale(float) {}

void KxGeomAABB::translate(const KxVector3& offset)
{
    mAABB.minpos += offset;
    mAABB.maxpos += offset;
}
