#include "engine/collision/zone/shape_info_point.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_line.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE_RECORD(nZone::ShapeInfoPoint, "nZone::ShapeInfoPoint", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoPoint>)
KX_DTI_DEFINE_RECORD(nZone::ShapeInfoLine, "nZone::ShapeInfoLine", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoLine>)

namespace nZone {

namespace {

// Touch distance of the thin kinds (squared).
constexpr float kTouch = FLT_EPSILON;

// Contact of a query point with the nearest point of a thin shape.
bool thinContact(const KxVector3& nearest, const KxVector3& q, KxContactInfo* info)
{
    const KxVector3 offset = q - nearest;
    const float distSq = offset.lengthSq();
    return info->set(nearest, offset.getNormalized(), std::sqrt(distSq), 0.0f, distSq < kTouch);
}

} // namespace

void ShapeInfoPoint::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos));
}

bool ShapeInfoPoint::copyFrom(const ShapeInfoBase& other)
{
    mDecay = other.mDecay;
    mPos = static_cast<const ShapeInfoPoint&>(other).mPos;
    return true;
}

bool ShapeInfoPoint::containsPoint(const KxVector3& point) const
{
    return (point - mPos).lengthSq() < kTouch;
}

bool ShapeInfoPoint::intersectsSegment(const KxLineSegment& segment) const
{
    return KxCollision::testSegmentPoint(segment, mPos, kTouch);
}

bool ShapeInfoPoint::intersectsGeometry(const KxGeometry* geometry) const
{
    return geometry->testPoint(mPos);
}

bool ShapeInfoPoint::overlapsAABB(const KxAABB& box) const
{
    return box.minpos.x <= mPos.x && mPos.x <= box.maxpos.x && box.minpos.y <= mPos.y && mPos.y <= box.maxpos.y &&
           box.minpos.z <= mPos.z && mPos.z <= box.maxpos.z;
}

bool ShapeInfoPoint::contactPoint(const KxVector3& point, KxContactInfo* info) const
{
    return thinContact(mPos, point, info);
}

void ShapeInfoPoint::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    readVector(reader, mPos);
}

void ShapeInfoPoint::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    writeVector(writer, mPos);
}

KxAABB* ShapeInfoPoint::getBoundingBox(KxAABB* out) const
{
    const KxVector3 one{1.0f, 1.0f, 1.0f};
    *out = {mPos - one, mPos + one};
    return out;
}

KxVector3* ShapeInfoPoint::getCenterPos(KxVector3* out) const
{
    *out = mPos;
    return out;
}

void ShapeInfoPoint::setCenterPos(const KxVector3& position)
{
    mPos = position;
}

ShapeInfoBase* ShapeInfoPoint::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    static_cast<ShapeInfoPoint*>(out)->mPos = mPos + offset;
    return out;
}

void ShapeInfoPoint::translate(const KxVector3& offset)
{
    mPos += offset;
}

ShapeInfoBase* ShapeInfoPoint::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    static_cast<ShapeInfoPoint*>(out)->mPos = m.transformPoint(mPos);
    return out;
}

void ShapeInfoPoint::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

void ShapeInfoLine::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "Position0", mLine.p0));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "Position1", mLine.p1));
}

bool ShapeInfoLine::copyFrom(const ShapeInfoBase& other)
{
    mDecay = other.mDecay;
    mLine = static_cast<const ShapeInfoLine&>(other).mLine;
    return true;
}

bool ShapeInfoLine::containsPoint(const KxVector3& point) const
{
    return KxCollision::testSegmentPoint(mLine, point, kTouch);
}

bool ShapeInfoLine::intersectsSegment(const KxLineSegment& segment) const
{
    return KxCollision::testSegmentSegment(mLine, segment, kTouch);
}

bool ShapeInfoLine::intersectsGeometry(const KxGeometry* geometry) const
{
    return geometry->testLineSegment(mLine);
}

bool ShapeInfoLine::overlapsAABB(const KxAABB& box) const
{
    return KxCollision::testAABBSegment(box, mLine);
}

bool ShapeInfoLine::contactPoint(const KxVector3& point, KxContactInfo* info) const
{
    KxVector3 offset;
    KxVector3 nearest;
    float position = 0.0f;
    KxCollision::closestPointSegment(mLine, point, &offset, &nearest, &position);
    return thinContact(nearest, point, info);
}

void ShapeInfoLine::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    readVector(reader, mLine.p0);
    readVector(reader, mLine.p1);
}

void ShapeInfoLine::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    writeVector(writer, mLine.p0);
    writeVector(writer, mLine.p1);
}

KxAABB* ShapeInfoLine::getBoundingBox(KxAABB* out) const
{
    const KxVector3& a = mLine.p0;
    const KxVector3& b = mLine.p1;
    *out = {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
            {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
    return out;
}

KxSphere* ShapeInfoLine::getBoundingSphere(KxSphere* out) const
{
    const KxVector3 c = getCenterPosValue();
    *out = {c.x, c.y, c.z, (mLine.p1 - mLine.p0).length() * 0.5f};
    return out;
}

KxVector3* ShapeInfoLine::getCenterPos(KxVector3* out) const
{
    *out = mLine.p0 + (mLine.p1 - mLine.p0) * 0.5f;
    return out;
}

void ShapeInfoLine::setCenterPos(const KxVector3& position)
{
    translate(position - getCenterPosValue());
}

ShapeInfoBase* ShapeInfoLine::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    static_cast<ShapeInfoLine*>(out)->mLine = {mLine.p0 + offset, mLine.p1 + offset};
    return out;
}

void ShapeInfoLine::translate(const KxVector3& offset)
{
    getTranslated(this, offset);
}

ShapeInfoBase* ShapeInfoLine::getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const
{
    // The second end mirrors the first about the midpoint.
    const KxVector3 c = getCenterPosValue();
    const KxVector3 arm = rotation.transformVector(mLine.p0 - c);
    static_cast<ShapeInfoLine*>(out)->mLine = {c + arm, c - arm};
    return out;
}

void ShapeInfoLine::rotate(const KxMatrix44& rotation)
{
    getRotated(this, rotation);
}

ShapeInfoBase* ShapeInfoLine::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    static_cast<ShapeInfoLine*>(out)->mLine = {m.transformPoint(mLine.p0), m.transformPoint(mLine.p1)};
    return out;
}

void ShapeInfoLine::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

} // namespace nZone
