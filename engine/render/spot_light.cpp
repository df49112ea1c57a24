#include "engine/render/spot_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/math/matrix44.h"
#include "engine/render/scene_params.h"

KX_DTI_DEFINE(uSpotLight, uLight, 0, 0)

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kShortest = 1.0f / 8388608.0f; // 2^-23

KxVector3 normalisedUnlessShort(const KxVector3& v)
{
    const float length = v.length();
    return length < kShortest ? v : v * (1.0f / length);
}

} // namespace

uSpotLight::uSpotLight()
{
    initKind(3, ATTR_KIND_ONLY | 0x40, 200, true);
}

void uSpotLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup0", mShadowGroup0));
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup1", mShadowGroup1));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mDir", mDir));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTargetPos", mTargetPos));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTargetMode", mTargetMode));
    list->addProperty(cUnitRef::property<&uSpotLight::getParentObject, &uSpotLight::setParentObject>(this, "mpParent"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(cUnitRef::property<&uSpotLight::getTargetObject, &uSpotLight::setTargetObject>(this, "mpTarget"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mTargetNo", mTargetNo));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStart", mStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEnd", mEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mCone", mCone));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSpread", mSpread));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFalloff", mFalloff));
    addProjectionTextureProperty(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mProjectionWrap", mProjectionWrap));
    list->addProperty(P::accessor<P::TYPE_BOOL, &uLight::getLimitRangeEnable, &uLight::setLimitRangeEnable>(
        this, "LimitRangeEnable"));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mRangeOBB.extent", mRangeOBB.mHalfExtent));
}

void uSpotLight::lateUpdate()
{
    mWorldPos = toWorld(mpParent, mParentNo, mPos);
    const KxVector3 target = toWorld(mpTarget, mTargetNo, mTargetPos);
    mWorldDir = mDir;
    if (auto* parent = mpParent.getUnit() ? static_cast<uCoord*>(mpParent.getUnit()->castTo(&uCoord::DTI())) : nullptr)
        mWorldDir = normalisedUnlessShort(parent->getWorldMatrix(mParentNo).transformVector(mDir));
    if (mTargetMode)
        mWorldDir = normalisedUnlessShort(target - mWorldPos);
    const float halfCone = mCone * kDegree * 0.5f;
    const float cosOuter = std::cos(halfCone);
    const float cosInner = std::cos((mCone - mSpread) * kDegree * 0.5f);
    float* record = currentRecord();
    record[0] = mWorldPos.x;
    record[1] = mWorldPos.y;
    record[2] = mWorldPos.z;
    record[4] = mWorldDir.x;
    record[5] = mWorldDir.y;
    record[6] = mWorldDir.z;
    record[12] = mStart;
    record[13] = 1.0f / (mEnd - mStart);
    record[14] = cosOuter;
    record[15] = 1.0f / std::max(kShortest, cosInner - cosOuter);
    record[16] = mFalloff;
    record[17] = record[18] = record[19] = 0.0f;
    KxMatrix44 projection;
    if (getProjectionTexture()) {
        KxMatrix44 view, perspective, wrap;
        view.lookAt(mWorldPos, mWorldPos + mWorldDir, {0.0f, 1.0f, 0.0f});
        perspective.setPerspective(10.0f, mEnd, mCone * kDegree, 1.0f);
        wrap.m[0][0] = mProjectionWrap * 0.5f;
        wrap.m[1][1] = mProjectionWrap * -0.5f;
        projection = view * perspective * wrap;
    }
    std::memcpy(record + 32, &projection.m[0][0], 16 * sizeof(float));
    writeCommonWords(record, 1.0f);
    finishRecords(getLimitRangeEnable() ? nLightShader::kSpotRange : nLightShader::kSpot, nLightShader::APPROXIMATE,
                  nullptr);
    const float tanHalf = std::tan(halfCone);
    setSphereBounds(mWorldPos + mWorldDir * (mEnd * 0.5f), mEnd * std::sqrt(tanHalf * tanHalf + 0.25f));
    updateLight();
}

void uSpotLight::shiftOrigin(const KxVector3& offset, uint32_t)
{
    if (!mpParent.getUnit())
        mPos += offset;
    mTargetPos += offset;
}

bool uSpotLight::addToSphericalHarmonics(cDraw*, const KxVector4& sample, float* out)
{
    KxVector3 dir;
    float weight = 0.0f;
    if (!pointFade(mWorldPos, sample, mStart, mEnd, &dir, &weight))
        return false;
    // The angle between the spot's axis and the way from the light to the sample.
    const float cosine = mWorldDir.dot(-dir);
    const float cosOuter = std::cos(mCone * kDegree * 0.5f);
    const float cosInner = std::cos((mCone - mSpread) * kDegree * 0.5f);
    if (cosine < cosOuter)
        return false;
    if (cosine < cosInner)
        weight *= 1.0f - (cosine - cosInner) / (cosOuter - cosInner);
    writeDirectional(dir, mColor * weight, out);
    return true;
}

bool uSpotLight::getRangeOBB(RangeBox* outBox)
{
    if (!getLimitRangeEnable())
        return false;
    *outBox = mRangeOBB;
    return true;
}

void uSpotLight::setRangeOBB(const RangeBox& box)
{
    mRangeOBB = box;
}
