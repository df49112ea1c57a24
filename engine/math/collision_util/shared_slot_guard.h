#pragma once
#include <atomic>
#include <cstdint>

// Marks the shared thread slot (40) as used by the calling thread for a
// scope. Every thread the slot lookup does not know shares that slot, so
// only one of them may use its per-slot structures at a time; in debug
// builds a second one arriving while the first is inside stops the program.
// Other slots pass through untouched.
class cSharedSlotGuard {
public:
    static constexpr int32_t kSharedSlot = 40;

    explicit cSharedSlotGuard(int32_t slot);
    ~cSharedSlotGuard();
    cSharedSlotGuard(const cSharedSlotGuard&) = delete;
    cSharedSlotGuard& operator=(const cSharedSlotGuard&) = delete;

private:
    // The guard that took the owner word releases it; nested guards of the
    // same thread leave it alone.
    bool mbOwner = false;
};
