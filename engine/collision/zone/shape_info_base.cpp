#include "engine/collision/zone/shape_info_base.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE_RECORD(nZone::ShapeInfoBase, "nZone::ShapeInfoBase", KxObject, 0, 0, KxDTIFor<nZone::ShapeInfoBase>)
KX_DTI_DEFINE_RECORD(nZone::ShapeInfoGlobal, "nZone::ShapeInfoGlobal", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoGlobal>)

namespace nZone {

ShapeInfoBase::~ShapeInfoBase() = default;

void ShapeInfoBase::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsNativeData", mIsNativeData, KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &ShapeInfoBase::getCenterPosValue, &ShapeInfoBase::setCenterPosValue>(
            this, "CenterPos", KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecay", mDecay));
}

bool ShapeInfoBase::copyFrom(const ShapeInfoBase& other)
{
    mDecay = other.mDecay;
    return true;
}

void ShapeInfoBase::move(const KxVector3&) {}

bool ShapeInfoBase::containsPoint(const KxVector3&) const
{
    return false;
}

bool ShapeInfoBase::intersectsSegment(const KxLineSegment&) const
{
    return false;
}

bool ShapeInfoBase::intersectsGeometry(const KxGeometry*) const
{
    return false;
}

bool ShapeInfoBase::overlapsAABB(const KxAABB&) const
{
    return false;
}

bool ShapeInfoBase::contactPoint(const KxVector3&, KxContactInfo*) const
{
    return false;
}

void ShapeInfoBase::load(KxStreamReader& reader)
{
    mDecay = reader.readF32();
    mIsNativeData = reader.readU8() == 1;
}

void ShapeInfoBase::save(KxStreamWriter& writer)
{
    writer.writeF32(mDecay);
    writer.writeU8(mIsNativeData ? 1 : 0);
}

KxAABB* ShapeInfoBase::getBoundingBox(KxAABB* out) const
{
    out->minpos = {};
    out->maxpos = {};
    return out;
}

KxSphere* ShapeInfoBase::getBoundingSphere(KxSphere* out) const
{
    *out = {0.0f, 50.0f, 0.0f, 50.0f};
    return out;
}

KxVector3* ShapeInfoBase::getCenterPos(KxVector3* out) const
{
    *out = {0.0f, 50.0f, 0.0f};
    return out;
}

void ShapeInfoBase::setCenterPos(const KxVector3&) {}

ShapeInfoBase* ShapeInfoBase::getTranslated(ShapeInfoBase* out, const KxVector3&) const
{
    return out;
}

void ShapeInfoBase::translate(const KxVector3&) {}

ShapeInfoBase* ShapeInfoBase::getRotated(ShapeInfoBase* out, const KxMatrix44&) const
{
    return out;
}

void ShapeInfoBase::rotate(const KxMatrix44&) {}

ShapeInfoBase* ShapeInfoBase::getRotatedEuler(ShapeInfoBase* out, const KxVector3& angles) const
{
    return getRotated(out, eulerMatrix(angles));
}

void ShapeInfoBase::rotateEuler(const KxVector3& angles)
{
    rotate(eulerMatrix(angles));
}

ShapeInfoBase* ShapeInfoBase::getTransformed(ShapeInfoBase* out, const KxMatrix44&) const
{
    return out;
}

void ShapeInfoBase::transform(const KxMatrix44&) {}

ShapeInfoBase* ShapeInfoBase::getTransformedEuler(ShapeInfoBase* out, const KxVector3& angles,
                                                  const KxVector3& position) const
{
    KxMatrix44 m;
    m.setEulerTranslation(angles, position);
    return getTransformed(out, m);
}

void ShapeInfoBase::transformEuler(const KxVector3& angles, const KxVector3& position)
{
    KxMatrix44 m;
    m.setEulerTranslation(angles, position);
    transform(m);
}

ShapeInfoBase* ShapeInfoBase::getTransformedQuat(ShapeInfoBase* out, const KxQuaternion& rotation,
                                                 const KxVector3& position) const
{
    return getTransformed(out, quatMatrix(rotation, position));
}

void ShapeInfoBase::transformQuat(const KxQuaternion& rotation, const KxVector3& position)
{
    transform(quatMatrix(rotation, position));
}

float ShapeInfoBase::getDecayRate(const KxVector3&) const
{
    return 0.0f;
}

KxVector3 ShapeInfoBase::getCenterPosValue() const
{
    KxVector3 centre;
    getCenterPos(&centre);
    return centre;
}

KxMatrix44 ShapeInfoBase::eulerMatrix(const KxVector3& angles)
{
    KxMatrix44 m;
    m.setEulerTranslation(angles, {});
    return m;
}

KxMatrix44 ShapeInfoBase::quatMatrix(const KxQuaternion& rotation, const KxVector3& position)
{
    KxMatrix44 m;
    m.setQuaternion(rotation);
    m.setRow(3, {position, 1.0f});
    return m;
}

float ShapeInfoBase::radiusScale(const KxMatrix44& m)
{
    const float largest = std::max({m.getRow(0).lengthSq(), m.getRow(1).lengthSq(), m.getRow(2).lengthSq()});
    return std::sqrt(largest);
}

void ShapeInfoBase::readVector(KxStreamReader& reader, KxVector3& out)
{
    out.x = reader.readF32();
    out.y = reader.readF32();
    out.z = reader.readF32();
    out.w = reader.readF32();
}

void ShapeInfoBase::writeVector(KxStreamWriter& writer, const KxVector3& v)
{
    writer.writeF32(v.x);
    writer.writeF32(v.y);
    writer.writeF32(v.z);
    writer.writeF32(v.w);
}

float ShapeInfoBase::radialDecay(float distSq, float radius, float decay)
{
    if (distSq >= radius * radius)
        return 0.0f;
    const float inner = radius * decay;
    if (distSq <= inner * inner)
        return 1.0f;
    return 1.0f - (std::sqrt(distSq) - inner) / (radius - inner);
}

float ShapeInfoBase::edgeDecay(float distSq, float spanSq)
{
    if (distSq >= spanSq)
        return 0.0f;
    const float span = std::sqrt(spanSq);
    return span > 0.0f ? 1.0f - std::sqrt(distSq) / span : 0.0f;
}

bool ShapeInfoGlobal::containsPoint(const KxVector3&) const
{
    return true;
}

bool ShapeInfoGlobal::intersectsSegment(const KxLineSegment&) const
{
    return true;
}

bool ShapeInfoGlobal::intersectsGeometry(const KxGeometry*) const
{
    return true;
}

bool ShapeInfoGlobal::overlapsAABB(const KxAABB&) const
{
    return true;
}

bool ShapeInfoGlobal::contactPoint(const KxVector3& point, KxContactInfo* info) const
{
    info->set(point, {}, 0.0f, 0.0f, true);
    return true;
}

KxVector3* ShapeInfoGlobal::getCenterPos(KxVector3* out) const
{
    *out = {};
    return out;
}

} // namespace nZone
