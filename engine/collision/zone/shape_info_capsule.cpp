#include "engine/collision/zone/shape_info_capsule.h"

#include <algorithm>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/cylinder_contact.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE_RECORD(nZone::ShapeInfoCapsule, "nZone::ShapeInfoCapsule", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoCapsule>)
KX_DTI_DEFINE_RECORD(nZone::ShapeInfoCylinder, "nZone::ShapeInfoCylinder", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoCylinder>)

namespace nZone {

namespace {

template <class Record>
KxVector3 axisCentre(const Record& r)
{
    return r.p0 + (r.p1 - r.p0) * 0.5f;
}

template <class Record>
void axisLoad(KxStreamReader& reader, Record& r)
{
    ShapeInfoBase::readVector(reader, r.p0);
    ShapeInfoBase::readVector(reader, r.p1);
    r.r = reader.readF32();
    for (int i = 0; i < 3; ++i)
        reader.readU32(); // reserved
}

template <class Record>
void axisSave(KxStreamWriter& writer, const Record& r)
{
    ShapeInfoBase::writeVector(writer, r.p0);
    ShapeInfoBase::writeVector(writer, r.p1);
    writer.writeF32(r.r);
    for (int i = 0; i < 3; ++i)
        writer.writeU32(0);
}

template <class Record>
KxAABB* axisBoundingBox(const Record& r, KxAABB* out)
{
    const KxVector3 rad{r.r, r.r, r.r};
    out->minpos = KxVector3(std::min(r.p0.x, r.p1.x), std::min(r.p0.y, r.p1.y), std::min(r.p0.z, r.p1.z)) - rad;
    out->maxpos = KxVector3(std::max(r.p0.x, r.p1.x), std::max(r.p0.y, r.p1.y), std::max(r.p0.z, r.p1.z)) + rad;
    return out;
}

template <class Record>
KxSphere* axisBoundingSphere(const Record& r, KxSphere* out)
{
    const KxVector3 c = axisCentre(r);
    *out = {c.x, c.y, c.z, (r.p1 - r.p0).length() * 0.5f + r.r};
    return out;
}

// Both ends turn about the midpoint; the second end mirrors the first so the
// axis stays symmetric about it.
template <class Record>
void axisRotate(const Record& source, Record& target, const KxMatrix44& rotation)
{
    const KxVector3 c = axisCentre(source);
    const KxVector3 arm = rotation.transformVector(source.p0 - c);
    target.p0 = c + arm;
    target.p1 = c - arm;
    target.r = source.r;
}

template <class Record>
void axisTransform(const Record& source, Record& target, const KxMatrix44& m)
{
    target.p0 = m.transformPoint(source.p0);
    target.p1 = m.transformPoint(source.p1);
    target.r = source.r * ShapeInfoBase::radiusScale(m);
}

template <class Record>
float axisDecay(const Record& r, float decay, const KxVector3& q)
{
    return ShapeInfoBase::radialDecay(KxCollision::distSqPointSegment({r.p0, r.p1}, q), r.r, decay);
}

} // namespace

void ShapeInfoCapsule::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "Position0", mCapsule.p0, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "Position1", mCapsule.p1, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_F32>(this, "Radius", mCapsule.r, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_CAPSULE>(this, "mCapsule", mCapsule));
}

bool ShapeInfoCapsule::copyFrom(const ShapeInfoBase& other)
{
    mDecay = other.mDecay;
    mCapsule = static_cast<const ShapeInfoCapsule&>(other).mCapsule;
    return true;
}

bool ShapeInfoCapsule::containsPoint(const KxVector3& point) const
{
    return KxCollision::testCapsulePoint(mCapsule, point);
}

bool ShapeInfoCapsule::intersectsSegment(const KxLineSegment& segment) const
{
    return KxCollision::testCapsuleSegment(mCapsule, segment);
}

bool ShapeInfoCapsule::intersectsGeometry(const KxGeometry* geometry) const
{
    return geometry->testCapsule(mCapsule);
}

bool ShapeInfoCapsule::overlapsAABB(const KxAABB& box) const
{
    return KxCollision::testCapsuleAABB(mCapsule, box);
}

bool ShapeInfoCapsule::contactPoint(const KxVector3& point, KxContactInfo* info) const
{
    return KxCollision::contactCapsulePoint(mCapsule, point, info);
}

void ShapeInfoCapsule::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    axisLoad(reader, mCapsule);
}

void ShapeInfoCapsule::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    axisSave(writer, mCapsule);
}

KxAABB* ShapeInfoCapsule::getBoundingBox(KxAABB* out) const
{
    return axisBoundingBox(mCapsule, out);
}

KxSphere* ShapeInfoCapsule::getBoundingSphere(KxSphere* out) const
{
    return axisBoundingSphere(mCapsule, out);
}

