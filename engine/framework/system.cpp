#include "engine/framework/system.h"

#include "engine/framework/core_lifecycle.h"

KX_DTI_DEFINE_ABSTRACT(cSystem, KxObject, 0, KxDTI::FLAG_ABSTRACT)

cSystem::~cSystem() = default;

void cSystem::reset() {}

void cSystem::move() {}

void cSystem::createMenuProperty(KxPropertyList*) {}

void cSystem::shiftOrigin(const KxVector3&, const KxVector3&) {}

void cSystem::setMultiThread(bool on)
{
    setMultiThreadSwitches(on);
}

bool cSystem::isMultiThread()
{
    return KxCriticalSection::getGlobalSwitch();
}
