#include "game/game_systems/transition.h"

KX_DTI_DEFINE(sTransition, cSystem, 0, 0)

sTransition* sTransition::mpInstance = nullptr;

sTransition::sTransition()
{
    mpInstance = this;
}

sTransition::~sTransition()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
