#include "engine/framework/system.h"

#include "engine/framework/core_lifecycle.h"

KX_DTI_DEFINE_ABSTRACT(cSystem, KxObject, 0, KxDTI::FLAG_ABSTRACT)

namespace {

// No file creates a system: one naming a second main or resource system
// would replace the running one.
[[maybe_unused]] const bool gSystemsNeverLoaded = [] {
    cSystem::DTI().setNeverLoaded();
    return true;
}();

} // namespace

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
