#include "engine/math/geometry/geom_line.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/line_sweep.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/overlap_line.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/plane_obb_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_contact.h"
#include "engine/math/collision/triangle_crossing.h"

KX_DTI_DEFINE(KxGeomLine, KxGeometry, 0, 0)

using namespace KxCollision;
using KxGeometryProbe::fillRecord;
using KxGeometryProbe::kClosestTolerance;

KxGeomLine::KxGeomLine() : KxGeometry(static_cast<uint32_t>(KxGeomType::LINE)) {}

KxGeomLine* KxGeomLine::createInstance()
{
    return static_cast<KxGeomLine*>(DTI().createInstance());
}

void KxGeomLine::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeometry::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mLine.from", mLine.from, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mLine.dir", mLine.dir, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_LINE>(this, "mLine", mLine));
}

void KxGeomLine::read(KxStreamReader* reader)
{
    KxGeometryStream::readPair(reader, mLine.from, mLine.dir);
}

void KxGeomLine::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writePair(writer, mLine.from, mLine.dir);
}

void KxGeomLine::copy(const KxGeometry& source)
{
    const KxLine& s = static_cast<const KxGeomLine&>(source).mLine;
    mLine = {{s.from.x, s.from.y, s.from.z}, {s.dir.x, s.dir.y, s.dir.z}};
}

bool KxGeomLine::testCylinder(const KxCylinder& partner) const
{
    return testCylinderLine(partner, mLine);
}
bool KxGeomLine::testTriangle(const KxTriangle& partner) const
{
    return testTriangleLine(partner, mLine);
}
bool KxGeomLine::testPlane(const KxPlane& partner) const
{
    return testLinePlane(mLine, partner);
}
bool KxGeomLine::testOBB(const KxOBB& partner) const
{
    return testOBBLine(partner, mLine);
}
bool KxGeomLine::testAABB(const KxAABB& partner) const
{
    return testAABBLine(partner, mLine);
}
bool KxGeomLine::testCapsule(const KxCapsule& partner) const
{
    return testCapsuleLine(partner, mLine);
}
bool KxGeomLine::testSphere(const KxSphere& partner) const
{
    return testSphereLine(mLine, partner);
}
bool KxGeomLine::testLineSegment(const KxLineSegment& partner) const
{
    return testLineWithSegment(mLine, partner, kThinTouch);
}
bool KxGeomLine::testRay(const KxRay& partner) const
{
    return testLineRay(mLine, partner, kThinTouch);
}
bool KxGeomLine::testLine(const KxLine& partner) const
{
    return testLineLine(mLine, partner, kThinTouch);
}
bool KxGeomLine::testPoint(const KxVector3& point) const
{
    return testLinePoint(mLine, point, kThinTouch);
}

bool KxGeomLine::contactTriangle(const KxTriangle& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactTriangleLine(partner, mLine, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomLine::contactPlane(const KxPlane& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactLinePlane(mLine, partner, &t, nullptr);
    return fillRecord(hit, t, out);
}
bool KxGeomLine::contactOBB(const KxOBB& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactOBBLine(partner, mLine, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomLine::contactAABB(const KxAABB& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactAABBLine(partner, mLine, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomLine::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactCapsuleLine(partner, mLine, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomLine::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = contactSphereLine(partner, mLine, nullptr, &t);
    return fillRecord(hit, t, out);
}
bool KxGeomLine::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestSegmentLine(partner, mLine, nullptr, &t, kClosestTolerance);
    return fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomLine::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestRayLine(partner, mLine, nullptr, &t, kClosestTolerance);
    return fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomLine::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    float t = 0.0f;
    const float distSq = closestLineLine(mLine, partner, &t, nullptr, kClosestTolerance);
    return fillRecord(distSq < kThinTouch, t, out);
}
bool KxGeomLine::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    float t = 0.0f;
    const bool hit = distSqPointLine(mLine, point, &t) < kThinTouch;
    return fillRecord(hit, t, out);
}

bool KxGeomLine::sweepTriangle(const KxTriangle& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepLineTriangle(mLine, partner, nullptr, out, nullptr);
}
bool KxGeomLine::sweepPlane(const KxPlane& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepLinePlane(mLine, partner, nullptr, out, nullptr);
}
bool KxGeomLine::sweepOBB(const KxOBB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepLineOBB(mLine, partner, nullptr, out, nullptr);
}
bool KxGeomLine::sweepAABB(const KxAABB& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepLineAABB(mLine, partner, nullptr, out, nullptr);
}
bool KxGeomLine::sweepCapsule(const KxCapsule& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepLineCapsule(mLine, partner, nullptr, out, nullptr);
}
bool KxGeomLine::sweepSphere(const KxSphere& partner, const KxVector3&, KxContactInfo* out) const
{
    return sweepLineSphere(mLine, partner, nullptr, out, nullptr);
}
