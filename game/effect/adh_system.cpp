#include "game/effect/adh_system.h"

KX_DTI_DEFINE(sAdh, cSystem, 0, 0)

sAdh* sAdh::mpInstance = nullptr;

sAdh::sAdh()
{
    mpInstance = this;
}

sAdh::~sAdh()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
