#include "engine/render/screen_map.h"

#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/render/render_target_texture.h"

KX_DTI_DEFINE(uScreenMap, cUnit, 0, 0)

uScreenMap::uScreenMap()
{
    setDrawMode(1);
    sResource* resources = sResource::mpInstance;
    cResource* found =
        resources ? resources->getResource(&rRenderTargetTexture::DTI(), kScreenMapPath, sResource::FLAG_LOAD_NOW)
                  : nullptr;
    if (found && found->isKindOf(&rRenderTargetTexture::DTI()))
        mpScreenMap = static_cast<rRenderTargetTexture*>(found);
    else if (found)
        found->release();
}

uScreenMap::~uScreenMap()
{
    setScreenMap(nullptr);
}

void uScreenMap::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uScreenMap;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U16>(this, "mPass", mPass));
    list->addProperty(P::member<P::TYPE_S32>(this, "mPriority", mPriority));
    list->addProperty(KxProperty(this, "mpScreenMap", "resource", P::getter<P::TYPE_CLASSREF, &M::getScreenMapObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setScreenMapObject>(), 0, nullptr, nullptr));
}

void uScreenMap::setScreenMap(rRenderTargetTexture* texture)
{
    if (texture)
        texture->addRef();
    if (mpScreenMap)
        mpScreenMap->release();
    mpScreenMap = texture;
}

KxObject* uScreenMap::getScreenMapObject() const
{
    return mpScreenMap;
}

void uScreenMap::setScreenMapObject(KxObject* object)
{
    setScreenMap(object && object->isKindOf(&rRenderTargetTexture::DTI()) ? static_cast<rRenderTargetTexture*>(object)
                                                                          : nullptr);
}
