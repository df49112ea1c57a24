#include "engine/core/object/critical_section.h"

#include <atomic>

namespace {

std::atomic<bool> gLockSwitch{false};

} // namespace

void KxCriticalSection::enter()
{
    if (mbEnabled || gLockSwitch.load(std::memory_order_relaxed))
        mSection.enter();
}

void KxCriticalSection::leave()
{
    if (mbEnabled || gLockSwitch.load(std::memory_order_relaxed))
        mSection.leave();
}

void KxCriticalSection::setGlobalSwitch(bool on)
{
    gLockSwitch.store(on, std::memory_order_relaxed);
}

bool KxCriticalSection::getGlobalSwitch()
{
    return gLockSwitch.load(std::memory_order_relaxed);
}
