#include "engine/render/cuboid_light.h"

#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/math/matrix44.h"
#include "engine/render/scene_params.h"

KX_DTI_DEFINE(uCuboidLight, uLight, 0, 0)

uCuboidLight::uCuboidLight()
{
    initKind(6, 0x40, 180, true);
}

void uCuboidLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup0", mShadowGroup0));
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup1", mShadowGroup1));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mDir", mDir));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mUpDir", mUpDir));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWidth", mWidth));
    list->addProperty(P::member<P::TYPE_F32>(this, "mHeight", mHeight));
    list->addProperty(P::member<P::TYPE_F32>(this, "mIncreaseStart", mIncreaseStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mIncreaseEnd", mIncreaseEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecreaseStart", mDecreaseStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecreaseEnd", mDecreaseEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSpread", mSpread));
    addProjectionTextureProperty(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mProjectionWrap", mProjectionWrap));
}

void uCuboidLight::lateUpdate()
{
    const float depth = mDecreaseEnd - mIncreaseStart;
    float* record = currentRecord();
    record[0] = mPos.x;
    record[1] = mPos.y;
    record[2] = mPos.z;
    record[4] = -mDir.x;
    record[5] = -mDir.y;
    record[6] = -mDir.z;
    record[12] = mProjectionWrap;
    record[13] = (1.0f - mSpread) * mProjectionWrap;
    record[14] = (mIncreaseEnd - mIncreaseStart) / depth;
    record[15] = (mDecreaseStart - mIncreaseStart) / depth;
    KxMatrix44 view, ortho, wrap;
    view.lookAt(mPos, mPos + mDir, mUpDir);
    ortho.setOrtho(mWidth, mHeight, mIncreaseStart, mDecreaseEnd);
    wrap.m[0][0] = mProjectionWrap * 0.5f;
    wrap.m[1][1] = mProjectionWrap * -0.5f;
    const KxMatrix44 projection = view * ortho * wrap;
    std::memcpy(record + 32, &projection.m[0][0], 16 * sizeof(float));
    writeCommonWords(record, 1.0f);
    finishRecords(nLightShader::kCuboid, nLightShader::APPROXIMATE_CUBOID, nullptr);
    const KxVector3 half{mWidth * 0.5f, mHeight * 0.5f, depth * 0.5f};
    setSphereBounds(mPos + mDir * ((mIncreaseStart + mDecreaseEnd) * 0.5f), half.length());
    updateLight();
}

void uCuboidLight::shiftOrigin(const KxVector3& offset, uint32_t)
{
    mPos += offset;
}
