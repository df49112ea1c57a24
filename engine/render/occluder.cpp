#include "engine/render/occluder.h"

#include "engine/render/occluder_system.h"

KX_DTI_DEFINE(uOccluder, cUnit, 0, 0)

uOccluder::uOccluder()
{
    sOccluder* occluders = sOccluder::mpInstance;
    if (occluders && !occluders->addOccluder(this))
        setState(STATE_DELETE);
}

uOccluder::~uOccluder()
{
    if (sOccluder* occluders = sOccluder::mpInstance)
        occluders->removeOccluder(this);
}
