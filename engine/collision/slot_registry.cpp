#include "engine/collision/slot_registry.h"

void cSlotRegistry::queueRegistration(KxObject* record)
{
    mRegisterLists[sCollision::getThreadSlot()].push(record);
    mPendingRegistrations.fetch_add(1, std::memory_order_acq_rel);
}

void cSlotRegistry::queueRemoval(KxObject* record)
{
    mRemovalLists[sCollision::getThreadSlot()].push(record);
    mPendingRemovals.fetch_add(1, std::memory_order_acq_rel);
}
