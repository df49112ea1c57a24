#include "engine/render/grass_effect.h"

#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(uGrassEffect, cUnit, 0, 0)

uGrassEffect::uGrassEffect(uint32_t priority) : Priority(priority) {}

uGrassEffect::~uGrassEffect()
{
    if (mpResource)
        mpResource->release();
}

void uGrassEffect::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = uGrassEffect;
    cUnit::registerProperties(list);
    list->addProperty(KxProperty(this, "mpResource", "resource", P::getter<P::TYPE_CLASSREF, &C::getResourceObject>(),
                                 P::setter<P::TYPE_CLASSREF, &C::setResourceObject>(), 0, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getPriority, &C::setPriority>(this, "Priority"));
}

void uGrassEffect::setResourceObject(KxObject* object)
{
    setResource(object && object->isKindOf(&rGrassWind::DTI()) ? static_cast<rGrassWind*>(object) : nullptr);
}

void uGrassEffect::init()
{
    if (mpResource)
        mpResource->bind(mParams, this);
}

void uGrassEffect::setResource(rGrassWind* resource)
{
    // The new reference first: setting the held resource never lets its
    // count reach zero in between.
    if (resource)
        resource->addRef();
    if (mpResource)
        mpResource->release();
    mpResource = resource;
    if (!resource)
        return;
    resource->bind(mParams, this);
    Priority = resource->mPriority;
}

void uGrassEffect::update()
{
    if (mpResource && sMain::mpInstance)
        mpResource->advance(mParams, mSpeed * sMain::mpInstance->getDeltaTime());
}
