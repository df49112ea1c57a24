#include "engine/framework/core_lifecycle.h"

#include "engine/core/memory/allocator.h"
#include "engine/core/object/critical_section.h"

void setMultiThreadSwitches(bool on)
{
    KxCriticalSection::setGlobalSwitch(on);
    KxAllocator::setMultiThreadSwitch(on);
}

void finalizeEngineCore()
{
    KxAllocator::destroyAll();
}
