#include "engine/collision/owner_system.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_RECORD(nCollisionUtil::cOwnerSystem, "nCollisionUtil::cOwnerSystem", KxObject, 0, 0,
                     KxDTIFor<nCollisionUtil::cOwnerSystem>)

namespace nCollisionUtil {

void cOwnerSystem::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "RegistOwner", mRegistOwner));
}

bool cOwnerSystem::registOwner(KxObject* owner)
{
    if (!owner)
        return false;
    mpOwner = owner;
    mRegistOwner = true;
    mFlag = 0;
    return true;
}

bool cOwnerSystem::isOwnerAlive() const
{
    if (!mRegistOwner)
        return true;
    return mpOwner && mpOwner->isValid();
}

void cOwnerSystem::reset()
{
    mpOwner = nullptr;
    mRegistOwner = false;
    mFlag = 0;
}

} // namespace nCollisionUtil
