#include "engine/render/infinite_light.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/framework/camera.h"
#include "engine/framework/camera_system.h"
#include "engine/render/scene_params.h"

KX_DTI_DEFINE(uInfiniteLight, uLight, 0, 0)

uInfiniteLight::uInfiniteLight()
{
    initKind(1, ATTR_KIND_ONLY, 190, false);
}

void uInfiniteLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup0", mShadowGroup0));
    list->addProperty(P::member<P::TYPE_F32>(this, "ShadowGroup1", mShadowGroup1));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mDir", mDir));
}

void uInfiniteLight::lateUpdate()
{
    mWorldDir = mDir;
    const sCamera* cameras = sCamera::mpInstance;
    uCamera* camera = cameras ? cameras->getViewport(0).mpCamera : nullptr;
    if ((getAttr() & ATTR_CAMERA_RELATIVE) && camera)
        mWorldDir = camera->getViewMatrix().transformVector(mDir);
    float* record = currentRecord();
    record[0] = record[1] = record[2] = 0.0f;
    record[4] = mWorldDir.x;
    record[5] = mWorldDir.y;
    record[6] = mWorldDir.z;
    writeCommonWords(record, 1.0f);
    finishRecords(nLightShader::kInfinite, nLightShader::APPROXIMATE, [](float* a) {
        // A point far along the direction, without fade.
        for (int i = 0; i < 3; ++i)
            a[i] = a[4 + i] * 1e9f;
        const float tail[8] = {0.0f, 0.0f, -8.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
        std::copy(tail, tail + 8, a + 12);
    });
    updateLight();
}

bool uInfiniteLight::addToSphericalHarmonics(cDraw*, const KxVector4&, float* out)
{
    writeDirectional(mDir, mColor, out);
    return true;
}
