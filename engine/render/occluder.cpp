#include "engine/render/occluder.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/render/occluder_resource.h"
#include "engine/render/occluder_system.h"

KX_DTI_DEFINE(uOccluder, cUnit, 0, 0)
KX_DTI_DEFINE(uOccluderMover, uCoord, 0, 0)

uOccluder::uOccluder()
{
    const rOccluder::cQuad defaults;
    std::copy(defaults.mQuad, defaults.mQuad + 4, mQuad);
    sOccluder* occluders = sOccluder::mpInstance;
    if (occluders && !occluders->addOccluderUnit(this))
        cUnit::kill();
}

uOccluder::~uOccluder()
{
    if (sOccluder* occluders = sOccluder::mpInstance)
        occluders->removeOccluderUnit(this);
}

void uOccluder::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cUnit::registerProperties(list);
    static constexpr const char* kNames[4] = {"mQuad[0]", "mQuad[1]", "mQuad[2]", "mQuad[3]"};
    for (int i = 0; i < 4; ++i)
        list->addProperty(P::member<P::TYPE_VECTOR4>(this, kNames[i], mQuad[i]));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "fitting", P::eventFunction<&uOccluder::fitting>(), 0, 0));
}

void uOccluder::fitting()
{
    fitOccluderQuad(mQuad);
}

uOccluderMover::~uOccluderMover()
{
    if (sOccluder* occluders = sOccluder::mpInstance)
        occluders->setTransform(KxMatrix44::IDENTITY);
}

void uOccluderMover::move()
{
    updateLocalMatrix();
    updateWorldMatrix();
    if (sOccluder* occluders = sOccluder::mpInstance)
        occluders->setTransform(getWorldMatrixRef());
}
