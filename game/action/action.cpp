#include "game/action/action.h"

#include "engine/framework/unit.h"

KX_DTI_DEFINE_ABSTRACT(cAction, KxObject_Game<KxMemoryAllocator::SYSTEM>, 0, KxDTI::FLAG_ABSTRACT)

void cAction::setOwner(KxObject* sender, uint32_t param)
{
    mpSender = sender;
    mParam = param;
}

void cAction::release()
{
    if (--mRefCount <= 0)
        delete this;
}

bool cAction::hasSender() const
{
    if (!mpSender)
        return false;
    if (!mpSender->isKindOf(&cUnit::DTI()))
        return true;
    return static_cast<const cUnit*>(mpSender)->isActive();
}
