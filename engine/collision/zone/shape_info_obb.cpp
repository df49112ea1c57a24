#include "engine/collision/zone/shape_info_obb.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE_RECORD(nZone::ShapeInfoOBB, "nZone::ShapeInfoOBB", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoOBB>)

namespace nZone {

ShapeInfoOBB::ShapeInfoOBB()
{
    mOBB.coord.setRow(0, {1.0f, 0.0f, 0.0f, 0.0f});
    mOBB.coord.setRow(1, {0.0f, 1.0f, 0.0f, 0.0f});
    mOBB.coord.setRow(2, {0.0f, 0.0f, 1.0f, 0.0f});
    mOBB.coord.setRow(3, {0.0f, 50.0f, 0.0f, 1.0f});
    mOBB.extent = {50.0f, 50.0f, 50.0f};
}

void ShapeInfoOBB::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsEnableExtendedDecay", mIsEnableExtendedDecay));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecayX", mDecay, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecayY", mDecayY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecayZ", mDecayZ));
    list->addProperty(P::accessor<P::TYPE_F32, &ShapeInfoOBB::getHeight, &ShapeInfoOBB::setHeight>(this, "Height",
                                                                                                   KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mOBB.extent", mOBB.extent));
    list->addProperty(P::member<P::TYPE_MATRIX44>(this, "mOBB.coord", mOBB.coord));
    list->addProperty(P::member<P::TYPE_OBB>(this, "mOBB", mOBB, KX_PROP_TRANSIENT));
}

bool ShapeInfoOBB::copyFrom(const ShapeInfoBase& other)
{
    const auto& source = static_cast<const ShapeInfoOBB&>(other);
    mDecay = source.mDecay;
    mOBB = source.mOBB;
    mDecayY = source.mDecayY;
    mDecayZ = source.mDecayZ;
    mIsEnableExtendedDecay = source.mIsEnableExtendedDecay;
    return true;
}

bool ShapeInfoOBB::containsPoint(const KxVector3& point) const
{
    return KxCollision::testOBBPoint(mOBB, point);
}

bool ShapeInfoOBB::intersectsSegment(const KxLineSegment& segment) const
{
    return KxCollision::testOBBSegment(mOBB, segment);
}

bool ShapeInfoOBB::intersectsGeometry(const KxGeometry* geometry) const
{
    return geometry->testOBB(mOBB);
}

bool ShapeInfoOBB::overlapsAABB(const KxAABB& box) const
{
    return KxCollision::testOBBAABB(mOBB, box);
}

bool ShapeInfoOBB::contactPoint(const KxVector3& point, KxContactInfo* info) const
{
    return KxCollision::contactOBBPoint(mOBB, point, info);
}

void ShapeInfoOBB::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            mOBB.coord.m[r][k] = reader.readF32();
    readVector(reader, mOBB.extent);
    mDecayY = reader.readF32();
    mDecayZ = reader.readF32();
    mIsEnableExtendedDecay = reader.readU8() == 1;
}

void ShapeInfoOBB::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            writer.writeF32(mOBB.coord.m[r][k]);
    writeVector(writer, mOBB.extent);
    writer.writeF32(mDecayY);
    writer.writeF32(mDecayZ);
    writer.writeU8(mIsEnableExtendedDecay ? 1 : 0);
}

KxAABB* ShapeInfoOBB::getBoundingBox(KxAABB* out) const
{
    const KxVector3 c = getCenterPosValue();
    const KxVector3 ax = mOBB.coord.getRow(0).getVector3() * mOBB.extent.x;
    const KxVector3 ay = mOBB.coord.getRow(1).getVector3() * mOBB.extent.y;
    const KxVector3 az = mOBB.coord.getRow(2).getVector3() * mOBB.extent.z;
    out->minpos = c;
    out->maxpos = c;
    for (int i = 0; i < 8; ++i) {
        const KxVector3 p =
            c + ax * ((i & 1) ? 1.0f : -1.0f) + ay * ((i & 2) ? 1.0f : -1.0f) + az * ((i & 4) ? 1.0f : -1.0f);
        out->minpos = {std::min(out->minpos.x, p.x), std::min(out->minpos.y, p.y), std::min(out->minpos.z, p.z)};
        out->maxpos = {std::max(out->maxpos.x, p.x), std::max(out->maxpos.y, p.y), std::max(out->maxpos.z, p.z)};
    }
    return out;
}

