#include "engine/math/geometry/geom_cylinder.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/cylinder_contact.h"
#include "engine/math/collision/cylinder_line_contact.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/cylinder_triangle.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/obb_space.h"

KX_DTI_DEFINE(KxGeomCylinder, KxGeomConvex, 0, 0)

using namespace KxCollision;

KxGeomCylinder::KxGeomCylinder() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::CYLINDER)) {}

KxGeomCylinder* KxGeomCylinder::createInstance()
{
    return static_cast<KxGeomCylinder*>(DTI().createInstance());
}

void KxGeomCylinder::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeomConvex::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CYLINDER>(this, "mCylinder", mCylinder));
}

void KxGeomCylinder::read(KxStreamReader* reader)
{
    KxGeometryStream::readPair(reader, mCylinder.p0, mCylinder.p1);
    KxGeometryStream::readFloats(reader, &mCylinder.r, 1);
}

void KxGeomCylinder::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writePair(writer, mCylinder.p0, mCylinder.p1);
    KxGeometryStream::writeFloats(writer, &mCylinder.r, 1);
}

void KxGeomCylinder::getAABB(KxVector3* min, KxVector3* max) const
{
    const KxAABB box = calcCapsuleAABB({mCylinder.p0, mCylinder.p1, mCylinder.r});
    *min = box.minpos;
    *max = box.maxpos;
}

KxVector4 KxGeomCylinder::getBoundingSphere() const
{
    const KxVector3 half = (mCylinder.p1 - mCylinder.p0) * 0.5f;
    return {mCylinder.p0 + half, half.length() + mCylinder.r};
}

void KxGeomCylinder::transform(const KxGeometry& source, const KxMatrix44& m)
{
    const KxCylinder& s = static_cast<const KxGeomCylinder&>(source).mCylinder;
    mCylinder = {m.transformPoint(s.p0), m.transformPoint(s.p1), s.r * getOBBRadiusScale(m)};
}

void KxGeomCylinder::copy(const KxGeometry& source)
{
    mCylinder = static_cast<const KxGeomCylinder&>(source).mCylinder;
}

bool KxGeomCylinder::testCylinder(const KxCylinder& partner) const
{
    return testCylinderCylinder(mCylinder, partner);
}
bool KxGeomCylinder::testTriangle(const KxTriangle& partner) const
{
    return testCylinderTriangle(mCylinder, partner);
}
bool KxGeomCylinder::testPlane(const KxPlane& partner) const
{
    return testCylinderPlane(mCylinder, partner);
}
bool KxGeomCylinder::testOBB(const KxOBB& partner) const
{
    return testCylinderOBB(mCylinder, partner);
}
bool KxGeomCylinder::testAABB(const KxAABB& partner) const
{
    return testCylinderAABB(mCylinder, partner);
}
bool KxGeomCylinder::testCapsule(const KxCapsule& partner) const
{
    return testCylinderCapsule(mCylinder, partner);
}
bool KxGeomCylinder::testSphere(const KxSphere& partner) const
{
    return testCylinderSphere(mCylinder, partner);
}
bool KxGeomCylinder::testLineSegment(const KxLineSegment& partner) const
{
    return testCylinderSegment(mCylinder, partner);
}
bool KxGeomCylinder::testRay(const KxRay& partner) const
{
    return testCylinderRay(mCylinder, partner);
}
bool KxGeomCylinder::testLine(const KxLine& partner) const
{
    return testCylinderLine(mCylinder, partner);
}
bool KxGeomCylinder::testPoint(const KxVector3& point) const
{
    return testCylinderPoint(mCylinder, point);
}

bool KxGeomCylinder::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return contactCylinderCapsule(mCylinder, partner, out, nullptr);
}
bool KxGeomCylinder::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return contactCylinderSphere(mCylinder, partner, out, nullptr);
}
bool KxGeomCylinder::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    return contactCylinderSegment(mCylinder, partner, out, nullptr);
}
bool KxGeomCylinder::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    return contactCylinderRay(mCylinder, partner, out, nullptr);
}
bool KxGeomCylinder::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    return contactCylinderLine(mCylinder, partner, out, nullptr);
}
bool KxGeomCylinder::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    // The test sees a fresh record: zero point and normal, no depth, no hit.
    KxContactInfo local;
    const bool hit = contactCylinderPoint(mCylinder, point, &local);
    if (out)
        *out = local;
    return hit;
}

KxVector3 KxGeomCylinder::getSupport(const KxVector3& dir) const
{
    return KxCollisionGjk::supportOf(mCylinder, dir);
}

KxVector3 KxGeomCylinder::getCenter() const
{
    return mCylinder.p0 + (mCylinder.p1 - mCylinder.p0) * 0.5f;
}

void KxGeomCylinder::scale(float factor)
{
    mCylinder = {mCylinder.p0 * factor, mCylinder.p1 * factor, mCylinder.r * factor};
}

void KxGeomCylinder::translate(const KxVector3& offset)
{
    mCylinder.p0 += offset;
    mCylinder.p1 += offset;
}
