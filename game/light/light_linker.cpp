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
