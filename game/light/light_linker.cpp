#include "game/light/light_linker.h"

KX_DTI_DEFINE(sLightLinker, cSystem, 0, 0)

sLightLinker* sLightLinker::mpInstance = nullptr;

sLightLinker::sLightLinker()
{
    mpInstance = this;
}

sLightLinker::~sLightLinker()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

uint32_t sLightLinker::selectLights(uLight** out, uint32_t limit) const
{
    uint32_t count = 0;
    for (uLight* light : mLinkedLights) {
        if (count >= limit)
            break;
        out[count++] = light;
    }
    return count;
}
