#include "engine/collision/zone/shape_info_cone.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/closest_point.h"

KX_DTI_DEFINE_RECORD(nZone::ShapeInfoCone, "nZone::ShapeInfoCone", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoCone>)

namespace nZone {

namespace {

// Tolerance of the side-line crossing in the inside contact.
constexpr float kSideLineTolerance = 0.001f;

} // namespace

void ShapeInfoCone::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos));
    list->addProperty(P::accessor<P::TYPE_F32, &ShapeInfoCone::getHeight, &ShapeInfoCone::setHeight>(this, "mHeight"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTopRadius", mTopRadius));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBottomRadius", mBottomRadius));
}

bool ShapeInfoCone::copyFrom(const ShapeInfoBase& other)
{
    const auto& source = static_cast<const ShapeInfoCone&>(other);
    mDecay = source.mDecay;
    mPos = source.mPos;
    mHeight = source.mHeight;
    mTopRadius = source.mTopRadius;
    mBottomRadius = source.mBottomRadius;
    return true;
}

bool ShapeInfoCone::containsPoint(const KxVector3& q) const
{
    if (q.y < mPos.y || q.y > mPos.y + mHeight)
        return false;
    const float dx = q.x - mPos.x;
    const float dz = q.z - mPos.z;
    const float d2 = dx * dx + dz * dz;
    const float rMax = std::max(mTopRadius, mBottomRadius);
    if (d2 > rMax * rMax)
        return false;
    if (mHeight <= FLT_EPSILON)
        return true;
    const float r = (q.y - mPos.y) / mHeight * (mTopRadius - mBottomRadius) + mBottomRadius;
    return d2 <= r * r;
}

bool ShapeInfoCone::overlapsAABB(const KxAABB& box) const
{
    KxAABB own;
    getBoundingBox(&own);
    return own.minpos.x <= box.maxpos.x && box.minpos.x <= own.maxpos.x && own.minpos.y <= box.maxpos.y &&
           box.minpos.y <= own.maxpos.y && own.minpos.z <= box.maxpos.z && box.minpos.z <= own.maxpos.z;
}

bool ShapeInfoCone::contactPoint(const KxVector3& q, KxContactInfo* info) const
{
    const KxVector3 flat{q.x - mPos.x, 0.0f, q.z - mPos.z};
    const float d = flat.length();
    const KxVector3 radial = flat.getNormalized();
    const float top = mPos.y + mHeight;
    auto report = [&](const KxVector3& point, bool inside, float distance) {
        return info->set(point, (q - point).getNormalized(), distance, 0.0f, inside);
    };
    if (q.y > top || q.y < mPos.y) {
        const bool above = q.y > top;
        const float radius = above ? mTopRadius : mBottomRadius;
        const float y = above ? top : mPos.y;
        const KxVector3 rim = d <= radius ? KxVector3(q.x, y, q.z) : KxVector3(mPos.x, y, mPos.z) + radial * radius;
        return report(rim, false, (q - rim).length());
    }
    const float r = (q.y - mPos.y) / mHeight * (mTopRadius - mBottomRadius) + mBottomRadius;
    const float e = d - r;
    const KxVector3 side = q - radial * e;
    if (d > r)
        return report(side, false, e);

    KxVector3 k;
    float kd = 0.0f;
    const KxVector3 topPoint{q.x, top, q.z};
    const KxVector3 basePoint{q.x, mPos.y, q.z};
    if (d > std::min(mTopRadius, mBottomRadius)) {
        const KxVector3 rim = mPos + radial * mBottomRadius;
        const KxLine down{q, {0.0f, -1.0f, 0.0f}};
        const KxLine slope{rim, (side - rim).getNormalized()};
        float t = 0.0f;
        float onSlope = 0.0f;
        KxCollision::contactLineLine(down, slope, &t, &onSlope, kSideLineTolerance);
        if (t > 0.0f) {
            if (t < top - q.y) {
                k = q - KxVector3(0.0f, t, 0.0f);
                kd = -t;
            } else {
                k = topPoint;
                kd = -(top - q.y);
            }
        } else if (t > mPos.y - q.y) {
            k = q - KxVector3(0.0f, t, 0.0f);
            kd = t;
        } else {
            k = basePoint;
            kd = mPos.y - q.y;
        }
    } else if ((q.y - mPos.y) / mHeight > 0.5f) {
        k = topPoint;
        kd = -(top - q.y);
    } else {
        k = basePoint;
        kd = mPos.y - q.y;
    }
    // On a tie the side point wins.
    if (e >= kd) {
        k = side;
        kd = e;
    }
    return report(k, true, kd);
}

void ShapeInfoCone::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    mHeight = reader.readF32();
    mTopRadius = reader.readF32();
    readVector(reader, mPos);
    mBottomRadius = reader.readF32();
}

void ShapeInfoCone::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    writer.writeF32(mHeight);
    writer.writeF32(mTopRadius);
    writeVector(writer, mPos);
    writer.writeF32(mBottomRadius);
}

KxAABB* ShapeInfoCone::getBoundingBox(KxAABB* out) const
{
    const float r = std::max(mTopRadius, mBottomRadius);
    *out = {{mPos.x - r, mPos.y, mPos.z - r}, {mPos.x + r, mPos.y + mHeight, mPos.z + r}};
    return out;
}

KxSphere* ShapeInfoCone::getBoundingSphere(KxSphere* out) const
{
    const KxVector3 c = getCenterPosValue();
    *out = {c.x, c.y, c.z, mHeight * 0.5f + std::max(mTopRadius, mBottomRadius)};
    return out;
}

KxVector3* ShapeInfoCone::getCenterPos(KxVector3* out) const
{
    *out = mPos + KxVector3(0.0f, mHeight * 0.5f, 0.0f);
    return out;
}

void ShapeInfoCone::setCenterPos(const KxVector3& position)
{
    mPos += position - getCenterPosValue();
}

ShapeInfoBase* ShapeInfoCone::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    static_cast<ShapeInfoCone*>(out)->mPos = mPos + offset;
    return out;
}

void ShapeInfoCone::translate(const KxVector3& offset)
{
    mPos += offset;
}

ShapeInfoBase* ShapeInfoCone::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    auto* cone = static_cast<ShapeInfoCone*>(out);
    const KxVector3 base = m.transformPoint(mPos);
    const KxVector3 tip = m.transformPoint(mPos + KxVector3(0.0f, mHeight, 0.0f));
    const float s = radiusScale(m);
    cone->mHeight = std::abs(tip.y - base.y);
    cone->mPos = base;
    cone->mTopRadius = mTopRadius * s;
    cone->mBottomRadius = mBottomRadius * s;
    return out;
}

void ShapeInfoCone::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

float ShapeInfoCone::getDecayRate(const KxVector3& q) const
{
    if (mDecay >= 1.0f)
        return containsPoint(q) ? 1.0f : 0.0f;
    const float d2 = KxCollision::distSqPointSegment({mPos, mPos + KxVector3(0.0f, mHeight, 0.0f)}, q);
    const float f = (q.y - mPos.y) / mHeight;
    const float r = mTopRadius * f + mBottomRadius * (1.0f - f);
    const float e = mDecay * r;
    if (e * e >= d2)
        return 1.0f;
    const float w = 1.0f - (std::sqrt(d2) - e) / (r - e);
    return w < 0.0f ? 0.0f : w;
}

void ShapeInfoCone::setHeight(float height)
{
    mHeight = height > 0.001f ? height : 0.001f;
}

} // namespace nZone
