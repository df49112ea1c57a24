#include "engine/render/ambient_light.h"

#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(uAmbientLight, uLight, 0, 0)

uAmbientLight::uAmbientLight()
{
    mAttrWord |= 4u << kKindShift;
    mColor = {0.0f, 0.0f, 0.0f};
    if (sResource* resources = sResource::mpInstance)
        mpEnvCubeTexture = static_cast<rTexture*>(
            resources->getResource(&rTexture::DTI(), sScene::kDefaultCubePath, sResource::FLAG_LOAD_NOW));
}

uAmbientLight::~uAmbientLight()
{
    if (mpEnvCubeTexture)
        mpEnvCubeTexture->release();
}

void uAmbientLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uLight::registerProperties(list);
    list->addProperty(KxProperty(
        this, "mpEnvCubeTexture", "resource", P::getter<P::TYPE_CLASSREF, &uAmbientLight::getEnvCubeTextureObject>(),
        P::setter<P::TYPE_CLASSREF, &uAmbientLight::setEnvCubeTextureObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLightMapAtten", mLightMapAtten));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEnvMapAtten", mEnvMapAtten));
}

void uAmbientLight::lateUpdate() {}

void uAmbientLight::getSceneOrder(uint32_t* outCategory, uint32_t* outOrder)
{
    uLight::getSceneOrder(outCategory, outOrder);
    *outCategory = sScene::CATEGORY_AMBIENT_LIGHT;
}

bool uAmbientLight::addToSphericalHarmonics(cDraw*, const KxVector4&, float*)
{
    return true;
}

void uAmbientLight::setEnvCubeTexture(rTexture* texture)
{
    if (texture == mpEnvCubeTexture)
        return;
    if (texture)
        texture->addRef();
    if (mpEnvCubeTexture)
        mpEnvCubeTexture->release();
    mpEnvCubeTexture = texture;
}

KxObject* uAmbientLight::getEnvCubeTextureObject() const
{
    return mpEnvCubeTexture;
}

void uAmbientLight::setEnvCubeTextureObject(KxObject* object)
{
    setEnvCubeTexture(rTexture::fromObject(object));
}
