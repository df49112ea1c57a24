#include "engine/math/geometry/geom_obb.h"

#include <cfloat>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_obb.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/plane_obb_contact.h"
#include "engine/math/collision/pushout_xz.h"
#include "engine/math/collision/triangle_box_contact.h"

KX_DTI_DEFINE(KxGeomOBB, KxGeomConvex, 0, 0)

using namespace KxCollision;

KxGeomOBB::KxGeomOBB() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::OBB)) {}

KxGeomOBB::KxGeomOBB(const KxOBB& box) : KxGeomOBB()
{
    mOBB = box;
}

KxGeomOBB::KxGeomOBB(const KxMatrix44& matrix, const KxVector3& extents) : KxGeomOBB()
{
    mOBB = {matrix, extents};
}

KxGeomOBB* KxGeomOBB::createInstance()
{
    return static_cast<KxGeomOBB*>(DTI().createInstance());
}

void KxGeomOBB::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeomConvex::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mOBB.extent", mOBB.extent, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_MATRIX44>(this, "mOBB.coord", mOBB.coord, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_OBB>(this, "mOBB", mOBB));
}

void KxGeomOBB::read(KxStreamReader* reader)
{
    float extent[4];
    for (int row = 0; row < 4; ++row) {
        KxGeometryStream::readFloats(reader, mOBB.coord.m[row], 4);
        KxGeometryStream::readFloats(reader, &extent[row], 1);
    }
    // The extent's fourth float is in the form; a stored vector keeps 0 there.
    mOBB.extent = {extent[0], extent[1], extent[2]};
}

void KxGeomOBB::write(KxStreamWriter* writer) const
{
    const float extent[4] = {mOBB.extent.x, mOBB.extent.y, mOBB.extent.z, mOBB.extent.w};
    for (int row = 0; row < 4; ++row) {
        KxGeometryStream::writeFloats(writer, mOBB.coord.m[row], 4);
        KxGeometryStream::writeFloats(writer, &extent[row], 1);
    }
}

void KxGeomOBB::getAABB(KxVector3* min, KxVector3* max) const
{
    const KxMatrix44& c = mOBB.coord;
    const KxVector3 centre = c.getRow(3).getVector3();
    KxVector3 reach;
    for (int row = 0; row < 3; ++row) {
        const KxVector3 axis = c.getRow(row).getVector3() * mOBB.extent[row];
        reach += KxVector3{std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z)};
    }
    *min = centre - reach;
    *max = centre + reach;
}

KxVector4 KxGeomOBB::getBoundingSphere() const
{
    return {mOBB.coord.getRow(3).getVector3(), mOBB.extent.length() * getOBBRadiusScale(mOBB.coord)};
}

void KxGeomOBB::transform(const KxGeometry& source, const KxMatrix44& m)
{
    const KxOBB& s = static_cast<const KxGeomOBB&>(source).mOBB;
    KxMatrix44 unit = m;
    float scale[3];
    for (int row = 0; row < 3; ++row) {
        scale[row] = m.getRow(row).length();
        // A collapsed axis stays collapsed instead of dividing by zero.
        if (scale[row] >= FLT_EPSILON)
            unit.setRow(row, m.getRow(row) * (1.0f / scale[row]));
    }
    mOBB.extent = {s.extent.x * scale[0], s.extent.y * scale[1], s.extent.z * scale[2]};
    mOBB.coord = s.coord * unit;
    // The centre is a point of the source: it moves by the whole matrix, scale
    // included, so the box stays where the transformed source box is.
    mOBB.coord.setRow(3, {m.transformPoint(s.coord.getRow(3).getVector3()), s.coord.m[3][3]});
}

void KxGeomOBB::copy(const KxGeometry& source)
{
    mOBB = static_cast<const KxGeomOBB&>(source).mOBB;
}

bool KxGeomOBB::testCylinder(const KxCylinder& partner) const
{
    return testCylinderOBB(partner, mOBB);
}
bool KxGeomOBB::testTriangle(const KxTriangle& partner) const
{
    return testTriangleOBB(partner, mOBB);
}
bool KxGeomOBB::testPlane(const KxPlane& partner) const
{
    return testOBBPlane(mOBB, partner);
}
bool KxGeomOBB::testOBB(const KxOBB& partner) const
{
    return testOBBOBB(mOBB, partner);
}
bool KxGeomOBB::testAABB(const KxAABB& partner) const
{
    return testOBBAABB(mOBB, partner);
}
bool KxGeomOBB::testCapsule(const KxCapsule& partner) const
{
    return testOBBCapsule(mOBB, partner);
}
bool KxGeomOBB::testSphere(const KxSphere& partner) const
{
    return testOBBSphere(mOBB, partner);
}
bool KxGeomOBB::testLineSegment(const KxLineSegment& partner) const
{
    return testOBBSegment(mOBB, partner);
}
bool KxGeomOBB::testRay(const KxRay& partner) const
{
    return testOBBRay(mOBB, partner);
}
bool KxGeomOBB::testLine(const KxLine& partner) const
{
    return testOBBLine(mOBB, partner);
}
bool KxGeomOBB::testPoint(const KxVector3& point) const
{
    return testOBBPoint(mOBB, point);
}

bool KxGeomOBB::contactTriangle(const KxTriangle& partner, KxContactInfo* out) const
{
    return contactTriangleOBB(partner, mOBB, nullptr, out);
}
bool KxGeomOBB::contactPlaneXZ(const KxPlaneXZ& partner, KxContactInfo* out) const
{
    return contactOBBPlaneXZ(mOBB, partner, out, nullptr);
}
bool KxGeomOBB::contactPlane(const KxPlane& partner, KxContactInfo* out) const
{
    return contactOBBPlane(mOBB, partner, out, nullptr);
}
bool KxGeomOBB::contactOBB(const KxOBB& partner, KxContactInfo* out) const
{
    return contactOBBOBB(mOBB, partner, out, nullptr);
}
bool KxGeomOBB::contactAABB(const KxAABB& partner, KxContactInfo* out) const
{
    return contactAABBOBB(partner, mOBB, nullptr, out);
}
bool KxGeomOBB::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return contactOBBCapsule(mOBB, partner, out, nullptr);
}
bool KxGeomOBB::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return contactOBBSphere(mOBB, partner, out, nullptr);
}
bool KxGeomOBB::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    return contactOBBSegment(mOBB, partner, out, nullptr);
}
bool KxGeomOBB::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    return contactOBBRay(mOBB, partner, out, nullptr);
}
bool KxGeomOBB::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    return contactOBBLine(mOBB, partner, out, nullptr);
}
bool KxGeomOBB::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    return contactOBBPoint(mOBB, point, out);
}

bool KxGeomOBB::pushOutXZCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return pushOutXZCapsuleOBB(partner, mOBB, nullptr, out);
}
bool KxGeomOBB::pushOutXZSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return pushOutXZOBBSphere(mOBB, partner, out, nullptr);
}

KxVector3 KxGeomOBB::getSupport(const KxVector3& dir) const
{
    return KxCollisionGjk::supportOf(mOBB, dir);
}

KxVector3 KxGeomOBB::getCenter() const
{
    return mOBB.coord.getRow(3).getVector3();
}

void KxGeomOBB::scale(float factor)
{
    mOBB.extent *= factor;
}

void KxGeomOBB::translate(const KxVector3& offset)
{
    mOBB.coord.setRow(3, mOBB.coord.getRow(3) + KxVector4(offset, 0.0f));
}