KxVector3* ShapeInfoCapsule::getCenterPos(KxVector3* out) const
{
    *out = axisCentre(mCapsule);
    return out;
}

void ShapeInfoCapsule::setCenterPos(const KxVector3& position)
{
    translate(position - axisCentre(mCapsule));
}

ShapeInfoBase* ShapeInfoCapsule::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    auto& target = static_cast<ShapeInfoCapsule*>(out)->mCapsule;
    target.p0 = mCapsule.p0 + offset;
    target.p1 = mCapsule.p1 + offset;
    target.r = mCapsule.r;
    return out;
}

void ShapeInfoCapsule::translate(const KxVector3& offset)
{
    getTranslated(this, offset);
}

ShapeInfoBase* ShapeInfoCapsule::getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const
{
    axisRotate(mCapsule, static_cast<ShapeInfoCapsule*>(out)->mCapsule, rotation);
    return out;
}

void ShapeInfoCapsule::rotate(const KxMatrix44& rotation)
{
    getRotated(this, rotation);
}

ShapeInfoBase* ShapeInfoCapsule::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    axisTransform(mCapsule, static_cast<ShapeInfoCapsule*>(out)->mCapsule, m);
    return out;
}

void ShapeInfoCapsule::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

float ShapeInfoCapsule::getDecayRate(const KxVector3& point) const
{
    if (mDecay >= 1.0f)
        return containsPoint(point) ? 1.0f : 0.0f;
    return axisDecay(mCapsule, mDecay, point);
}

void ShapeInfoCylinder::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "Position0", mCylinder.p0, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "Position1", mCylinder.p1, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_F32>(this, "Radius", mCylinder.r, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_CYLINDER>(this, "mCylinder", mCylinder));
}

bool ShapeInfoCylinder::copyFrom(const ShapeInfoBase& other)
{
    mDecay = other.mDecay;
    mCylinder = static_cast<const ShapeInfoCylinder&>(other).mCylinder;
    return true;
}

bool ShapeInfoCylinder::containsPoint(const KxVector3& point) const
{
    return KxCollision::testCylinderPoint(mCylinder, point);
}

bool ShapeInfoCylinder::intersectsSegment(const KxLineSegment& segment) const
{
    return KxCollision::testCylinderSegment(mCylinder, segment);
}

bool ShapeInfoCylinder::intersectsGeometry(const KxGeometry* geometry) const
{
    return geometry->testCylinder(mCylinder);
}

bool ShapeInfoCylinder::overlapsAABB(const KxAABB& box) const
{
    return KxCollision::testCylinderAABB(mCylinder, box);
}

bool ShapeInfoCylinder::contactPoint(const KxVector3& point, KxContactInfo* info) const
{
    // The contact may write its record in parts; the caller sees it whole.
    KxContactInfo scratch;
    const bool hit = KxCollision::contactCylinderPoint(mCylinder, point, &scratch);
    *info = scratch;
    return hit;
}

void ShapeInfoCylinder::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    axisLoad(reader, mCylinder);
}

void ShapeInfoCylinder::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    axisSave(writer, mCylinder);
}

KxAABB* ShapeInfoCylinder::getBoundingBox(KxAABB* out) const
{
    return axisBoundingBox(mCylinder, out);
}

KxSphere* ShapeInfoCylinder::getBoundingSphere(KxSphere* out) const
{
    return axisBoundingSphere(mCylinder, out);
}

KxVector3* ShapeInfoCylinder::getCenterPos(KxVector3* out) const
{
    *out = axisCentre(mCylinder);
    return out;
}

void ShapeInfoCylinder::setCenterPos(const KxVector3& position)
{
    translate(position - axisCentre(mCylinder));
}

ShapeInfoBase* ShapeInfoCylinder::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    auto& target = static_cast<ShapeInfoCylinder*>(out)->mCylinder;
    target.p0 = mCylinder.p0 + offset;
    target.p1 = mCylinder.p1 + offset;
    target.r = mCylinder.r;
    return out;
}

void ShapeInfoCylinder::translate(const KxVector3& offset)
{
    getTranslated(this, offset);
}

ShapeInfoBase* ShapeInfoCylinder::getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const
{
    axisRotate(mCylinder, static_cast<ShapeInfoCylinder*>(out)->mCylinder, rotation);
    return out;
}

void ShapeInfoCylinder::rotate(const KxMatrix44& rotation)
{
    getRotated(this, rotation);
}

ShapeInfoBase* ShapeInfoCylinder::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    axisTransform(mCylinder, static_cast<ShapeInfoCylinder*>(out)->mCylinder, m);
    return out;
}

void ShapeInfoCylinder::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

float ShapeInfoCylinder::getDecayRate(const KxVector3& point) const
{
    if (mDecay >= 1.0f)
        return containsPoint(point) ? 1.0f : 0.0f;
    return axisDecay(mCylinder, mDecay, point);
}

} // namespace nZone
