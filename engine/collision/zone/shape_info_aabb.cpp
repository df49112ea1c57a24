#include "engine/collision/zone/shape_info_aabb.h"

#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE_RECORD(nZone::ShapeInfoAABB, "nZone::ShapeInfoAABB", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoAABB>)

namespace nZone {

void ShapeInfoAABB::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using S = ShapeInfoAABB;
    constexpr uint16_t kCorner = KX_PROP_TRANSIENT;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsEnableExtendedDecay", mIsEnableExtendedDecay));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecayX", mDecay, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecayY", mDecayY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecayZ", mDecayZ));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getMinPos, &S::setCornerValue<21>>(this, "std::minpos", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getMaxPos, &S::setCornerValue<42>>(this, "std::maxpos", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getCornerValue<21>, &S::setCornerValue<21>>(this, "v000", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getCornerValue<22>, &S::setCornerValue<22>>(this, "v100", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getCornerValue<25>, &S::setCornerValue<25>>(this, "v010", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getCornerValue<26>, &S::setCornerValue<26>>(this, "v110", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getCornerValue<37>, &S::setCornerValue<37>>(this, "v001", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getCornerValue<38>, &S::setCornerValue<38>>(this, "v101", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getCornerValue<41>, &S::setCornerValue<41>>(this, "v011", kCorner));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &S::getCornerValue<42>, &S::setCornerValue<42>>(this, "v111", kCorner));
    list->addProperty(P::member<P::TYPE_AABB>(this, "mAABB", mAABB));
}

bool ShapeInfoAABB::copyFrom(const ShapeInfoBase& other)
{
    const auto& source = static_cast<const ShapeInfoAABB&>(other);
    mDecay = source.mDecay;
    mAABB = source.mAABB;
    mDecayY = source.mDecayY;
    mDecayZ = source.mDecayZ;
    mIsEnableExtendedDecay = source.mIsEnableExtendedDecay;
    return true;
}

bool ShapeInfoAABB::containsPoint(const KxVector3& q) const
{
    const KxVector3& lo = mAABB.minpos;
    const KxVector3& hi = mAABB.maxpos;
    return lo.x <= q.x && q.x <= hi.x && lo.y <= q.y && q.y <= hi.y && lo.z <= q.z && q.z <= hi.z;
}

bool ShapeInfoAABB::intersectsSegment(const KxLineSegment& segment) const
{
    return KxCollision::testAABBSegment(mAABB, segment);
}

bool ShapeInfoAABB::intersectsGeometry(const KxGeometry* geometry) const
{
    return geometry->testAABB(mAABB);
}

bool ShapeInfoAABB::overlapsAABB(const KxAABB& box) const
{
    const KxVector3& lo = mAABB.minpos;
    const KxVector3& hi = mAABB.maxpos;
    return lo.x <= box.maxpos.x && box.minpos.x <= hi.x && lo.y <= box.maxpos.y && box.minpos.y <= hi.y &&
           lo.z <= box.maxpos.z && box.minpos.z <= hi.z;
}

bool ShapeInfoAABB::contactPoint(const KxVector3& point, KxContactInfo* info) const
{
    return KxCollision::contactAABBPoint(mAABB, point, info);
}

void ShapeInfoAABB::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    readVector(reader, mAABB.minpos);
    readVector(reader, mAABB.maxpos);
    mDecayY = reader.readF32();
    mDecayZ = reader.readF32();
    mIsEnableExtendedDecay = reader.readU8() == 1;
}

void ShapeInfoAABB::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    writeVector(writer, mAABB.minpos);
    writeVector(writer, mAABB.maxpos);
    writer.writeF32(mDecayY);
    writer.writeF32(mDecayZ);
    writer.writeU8(mIsEnableExtendedDecay ? 1 : 0);
}

KxAABB* ShapeInfoAABB::getBoundingBox(KxAABB* out) const
{
    *out = mAABB;
    return out;
}

KxSphere* ShapeInfoAABB::getBoundingSphere(KxSphere* out) const
{
    KxVector3 c;
    getCenterPos(&c);
    *out = {c.x, c.y, c.z, (mAABB.maxpos - c).length()};
    return out;
}

KxVector3* ShapeInfoAABB::getCenterPos(KxVector3* out) const
{
    *out = (mAABB.minpos + mAABB.maxpos) * 0.5f;
    return out;
}

void ShapeInfoAABB::setCenterPos(const KxVector3& position)
{
    translate(position - getCenterPosValue());
}

ShapeInfoBase* ShapeInfoAABB::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    auto* box = static_cast<ShapeInfoAABB*>(out);
    box->mAABB.minpos = mAABB.minpos + offset;
    box->mAABB.maxpos = mAABB.maxpos + offset;
    return out;
}

void ShapeInfoAABB::translate(const KxVector3& offset)
{
    mAABB.minpos += offset;
    mAABB.maxpos += offset;
}

ShapeInfoBase* ShapeInfoAABB::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    // An axis-aligned box cannot turn: only its centre follows the matrix.
    const KxVector3 c = getCenterPosValue();
    const KxVector3 half = mAABB.maxpos - c;
    const KxVector3 moved = m.transformPoint(c);
    auto* box = static_cast<ShapeInfoAABB*>(out);
    box->mAABB.minpos = moved - half;
    box->mAABB.maxpos = moved + half;
    return out;
}

void ShapeInfoAABB::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

float ShapeInfoAABB::getDecayRate(const KxVector3& q) const
{
    if (!mIsEnableExtendedDecay && mDecay >= 1.0f)
        return containsPoint(q) ? 1.0f : 0.0f;
    const KxVector3 c = getCenterPosValue();
    const float fy = mIsEnableExtendedDecay ? mDecayY : mDecay;
    const float fz = mIsEnableExtendedDecay ? mDecayZ : mDecay;
    const KxVector3 lo = mAABB.minpos - c;
    const KxVector3 hi = mAABB.maxpos - c;
    const KxAABB inner{c + KxVector3(lo.x * mDecay, lo.y * fy, lo.z * fz),
                       c + KxVector3(hi.x * mDecay, hi.y * fy, hi.z * fz)};
    KxVector3 p;
    const float d = KxCollision::closestPointAABB(inner, q, &p);
    if (!(d > 0.0f))
        return 1.0f;
    // The line through q and P leaves the outer box on q's side at X.
    const KxRay ray{p, (p - q).getNormalized()};
    KxContactInfo info;
    KxCollision::contactAABBRay(mAABB, ray, &info, nullptr);
    return edgeDecay(d, (info.point - p).lengthSq());
}

void ShapeInfoAABB::setCorner(uint32_t code, const KxVector3& value)
{
    float* lo = &mAABB.minpos.x;
    float* hi = &mAABB.maxpos.x;
    const float v[3] = {value.x, value.y, value.z};
    for (int i = 0; i < 3; ++i) {
        if ((code & (1u << (2 * i))) != 0)
            lo[i] = v[i] > hi[i] ? hi[i] - 0.001f : v[i];
        else
            hi[i] = v[i] < lo[i] ? lo[i] + 0.001f : v[i];
    }
}

} // namespace nZone
