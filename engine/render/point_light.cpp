#include "engine/render/point_light.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/render/scene_params.h"

KX_DTI_DEFINE(uPointLight, uLight, 0, 0)

uPointLight::uPointLight()
{
    initKind(2, ATTR_KIND_ONLY | 0x40, 170, true);
}

void uPointLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup0", mShadowGroup0));
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup1", mShadowGroup1));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos));
    list->addProperty(
        cUnitRef::property<&uPointLight::getParentObject, &uPointLight::setParentObject>(this, "mpParent"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStart", mStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEnd", mEnd));
    addProjectionTextureProperty(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mProjectionAngle", mProjectionAngle));
    list->addProperty(P::accessor<P::TYPE_BOOL, &uLight::getLimitRangeEnable, &uLight::setLimitRangeEnable>(
        this, "LimitRangeEnable"));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mRangeOBB.extent", mRangeOBB.mHalfExtent));
}

void uPointLight::lateUpdate()
{
    mWorldPos = toWorld(mpParent, mParentNo, mPos);
    float* record = currentRecord();
    record[0] = mWorldPos.x;
    record[1] = mWorldPos.y;
    record[2] = mWorldPos.z;
    record[12] = mStart;
    record[13] = 1.0f / (mEnd - mStart);
    record[14] = -8.0f;
    record[15] = 1.0f;
    const float sx = std::sin(mProjectionAngle.x), cx = std::cos(mProjectionAngle.x);
    const float sy = std::sin(mProjectionAngle.y), cy = std::cos(mProjectionAngle.y);
    const float sz = std::sin(mProjectionAngle.z), cz = std::cos(mProjectionAngle.z);
    const float rotation[16] = {sy * sx * sz + cz * cy,
                                cx * sz,
                                sz * sx * cy - cz * sy,
                                0.0f,
                                cz * sx * sy - cy * sz,
                                cz * cx,
                                cy * sx * cz + sz * sy,
                                0.0f,
                                cx * sy,
                                -sx,
                                cy * cx,
                                0.0f,
                                0.0f,
                                0.0f,
                                0.0f,
                                1.0f};
    std::copy(rotation, rotation + 16, record + 32);
    writeCommonWords(record, 1.0f);
    finishRecords(getLimitRangeEnable() ? nLightShader::kPointRange : nLightShader::kPoint, nLightShader::APPROXIMATE,
                  [](float* a) {
                      const float words[] = {0.0f, 0.0f, 0.0f};
                      std::copy(words, words + 3, a + 4);
                      const float tail[] = {1.0f, 0.0f, 0.0f, 0.0f};
                      std::copy(tail, tail + 4, a + 16);
                  });
    setSphereBounds(mWorldPos, mEnd);
    updateLight();
}

void uPointLight::shiftOrigin(const KxVector3& offset, uint32_t)
{
    if (!mpParent.getUnit())
        mPos += offset;
}

bool uPointLight::addToSphericalHarmonics(cDraw*, const KxVector4& sample, float* out)
{
    KxVector3 dir;
    float weight = 0.0f;
    if (!pointFade(mWorldPos, sample, mStart, mEnd, &dir, &weight))
        return false;
    writeDirectional(dir, mColor * weight, out);
    return true;
}

bool uPointLight::getRangeOBB(RangeBox* outBox)
{
    if (!getLimitRangeEnable())
        return false;
    *outBox = mRangeOBB;
    return true;
}

void uPointLight::setRangeOBB(const RangeBox& box)
{
    mRangeOBB = box;
}
