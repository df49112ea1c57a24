#pragma once
#include <atomic>
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/core/base/array.h"

// The registration book of a collision registry: registrations and removals
// are queued on the calling thread's slot and taken in at the world's step,
// registrations first. The registry holds the records taken in (and deletes
// them with itself); a removal queued before its registration was taken in
// withdraws it.
class cSlotRegistry {
public:
    cSlotRegistry() { mRegistered.setAutoDelete(true); }
    cSlotRegistry(const cSlotRegistry&) = delete;
    cSlotRegistry& operator=(const cSlotRegistry&) = delete;

    void queueRegistration(KxObject* record);
    void queueRemoval(KxObject* record);

    // Every queued registration, in slot order, is added to the registered
    // records and handed to take.
    template <class Record, class Take>
    void flushRegistrations(Take take)
    {
        if (mPendingRegistrations.load(std::memory_order_acquire) <= 0)
            return;
        mPendingRegistrations.store(0, std::memory_order_release);
        for (KxArray& list : mRegisterLists) {
            for (KxObject* object : list.elements()) {
                mRegistered.push(object);
                take(static_cast<Record*>(object));
            }
            list.clear(false);
        }
    }

    // Every queued removal is handed to drop, then taken out of the
    // registered records (and deleted) or withdrawn from its registration
    // list (and deleted).
    template <class Record, class Drop>
    void flushRemovals(Drop drop)
    {
        if (mPendingRemovals.load(std::memory_order_acquire) <= 0)
            return;
        mPendingRemovals.store(0, std::memory_order_release);
        applyRemovals<Record>(drop);
    }

    // Drops every queued request: a queued registration not withdrawn is
    // handed to forget and deleted, a queued removal is applied.
    template <class Record, class Forget, class Drop>
    void dropQueued(Forget forget, Drop drop)
    {
        for (KxArray& list : mRegisterLists) {
            for (uint32_t i = 0; i < list.getLength(); ++i) {
                auto* record = static_cast<Record*>(list.get(i));
                if (record->mbRemovalQueued)
                    continue;
                forget(record);
                delete record;
                list.set(i, nullptr);
            }
        }
        applyRemovals<Record>(drop);
        for (KxArray& list : mRegisterLists)
            list.clear(false);
        mPendingRegistrations.store(0, std::memory_order_release);
        mPendingRemovals.store(0, std::memory_order_release);
    }

    const KxArray& getRegistered() const { return mRegistered; }
    // Capacity of a slot's registration list.
    uint32_t getRegisterListCapacity(int32_t slot) const { return mRegisterLists[slot].getCapacity(); }

private:
    template <class Record, class Drop>
    void applyRemovals(Drop drop)
    {
        for (KxArray& list : mRemovalLists) {
            for (KxObject* object : list.elements()) {
                auto* record = static_cast<Record*>(object);
                drop(record);
                if (mRegistered.remove(record))
                    continue;
                for (KxArray& pending : mRegisterLists) {
                    if (pending.remove(record))
                        break;
                }
                delete record;
            }
            list.clear(false);
        }
    }

    KxArray mRegistered;
    std::atomic<int32_t> mPendingRegistrations{0};
    std::atomic<int32_t> mPendingRemovals{0};
    KxArray mRegisterLists[sCollision::kThreadSlotNum];
    KxArray mRemovalLists[sCollision::kThreadSlotNum];
};
