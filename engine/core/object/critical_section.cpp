#include "engine/core/object/critical_section.h"

namespace {

std::atomic<bool> gLockSwitch{false};

} // namespace

void KxCriticalSection::enter()
{
    if (!mbEnabled && !gLockSwitch.load(std::memory_order_relaxed))
        return;
    mSection.enter();
    if (mDepth++ == 0)
        mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void KxCriticalSection::leave()
{
    if (mOwner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    if (--mDepth == 0)
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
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
