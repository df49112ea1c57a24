#include "engine/sound/sound_physics_request.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/sound/sound_counted_slot.h"
#include "engine/sound/sound_request.h"

KX_DTI_DEFINE_ABSTRACT(cSoundPhysicsRequest, KxObject, 0, 0)

cSoundPhysicsRequest::~cSoundPhysicsRequest()
{
    if (mpSoundRequest)
        mpSoundRequest->release();
}

void cSoundPhysicsRequest::setSoundRequest(rSoundRequest* request)
{
    holdCounted(mpSoundRequest, request);
}

KxObject* cSoundPhysicsRequest::getSoundRequestObject() const
{
    return mpSoundRequest;
}

void cSoundPhysicsRequest::addRequestProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = cSoundPhysicsRequest;
    list->addProperty(KxProperty(this, "SoundRequest", "resource",
                                 P::getter<P::TYPE_CLASSREF, &M::getSoundRequestObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setSoundRequestObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_U32>(this, "ReqNo", mReqNo));
}
