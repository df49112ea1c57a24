#include "game/bgload/bg_load.h"

KX_DTI_DEFINE(sBGLoad, cSystem, 0, 0)

sBGLoad* sBGLoad::mpInstance = nullptr;

sBGLoad::sBGLoad()
{
    mpInstance = this;
}

sBGLoad::~sBGLoad()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
