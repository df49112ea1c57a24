#include "engine/math/geometry/geom_ray.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/overlap_line.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/ray_sweep.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_contact.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/geometry/geom_line.h"

KX_DTI_DEFINE(KxGeomRay, KxGeometry, 0, 0)

using namespace KxCollision;
using KxGeometryProbe::fillRecord;
using KxGeometryProbe::kClosestTolerance;

KxGeomRay::KxGeomRay() : KxGeometry(static_cast<uint32_t>(KxGeomType::RAY)) {}

KxGeomRay* KxGeomRay::createInstance()
{
    return static_cast<KxGeomRay*>(DTI().createInstance());
}

void KxGeomRay::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeometry::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mRay.from", mRay.from, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mRay.dir", mRay.dir, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_RAY>(this, "mRay", mRay));
}

void KxGeomRay::read(KxStreamReader* reader)
{
    KxGeometryStream::readPair(reader, mRay.from, mRay.dir);
}

void KxGeomRay::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writePair(writer, mRay.from, mRay.dir);
}

void KxGeomRay::copy(const KxGeometry& source)
{
    const KxRay& s = static_cast<const KxGeomRay&>(source).mRay;
    mRay = {{s.from.x, s.from.y, s.from.z}, {s.dir.x, s.dir.y, s.dir.z}};
}

bool KxGeomRay::testCylinder(const KxCylinder& partner) const
{
    return testCylinderRay(partner, mRay);
}
bool KxGeomRay::testTriangle(const KxTriangle& partner) const
{
    return testTriangleRay(partner, mRay);
}
bool KxGeomRay::testPlane(const KxPlane& partner) const
{
    return testRayPlane(mRay, partner);
}
bool KxGeomRay::testOBB(const KxOBB& partner) const
{
    return testOBBRay(partner, mRay);
}
bool KxGeomRay::testAABB(const KxAABB& partner) const
{
    return testAABBRay(partner, mRay);
}
bool KxGeomRay::testCapsule(const KxCapsule& partner) const
{
    return testCapsuleRay(partner, mRay);
}
bool KxGeomRay::testSphere(const KxSphere& partner) const
{
    return testSphereRay(mRay, partner);
}
bool KxGeomRay::testLineSegment(const KxLineSegment& partner) const
{
    return testRaySegment(mRay, partner, kThinTouch);
}
bool KxGeomRay::testRay(const KxRay& partner) const
{
    return testRayRay(mRay, partner, kThinTouch);
}
bool KxGeomRay::testLine(const KxLine& partner) const
{
    return testRayLine(mRay, partner, kThinTouch);
}
bool KxGeomRay::testPoint(const KxVector3& point) const
{
    return testRayPoint(mRay, point, kThinTouch);
}

bool KxGeomRay::contactTriangle(const KxTriangle& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactTriangleRay(partner, mRay, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomRay::contactPlane(const KxPlane& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactRayPlane(mRay, partner, &t, nullptr);
    return fillRecord(hit, t, out);
}
bool KxGeomRay::contactOBB(const KxOBB& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactOBBRay(partner, mRay, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomRay::contactAABB(const KxAABB& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactAABBRay(partner, mRay, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomRay::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactCapsuleRay(partner, mRay, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomRay::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactSphereRay(partner, mRay, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomRay::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestRaySegment(mRay, partner, &t, nullptr, kClosestTolerance);
    return fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomRay::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestRayRay(mRay, partner, &t, nullptr, kClosestTolerance);
    return fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomRay::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestRayLine(mRay, partner, &t, nullptr, kClosestTolerance);
    return fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomRay::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = distSqPointRay(mRay, point, &t) < kThinTouch;
    return fillRecord(hit, t, out);
}

bool KxGeomRay::sweepTriangle(const KxTriangle& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayTriangle(mRay, partner, nullptr, out, nullptr);
}
bool KxGeomRay::sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayPlaneXZ(mRay, partner, nullptr, out, nullptr);
}
bool KxGeomRay::sweepPlane(const KxPlane& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayPlane(mRay, partner, nullptr, out, nullptr);
}
bool KxGeomRay::sweepOBB(const KxOBB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayOBB(mRay, partner, nullptr, out, nullptr);
}
bool KxGeomRay::sweepAABB(const KxAABB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayAABB(mRay, partner, nullptr, out, nullptr);
}
bool KxGeomRay::sweepCapsule(const KxCapsule& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRayCapsule(mRay, partner, nullptr, out, nullptr);
}
bool KxGeomRay::sweepSphere(const KxSphere& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepRaySphere(mRay, partner, nullptr, out, nullptr);
}
