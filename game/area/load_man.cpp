#include "game/area/load_man.h"

KX_DTI_DEFINE(sLoadMan, cSystem, 0, 0)

sLoadMan* sLoadMan::mpInstance = nullptr;

sLoadMan::sLoadMan()
{
    mpInstance = this;
}

sLoadMan::~sLoadMan()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
