#include "engine/collision/zone/shape_info_sphere.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE_RECORD(nZone::ShapeInfoSphere, "nZone::ShapeInfoSphere", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoSphere>)

namespace nZone {

void ShapeInfoSphere::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_SPHERE>(this, "mSphere", mSphere));
}

bool ShapeInfoSphere::copyFrom(const ShapeInfoBase& other)
{
    mDecay = other.mDecay;
    mSphere = static_cast<const ShapeInfoSphere&>(other).mSphere;
    return true;
}

bool ShapeInfoSphere::containsPoint(const KxVector3& point) const
{
    return KxCollision::testSpherePoint(mSphere, point);
}

bool ShapeInfoSphere::intersectsSegment(const KxLineSegment& segment) const
{
    return KxCollision::testSphereSegment(segment, mSphere);
}

bool ShapeInfoSphere::intersectsGeometry(const KxGeometry* geometry) const
{
    return geometry->testSphere(mSphere);
}

bool ShapeInfoSphere::overlapsAABB(const KxAABB& box) const
{
    return KxCollision::testAABBSphere(box, mSphere);
}

bool ShapeInfoSphere::contactPoint(const KxVector3& point, KxContactInfo* info) const
{
    return KxCollision::contactSpherePoint(mSphere, point, info);
}

void ShapeInfoSphere::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    mSphere.x = reader.readF32();
    mSphere.y = reader.readF32();
    mSphere.z = reader.readF32();
    mSphere.r = reader.readF32();
}

void ShapeInfoSphere::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    writer.writeF32(mSphere.x);
    writer.writeF32(mSphere.y);
    writer.writeF32(mSphere.z);
    writer.writeF32(mSphere.r);
}

KxAABB* ShapeInfoSphere::getBoundingBox(KxAABB* out) const
{
    const KxVector3 c{mSphere.x, mSphere.y, mSphere.z};
    const KxVector3 r{mSphere.r, mSphere.r, mSphere.r};
    *out = {c - r, c + r};
    return out;
}

KxSphere* ShapeInfoSphere::getBoundingSphere(KxSphere* out) const
{
    *out = mSphere;
    return out;
}

KxVector3* ShapeInfoSphere::getCenterPos(KxVector3* out) const
{
    *out = {mSphere.x, mSphere.y, mSphere.z};
    return out;
}

void ShapeInfoSphere::setCenterPos(const KxVector3& position)
{
    mSphere.x = position.x;
    mSphere.y = position.y;
    mSphere.z = position.z;
}

ShapeInfoBase* ShapeInfoSphere::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    auto* sphere = static_cast<ShapeInfoSphere*>(out);
    sphere->mSphere = {mSphere.x + offset.x, mSphere.y + offset.y, mSphere.z + offset.z, mSphere.r};
    return out;
}

void ShapeInfoSphere::translate(const KxVector3& offset)
{
    getTranslated(this, offset);
}

ShapeInfoBase* ShapeInfoSphere::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    const KxVector3 c = m.transformPoint({mSphere.x, mSphere.y, mSphere.z});
    static_cast<ShapeInfoSphere*>(out)->mSphere = {c.x, c.y, c.z, mSphere.r * radiusScale(m)};
    return out;
}

void ShapeInfoSphere::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

float ShapeInfoSphere::getDecayRate(const KxVector3& point) const
{
    if (mDecay >= 1.0f)
        return containsPoint(point) ? 1.0f : 0.0f;
    const float distSq = (point - KxVector3(mSphere.x, mSphere.y, mSphere.z)).lengthSq();
    return radialDecay(distSq, mSphere.r, mDecay);
}

} // namespace nZone
