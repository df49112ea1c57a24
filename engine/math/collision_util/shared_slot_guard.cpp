#include "engine/math/collision_util/shared_slot_guard.h"

#include "engine/core/object/assert.h"
#include "platform/process.h"

namespace {

// Thread id of the thread inside the shared slot, 0 when none is.
std::atomic<uint32_t> gSharedSlotOwner{0};

} // namespace

cSharedSlotGuard::cSharedSlotGuard(int32_t slot)
{
    if (slot != kSharedSlot)
        return;
    const uint32_t self = platform::currentThreadId();
    uint32_t expected = 0;
    if (gSharedSlotOwner.compare_exchange_strong(expected, self, std::memory_order_acquire)) {
        mbOwner = true;
        return;
    }
    KX_ASSERT(expected == self, "sCollision: two unknown threads use the shared thread slot at once (%u and %u)",
              expected, self);
}

cSharedSlotGuard::~cSharedSlotGuard()
{
    if (mbOwner)
        gSharedSlotOwner.store(0, std::memory_order_release);
}
