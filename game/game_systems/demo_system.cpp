#include "game/game_systems/demo_system.h"

KX_DTI_DEFINE(sDemo, cSystem, 0, 0)

sDemo* sDemo::mpInstance = nullptr;

sDemo::sDemo()
{
    mpInstance = this;
}

sDemo::~sDemo()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
