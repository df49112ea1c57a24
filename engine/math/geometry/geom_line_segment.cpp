#include "engine/math/geometry/geom_line_segment.h"

#include <algorithm>
#include <cfloat>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/box_triangle_overlap.h"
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
#include "engine/math/collision/plane_obb_contact.h"
#include "engine/math/collision/plane_segment_contact.h"
#include "engine/math/collision/segment_sweep.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_contact.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/geometry/geom_line.h"

KX_DTI_DEFINE(KxGeomLineSegment, KxGeomConvex, 0, 0)

using namespace KxCollision;

namespace {

// Tolerance of the closest-point routines behind the thin-shape contacts.
constexpr float kClosestTolerance = 0.001f;

} // namespace

KxGeomLineSegment::KxGeomLineSegment() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::LINE_SEGMENT)) {}

KxGeomLineSegment* KxGeomLineSegment::createInstance()
{
    return static_cast<KxGeomLineSegment*>(DTI().createInstance());
}

void KxGeomLineSegment::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeomConvex::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mLineSegment.p0", mLineSegment.p0, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mLineSegment.p1", mLineSegment.p1, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_LINESEGMENT>(this, "mLineSegment", mLineSegment));
}

void KxGeomLineSegment::read(KxStreamReader* reader)
{
    KxGeometryStream::readPair(reader, mLineSegment.p0, mLineSegment.p1);
}

void KxGeomLineSegment::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writePair(writer, mLineSegment.p0, mLineSegment.p1);
}

void KxGeomLineSegment::getAABB(KxVector3* min, KxVector3* max) const
{
    const KxVector3& a = mLineSegment.p0;
    const KxVector3& b = mLineSegment.p1;
    *min = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    *max = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

KxVector4 KxGeomLineSegment::getBoundingSphere() const
{
    const KxVector3 half = (mLineSegment.p1 - mLineSegment.p0) * 0.5f;
    return {mLineSegment.p0 + half, half.length()};
}

bool KxGeomLineSegment::isDegenerate() const
{
    return isDegenerateSegment(mLineSegment.p0, mLineSegment.p1);
}

void KxGeomLineSegment::transform(const KxGeometry& source, const KxMatrix44& m)
{
    const KxLineSegment& s = static_cast<const KxGeomLineSegment&>(source).mLineSegment;
    mLineSegment = {m.transformPoint(s.p0), m.transformPoint(s.p1)};
}

void KxGeomLineSegment::copy(const KxGeometry& source)
{
    mLineSegment = static_cast<const KxGeomLineSegment&>(source).mLineSegment;
}

bool KxGeomLineSegment::testCylinder(const KxCylinder& partner) const
{
    return testCylinderSegment(partner, mLineSegment);
}
bool KxGeomLineSegment::testTriangle(const KxTriangle& partner) const
{
    return testTriangleSegment(partner, mLineSegment);
}
bool KxGeomLineSegment::testPlane(const KxPlane& partner) const
{
    return testSegmentPlane(mLineSegment, partner);
}
bool KxGeomLineSegment::testOBB(const KxOBB& partner) const
{
    return testOBBSegment(partner, mLineSegment);
}
bool KxGeomLineSegment::testAABB(const KxAABB& partner) const
{
    return testAABBSegment(partner, mLineSegment);
}
bool KxGeomLineSegment::testCapsule(const KxCapsule& partner) const
{
    return testCapsuleSegment(partner, mLineSegment);
}
bool KxGeomLineSegment::testSphere(const KxSphere& partner) const
{
    return testSphereSegment(mLineSegment, partner);
}
bool KxGeomLineSegment::testLineSegment(const KxLineSegment& partner) const
{
    return testSegmentSegment(mLineSegment, partner, kThinTouch);
}
bool KxGeomLineSegment::testRay(const KxRay& partner) const
{
    return testSegmentRay(mLineSegment, partner, kThinTouch);
}
bool KxGeomLineSegment::testLine(const KxLine& partner) const
{
    return testSegmentLine(mLineSegment, partner, kThinTouch);
}
bool KxGeomLineSegment::testPoint(const KxVector3& point) const
{
    return testSegmentPoint(mLineSegment, point, kThinTouch);
}

bool KxGeomLineSegment::contactTriangle(const KxTriangle& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactTriangleSegment(partner, mLineSegment, nullptr, &t);
    return KxGeometryProbe::fillRecord(hit, t, out);
}
bool KxGeomLineSegment::contactPlaneXZ(const KxPlaneXZ& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactSegmentPlaneXZ(mLineSegment, partner, &t, nullptr);
    return KxGeometryProbe::fillRecord(hit, t, out);
}
bool KxGeomLineSegment::contactPlane(const KxPlane& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    float height0 = 0.0f;
    float height1 = 0.0f;
    const bool hit = contactPlaneSegment(partner, mLineSegment, &height0, &height1, nullptr, &t, true);
    return KxGeometryProbe::fillRecord(hit, t, out);
}
bool KxGeomLineSegment::contactOBB(const KxOBB& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactOBBSegment(partner, mLineSegment, nullptr, &t);
    return KxGeometryProbe::fillRecord(hit, t, out);
}
bool KxGeomLineSegment::contactAABB(const KxAABB& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactAABBSegment(partner, mLineSegment, nullptr, &t);
    return KxGeometryProbe::fillRecord(hit, t, out);
}
bool KxGeomLineSegment::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactCapsuleSegment(partner, mLineSegment, nullptr, &t);
    return KxGeometryProbe::fillRecord(hit, t, out);
}
bool KxGeomLineSegment::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactSphereSegment(partner, mLineSegment, nullptr, &t);
    return KxGeometryProbe::fillRecord(hit, t, out);
}
bool KxGeomLineSegment::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestSegmentSegment(mLineSegment, partner, &t, nullptr, kClosestTolerance);
    return KxGeometryProbe::fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomLineSegment::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestRaySegment(partner, mLineSegment, nullptr, &t, kClosestTolerance);
    return KxGeometryProbe::fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomLineSegment::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestSegmentLine(mLineSegment, partner, &t, nullptr, kClosestTolerance);
    return KxGeometryProbe::fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomLineSegment::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = distSqPointSegment(mLineSegment, point, &t) < kThinTouch;
    return KxGeometryProbe::fillRecord(hit, t, out);
}

