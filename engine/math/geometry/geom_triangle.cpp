#include "engine/math/geometry/geom_triangle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_triangle.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/triangle_box_contact.h"
#include "engine/math/collision/triangle_contact.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/collision/triangle_point.h"

KX_DTI_DEFINE(KxGeomTriangle, KxGeomConvex, 0, 0)

using namespace KxCollision;

namespace {

// Edge tolerance of the point-in-triangle test.
constexpr float kPointTolerance = 0.001f;
// Squared area-doubled below which a triangle has no usable face (area 0.005).
constexpr float kMinCrossSq = 0.0001f;

} // namespace

KxGeomTriangle::KxGeomTriangle() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::TRIANGLE)) {}

KxGeomTriangle::KxGeomTriangle(const KxVector3& a, const KxVector3& b, const KxVector3& c) : KxGeomTriangle()
{
    mTriangle = {a, b, c};
}

KxGeomTriangle* KxGeomTriangle::createInstance()
{
    return static_cast<KxGeomTriangle*>(DTI().createInstance());
}

void KxGeomTriangle::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeomConvex::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTriangle.p0", mTriangle.p0, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTriangle.p1", mTriangle.p1, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTriangle.p2", mTriangle.p2, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_TRIANGLE>(this, "mTriangle", mTriangle));
}

void KxGeomTriangle::read(KxStreamReader* reader)
{
    float values[12];
    KxGeometryStream::readFloats(reader, values, 12);
    // The fourth floats are in the form; a stored vector keeps 0 there.
    mTriangle.p0 = {values[0], values[3], values[6]};
    mTriangle.p1 = {values[1], values[4], values[7]};
    mTriangle.p2 = {values[2], values[5], values[8]};
}

void KxGeomTriangle::write(KxStreamWriter* writer) const
{
    const KxVector3& a = mTriangle.p0;
    const KxVector3& b = mTriangle.p1;
    const KxVector3& c = mTriangle.p2;
    const float values[12] = {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z, a.w, b.w, c.w};
    KxGeometryStream::writeFloats(writer, values, 12);
}

void KxGeomTriangle::getAABB(KxVector3* min, KxVector3* max) const
{
    const KxVector3& a = mTriangle.p0;
    const KxVector3& b = mTriangle.p1;
    const KxVector3& c = mTriangle.p2;
    *min = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
    *max = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
}

KxVector4 KxGeomTriangle::getBoundingSphere() const
{
    return calcTriangleCircumsphere(mTriangle);
}

bool KxGeomTriangle::isDegenerate() const
{
    const KxVector3 e0 = mTriangle.p1 - mTriangle.p0;
    const KxVector3 e1 = mTriangle.p2 - mTriangle.p1;
    const KxVector3 e2 = mTriangle.p0 - mTriangle.p2;
    if (e0.lengthSq() < FLT_EPSILON || e1.lengthSq() < FLT_EPSILON || e2.lengthSq() < FLT_EPSILON)
        return true;
    if (std::fabs(e0.getNormalized().dot(e1.getNormalized())) >= kSameOrientationLimit)
        return true;
    return (mTriangle.p2 - mTriangle.p0).cross(e0).lengthSq() < kMinCrossSq;
}

void KxGeomTriangle::transform(const KxGeometry& source, const KxMatrix44& m)
{
    const KxTriangle& s = static_cast<const KxGeomTriangle&>(source).mTriangle;
    mTriangle = {m.transformPoint(s.p0), m.transformPoint(s.p1), m.transformPoint(s.p2)};
}

void KxGeomTriangle::copy(const KxGeometry& source)
{
    mTriangle = static_cast<const KxGeomTriangle&>(source).mTriangle;
}

bool KxGeomTriangle::testCylinder(const KxCylinder& partner) const
{
    return testCylinderTriangle(partner, mTriangle);
}
bool KxGeomTriangle::testTriangle(const KxTriangle& partner) const
{
    return testTriangleTriangle(mTriangle, partner);
}
bool KxGeomTriangle::testOBB(const KxOBB& partner) const
{
    return testTriangleOBB(mTriangle, partner);
}
bool KxGeomTriangle::testAABB(const KxAABB& partner) const
{
    return testTriangleAABB(mTriangle, partner);
}
bool KxGeomTriangle::testCapsule(const KxCapsule& partner) const
{
    return testTriangleCapsule(mTriangle, partner);
}
bool KxGeomTriangle::testSphere(const KxSphere& partner) const
{
    return testTriangleSphere(mTriangle, partner);
}
bool KxGeomTriangle::testLineSegment(const KxLineSegment& partner) const
{
    return testTriangleSegment(mTriangle, partner);
}
bool KxGeomTriangle::testRay(const KxRay& partner) const
{
    return testTriangleRay(mTriangle, partner);
}
bool KxGeomTriangle::testLine(const KxLine& partner) const
{
    return testTriangleLine(mTriangle, partner);
}
bool KxGeomTriangle::testPoint(const KxVector3& point) const
{
    return testTrianglePoint(mTriangle, point, true, kPointTolerance);
}

bool KxGeomTriangle::contactOBB(const KxOBB& partner, KxContactInfo* out) const
{
    return contactTriangleOBB(mTriangle, partner, out, nullptr);
}
bool KxGeomTriangle::contactAABB(const KxAABB& partner, KxContactInfo* out) const
{
    return contactTriangleAABB(mTriangle, partner, out, nullptr);
}
bool KxGeomTriangle::contactCapsule(const KxCapsule& partner, KxContactInfo* out) const
{
    return contactTriangleCapsule(mTriangle, partner, out, nullptr);
}
bool KxGeomTriangle::contactSphere(const KxSphere& partner, KxContactInfo* out) const
{
    return contactTriangleSphere(mTriangle, partner, out, nullptr);
}
bool KxGeomTriangle::contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const
{
    return contactTriangleSegment(mTriangle, partner, out, nullptr);
}
bool KxGeomTriangle::contactRay(const KxRay& partner, KxContactInfo* out) const
{
    return contactTriangleRay(mTriangle, partner, out, nullptr);
}
bool KxGeomTriangle::contactLine(const KxLine& partner, KxContactInfo* out) const
{
    return contactTriangleLine(mTriangle, partner, out, nullptr);
}
bool KxGeomTriangle::contactPoint(const KxVector3& point, KxContactInfo* out) const
{
    return contactTrianglePoint(mTriangle, point, out);
}

KxVector3 KxGeomTriangle::getSupport(const KxVector3& dir) const
{
    return KxCollisionGjk::supportOf(mTriangle, dir);
}

KxVector3 KxGeomTriangle::getCenter() const
{
    return calcTriangleCircumcentre(mTriangle);
}

void KxGeomTriangle::scale(float factor)
{
    mTriangle = {mTriangle.p0 * factor, mTriangle.p1 * factor, mTriangle.p2 * factor};
}

void KxGeomTriangle::translate(const KxVector3& offset)
{
    mTriangle.p0 += offset;
    mTriangle.p1 += offset;
    mTriangle.p2 += offset;
}
