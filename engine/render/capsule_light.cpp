#include "engine/render/capsule_light.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/render/scene_params.h"

KX_DTI_DEFINE(uCapsuleLight, uLight, 0, 0)

uCapsuleLight::uCapsuleLight()
{
    initKind(5, ATTR_KIND_ONLY | 0x40, 127, true);
}

void uCapsuleLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup0", mShadowGroup0));
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup1", mShadowGroup1));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos0", mPos0));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos1", mPos1));
    list->addProperty(
        cUnitRef::property<&uCapsuleLight::getParentObject, &uCapsuleLight::setParentObject>(this, "mpParent"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStart", mStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEnd", mEnd));
}

void uCapsuleLight::lateUpdate()
{
    const KxVector3 end0 = toWorld(mpParent, mParentNo, mPos0);
    const KxVector3 end1 = toWorld(mpParent, mParentNo, mPos1);
    float* record = currentRecord();
    record[0] = end0.x;
    record[1] = end0.y;
    record[2] = end0.z;
    record[4] = end1.x;
    record[5] = end1.y;
    record[6] = end1.z;
    record[12] = mStart;
    record[13] = 1.0f / (mEnd - mStart);
    record[14] = record[15] = 0.0f;
    // The capsule's colour always takes the balance.
    writeCommonWords(record, balanceScale());
    if (getAttr() & ATTR_AMBIENT) {
        mLightShaderId = mApproximateShaderId = 0;
    } else {
        mLightShaderId = nLightShader::CAPSULE;
        std::copy(record, record + kRecordWords, currentApproximateRecord());
        mApproximateShaderId = nLightShader::APPROXIMATE_CAPSULE;
    }
    setSegmentBounds(end0, end1, mEnd);
    updateLight();
}

void uCapsuleLight::shiftOrigin(const KxVector3& offset, uint32_t)
{
    if (mpParent.getUnit())
        return;
    mPos0 += offset;
    mPos1 += offset;
}