bool KxGeomLineSegment::sweepTriangle(const KxTriangle& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSegmentTriangle(mLineSegment, partner, nullptr, out, nullptr);
}
bool KxGeomLineSegment::sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSegmentPlaneXZ(mLineSegment, partner, nullptr, out, nullptr);
}
bool KxGeomLineSegment::sweepPlane(const KxPlane& partner, const KxVector3&, KxContactInfo* out) const
{
    const KxVector3 u = mLineSegment.p1 - mLineSegment.p0;
    const KxVector3 n = partner.getNormal();
    const float m = n.dot(u);
    // Running along the plane.
    if (m > -kPlaneParallelBand && m < kPlaneParallelBand)
        return false;
    const float s = partner.calcDistance(mLineSegment.p0);
    const float t = -(s / m);
    if (t < 0.0f || t > 1.0f)
        return false;
    // The normal faces p0's side, towards the plane from where the path starts.
    if (out)
        out->set(mLineSegment.p0 + u * t, s >= 0.0f ? -n : n, 0.0f, t * u.length(), true);
    return true;
}
bool KxGeomLineSegment::sweepOBB(const KxOBB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSegmentOBB(mLineSegment, partner, nullptr, out, nullptr);
}
bool KxGeomLineSegment::sweepAABB(const KxAABB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSegmentAABB(mLineSegment, partner, nullptr, out, nullptr);
}
bool KxGeomLineSegment::sweepCapsule(const KxCapsule& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSegmentCapsule(mLineSegment, partner, nullptr, out, nullptr);
}
bool KxGeomLineSegment::sweepSphere(const KxSphere& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepSegmentSphere(mLineSegment, partner, nullptr, out, nullptr);
}

KxVector3 KxGeomLineSegment::getSupport(const KxVector3& dir) const
{
    return dir.dot(mLineSegment.p0) > dir.dot(mLineSegment.p1) ? mLineSegment.p0 : mLineSegment.p1;
}

void KxGeomLineSegment::scale(float) {}

void KxGeomLineSegment::translate(const KxVector3& offset)
{
    mLineSegment.p0 += offset;
    mLineSegment.p1 += offset;
}
