#include "game/light/vyr_instancing.h"

KX_DTI_DEFINE(sVyrInstancing, cSystem, 0, 0)

sVyrInstancing* sVyrInstancing::mpInstance = nullptr;

sVyrInstancing::sVyrInstancing()
{
    mpInstance = this;
}

sVyrInstancing::~sVyrInstancing()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
