#include "engine/framework/core_lifecycle.h"

#include "engine/core/memory/allocator.h"
#include "engine/core/object/critical_section.h"
#include "engine/core/property/property_list.h"

void setMultiThreadSwitches(bool on)
{
    KxCriticalSection::setGlobalSwitch(on);
    KxAllocator::setMultiThreadSwitch(on);
}

void finalizeEngineCore()
{
    // Pool blocks came from an allocator that is about to go.
    KxPropertyList::releasePool();
    KxAllocator::destroyAll();
}