KxSphere* ShapeInfoOBB::getBoundingSphere(KxSphere* out) const
{
    const KxVector3 c = getCenterPosValue();
    *out = {c.x, c.y, c.z, mOBB.extent.length() * radiusScale(mOBB.coord)};
    return out;
}

KxVector3* ShapeInfoOBB::getCenterPos(KxVector3* out) const
{
    *out = mOBB.coord.getRow(3).getVector3();
    return out;
}

void ShapeInfoOBB::setCenterPos(const KxVector3& position)
{
    translate(position - getCenterPosValue());
}

ShapeInfoBase* ShapeInfoOBB::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    auto* box = static_cast<ShapeInfoOBB*>(out);
    box->mOBB.coord = mOBB.coord;
    box->mOBB.coord.m[3][0] += offset.x;
    box->mOBB.coord.m[3][1] += offset.y;
    box->mOBB.coord.m[3][2] += offset.z;
    box->mOBB.extent = mOBB.extent;
    return out;
}

void ShapeInfoOBB::translate(const KxVector3& offset)
{
    getTranslated(this, offset);
}

ShapeInfoBase* ShapeInfoOBB::getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const
{
    KxMatrix44 turn = rotation;
    turn.setRow(3, {0.0f, 0.0f, 0.0f, 1.0f});
    KxMatrix44 coord = mOBB.coord;
    for (int r = 0; r < 3; ++r)
        coord.setRow(r, turn.transform(mOBB.coord.getRow(r)));
    auto* box = static_cast<ShapeInfoOBB*>(out);
    box->mOBB.coord = coord;
    box->mOBB.extent = mOBB.extent;
    return out;
}

void ShapeInfoOBB::rotate(const KxMatrix44& rotation)
{
    getRotated(this, rotation);
}

ShapeInfoBase* ShapeInfoOBB::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    const float sx = m.getRow(0).length();
    const float sy = m.getRow(1).length();
    const float sz = m.getRow(2).length();
    KxMatrix44 n = m;
    n.setRow(0, m.getRow(0) * (1.0f / sx));
    n.setRow(1, m.getRow(1) * (1.0f / sy));
    n.setRow(2, m.getRow(2) * (1.0f / sz));
    auto* box = static_cast<ShapeInfoOBB*>(out);
    box->mOBB.extent = {mOBB.extent.x * sx, mOBB.extent.y * sy, mOBB.extent.z * sz};
    box->mOBB.coord = mOBB.coord * n;
    return out;
}

void ShapeInfoOBB::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

float ShapeInfoOBB::getDecayRate(const KxVector3& q) const
{
    if (!mIsEnableExtendedDecay && mDecay >= 1.0f)
        return containsPoint(q) ? 1.0f : 0.0f;
    KxOBB inner = mOBB;
    inner.extent = {mOBB.extent.x * mDecay, mOBB.extent.y * (mIsEnableExtendedDecay ? mDecayY : mDecay),
                    mOBB.extent.z * (mIsEnableExtendedDecay ? mDecayZ : mDecay)};
    KxVector3 p;
    const float d = KxCollision::closestPointOBB(inner, q, &p);
    if (!(d > 0.0f))
        return 1.0f;
    const KxRay ray{p, (p - q).getNormalized()};
    KxContactInfo info;
    KxCollision::contactOBBRay(mOBB, ray, &info, nullptr);
    return edgeDecay(d, (info.point - p).lengthSq());
}

void ShapeInfoOBB::setHeight(float height)
{
    if (height < 0.0f)
        return;
    const KxVector3 up = mOBB.coord.getRow(1).getVector3() * ((height - 2.0f * mOBB.extent.y) * 0.5f);
    translate(up);
    mOBB.extent.y = height * 0.5f;
}

} // namespace nZone
